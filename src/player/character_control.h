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
// The player's side of the car trip runs through this component too. `GetInCar` (called by
// the player's contact rule at a car stop) stops the joystick, switches the player's
// capsule collider off so that no contact rule fires during the trip, and walks the player's
// body onto the stop in one second; the player then waits there `timerTeleport` seconds,
// counted by the frame update, and `Teleporting` makes the player and the carried stack
// vanish and raises `InCar`, on which the car drives off. On `OutCar` the player is put at
// the stop's arrival point (`ChangePosition`); on `ArriveCar` the player reappears there in
// the other costume, with the carried stack and the collider back, and may move again
// (`GetOutCar`). While the collider is off the player's body has nothing of its own to stand
// on, so the scene gives the player something else to stand on (a solid collider on a
// child object, whose contacts reach no rule) or a body without gravity.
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
  // The global instance: the first one created in a world keeps it (one destroyed, or of
  // another world, counts as none).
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

  // How long the walk onto a car stop takes, in seconds.
  static constexpr float kBoardingDuration = 1.0f;

  // Starts a car trip from the stop object `teleport`: the player walks onto the stop and
  // waits there.
  void GetInCar(SceneObject& teleport);

  static void Reflect(TypeBuilder<CharacterControl>& t);

 private:
  static constexpr std::string_view HorizontalAxis = "Horizontal";
  static constexpr std::string_view VerticalAxis = "Vertical";

  // One step of joystick movement.
  void Move();

  // The wait on the stop is over: the player and the carried stack vanish into the car.
  void Teleporting();
  // The car has left (OutCar): the player is put at the arrival point.
  void ChangePosition();
  // The car has arrived (ArriveCar): the player reappears and may move again.
  void GetOutCar();
  // The player has walked onto the stop: idle there and start the wait.
  void ReachedStop();
  // Switches the player's contacts (its capsule collider) on or off.
  void SetContacts(bool on);

  Ref<RigidBody> _rb;
  Ref<AnimatorController> _anim;
  // The last movement input: X the horizontal axis, Z the vertical one, Y always 0.
  glm::vec3 _temp{0.0f};
  // The player has fallen; the frame update does nothing any more.
  bool _isDead = false;
  // A trip is under way: from GetInCar until the player gets out at ArriveCar.
  bool onTrip_ = false;
};

}  // namespace relic
