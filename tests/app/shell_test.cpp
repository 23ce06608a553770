// What the shells share: a gamepad steering and confirming, the screen they follow, a shell
// attached to a session seeing every frame, and the debug state the page's tests read.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/debug_state.h"
#include "app/runner.h"
#include "app/shell.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/store.h"
#include "platform/world.h"

namespace relic::testing {
namespace {

// The screen, the joystick's radius and the tap slop are shared by the whole process, and
// FollowScreen changes all three. The fixture copies them before a test and puts them back after
// it, so that a 1080 by 1920 screen set by one test isn't what the next one starts with.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : savedScreen_(Screen()), savedRadius_(Input::Joystick().radius), savedSlop_(Input::tapSlop) {
    Input::Reset();
  }
  ~ShellTest() override {
    Input::Reset();
    Screen() = savedScreen_;
    Input::Joystick().radius = savedRadius_;
    Input::tapSlop = savedSlop_;
  }

  static glm::vec2 Axes() { return {Input::Axis("Horizontal"), Input::Axis("Vertical")}; }

 private:
  ScreenInfo savedScreen_;
  float savedRadius_;
  float savedSlop_;
};

// The rows fix the order of precedence: a pad that isn't connected gives nothing, a d-pad
// direction wins over the stick, and the stick counts when the d-pad gives no direction, which
// includes opposite buttons held together.
TEST_F(ShellTest, TheGamepadSteersWithItsStickOrItsDpad) {
  struct Case {
    const char* name;
    GamepadReading pad;
    glm::vec2 axes;
  };
  // One over the square root of two: with this on both axes the length is 1, the same as for a
  // single direction.
  const float diagonal = 0.70710677f;
  const std::vector<Case> cases = {
      {"the stick at full travel", {.connected = true, .leftStick = {0.0f, 1.0f}}, {0.0f, 1.0f}},
      {"the stick inside its dead zone", {.connected = true, .leftStick = {0.1f, -0.1f}}, {0.0f, 0.0f}},
      {"the d-pad takes over from the stick",
       {.connected = true, .leftStick = {0.0f, 1.0f}, .right = true},
       {1.0f, 0.0f}},
      {"a d-pad diagonal is as fast as a straight line",
       {.connected = true, .down = true, .left = true},
       {-diagonal, -diagonal}},
      {"opposite d-pad buttons cancel: the stick steers",
       {.connected = true, .leftStick = {-1.0f, 0.0f}, .up = true, .down = true},
       {-1.0f, 0.0f}},
      {"a pad that is gone steers nothing", {.connected = false, .leftStick = {1.0f, 0.0f}, .up = true}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The feed is new for each row but Input isn't reset, so a row also shows that the axes of the
    // row before are replaced: the dead zone must give 0 after the full travel above it.
    GamepadFeed feed;
    feed.Feed(c.pad);
    EXPECT_NEAR(Axes().x, c.axes.x, 1e-5f);
    EXPECT_NEAR(Axes().y, c.axes.y, 1e-5f);
  }
  // One feed takes both readings here, because letting go is a change from one reading to the
  // next.
  GamepadFeed feed;
  feed.Feed({.connected = true, .up = true});
  feed.Feed({.connected = true});
  EXPECT_EQ(Axes(), glm::vec2(0.0f)) << "letting go of the d-pad stops";
}

TEST_F(ShellTest, PressingAMakesOneConfirmPerPress) {
  GamepadFeed feed;
  const std::vector<GamepadReading> frames = {
      {.connected = true, .a = true},  {.connected = true, .a = true},   // held over two frames: one
      {.connected = true},             {.connected = true, .a = true},   // released and pressed: one more
      {.connected = false, .a = true}, {.connected = true, .a = false},  // a pad that is gone: none
  };
  const std::vector<bool> confirms = {true, false, false, true, false, false};
  // The confirm is popped after every reading, so none is left over to be counted in a later
  // frame. Frame 1 gives none because A was already down in frame 0; frame 3 gives one because
  // frame 2 let go.
  for (size_t i = 0; i < frames.size(); ++i) {
    feed.Feed(frames[i]);
    EXPECT_EQ(Input::PopConfirm(), confirms[i]) << "frame " << i;
  }
}

TEST_F(ShellTest, TheScreenFollowsTheSurfaceAndScalesTheFingersTravel) {
  // A size unlike the one fed next, so that the first call has a change to report.
  Screen().width = 100;
  Screen().height = 200;
  EXPECT_TRUE(FollowScreen(1080, 1920, 2.0f)) << "a new size";
  EXPECT_EQ(Screen().Size(), glm::vec2(1080, 1920));
  EXPECT_EQ(Screen().pixelRatio, 2.0f);
  // The radius is 80 and the slop 10 for each unit of pixel ratio: 160 and 20 at a ratio of 2, and
  // a radius of 240 at 3.
  EXPECT_EQ(Input::Joystick().radius, 160.0f);
  EXPECT_EQ(Input::tapSlop, 20.0f);
  // The result tells only of a new size, yet the ratio is still taken over and the radius
  // rescaled.
  EXPECT_FALSE(FollowScreen(1080, 1920, 3.0f)) << "only the ratio changed";
  EXPECT_EQ(Input::Joystick().radius, 240.0f);
  // An empty size is ignored as a whole: the ratio of 1 that comes with it isn't taken either, as
  // the checks below show.
  EXPECT_FALSE(FollowScreen(0, 0, 1.0f)) << "a minimised window";
  EXPECT_EQ(Screen().Size(), glm::vec2(1080, 1920));
  EXPECT_EQ(Screen().pixelRatio, 3.0f);
}

// A shell that counts its calls and holds the gamepad, as the window's and the page's do.
class CountingShell : public Shell {
 public:
  void PollInput() override {
    ++polls;
    gamepad.Feed(pad);
  }
  void Draw(World&) override { ++draws; }
  void Present() override { ++presents; }

  GamepadFeed gamepad;
  // The reading is fed again at every poll until a test changes it, so setting a button here holds
  // it down over all the frames that follow.
  GamepadReading pad{.connected = true};
  int polls = 0, draws = 0, presents = 0;
};

// The game from its start-up scene, in memory, with the shell attached.
struct PlayedGame {
  // The session is given the shell's address and calls it from its frames, so the shell has to
  // outlive the game; the tests declare it first for that reason. The store is in memory, so
  // progress starts empty in each game.
  explicit PlayedGame(Shell& shell) : session(RunOptions{}, std::make_unique<MemoryStoreBackend>()) {
    session.Attach(&shell);
  }
  // Plays this many seconds at 1/60 s frames.
  void Play(double seconds) {
    // The count is cut to whole frames: 0.5 s gives 30, which the debug state's frame count is
    // checked against.
    for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) session.Frame(1.0f / 60.0f);
  }
  Session session;
};

