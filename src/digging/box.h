// A box of the carried column: it pops in small and grows to its full size.
//
// The component sits on the box template. At start it snaps its own uniform scale to
// `startScale` in a very short tween and then grows to `endScale` over `timeScale` seconds.
#pragma once

#include "platform/scene.h"

namespace relic {

class Box : public Component {
 public:
  // The uniform scale to snap to, the uniform scale to grow to, and the growing time.
  float startScale = 0.0f;
  float endScale = 0.0f;
  float timeScale = 0.0f;

  void OnStart() override;

  static void Reflect(TypeBuilder<Box>& t);
};

}  // namespace relic
