// A roof hides while the player stands under it and shows again once the player leaves.
#include <gtest/gtest.h>

#include "hud/roof_cutaway.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

class RoofCutawayTest : public WorldTest {};

TEST_F(RoofCutawayTest, TheRoofIsCutAwayOnlyWhileThePlayerStandsUnderIt) {
  SceneObject& shelter = world.CreateObject("Shelter");
  shelter.transform.SetLocalPosition({10.0f, 0.0f, 20.0f});
  SceneObject& roof = world.CreateObject("Roof", &shelter.transform);
  SceneObject& player = world.CreateObject("Player");
  RoofCutaway& cutaway = shelter.Add<RoofCutaway>();
  cutaway.roof = roof;
  cutaway.player = player.transform;
  cutaway.halfSize = {3.0f, 2.0f};
  struct Case {
    glm::vec3 at;
    bool roofShown;
  } cases[] = {
      {{10.0f, 0.0f, 20.0f}, false}, {{12.9f, 5.0f, 21.9f}, false},  // under it, at any height
      {{13.2f, 0.0f, 20.0f}, true},  {{10.0f, 0.0f, 22.3f}, true},   // just beside it
      {{7.5f, 0.0f, 18.5f}, false},  {{0.0f, 0.0f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    player.transform.SetLocalPosition(c.at);
    Step();
    EXPECT_EQ(roof.ActiveSelf(), c.roofShown) << c.at.x << ", " << c.at.z;
  }
}

}  // namespace
}  // namespace relic::testing
