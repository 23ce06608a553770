// A billboard for labels and bars placed in the world.
//
// Each frame the element is turned to face the way the main camera looks: its forward
// axis becomes the camera's forward axis (world up kept up), wherever the element stands,
// so a flat element reads straight on instead of being skewed towards the camera's
// position. The camera is the scene's main camera, taken when the element is created;
// tag the camera object "MainCamera" so it is found whatever the creation order. While the
// element stands still, keeps its turn and the camera looks the same way, nothing is redone.
#pragma once

#include "platform/camera.h"
#include "platform/scene.h"

namespace relic {

class CanvasRotation : public Component {
 public:
  // The main camera, taken at creation.
  Ref<Camera> camera;

  // Takes the scene's main camera.
  void OnCreate() override;
  // Turns the element to look along the camera's forward axis.
  void OnFrame() override;

  static void Reflect(TypeBuilder<CanvasRotation>& t);

 private:
  // The last turn: where the element stood, the camera's forward axis and the rotation it
  // left; while all three stay, the turn is not made again.
  bool turned_ = false;
  glm::vec3 position_{0.0f};
  glm::vec3 forward_{0.0f};
  glm::quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace relic
