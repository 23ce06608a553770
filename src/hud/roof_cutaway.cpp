/*
 * Tests the player's offset from this place against a flat box in each late frame.
 */
#include "hud/roof_cutaway.h"

#include <cmath>

namespace relic {

void RoofCutaway::Reflect(TypeBuilder<RoofCutaway>& t) {
  t.Field("roof", &RoofCutaway::roof).Field("player", &RoofCutaway::player).Field("halfSize", &RoofCutaway::halfSize);
}
static const RegisterType<RoofCutaway> registered("RoofCutaway");

void RoofCutaway::OnLateFrame() {
  if (!roof || !player) return;
  const glm::vec3 at = player->Position() - GetTransform().Position();
  // Height is ignored, and standing exactly on the edge counts as under the roof.
  const bool under = std::abs(at.x) <= halfSize.x && std::abs(at.z) <= halfSize.y;
  if (roof->ActiveSelf() == under) roof->SetActive(!under);
}

}  // namespace relic
