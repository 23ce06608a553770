/*
 * Derives which walls and room objects are visible from two flags, enter and secondRoomisOpen.
 * OnStart sets the closed view and then applies the open state if it is recorded; later the
 * OpenSecondRoom event reaches the same method. ChangeDisplayWall flips enter and passes the
 * change on through CharacterStatus, whose instance must exist by OnStart.
 */
#include "museum/museum.h"

#include "player/character_status.h"

namespace relic {

void Museum::Reflect(TypeBuilder<Museum>& t) {
  t.Field("sideWallLeft", &Museum::sideWallLeft)
      .Field("racks", &Museum::racks)
      .Field("stopSign", &Museum::stopSign)
      .Field("boxes", &Museum::boxes)
      .Field("darkPlane", &Museum::darkPlane)
      .Field("sideWall_part1", &Museum::sideWall_part1)
      .Field("sideWall_part2", &Museum::sideWall_part2)
      .Field("sideWall_part3", &Museum::sideWall_part3)
      .Field("frontWall_r2", &Museum::frontWall_r2)
      .Operation("SecondRoomIsOpen", &Museum::SecondRoomIsOpen);
}
static const RegisterType<Museum> registered("Museum");

void Museum::OnCreate() { Instance = this; }

void Museum::OnStart() {
  CharacterStatus& status = *CharacterStatus::Instance;
  status.OpenSecondRoom.Add(this, &Museum::SecondRoomIsOpen);
  // The outside view of a museum whose second room is closed.
  sideWallLeft->SetActive(true);
  sideWall_part1->SetActive(true);
  sideWall_part2->SetActive(true);
  sideWall_part3->SetActive(true);
  frontWall_r2->SetActive(true);
  racks->SetActive(false);
  stopSign->SetActive(true);
  boxes->SetActive(true);
  darkPlane->SetActive(true);
  // Has to come after the closed view is set; the calls above would otherwise hide the racks and
  // bring the boxes back.
  if (status._SecondRoomOpen()) SecondRoomIsOpen();
}

// Sets fixed states only, so a second call changes nothing.
void Museum::SecondRoomIsOpen() {
  secondRoomisOpen = true;
  racks->SetActive(true);
  stopSign->SetActive(false);
  boxes->SetActive(false);
  darkPlane->SetActive(false);
}

void Museum::ChangeDisplayWall(const std::vector<FindThing*>& findThings) {
  const bool wasInside = enter;
  enter = !wasInside;
  if (wasInside) {
    sideWallLeft->SetActive(true);
    CharacterStatus::Instance->PutAllFinds();
  } else {
    sideWallLeft->SetActive(false);
    CharacterStatus::Instance->EnterInMuseum(findThings);
  }
  // Runs after the flip because DisplaySecondRoom reads enter. While the room is closed, its walls
  // stay as OnStart left them.
  if (secondRoomisOpen) DisplaySecondRoom();
}

void Museum::DisplaySecondRoom() {
  sideWall_part1->SetActive(!enter);
  sideWall_part2->SetActive(!enter);
  sideWall_part3->SetActive(!enter);
  frontWall_r2->SetActive(!enter);
}

}  // namespace relic
