// The leaderboard panel: its rows and entries as the scene gives them, and its timer.
#include <gtest/gtest.h>

#include <string>

#include "hud/leader_board.h"
#include "platform/ui.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Loads a leaderboard panel from a scene written to temporary assets, then checks that its rows
// keep the scene's texts and that its timer wraps. The scene wires one row to two Text objects and
// gives two lead entries with other names and powers, so any copying from entries to rows would
// show in the texts. The timer test ignores that scene and adds bare boards in code, one per case.
struct BoardAssets {
  BoardAssets() {
    assets.Write("scenes/Board.json", R"({"objects": [
      {"name": "Board", "components": [{"type": "LeaderBoard", "_timeUpdate": 1.0,
        "ListUiZone": [{"Zone": "Board/Row1", "Name": "Board/Row1/Name", "Power": "Board/Row1/Power"}],
        "_listUiLead": [{"Name": "Digger", "Power": 42, "Sprite": "smiley_happy"},
                        {"Name": "Curator", "Power": 7}]}],
       "children": [{"name": "Row1", "children": [
         {"name": "Name", "components": [{"type": "Text", "text": "Ann"}]},
         {"name": "Power", "components": [{"type": "Text", "text": "120"}]}]}]}
    ]})");
  }
  TempAssets assets;
};

// Bases are constructed in the order listed, so the scene file is written and `assets` exists
// before its directory goes into the world's options. Swapping the two would read `assets` before
// it is constructed.
class LeaderBoardTest : public BoardAssets, public WorldTest {
 protected:
  LeaderBoardTest() : WorldTest(TestWorldOptions{assets.Dir()}) {}
};

TEST_F(LeaderBoardTest, ShowsWhatTheSceneGaveItAndUpdateChangesNothing) {
  Load("Board");
  LeaderBoard& board = *world.Find("Board")->Get<LeaderBoard>();
  ASSERT_EQ(board.ListUiZone.size(), 1u);
  const StatisticsUi& row = board.ListUiZone[0];
  EXPECT_EQ(row.Zone.Get(), world.Find("Board/Row1"));
  ASSERT_TRUE(row.Name && row.Power);
  ASSERT_EQ(board._listUiLead.size(), 2u);
  EXPECT_EQ(board._listUiLead[0].Name, "Digger");
  EXPECT_EQ(board._listUiLead[0].Power, 42);
  EXPECT_EQ(board._listUiLead[0].Sprite, "smiley_happy");
  // The second entry has no "Sprite" in the scene; the field then stays an empty string.
  EXPECT_EQ(board._listUiLead[1].Sprite, "");

  Step(90);  // the timer wraps along the way
  ASSERT_TRUE(world.CallOperation(board, "UpdateLeaderBoard"));
  Step();
  EXPECT_EQ(row.Name->text, "Ann");
  EXPECT_EQ(row.Power->text, "120");
  EXPECT_TRUE(row.Zone->ActiveSelf());
  EXPECT_EQ(board._listUiLead[0].Name, "Digger");
  EXPECT_EQ(board._listUiLead[0].Power, 42);
}

TEST_F(LeaderBoardTest, TheTimerCountsUpAndWrapsToZeroAtItsPeriod) {
  struct Case {
    float period;
    int frames;
    float timeScale;
    float expected;
  } cases[] = {
      {1.0f, 1, 1.0f, 0.25f}, {1.0f, 3, 1.0f, 0.75f}, {1.0f, 4, 1.0f, 0.0f},
      {1.0f, 5, 1.0f, 0.25f}, {0.0f, 3, 1.0f, 0.0f},  {-1.0f, 2, 1.0f, 0.0f},
      {1.0f, 3, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    LeaderBoard& board = world.CreateObject("Board").Add<LeaderBoard>();
    board._timeUpdate = c.period;
    world.clock.timeScale = 1.0f;
    // A frame of zero length starts the board without moving its timer. The scale is put back to 1
    // first because the case before may have left it at 0.
    Step(1, 0.0f);  // started
    world.clock.timeScale = c.timeScale;
    // With period 1, four frames of 0.25 reach exactly 1.0 and the timer goes to 0; a fifth leaves
    // 0.25. Periods of 0 and -1 are reached in every frame, so the timer stays at 0.
    Step(c.frames, 0.25f);
    EXPECT_FLOAT_EQ(board._timerUpdate, c.expected)
        << "period " << c.period << ", " << c.frames << " frames at scale " << c.timeScale;
    Destroy(board.Object());
  }
}

}  // namespace
}  // namespace relic::testing
