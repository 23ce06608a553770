/*
 * Builds a camera's view and projection matrices, converts between screen pixels and world space
 * in both directions, and delivers taps to scene objects. The two conversions agree because both
 * use the same screen size, aspect and field of view. A tap goes from MainCamera through
 * ScreenPointToRay to the physics ray cast, then to the components of the object that was hit.
 */
#include "platform/camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/physics.h"
#include "platform/screen.h"
#include "platform/world.h"

namespace relic {

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("backgroundColor", &Camera::backgroundColor);
}
static const RegisterType<Camera> registered("Camera");

glm::mat4 Camera::ViewMatrix() const {
  const Transform& t = GetTransform();
  // The inverse of the camera's placement (scale left out), then Z mirrored so that the
  // scene's forward becomes OpenGL's -Z.
  const glm::mat4 rotation = glm::mat4_cast(glm::conjugate(t.Rotation()));
  // The translation applies first, then the rotation; the conjugate is the inverse only for a unit
  // quaternion.
  const glm::mat4 view = rotation * glm::translate(glm::mat4(1.0f), -t.Position());
  return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * view;
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
  // The projection divides by the aspect, so zero or a negative value is replaced by 1.
  return glm::perspective(glm::radians(fieldOfView), aspect > 0.0f ? aspect : 1.0f, nearClip,
                          farClip);
}

float Camera::ScreenAspect() {
  const ScreenInfo& screen = Screen();
  return screen.height > 0 ? static_cast<float>(screen.width) / static_cast<float>(screen.height)
                           : 1.0f;
}

void Camera::ScreenPointToRay(glm::vec2 screenPx, glm::vec3& origin, glm::vec3& direction) const {
  // At least one pixel each way, so the divisions below never meet zero. On an 800 by 600 screen,
  // pixel (400, 300) gives (0, 0) and (800, 0) gives (1, 1).
  const glm::vec2 size = glm::max(Screen().Size(), glm::vec2(1.0f));
  const glm::vec2 ndc(2.0f * screenPx.x / size.x - 1.0f, 1.0f - 2.0f * screenPx.y / size.y);
  const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // The point's direction in the camera's own axes, one unit ahead.
  const glm::vec3 local(ndc.x * tanHalf * ScreenAspect(), ndc.y * tanHalf, 1.0f);
  const Transform& t = GetTransform();
  const glm::quat rotation = t.Rotation();
  // The local vector has a forward part of 1, so scaling it by nearClip lands on the near plane
  // even away from the centre.
  origin = t.Position() + rotation * (local * nearClip);
  direction = glm::normalize(rotation * local);
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
  const glm::vec4 view = ViewMatrix() * glm::vec4(world, 1.0f);
  const glm::vec4 clip = ProjectionMatrix(ScreenAspect()) * view;
  const float depth = -view.z;
  const float w = std::abs(clip.w) > 1e-12f ? clip.w : 1e-12f;
  const glm::vec2 ndc = glm::vec2(clip) / w;
  const glm::vec2 size = Screen().Size();
  return {(ndc.x + 1.0f) * 0.5f * size.x, (1.0f - ndc.y) * 0.5f * size.y, depth};
}

Camera* MainCamera(World& world) {
  // A tagged object without an enabled camera does not end the search; the loop below then takes
  // over.
  if (SceneObject* tagged = world.FindWithTag(kMainCameraTag))
    if (Camera* camera = tagged->Get<Camera>(); camera && camera->enabled) return camera;
  for (Component* component : world.Components())
    if (auto* camera = dynamic_cast<Camera*>(component); camera && camera->IsActiveAndEnabled())
      return camera;
  return nullptr;
}

bool DispatchTap(World& world, glm::vec2 screenPx) {
  const Camera* camera = MainCamera(world);
  if (!camera) return false;
  glm::vec3 origin;
  glm::vec3 direction;
  camera->ScreenPointToRay(screenPx, origin, direction);
  RaycastHit hit;
  if (!world.physics().CastRay(origin, direction, camera->farClip, hit)) return false;
  // Done before the loop, which passes over components that have not started.
  world.RunPendingStarts();
  SceneObject& object = hit.collider->Object();
  // The size is read again on each turn, because an OnTapped call may change the component list.
  for (size_t i = 0; i < object.Components().size(); ++i) {
    Component& target = *object.Components()[i];
    if (target.IsStarted() && target.IsActiveAndEnabled())
      world.Guard(target, "OnTapped", [&] { target.OnTapped(); });
  }
  return true;
}

}  // namespace relic