TEST_F(ShellTest, AGamepadPlaysTheGameThroughItsShell) {
  CountingShell shell;
  PlayedGame game(shell);
  ASSERT_TRUE(game.session.Start());
  World& world = game.session.GetWorld();
  game.Play(1.0);
  ASSERT_EQ(world.ActiveSceneName(), "Level1");
  EXPECT_EQ(world.clock.timeScale, 0.0f) << "the menu waits";
  // One second at 60 frames gives one poll, one draw and one present for each frame, even though
  // the game's time stands still in the menu.
  EXPECT_EQ(shell.polls, 60);
  EXPECT_EQ(shell.draws, 60);
  EXPECT_EQ(shell.presents, 60);

  shell.pad.a = true;  // the menu's one button, PLAY
  game.Play(0.5);
  EXPECT_EQ(world.clock.timeScale, 1.0f) << "A pressed PLAY";

  // In play the HUD shows two buttons (the hint and the gear): A opens neither.
  shell.pad.a = false;
  // A has to be let go first: it is still down from PLAY, and holding it on would make no new
  // confirm, so the check would prove nothing.
  game.Play(0.1);
  shell.pad.a = true;
  game.Play(0.1);
  EXPECT_EQ(Input::BackTarget(), nullptr) << "the settings panel stays shut";
  EXPECT_EQ(world.clock.timeScale, 1.0f);

  const std::string before = DebugStateJson({}, &game.session);
  // The whole reading is replaced, which lets go of A in the same step as it presses right.
  shell.pad = {.connected = true, .right = true};
  game.Play(1.0);
  const auto start = nlohmann::json::parse(before)["player"];
  const auto end = nlohmann::json::parse(DebugStateJson({}, &game.session))["player"];
  EXPECT_GT(end[0].get<float>() - start[0].get<float>(), 1.0f) << "the d-pad ran the player along x";

  game.session.Finish();
  game.Play(0.1);
  // The counters are compared with each other and not with a number, so this holds whether or not
  // frames after Finish still reach the shell, as long as no frame does only part of the work.
  EXPECT_EQ(shell.draws, shell.presents) << "drawn in every frame it was attached";
  EXPECT_EQ(shell.polls, shell.presents);
}

