// The game plays the same for the same seed: a headless session of the autopilot, run in
// this process as the game binary runs it, prints the summary recorded below after 1,500
// simulated seconds, and prints the same again when every frame is slowed down (the wall
// clock and the navigation worker thread have no say in what happens).
//
// When a change to the game is meant to change how it plays, run the first test, check the
// new line it prints and record it here; a change that is not meant to must leave it alone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/runner.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/store.h"

namespace relic::testing {
namespace {

// What the autopilot's summary said after 1,500 s at 1/30 s frames from a fresh save.
constexpr const char* kRecordedSummary =
    "autopilot: pieces 18/18, sites 3/3, workers 6, rooms 2/2, money 142335, visitors 184, after 1500.0 s";

// Plays a fresh game for 1,500 simulated seconds, sleeping this long after every frame, and
// returns the autopilot's summary line (or all it printed, when it has none).
std::string PlayedSummary(std::chrono::microseconds sleepPerFrame) {
  Random::Seed(12345);  // as the game binary starts
  RunOptions options;
  options.headless = true;
  options.autopilot = true;
  options.seconds = 1500.0;
  options.dt = 1.0f / 30.0f;
  ::testing::internal::CaptureStdout();
  {
    Session session(options, std::make_unique<MemoryStoreBackend>());
    if (session.Start()) {
      while (!session.Done(-1)) {
        session.Frame(options.dt);
        if (sleepPerFrame.count() > 0) std::this_thread::sleep_for(sleepPerFrame);
      }
      session.Finish();
    }
  }
  const std::string output = ::testing::internal::GetCapturedStdout();
  Input::Reset();
  const size_t at = output.find("autopilot: pieces");
  if (at == std::string::npos) return output;
  return output.substr(at, output.find('\n', at) - at);
}

TEST(SameGameTest, TheAutopilotPlaysTheRecordedGame) {
  EXPECT_EQ(PlayedSummary(std::chrono::microseconds(0)), kRecordedSummary);
}

// The same game as the run at full speed above, which prints the recorded line.
TEST(SameGameTest, ARunWhoseFramesAreSlowedDownPlaysTheSameGame) {
  EXPECT_EQ(PlayedSummary(std::chrono::microseconds(100)), kRecordedSummary);
}

}  // namespace
}  // namespace relic::testing
