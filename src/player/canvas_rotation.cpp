#include "player/canvas_rotation.h"

#include "platform/world.h"

namespace relic {

void CanvasRotation::Reflect(TypeBuilder<CanvasRotation>&) {}
static const RegisterType<CanvasRotation> registered("CanvasRotation");

void CanvasRotation::OnCreate() { camera = MainCamera(GetWorld()); }

void CanvasRotation::OnFrame() {
  Transform& self = GetTransform();
  self.LookAt(self.Position() + camera->GetTransform().Forward());
}

}  // namespace relic