// The keys the page's tests and the console read; a shell that is not there yet (the page
// before its session is made) gives only its own.
TEST_F(ShellTest, TheDebugStateHasEveryKeyThePagesTestsRead) {
  const std::set<std::string> shellKeys = {"ready",    "hidden", "contextLost", "drawing", "screen",
                                           "insets",   "renderScale", "logicMs", "stick",   "axis"};
  std::set<std::string> gameKeys = shellKeys;
  gameKeys.insert({"scene", "frames", "time", "timeScale", "player", "buttons", "sites", "store", "notSaving"});
  // Gathers the top-level names only; what is inside the values is checked one by one further
  // down.
  const auto keys = [](const nlohmann::json& state) {
    std::set<std::string> names;
    for (const auto& item : state.items()) names.insert(item.key());
    return names;
  };

  const nlohmann::json alone = nlohmann::json::parse(DebugStateJson({.ready = true, .logicMs = 0.25}, nullptr));
  EXPECT_EQ(keys(alone), shellKeys);
  EXPECT_EQ(alone["ready"], true);
  EXPECT_EQ(alone["logicMs"], 0.25);

  // The size is set before the game starts. At a ratio of 3, the 1170 pixels of width are 390 CSS
  // pixels, the bound the button's right edge is held to below.
  FollowScreen(1170, 2532, 3.0f);
  CountingShell shell;
  PlayedGame game(shell);
  ASSERT_TRUE(game.session.Start());
  game.Play(0.5);
  const nlohmann::json state = nlohmann::json::parse(DebugStateJson({}, &game.session));
  EXPECT_EQ(keys(state), gameKeys);
  EXPECT_EQ(state["scene"], "Level1");
  EXPECT_EQ(state["frames"], 30);
  EXPECT_EQ(state["screen"], nlohmann::json({1170, 2532, 3.0}));
  // This stops the test when it fails, because the next line takes the first button.
  ASSERT_EQ(state["buttons"].size(), 1u) << state["buttons"];
  const nlohmann::json& play = state["buttons"][0];
  EXPECT_EQ(play["operations"], nlohmann::json({"LevelStart"}));
  EXPECT_GT(play["x"].get<float>(), 0.0f);
  EXPECT_LT(play["x"].get<float>() + play["width"].get<float>(), 390.0f) << "in CSS pixels";
  ASSERT_FALSE(state["sites"].empty());
  EXPECT_TRUE(state["sites"][0].contains("room") && state["sites"][0].contains("price") &&
              state["sites"][0]["position"].size() == 3);
  EXPECT_EQ(state["store"]["NumLevel"], 1);
  EXPECT_EQ(state["notSaving"], "");
  game.session.Finish();
}

}  // namespace
}  // namespace relic::testing
