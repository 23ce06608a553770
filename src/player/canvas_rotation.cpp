#include "player/canvas_rotation.h"

#include "platform/world.h"

namespace relic {

void CanvasRotation::Reflect(TypeBuilder<CanvasRotation>&) {}
static const RegisterType<CanvasRotation> registered("CanvasRotation");

void CanvasRotation::OnCreate() { camera = MainCamera(GetWorld()); }

void CanvasRotation::OnFrame() {
  Transform& self = GetTransform();
  const glm::vec3 position = self.Position();
  const glm::vec3 forward = camera->GetTransform().Forward();
  // Standing where it stood, turned as it was left, with the camera looking the same way:
  // the turn would come out the same.
  if (turned_ && position == position_ && forward == forward_ && self.Rotation() == rotation_) return;
  self.LookAt(position + forward);
  turned_ = true;
  position_ = position;
  forward_ = forward;
  rotation_ = self.Rotation();
}

}  // namespace relic
