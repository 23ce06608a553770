// The look of the museum building: whether the player is inside, and whether the second
// room is open.
//
// The museum's entrance has a trigger volume tagged "Museum"; the player's contact rules
// call ChangeDisplayWall each time the player leaves it, and each call flips the inside
// flag. Inside, the left side wall is hidden so the camera sees the rooms, and the stands
// are told which carried finds fit them (InMuseum); outside, the wall comes back and every
// stand hides its arrow (IsEmpty). The second room shows its boxes, dark plane and stop
// sign until it is opened (OpenSecondRoom, or the stored flag at start-up); then its racks
// appear instead, and its four wall pieces follow the inside flag from the next flip on.
// Neither flag is stored here: the room flag lives in CharacterStatus.
#pragma once

#include <vector>

#include "platform/scene.h"

namespace relic {

class FindThing;

class Museum : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<Museum> Instance;

  // The museum's left side wall; hidden while the player is inside.
  Ref<SceneObject> sideWallLeft;
  // The racks of the second room; shown once it is open.
  Ref<SceneObject> racks;
  // The stop sign of the second room; shown while it is closed.
  Ref<SceneObject> stopSign;
  // The boxes of the second room; shown while it is closed.
  Ref<SceneObject> boxes;
  // The dark plane of the second room; shown while it is closed.
  Ref<SceneObject> darkPlane;
  // The wall pieces of the second room; hidden while inside once the room is open.
  Ref<SceneObject> sideWall_part1;
  Ref<SceneObject> sideWall_part2;
  Ref<SceneObject> sideWall_part3;
  Ref<SceneObject> frontWall_r2;
  // The second room is open.
  bool secondRoomisOpen = false;
  // The player counts as inside the museum.
  bool enter = false;

  void OnCreate() override;
  void OnStart() override;

  // Flips inside/outside on each exit of the player from the "Museum" volume, with the
  // finds the player carries.
  void ChangeDisplayWall(const std::vector<FindThing*>& findThings);
  // Shows the open second room: racks in, boxes, dark plane and stop sign out.
  void SecondRoomIsOpen();
  // Hides the second room's wall pieces while inside, shows them while outside.
  void DisplaySecondRoom();

  static void Reflect(TypeBuilder<Museum>& t);
};

}  // namespace relic
