// A billboard for labels and bars placed in the world.
//
// Each frame the element is turned to face the way the main camera looks: its forward
// axis becomes the camera's forward axis (world up kept up), wherever the element stands,
// so a flat element reads straight on instead of being skewed towards the camera's
// position. The camera is the scene's main camera, taken when the element is created;
// tag the camera object "MainCamera" so it is found whatever the creation order.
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
};

}  // namespace relic
