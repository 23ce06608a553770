// Frame-time spikes in the middle of real play: a 30 s stall (a debugger, a phone call, the
// app in the background without the hide call), and streams of slow frames (a phone at
// 4 fps, or frames slower than the clamp). The autopilot plays the real game; the spike
// comes after half a minute of play, while it digs and carries its first finds.
//
// What must hold for every frame of a spike: game time grows by at most the clamped frame
// time and the physics runs at most the steps that fit in it, not a burst that catches up
// with the real time lost; the player stays a whole body on the ground. After the spike the
// game is not wrecked: no error line, the level is not lost, and play makes progress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/sdk.h"
#include "played_session.h"
#include "save_folder.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

// Counts the physics steps the world runs.
class StepCounter : public Component {
 public:
  void OnPhysicsStep() override { ++steps; }
  int steps = 0;
};

// The milestones the player has reached: stand pieces lit, sites and museum rooms open.
int Milestones(const Store& store) {
  int reached = 0;
  for (const auto& [key, value] : store.Values()) {
    const bool site = key.starts_with("Excavation_") && key.find('_', 11) == std::string::npos;
    const bool flag = site || key.starts_with("Stand_") || key.starts_with("Museum_");
    reached += flag && value == 1 ? 1 : 0;
  }
  return reached;
}

int Failures(const AnalyticsSdk& analytics) {
  int failures = 0;
  for (const AnalyticsSdk::Event& event : analytics.Events())
    failures += event.status == ProgressionStatus::Fail ? 1 : 0;
  return failures;
}

TEST(FrameSpikeTest, StallsAndSlowFramesRunNoBurstOfStepsAndPlayGoesOn) {
  struct Case {
    const char* name;
    std::vector<float> frames;  // the real times of the spike's frames
  };
  const Case cases[] = {
      {"a 30 s stall", {30.0f}},
      {"a minute at 4 frames a second", std::vector<float>(240, 0.25f)},
      {"a minute of 1 s frames", std::vector<float>(60, 1.0f)},
      {"a minute of stutter", [] {
         std::vector<float> frames;
         for (int i = 0; i < 60; ++i) frames.insert(frames.end(), {0.9f, 0.004f, 0.1f});
         return frames;
       }()},
  };
  Log::EchoTo(nullptr);
  const fs::path folder = fs::path(::testing::TempDir()) / ("relic_spikes_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    Log::ClearCapture();
    PlayedSession game(folder, std::make_unique<MemoryStoreBackend>());
    game.Play(30.0);
    World& world = game.GetWorld();
    const SceneObject* player = world.Find("Player");
    ASSERT_NE(player, nullptr);
    const int reachedBefore = Milestones(game.Storage());

    StepCounter& counter = world.CreateObject("StepCounter").Add<StepCounter>();
    const GameClock& clock = world.clock;
    // A frame adds at most the clamped frame time to less than one step held over.
    const int mostSteps = static_cast<int>((clock.maxFrameTime + clock.physicsStep) / clock.physicsStep);
    int worstSteps = 0;
    for (const float real : c.frames) {
      counter.steps = 0;
      const double timeBefore = clock.time;
      game.Frame(real);
      worstSteps = std::max(worstSteps, counter.steps);
      ASSERT_LE(counter.steps, mostSteps) << "after a frame of " << real << " s";
      ASSERT_LE(clock.time - timeBefore, static_cast<double>(clock.maxFrameTime) + 1e-6);
      const glm::vec3 at = player->transform.Position();
      ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
      ASSERT_GT(at.y, -0.5f) << "the player fell through the ground";
    }
    std::printf("%s: at most %d physics steps in a frame\n", c.name, worstSteps);

    // From half a minute in, the autopilot lights its next pieces within a minute; the
    // streams of slow frames span that much game time themselves.
    for (const double end = game.Seconds() + 300.0;
         game.Seconds() < end && Milestones(game.Storage()) == reachedBefore;)
      game.Play(10.0);
    EXPECT_EQ(Failures(world.analytics), 0) << "the level was lost";
    EXPECT_GT(Milestones(game.Storage()), reachedBefore) << "play made no progress since the spike began";
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace relic::testing
