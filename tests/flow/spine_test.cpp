// The game's spine: start-up, the scene list and its counters, the level events with their
// panels, delays under a frozen clock, restarts and the erase of saved progress.
#include <gtest/gtest.h>

#include "flow/canvas_control.h"
#include "flow/level_loader.h"
#include "flow/level_manager.h"
#include "flow/restart.h"
#include "flow/start_game.h"
#include "flow/test_core.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// A game scene like the shipped one, for lists of several scenes.
std::string LevelScene(float waitWin = 1.0f, float waitLose = 2.0f) {
  // The waits are spliced in as JSON numbers: std::to_string(1.0f) gives 1.000000. Most tests
  // below count on the defaults, a win shown after 1 s and a loss after 2 s. The object names are
  // the same in each level scene, so a lookup such as "Canvas/Menu" works whichever one is loaded.
  return R"({"objects": [
    {"name": "LevelManager", "components": [
      {"type": "LevelManager", "LevelLoader": "$LevelLoader", "_timeWaitWin": )" + std::to_string(waitWin) +
         R"(, "_timeWaitLose": )" + std::to_string(waitLose) + R"(}, {"type": "Restart"}]},
    {"name": "Canvas", "components": [{"type": "CanvasControl", "_panelMenu": "Canvas/Menu",
      "_panelInGame": "Canvas/InGame", "_panelWin": "Canvas/Win", "_panelLost": "Canvas/Lost"}],
     "children": [{"name": "Menu"}, {"name": "InGame"}, {"name": "Win"}, {"name": "Lost"}]},
    {"name": "Tap", "components": [{"type": "TestCore", "TypeButton": "Win"}]}
  ]})";
}

// A base class rather than a member of the fixture, because the files have to be on disk before
// WorldTest is constructed with their directory.
struct AssetsFirst {
  TempAssets assets;
  AssetsFirst() {
    // Three names are enough to see wrapping: scene number 4 comes back to L1.
    assets.Write("data/LevelLoader.json", R"({"type": "LevelLoader", "NameScene": ["L1", "L2", "L3"]})");
    assets.Write("scenes/Start.json",
                 R"({"objects": [{"name": "Boot", "components": [{"type": "StartGame", "LevelLoader": "$LevelLoader"}]}]})");
    assets.Write("scenes/L1.json", LevelScene());
    assets.Write("scenes/L2.json", LevelScene());
    assets.Write("scenes/L3.json", LevelScene());
  }
};

// Keep the bases in this order. C++ constructs them left to right and destroys them in reverse, so
// the asset directory is filled before the world opens it and outlives the world.
class SpineTest : public AssetsFirst, public WorldTest {
 protected:
  SpineTest() : WorldTest(TestWorldOptions{assets.Dir()}) {}

  // Boots from the start-up scene into the game scene and lets it start.
  void Boot() {
    // One step is enough to make L1 the active scene; the second gives its objects a frame of
    // their own.
    Load("Start");
    Step();
    Step();
  }
  // Reads the slot anew on each call, so it follows the manager of the scene now loaded. Call it
  // after Boot, and don't keep the reference across a step that loads a scene.
  LevelManager& Level() { return *LevelManager::Instance; }
  LevelLoader& Loader() { return *Level().LevelLoader; }
  // Gives the first active panel in the order of the list, so if two were active the later one
  // would go unnoticed.
  std::string Shown() {
    for (const char* panel : {"Menu", "InGame", "Win", "Lost"})
      if (SceneObject* o = world.Find(std::string("Canvas/") + panel); o && o->ActiveSelf()) return panel;
    return "none";
  }
  int Stored(std::string_view key) { return world.store().GetInt(key); }
};

