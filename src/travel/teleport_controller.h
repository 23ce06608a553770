// A car stop: the place where the player boards the car, and the point where the player
// comes out at the other end of the trip.
//
// Each area has one stop: a trigger volume tagged "Teleport" carrying this component. The
// player's contact rule starts the trip when the player touches it with no hired worker
// following; the trip asks the stop for its arrival point, which starts the stop's own
// animation. That animation is off from the stop's start until the first boarding here and
// is never switched off again. The arrival point must lie outside every stop's trigger
// volume, or the player's contacts, switched on again at arrival, would start a new trip.
#pragma once

#include "platform/scene.h"

namespace relic {

class Animator;

class TeleportController : public Component {
 public:
  // Where the player comes out at the other end of the trip.
  Ref<Transform> arrivePosition;
  // The stop's own animation.
  Ref<Animator> animator;

  // Switches the stop's animation off.
  void OnStart() override;

  // The player boards here: the stop's animation starts; returns the arrival point.
  Ref<Transform> GetArrivalPosition();

  static void Reflect(TypeBuilder<TeleportController>& t);
};

}  // namespace relic
