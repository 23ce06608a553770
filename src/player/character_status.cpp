/*
 * Announces the opening of museum rooms through events and keeps the opened state of the first two
 * in storage. OpenRoom picks the room by number, raises its event and then writes its flag, which
 * the getters read straight from storage with no cached copy.
 */
#include "player/character_status.h"

#include "flow/stored_keys.h"
#include "platform/log.h"
#include "platform/world.h"

namespace relic {

void CharacterStatus::Reflect(TypeBuilder<CharacterStatus>& t) {
  t.Operation("GetInCar", &CharacterStatus::GetInCar)
      .Operation("GetOutCar", &CharacterStatus::GetOutCar)
      .Operation("ArrivingCar", &CharacterStatus::ArrivingCar)
      .Operation("DrivingCar", &CharacterStatus::DrivingCar)
      .Operation("Walking", &CharacterStatus::Walking)
      .Operation("HadTakenFinds", &CharacterStatus::HadTakenFinds)
      .Operation("PutAllFinds", &CharacterStatus::PutAllFinds)
      .Operation("OpenRoom", &CharacterStatus::OpenRoom);
}
static const RegisterType<CharacterStatus> registered("CharacterStatus");

void CharacterStatus::OnCreate() { Instance = this; }

// Any nonzero number counts as open; the setter writes only 1 or 0.
bool CharacterStatus::_FirstRoomOpen() const { return Storage().GetInt(keys::MuseumFirstRoom) != 0; }
void CharacterStatus::Set_FirstRoomOpen(bool open) { Storage().SetInt(keys::MuseumFirstRoom, open ? 1 : 0); }
bool CharacterStatus::_SecondRoomOpen() const { return Storage().GetInt(keys::MuseumSecondRoom) != 0; }
void CharacterStatus::Set_SecondRoomOpen(bool open) { Storage().SetInt(keys::MuseumSecondRoom, open ? 1 : 0); }

// The stored flag is not checked first: a second OpenRoom(1) raises OpenFirstRoom again and
// rewrites the 1.
void CharacterStatus::OpenRoom(int roomIndex) {
  // The event comes before the flag, so a handler still reads the old value.
  switch (roomIndex) {
    case 1:
      OpenFirstRoom.Raise();
      Set_FirstRoomOpen(true);
      Log::Info("Open 1 room");
      return;
    case 2:
      OpenSecondRoom.Raise();
      Set_SecondRoomOpen(true);
      Log::Info("Open 2 room");
      return;
    // This room has an event but no stored flag.
    case 3:
      OpenThirdRoom.Raise();
      Log::Info("Open 3 room");
      return;
    // Numbers outside 1 to 3, such as 0, do nothing and log nothing.
    default:
      return;
  }
}

}  // namespace relic
