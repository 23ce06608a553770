// Visitors at any frame time: with the first room open, visitors walk in from the road, pay
// and go from stand to stand. At frame times from 1/240 s up to the clock's longest (1/3 s)
// none of them ever leaves the world's ground, and at any frame rate a walking visitor is
// drawn further on in every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "flow/canvas_control.h"
#include "flow/stored_keys.h"
#include "platform/input.h"
#include "platform/visual.h"
#include "support/world_fixture.h"
#include "visitors/client.h"

namespace relic::testing {
namespace {

// On the world's ground: the two fenced areas and the road between them, with a margin.
bool OnTheWorldsGround(glm::vec3 p) {
  return p.x > -52.0f && p.x < 52.0f && p.z > 36.0f && p.z < 82.0f && p.y > -0.5f && p.y < 3.0f;
}

class VisitorMotionTest : public WorldTest {
 protected:
  VisitorMotionTest() { (void)&Shape::MeshToObject; }  // keeps the scene's shape types linked in
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }

  // The shipped level with its first room open, so visitors come from the start.
  void StartWithTheFirstRoomOpen(float dt) {
    world.store().SetInt(keys::MuseumFirstRoom, 1);
    Load("Level1");
    Step(1, dt);
    ASSERT_TRUE(world.CallOperation(*CanvasControl::Instance, "LevelStart"));
  }

  std::vector<Client*> Visitors() const {
    std::vector<Client*> out;
    for (Component* c : world.Components())
      if (auto* client = dynamic_cast<Client*>(c); client && client->Object().ActiveInHierarchy()) out.push_back(client);
    return out;
  }
};

class VisitorFrameTimeTest : public VisitorMotionTest, public ::testing::WithParamInterface<float> {};

TEST_P(VisitorFrameTimeTest, VisitorsStayOnTheWorldsGroundForAMinute) {
  const float dt = GetParam();
  StartWithTheFirstRoomOpen(dt);
  size_t most = 0;
  const int frames = static_cast<int>(std::ceil(60.0f / dt));
  for (int frame = 0; frame < frames; ++frame) {
    Step(1, dt);
    const std::vector<Client*> visitors = Visitors();
    most = std::max(most, visitors.size());
    for (const Client* v : visitors) {
      const glm::vec3 p = v->GetTransform().Position();
      ASSERT_TRUE(OnTheWorldsGround(p)) << "frame " << frame << ": a visitor at " << p.x << ", " << p.y << ", " << p.z;
    }
  }
  EXPECT_GE(most, 3u) << "visitors came in";
}

INSTANTIATE_TEST_SUITE_P(Table, VisitorFrameTimeTest,
                         ::testing::Values(1.0f / 240.0f, 1.0f / 60.0f, 1.0f / 30.0f, 0.105f, 0.2f, 1.0f / 3.0f),
                         [](const ::testing::TestParamInfo<float>& param) {
                           return "FrameOf" + std::to_string(static_cast<int>(std::lround(param.param * 1000.0f))) + "Ms";
                         });

TEST_F(VisitorMotionTest, AWalkingVisitorIsDrawnFurtherOnInEveryFrameAtAnyFrameRate) {
  StartWithTheFirstRoomOpen(1.0f / 60.0f);
  StepSeconds(12.0f);
  const std::vector<Client*> visitors = Visitors();
  ASSERT_FALSE(visitors.empty());
  // The newest visitor is on its way in along the entry path.
  Client& walker = *visitors.back();
  for (float fps : {60.0f, 50.0f, 144.0f}) {
    SCOPED_TRACE(fps);
    std::vector<glm::vec3> drawn;
    world.render = [&] { drawn.push_back(walker.GetTransform().Position()); };
    Step(static_cast<int>(fps / 4), 1.0f / fps);
    world.render = nullptr;
    ASSERT_EQ(drawn.size(), static_cast<size_t>(fps / 4));
    for (size_t i = 1; i < drawn.size(); ++i)
      ASSERT_GT(glm::distance(drawn[i], drawn[i - 1]), 1e-4f) << "frame " << i;
  }
}

}  // namespace
}  // namespace relic::testing
