// Same seed, same game: the shipped game played by the autopilot for five simulated minutes
// in one process, twice from the same seed, after other worlds that made and destroyed many
// objects (so a process-wide handle count would have moved on), gives the same summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "app/game_input.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/visual.h"
#include "platform/world.h"

namespace relic::testing {
namespace {

constexpr float kDt = 1.0f / 30.0f;
constexpr double kSeconds = 300.0;

struct Played {
  std::string summary;
};

// Plays the shipped game from an empty save with the autopilot at 1/30 s a frame.
Played Play(uint32_t seed) {
  (void)&Shape::MeshToObject;  // keeps the scene's shape types linked in
  Log::EchoTo(nullptr);
  Input::Reset();
  Random::Seed(seed);
  World world;
  InstallGameInput(world);
  EXPECT_TRUE(world.LoadSceneNow("Level1"));
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  Played played;
  {
    Autopilot pilot(world, out);
    double seconds = 0.0;
    for (; seconds < kSeconds; seconds += kDt) {
      pilot.Update(seconds);
      world.Frame(kDt);
    }
    played.summary = pilot.SummaryLine(seconds);
  }
  std::fclose(out);
  std::free(text);
  Input::Reset();
  return played;
}

// A world that makes and destroys a few thousand objects with colliders and bodies.
void Churn() {
  Log::EchoTo(nullptr);
  World world;
  for (int round = 0; round < 5; ++round) {
    std::vector<SceneObject*> made;
    for (int i = 0; i < 700; ++i) {
      SceneObject& o = world.CreateObject("Churn");
      o.Add<BoxCollider>();
      if (i % 3 == 0) o.Add<RigidBody>();
      made.push_back(&o);
    }
    world.Frame(0.02f);
    for (size_t i = 0; i < made.size(); i += 2) world.Destroy(*made[i]);
    world.Frame(0.02f);
  }
}

TEST(SameSeedTest, TwoWorldsFromOneSeedPlayTheSameGameWhateverRanBefore) {
  Churn();
  const Played first = Play(77);
  Churn();
  const Played second = Play(77);
  ASSERT_FALSE(first.summary.empty());
  EXPECT_EQ(first.summary, second.summary);
}

}  // namespace
}  // namespace relic::testing
