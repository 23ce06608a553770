/*
 * Fades one image along two paths: BlackOut chains two tweens through a completion callback, while
 * FadeOut and FadeIn each start a delayed tween from a named routine.
 */
#include "hud/in_game_ui_controller.h"

#include "platform/tween.h"
#include "platform/ui.h"
#include "player/character_status.h"

namespace relic {

void InGameUIController::Reflect(TypeBuilder<InGameUIController>& t) {
  t.Field("backoutUI", &InGameUIController::backoutUI)
      .Field("fadeoutTime", &InGameUIController::fadeoutTime)
      .Field("fadeOutDelay", &InGameUIController::fadeOutDelay)
      .Field("fadeInDelay", &InGameUIController::fadeInDelay)
      .Operation("BlackOut", &InGameUIController::BlackOut)
      .Operation("FadeOut", &InGameUIController::FadeOut)
      .Operation("FadeIn", &InGameUIController::FadeIn);
}
static const RegisterType<InGameUIController> registered("InGameUIController");

void InGameUIController::BlackOut() {
  // The callback runs after this method has returned, so it reaches the component through a
  // captured Ref.
  const Ref<InGameUIController> self(this);
  Tweens().Fade(*backoutUI, 1.0f, fadeoutTime).OnComplete([self] {
    CharacterStatus::Instance->GetOutCar();
    Tweens().Fade(*self->backoutUI, 0.0f, self->fadeoutTime);
  });
}

void InGameUIController::FadeOut() {
  StopRoutines("Fade");
  StartRoutine("Fade", FadeAfter(fadeOutDelay, 1.0f));
}

void InGameUIController::FadeIn() {
  // FadeOut and FadeIn share the routine name, so the later call wins: a FadeIn made while FadeOut
  // still waits its delay keeps that FadeOut from starting its tween.
  StopRoutines("Fade");
  StartRoutine("Fade", FadeAfter(fadeInDelay, 0.0f));
}

Routine InGameUIController::FadeAfter(float delay, float opacity) {
  co_await Seconds{delay};
  Tweens().Fade(*backoutUI, opacity, fadeoutTime);
}

}  // namespace relic
