// The shipped world at any frame time: from the start of the level, the stick held in one of
// eight directions for a simulated minute, at frame times from 1/240 s up to the clock's
// longest (1/3 s), never loses the level (the player never drops towards the kill height)
// and never puts the player, or the worker following it, outside the fenced areas. One case per frame time and direction, so ctest spreads them.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "digging/finds_controller.h"
#include "flow/canvas_control.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/visual.h"
#include "platform/scene_loading.h"
#include "support/world_fixture.h"
#include "workers/worker.h"

namespace relic::testing {
namespace {

struct FrameTimeCase {
  const char* name;
  float dt;
  int direction;  // 0..7, counter-clockwise from +X in steps of 45 degrees
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const FrameTimeCase& c, std::ostream* os) { *os << c.name; }

// Inside the dig area's or the museum area's fences (their inner faces), by a margin.
bool InsideTheFences(glm::vec3 p) {
  constexpr float inner = 0.2f;  // half a fence's thickness
  const bool z = p.z > 44.0f + inner && p.z < 80.0f - inner;
  const bool dig = p.x > 10.0f + inner && p.x < 50.0f - inner;
  const bool museum = p.x > -50.0f + inner && p.x < -10.0f - inner;
  return z && (dig || museum) && p.y > -2.0f;
}

class FrameTimeTest : public WorldTest, public ::testing::WithParamInterface<FrameTimeCase> {
 protected:
  FrameTimeTest() { (void)&Shape::MeshToObject; }  // keeps the scene's shape types linked in
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
};

TEST_P(FrameTimeTest, HoldingTheStickForAMinuteKeepsThePlayerAndItsFollowerInside) {
  const FrameTimeCase c = GetParam();
  Load("Level1");
  Step(1, c.dt);
  ASSERT_TRUE(world.CallOperation(*CanvasControl::Instance, "LevelStart"));
  SceneObject& player = *world.FindWithTag("Player");
  // A worker hired at once, following the player.
  SceneObject& made = world.Copy(world.assets().Template("Worker"), player.transform.Position() + glm::vec3(-2, 0, 2),
                                 glm::quat(1, 0, 0, 0));
  Worker& worker = *made.Get<Worker>();
  worker.price = 10;
  Step(1, c.dt);
  worker.StartWorking(10);
  ASSERT_TRUE(worker.moveToGirl);

  const float angle = static_cast<float>(c.direction) * 0.25f * 3.14159265f;
  Input::SetScriptedStick(std::cos(angle), std::sin(angle));
  const int frames = static_cast<int>(std::ceil(60.0f / c.dt));
  for (int frame = 0; frame < frames; ++frame) {
    Step(1, c.dt);
    const glm::vec3 p = player.transform.Position();
    ASSERT_TRUE(InsideTheFences(p)) << "frame " << frame << ": the player at " << p.x << ", " << p.y << ", " << p.z;
    const glm::vec3 w = worker.GetTransform().Position();
    ASSERT_TRUE(InsideTheFences(w)) << "frame " << frame << ": the worker at " << w.x << ", " << w.y << ", " << w.z;
  }
}

std::vector<FrameTimeCase> Cases() {
  struct Rate {
    const char* name;
    float dt;
  };
  static const Rate rates[] = {{"At240Fps", 1.0f / 240.0f}, {"At60Fps", 1.0f / 60.0f}, {"At30Fps", 1.0f / 30.0f},
                               {"AtATenthOfASecond", 0.105f}, {"AtAFifthOfASecond", 0.2f},
                               {"AtTheLongestFrame", 1.0f / 3.0f}};
  static const char* directions[] = {"East", "NorthEast", "North", "NorthWest", "West", "SouthWest", "South", "SouthEast"};
  static std::vector<std::string> names;
  std::vector<FrameTimeCase> cases;
  names.reserve(48);
  for (const Rate& rate : rates)
    for (int d = 0; d < 8; ++d) {
      names.push_back(std::string(rate.name) + directions[d]);
      cases.push_back({names.back().c_str(), rate.dt, d});
    }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, FrameTimeTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FrameTimeCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace relic::testing
