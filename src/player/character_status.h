// The player's status hub: the events through which changes of the player's situation
// (the car trip, the carried finds, the museum, the opening of rooms) are announced, and
// the two stored room flags. The hub keeps no state of its own beyond the store.
#pragma once

#include <vector>

#include "platform/event.h"
#include "platform/scene.h"

namespace relic {

class FindThing;

class CharacterStatus : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<CharacterStatus> Instance;

  Event<> InCar;
  Event<> OutCar;
  Event<> ArriveCar;
  Event<> DriveCar;
  Event<> OnWalk;
  Event<> HadFinds;
  Event<> IsEmpty;
  Event<const std::vector<FindThing*>&> InMuseum;
  Event<> OpenFirstRoom;
  Event<> OpenSecondRoom;
  Event<> OpenThirdRoom;

  // Room 1 has been opened (stored "Museum_firstRoom").
  bool _FirstRoomOpen() const;
  void Set_FirstRoomOpen(bool open);
  // Room 2 has been opened (stored "Museum_secondRoom").
  bool _SecondRoomOpen() const;
  void Set_SecondRoomOpen(bool open);

  void OnCreate() override;

  void GetInCar() { InCar.Raise(); }
  void GetOutCar() { OutCar.Raise(); }
  void ArrivingCar() { ArriveCar.Raise(); }
  void DrivingCar() { DriveCar.Raise(); }
  void Walking() { OnWalk.Raise(); }
  void HadTakenFinds() { HadFinds.Raise(); }
  void PutAllFinds() { IsEmpty.Raise(); }
  void EnterInMuseum(const std::vector<FindThing*>& findThings) { InMuseum.Raise(findThings); }
  // Opens museum room 1, 2 or 3: raises its event, then stores its flag; other indices do
  // nothing.
  void OpenRoom(int roomIndex);

  static void Reflect(TypeBuilder<CharacterStatus>& t);
};

}  // namespace relic
