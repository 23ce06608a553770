// The camera and taps on the scene.
//
// A `Camera` component looks along its object's forward axis (+Z), with +X to the right of
// the picture and +Y up, as the scene's axes go. It owns the two matrices the renderer
// draws with: `ViewMatrix()` takes world points into a view space that follows the OpenGL
// convention (looking down -Z; the scene's left-handed axes are mirrored in Z on the way),
// and `ProjectionMatrix(aspect)` is the OpenGL perspective of `fieldOfView` (vertical,
// degrees) between the clip planes. Screen points are in pixels with y growing downwards,
// over the screen size the shells report (platform/screen.h).
//
// `MainCamera(world)` is the camera the game is seen through: the enabled Camera on the
// first active object tagged "MainCamera", otherwise the first enabled Camera in play.
// `DispatchTap` turns a tap on the screen into `OnTapped()` calls on the object whose
// collider the tap's ray meets first (the shells call it with each tap the input queue
// yields).
//
// It does NOT draw anything (the renderer reads the matrices), offer an orthographic
// projection, or take part in taps on the HUD: the shells ask HandleUiTap (ui.h) first,
// and a tap here reaches only the components of the object whose collider it meets, not
// its parents or children.
#pragma once

#include <glm/glm.hpp>
#include <string_view>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace relic {

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.1f;
  float farClip = 500.0f;
  Color backgroundColor{0.45f, 0.62f, 0.80f, 1.0f};  // what the renderer clears to

  // World to view space (OpenGL convention: the camera looks down -Z).
  glm::mat4 ViewMatrix() const;
  // View to clip space for a picture of this width over height.
  glm::mat4 ProjectionMatrix(float aspect) const;
  // The screen's width over its height.
  static float ScreenAspect();
  // The ray through a screen point: from the near plane, along a unit direction.
  void ScreenPointToRay(glm::vec2 screenPx, glm::vec3& origin, glm::vec3& direction) const;
  // Where a world point shows on the screen, in pixels (y down); z is its depth along the
  // camera's forward axis (negative behind the camera).
  glm::vec3 WorldToScreenPoint(glm::vec3 world) const;

  static void Reflect(TypeBuilder<Camera>& t);
};

// The tag of the object whose camera the game is seen through.
inline constexpr std::string_view kMainCameraTag = "MainCamera";

// The camera the game is seen through, or nullptr when there is none.
Camera* MainCamera(World& world);

// Casts a ray from the main camera through a screen point and calls OnTapped() on every
// started, enabled component of the object whose collider it hits first. True on a hit.
bool DispatchTap(World& world, glm::vec2 screenPx);

}  // namespace relic
