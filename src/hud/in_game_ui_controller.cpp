#include "hud/in_game_ui_controller.h"

#include "platform/tween.h"
#include "platform/ui.h"
#include "player/character_status.h"

namespace relic {

void InGameUIController::Reflect(TypeBuilder<InGameUIController>& t) {
  t.Field("backoutUI", &InGameUIController::backoutUI)
      .Field("fadeoutTime", &InGameUIController::fadeoutTime)
      .Operation("BlackOut", &InGameUIController::BlackOut);
}
static const RegisterType<InGameUIController> registered("InGameUIController");

void InGameUIController::BlackOut() {
  const Ref<InGameUIController> self(this);
  Tweens().Fade(*backoutUI, 1.0f, fadeoutTime).OnComplete([self] {
    CharacterStatus::Instance->GetOutCar();
    Tweens().Fade(*self->backoutUI, 0.0f, self->fadeoutTime);
  });
}

}  // namespace relic
