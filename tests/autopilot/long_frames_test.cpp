// The game goes on as far at long frame times as at short ones: the autopilot plays the shipped
// game from an empty save in the headless binary at the long frames of a slow phone (0.15 s,
// 0.25 s and the clock's longest, 1/3 s), and at every frame time it opens all three sites and
// lights half the stand pieces by the first mark and all of them by the end of the run. At
// 1/30 s (AutopilotRun plays that) the three sites open after about 235 s, the ninth piece
// after about 260 s and the last one after about 445 s; long frames take up to about 1.7
// times as long (each of the player's moves and bumps ends on a frame). Only the long frames
// are played here: a run of 1/30 s frames costs three times as many frames, and under the
// sanitizers minutes.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>

#include "support/game_binary.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

struct FrameTime {
  const char* name;
  const char* dt;  // as the command line takes it
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const FrameTime& c, std::ostream* os) { *os << c.name; }

// By this many simulated seconds every site is open and half the pieces are lit; by the end
// of the run all of them are.
constexpr double kHalfWay = 450.0;
constexpr int kRunSeconds = 800;

// When a milestone line was written, or -1 when it was not.
double SecondsOf(const std::string& output, const std::string& milestone) {
  const std::regex line("autopilot: " + milestone + " after ([0-9.]+) s");
  std::smatch m;
  return std::regex_search(output, m, line) ? std::stod(m[1]) : -1.0;
}

class LongFramesTest : public ::testing::TestWithParam<FrameTime> {};

TEST_P(LongFramesTest, TheAutopilotOpensEverySiteAndLightsEveryPieceInTime) {
  const TempAssets dataDir;
  const GameRun run = RunGame(std::string("--headless --autopilot --dt ") + GetParam().dt + " --seconds " +
                              std::to_string(kRunSeconds) + " --data-dir " + dataDir.Dir().string());
  ASSERT_EQ(run.status, 0) << run.output;
  const double sites = SecondsOf(run.output, "site ThirdRoom open");
  const double half = SecondsOf(run.output, R"(piece \S+ lit \(9/18\))");
  const double all = SecondsOf(run.output, R"(piece \S+ lit \(18/18\))");
  EXPECT_GE(sites, 0.0) << run.output;
  EXPECT_LE(sites, kHalfWay) << "the third site";
  EXPECT_GE(half, 0.0) << run.output;
  EXPECT_LE(half, kHalfWay) << "the ninth piece";
  EXPECT_GE(all, 0.0) << run.output;
  EXPECT_EQ(run.output.find("blocked"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Table, LongFramesTest,
                         ::testing::Values(FrameTime{"AtPoint15", "0.15"},
                                           FrameTime{"AtAQuarterSecond", "0.25"},
                                           FrameTime{"AtTheLongestFrame", "0.33333334"}),
                         [](const ::testing::TestParamInfo<FrameTime>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace relic::testing
