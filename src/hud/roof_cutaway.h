// A roof that gets out of the way of the player.
//
// The camera looks down at the player from above and behind, so a roof the player walks
// under (the car stops' station roofs, where the player also waits for the car and comes
// out of it) would hide the player. `RoofCutaway` sits on the roofed place: while the
// followed transform `player` stands within `halfSize` (x and z, world units) of the
// component's own position, it hides the `roof` object, and shows it again once the player
// has left. It changes only the roof's own active flag.
#pragma once

#include <glm/vec2.hpp>

#include "platform/scene.h"

namespace relic {

class RoofCutaway : public Component {
 public:
  Ref<SceneObject> roof;
  Ref<Transform> player;
  glm::vec2 halfSize{1.0f};

  void OnLateFrame() override;

  static void Reflect(TypeBuilder<RoofCutaway>& t);
};

}  // namespace relic