TEST_F(SpineTest, FirstStartStoresTheCountersAndLoadsTheFirstScene) {
  Boot();
  EXPECT_EQ(Stored("NumLevel"), 1);
  EXPECT_EQ(Stored("NumScene"), 1);
  // The two numbers run together in the log text: 0 is the list index of L1 and 1 is the level
  // counter.
  EXPECT_TRUE(Log::Contains("Load Scene Number 0Level Number 1"));
  EXPECT_EQ(world.ActiveSceneName(), "L1");
  EXPECT_TRUE(Analytics().IsInitialized());
  EXPECT_EQ(world.clock.timeScale, 0.0f) << "the level waits behind the menu";
  EXPECT_EQ(Shown(), "Menu");
  // Nothing time-based moves until the level starts.
  Level().LevelWin();
  // Five seconds is well past the 1 s win delay, so a delay that ignored the frozen clock would
  // show the Win panel here.
  StepSeconds(5.0f);
  EXPECT_EQ(Shown(), "Menu");
}

// Valid rows follow (numScene - 1) % count: 4 of 3 gives 3 % 3 = 0. Numbers below 1 and an empty
// list give -1. The remainder alone would not do: for -4 of 3 it is -5 % 3 = -2, and a count of 0
// cannot be divided by.
TEST_F(SpineTest, SceneIndexWrapsOntoTheList) {
  struct Case {
    int numScene, count, index;
  } cases[] = {{1, 3, 0}, {2, 3, 1}, {3, 3, 2}, {4, 3, 0}, {5, 3, 1}, {6, 3, 2}, {7, 3, 0},
               {1, 1, 0}, {9, 1, 0}, {0, 3, -1}, {-4, 3, -1}, {1, 0, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(LevelLoader::SceneIndex(c.numScene, c.count), c.index) << c.numScene << " of " << c.count;
}

TEST_F(SpineTest, NextLevelAdvancesBothCountersAndCyclesTheScenes) {
  Boot();
  const char* expected[] = {"L2", "L3", "L1", "L2"};
  // Boot leaves both counters at 1, so pass i ends with i + 2. In pass 2 the scene number is 4,
  // index 0, and L1 comes round again while the counter keeps growing.
  for (int i = 0; i < 4; ++i) {
    CanvasControl::Instance->LoadNextLevel();
    Step();
    EXPECT_EQ(world.ActiveSceneName(), expected[i]);
    EXPECT_EQ(Stored("NumLevel"), i + 2);
    EXPECT_EQ(Stored("NumScene"), i + 2) << "the stored scene number is never wrapped";
  }
  EXPECT_TRUE(Log::Contains("Load Scene Number 0Level Number 4"));
}

TEST_F(SpineTest, SceneNumberOutsideTheListLoadsNothingAndSaysSo) {
  Boot();
  for (int bad : {-3, 0}) {
    // Cleared in each pass, so the count of 1 below belongs to this bad number alone.
    Log::ClearCapture();
    // The loader takes the scene number from the store, so overwriting the key is enough to give
    // it a bad one.
    world.store().SetInt("NumScene", bad);
    Loader().LoadScene();
    Step();
    EXPECT_EQ(world.ActiveSceneName(), "L1") << bad;
    EXPECT_EQ(Log::Count("is outside the scene list"), 1) << bad;
  }
}

TEST_F(SpineTest, LevelStartRunsTheClockShowsTheGamePanelAndReports) {
  Boot();
  CanvasControl::Instance->LevelStart();
  EXPECT_EQ(world.clock.timeScale, 1.0f);
  EXPECT_EQ(Shown(), "InGame");
  EXPECT_EQ(Haptics().successes, 1);
  // ASSERT stops the test here if the list is empty, before element 0 is read.
  ASSERT_EQ(Analytics().Events().size(), 1u);
  EXPECT_EQ(Analytics().Events()[0].status, ProgressionStatus::Start);
  EXPECT_EQ(Analytics().Events()[0].level, "1");
}

TEST_F(SpineTest, WinWhileFrozenReportsAtOnceButTheLateWinWaitsForTheClock) {
  Boot();
  // Won before the level has started: the report goes out in this call, while the panel change is
  // left to the delay.
  Level().LevelWin();
  EXPECT_EQ(Analytics().Events().back().status, ProgressionStatus::Complete);
  EXPECT_EQ(Analytics().Events().back().level, "1");
  StepSeconds(3.0f);
  EXPECT_EQ(Shown(), "Menu");
  Level().LevelStart();
  // The 3 s spent frozen count for nothing, so the 1 s delay runs from the start of the clock: 0.9
  // s is too early, 1.1 s is past it.
  StepSeconds(0.9f);
  EXPECT_EQ(Shown(), "InGame");
  StepSeconds(0.2f);
  EXPECT_EQ(Shown(), "Win");
  EXPECT_TRUE(Log::Contains("Level Win"));
  EXPECT_EQ(world.clock.timeScale, 0.0f);
}

TEST_F(SpineTest, TwoWinsGiveTwoReportsAndTwoLateWins) {
  Boot();
  Level().LevelStart();
  Level().LevelWin();
  // The wins fall due at 1.0 s and 1.5 s of clock time. Stepping 0.5 s and then 0.6 s passes the
  // first, whose freeze holds the second back with about 0.5 s to go.
  StepSeconds(0.5f);
  Level().LevelWin();
  StepSeconds(0.6f);  // the first late win freezes the clock
  EXPECT_EQ(Log::Count("Level Win"), 1);
  EXPECT_EQ(world.clock.timeScale, 0.0f);
  // Set by hand because nothing else restarts the clock here; the next 0.6 s covers what is left
  // of the second delay.
  world.clock.timeScale = 1.0f;
  StepSeconds(0.6f);
  EXPECT_EQ(Log::Count("Level Win"), 2);
  int completes = 0;
  for (const auto& e : Analytics().Events()) completes += e.status == ProgressionStatus::Complete;
  EXPECT_EQ(completes, 2);
}

// Delays are ordered by due time, not by call: the win at 1 s overtakes the loss at 2 s. Its
// freeze leaves the loss about 1 s to wait, which runs out once the clock is set going again.
TEST_F(SpineTest, LossThenWinTheFirstDueShowsItsPanelTheOtherWaits) {
  Boot();
  Level().LevelStart();
  Level().LevelLost();  // late loss after 2 s
  Level().LevelWin();   // late win after 1 s
  EXPECT_EQ(Haptics().failures, 1);
  StepSeconds(1.1f);
  EXPECT_EQ(Shown(), "Win");
  StepSeconds(3.0f);
  EXPECT_EQ(Shown(), "Win") << "the late loss waits while the clock is frozen";
  world.clock.timeScale = 1.0f;
  StepSeconds(1.0f);
  EXPECT_EQ(Shown(), "Lost");
  EXPECT_TRUE(Log::Contains("Level Lost"));
}

TEST_F(SpineTest, RestartKeepsTheCountersAndClearPrefsErasesThem) {
  Boot();
  CanvasControl::Instance->LoadNextLevel();
  Step();
  Step();
  world.Find("LevelManager")->Get<Restart>()->RestartScene();
  Step();
  EXPECT_EQ(world.ActiveSceneName(), "L2");
  EXPECT_EQ(Stored("NumLevel"), 2);

  // A key that is not one of the counters: an empty store afterwards shows that the erase takes
  // everything.
  world.store().SetInt("Other", 5);
  world.Find("LevelManager")->Get<Restart>()->ClearPrefs();
  Step();
  Step();
  EXPECT_EQ(world.ActiveSceneName(), "L2") << "the active scene is reloaded";
  EXPECT_TRUE(world.store().Values().empty());
  Level().LevelStart();
  EXPECT_EQ(Analytics().Events().back().level, "0") << "counters read 0 until the next level";
  // With the counters gone, the next level counts from 0 to 1, so the game goes to L1 although L2
  // was active.
  Level().LoadNextLevel();
  Step();
  EXPECT_EQ(Stored("NumLevel"), 1);
  EXPECT_EQ(Stored("NumScene"), 1);
  EXPECT_EQ(world.ActiveSceneName(), "L1");
}

TEST_F(SpineTest, ClearProgressErasesWithoutLoading) {
  Boot();
  // The Ref turns false when its object is destroyed, which makes it a better probe than the scene
  // name: a reload of L1 would leave the name unchanged.
  Ref<SceneObject> canvas(world.Find("Canvas"));
  Level().ClearProgress();
  Step();
  EXPECT_TRUE(world.store().Values().empty());
  EXPECT_TRUE(canvas) << "no scene load";
}

TEST_F(SpineTest, InstanceSlotsFirstWinsAndDestroyedSlotsCountAsEmpty) {
  Boot();
  Ref<LevelManager> first = LevelManager::Instance;
  // Set running first, so that the 0 checked below can come only from adding the second manager.
  world.clock.timeScale = 1.0f;
  SceneObject& second = world.CreateObject("Second");
  second.Add<LevelManager>();
  EXPECT_EQ(LevelManager::Instance.Get(), first.Get()) << "the first one keeps the slot";
  EXPECT_EQ(world.clock.timeScale, 0.0f) << "a second manager still freezes the clock";
  // The reload destroys the first manager and so empties the slot; otherwise the new scene's
  // manager could not take it.
  Level().RestartScene();
  Step();
  EXPECT_FALSE(first);
  ASSERT_TRUE(LevelManager::Instance) << "the new scene's manager registers itself";
  EXPECT_EQ(&LevelManager::Instance->Object(), world.Find("LevelManager"));
  EXPECT_EQ(&CanvasControl::Instance->Object(), world.Find("Canvas"));
}

TEST_F(SpineTest, SocialSdkInitialisesLaterAndItsHideFreezesTheClock) {
  Boot();
  EXPECT_TRUE(Social().IsInitialized());
  EXPECT_EQ(Social().Activations(), 1) << "activated from the completion callback";
  Social().SetAppShown(true);
  EXPECT_EQ(world.clock.timeScale, 1.0f) << "showing runs the clock even before the level starts";
  Social().SetAppShown(false);
  EXPECT_EQ(world.clock.timeScale, 0.0f);

  // The start-up scene loaded again finds the SDK initialised: activate only, load again.
  Load("Start");
  Step();
  EXPECT_EQ(Social().Activations(), 2);
  EXPECT_EQ(world.ActiveSceneName(), "L1");
}

TEST_F(SpineTest, SocialSdkFailureIsOnlyLogged) {
  // Has to come before Boot, since the start-up scene is what begins the initialisation.
  Social().FailNextInit();
  Boot();
  EXPECT_TRUE(Log::Contains("Social SDK failed to initialise"));
  EXPECT_EQ(Social().Activations(), 0);
  EXPECT_EQ(world.ActiveSceneName(), "L1");
}

TEST_F(SpineTest, TestTapTargets) {
  Boot();
  TestCore& tap = *world.Find("Tap")->Get<TestCore>();
  Level().LevelStart();
  tap.TypeButton = TypeButton::Lose;
  tap.OnTapped();
  EXPECT_EQ(Analytics().Events().back().status, ProgressionStatus::Fail);
  tap.TypeButton = TypeButton::Win;
  tap.OnTapped();
  EXPECT_EQ(Analytics().Events().back().status, ProgressionStatus::Complete);
  // A value outside the named buttons: both the tap and the name lookup must throw rather than
  // fall through to some action.
  tap.TypeButton = static_cast<TypeButton>(7);
  EXPECT_THROW(tap.OnTapped(), std::out_of_range);
  EXPECT_THROW(EnumName(tap.TypeButton), std::out_of_range);
  EXPECT_EQ(EnumName(TypeButton::Restart), "Restart");
  tap.TypeButton = TypeButton::Restart;
  // After the reload the reference tap is dangling, so the check goes through this Ref instead.
  Ref<SceneObject> old(tap.Object());
  tap.OnTapped();
  Step();
  EXPECT_FALSE(old) << "the scene was reloaded";
  EXPECT_EQ(world.ActiveSceneName(), "L1");
}

}  // namespace
}  // namespace relic::testing
