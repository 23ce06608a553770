#include "digging/box.h"

#include "platform/tween.h"

namespace relic {

void Box::Reflect(TypeBuilder<Box>& t) {
  t.Field("startScale", &Box::startScale)
      .Field("endScale", &Box::endScale)
      .Field("timeScale", &Box::timeScale);
}
static const RegisterType<Box> registered("Box");

void Box::OnStart() {
  // Snap to the small start size almost at once, then grow to full size.
  Ref<Box> self(this);
  Tweens().Scale(GetTransform(), startScale, 0.01f).OnComplete([self] {
    if (self) Tweens().Scale(self->GetTransform(), self->endScale, self->timeScale);
  });
}

}  // namespace relic
