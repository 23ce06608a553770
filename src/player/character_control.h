// Joystick movement of the player, the fall check and the wait on a car stop.
//
// Each frame the component reads the joystick's two axes, asks the physics to move the
// player's rigid body in the ground plane at a speed that grows with the deflection, turns
// the player smoothly towards the direction of travel and asks the animation driver for
// the run or the idle animation. Everything is scaled by the game clock's frame time, so
// nothing moves or turns while the level waits behind its menu (time scale 0), though the
// run animation is still requested. The same update loses the level once when the player
// drops below the kill height, and counts the player's wait on a car stop.
//
// The car trip (boarding, vanishing, placing and releasing the player) runs through this
// component too: `GetInCar`, `Teleporting`, `ChangePosition` and `GetOutCar`. Movement only
// honours it: while `canMove` is false the joystick is ignored, and while `teleporting` is
// true the wait is counted and `Teleporting` is called when it is over.
//
// One player per scene: the first component created keeps the global slot; a second one is
// reported in the log and runs unregistered.
#pragma once

#include <glm/vec3.hpp>
#include <string_view>

#include "platform/scene.h"

namespace relic {

class AnimatorController;
class InGameUIController;
class RigidBody;

class CharacterControl : public Component {
 public:
  // The global instance: the first one created keeps it (a destroyed one counts as none).
  static inline Ref<CharacterControl> Instance;

  // World units per second at a joystick deflection of 1 along one axis.
  float _playerSpeed = 0.0f;
  // How fast the player turns towards the direction of travel, per second.
  float _rotationSpeed = 0.0f;

  // Joystick movement is allowed (false during a car trip).
  bool canMove = true;
  // The arrival point of the current car trip.
  Ref<Transform> carOutPosition;
  // The screen fade; movement does not use it.
  Ref<InGameUIController> uIController;
  // Seconds the player waits on a car stop before boarding.
  float timerTeleport = 0.0f;
  // The wait counted so far.
  float time = 0.0f;
  // The player waits on a car stop.
  bool teleporting = false;

  // Players below this world height have fallen out of the world.
  static constexpr float kKillHeight = -2.0f;

  // Takes the global slot, or reports that another player holds it.
  void OnCreate() override;
  // Attaches the trip's handlers to the status hub and finds the body and the animation driver.
  void OnStart() override;
  // Movement, the fall check and the wait on a car stop.
  void OnFrame() override;

  // Starts a car trip from the stop object `teleport`: the player walks onto the stop and
  // waits there. Filled in by the car trip.
  void GetInCar(SceneObject& teleport);

  static void Reflect(TypeBuilder<CharacterControl>& t);

 private:
  static constexpr std::string_view HorizontalAxis = "Horizontal";
  static constexpr std::string_view VerticalAxis = "Vertical";

  // One step of joystick movement.
  void Move();

  // The car trip's steps, filled in by the car trip. The wait on the stop is over: the
  // player vanishes into the car.
  void Teleporting();
  // The car has left (OutCar): the player is put at the arrival point.
  void ChangePosition();
  // The car has arrived (ArriveCar): the player reappears and may move again.
  void GetOutCar();

  Ref<RigidBody> _rb;
  Ref<AnimatorController> _anim;
  // The last movement input: X the horizontal axis, Z the vertical one, Y always 0.
  glm::vec3 _temp{0.0f};
  // The player has fallen; the frame update does nothing any more.
  bool _isDead = false;
};

}  // namespace relic
