/*
 * Keeps a stop's animator disabled until its arrival point is asked for; the getter has the side
 * effect of enabling it, so call it only for a real boarding.
 */
#include "travel/teleport_controller.h"

#include "platform/animation.h"

namespace relic {

void TeleportController::Reflect(TypeBuilder<TeleportController>& t) {
  t.Field("arrivePosition", &TeleportController::arrivePosition)
      .Field("animator", &TeleportController::animator);
}
static const RegisterType<TeleportController> registered("TeleportController");

void TeleportController::OnStart() { animator->enabled = false; }

Ref<Transform> TeleportController::GetArrivalPosition() {
  animator->enabled = true;
  return arrivePosition;
}

}  // namespace relic
