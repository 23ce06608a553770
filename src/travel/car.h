// The one car of the scene, which carries the player between the dig area and the museum.
//
// The car has nothing to do with boarding: the player's movement component walks the player onto
// a car stop, waits there and makes the player vanish, then raises `InCar` on the status
// hub. From there the car runs the trip in two drives of `moveDuration` seconds each. First
// it drives off towards smaller X by `moveDistance`, smoking; when it is gone it raises
// `OutCar`, on which the player is put at the arrival point and the car itself is put at
// the start of the leg towards the other area. It then drives along that leg, without new
// smoke, to the leg's end, and raises `ArriveCar` through the hub, on which the player gets
// out. The legs alternate: the first trip of a scene goes to the museum (leg 1), the next
// one back to the dig area (leg 0), and so on.
//
// The drives tween the car's local X towards world X values, so the car is expected to sit
// under no offset parent. The car's own animation is switched off at start and on for the
// first departure.
#pragma once

#include <vector>

#include "platform/scene.h"
#include "player/costume_controller.h"

namespace relic {

class Animator;
class ParticleEffect;

// One leg of the car's trip, filled in the scene.
struct CarsControl {
  // The car is placed at this position and rotation when the leg begins.
  Ref<Transform> carStartPosition;
  // Its X coordinate is where the leg ends.
  Ref<Transform> carEndPosition;
  // The area the leg leads to, as a label; nothing reads it.
  CostumeController::CostumeType type = CostumeController::CostumeType::explorer;

  static void Reflect(TypeBuilder<CarsControl>& t);
};

class Car : public Component {
 public:
  // The leg that leads to the dig area, and the one that leads to the museum.
  static constexpr size_t kLegToDigArea = 0;
  static constexpr size_t kLegToMuseum = 1;

  // The legs: entry 0 leads to the dig area, entry 1 to the museum.
  std::vector<CarsControl> cars;
  // True after a trip to the museum, false after a trip back (and at scene start).
  bool toMuseum = false;
  // The exhaust smoke.
  Ref<ParticleEffect> smockEffect;
  // The state machine on the car's own object; off until the first departure.
  Ref<Animator> animator;
  // How far the car drives off at departure, towards smaller X, in world units.
  float moveDistance = 0.0f;
  // The duration of each of the car's two drives, in seconds.
  float moveDuration = 0.0f;

  // Attaches the trip's handlers to the status hub and switches the car's animation off.
  void OnStart() override;

  // The player is in the car (InCar): drive off with smoke, then raise OutCar.
  void InCar();
  // The car has left (OutCar): put it at the start of the next leg and drive it to the end,
  // then raise ArriveCar.
  void ChangePosition();

  static void Reflect(TypeBuilder<Car>& t);
};

}  // namespace relic
