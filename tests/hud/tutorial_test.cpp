// One-time tutorial hints: shown once per installation, hidden after 5 seconds.
#include <gtest/gtest.h>

#include <string>

#include "flow/stored_keys.h"
#include "hud/tutorial.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Checks two hints that ShowTutor(x) shows by number, together with the stored flags that keep
// each from showing twice. A call hides both hints, shows the asked one if its flag is unset, sets
// that flag and starts a 5 second wait on game time that ends by hiding both. Waits are not
// cancelled by later calls, so the earliest one running decides when a hint goes. The fixture
// wires the hints before its first step, because the component hides them as it starts.
class TutorialTest : public WorldTest {
 protected:
  TutorialTest() {
    tutorial._tutor1 = hint1;
    tutorial._tutor2 = hint2;
    Step();  // started: both hints hidden
  }

  bool Shows(const SceneObject& hint) const { return hint.ActiveSelf(); }

  // These initializers run after the WorldTest base and before the constructor body, so the world
  // exists here and the objects exist when the body wires them.
  SceneObject& hint1 = world.CreateObject("Hint1");
  SceneObject& hint2 = world.CreateObject("Hint2");
  Tutorial& tutorial = world.CreateObject("Tutorial").Add<Tutorial>();
};

TEST_F(TutorialTest, BothHintsAreHiddenAtStart) {
  EXPECT_FALSE(Shows(hint1));
  EXPECT_FALSE(Shows(hint2));
}

// Stored flags before the call, the call, and what it shows and stores.
TEST_F(TutorialTest, EachHintShowsOnlyWhileItsStoredFlagIsUnset) {
  struct Case {
    int stored1, stored2, x;
    bool shows1, shows2;
  } cases[] = {
      {0, 0, 1, true, false},  {0, 0, 2, false, true},  {1, 0, 1, false, false},
      {0, 1, 2, false, false}, {1, 0, 2, false, true},  {0, 1, 1, true, false},
      {0, 0, 3, false, false}, {0, 0, 0, false, false}, {0, 0, -1, false, false},
  };
  for (const Case& c : cases) {
    const std::string where = "flags " + std::to_string(c.stored1) + std::to_string(c.stored2) +
                              ", ShowTutor(" + std::to_string(c.x) + ")";
    // Erasing makes an unset flag a missing key, not a stored 0, which the HasKey checks below
    // depend on.
    Storage().EraseAll();
    if (c.stored1) Storage().SetInt(keys::Tutor1, 1);
    if (c.stored2) Storage().SetInt(keys::Tutor2, 1);
    ASSERT_TRUE(world.CallOperation(tutorial, "ShowTutor", c.x));
    EXPECT_EQ(Shows(hint1), c.shows1) << where;
    EXPECT_EQ(Shows(hint2), c.shows2) << where;
    // Reads as (stored or shown) ? 1 : 0. For flags 1, 0 and x = 2, the first flag stays 1 and the
    // second becomes 1 because its hint was shown.
    EXPECT_EQ(Storage().GetInt(keys::Tutor1), c.stored1 || c.shows1 ? 1 : 0) << where;
    EXPECT_EQ(Storage().GetInt(keys::Tutor2), c.stored2 || c.shows2 ? 1 : 0) << where;
    EXPECT_EQ(Storage().HasKey(keys::Tutor1), c.stored1 || c.shows1) << where << ": nothing else stored";
    EXPECT_EQ(Storage().HasKey(keys::Tutor2), c.stored2 || c.shows2) << where;
    // Hides the hints for the next case. The waits started in this loop never run out, since no
    // frame is stepped here.
    tutorial.FalseTutor();
  }
}

TEST_F(TutorialTest, AHintShowsForFiveSecondsAndNeverAgain) {
  tutorial.ShowTutor(1);
  EXPECT_TRUE(Shows(hint1));
  StepSeconds(4.9f);
  EXPECT_TRUE(Shows(hint1));
  StepSeconds(0.2f);
  EXPECT_FALSE(Shows(hint1));

  tutorial.ShowTutor(1);
  EXPECT_FALSE(Shows(hint1)) << "shown once per installation";
}

TEST_F(TutorialTest, ARepeatedOrUnknownHintStillHidesAtOnceAndAgainAfterFiveSeconds) {
  Storage().SetInt(keys::Tutor1, 1);
  // 1 is a hint already marked as shown and 3 is no hint at all; both still hide everything and
  // start a wait.
  for (int x : {1, 3}) {
    hint1.SetActive(true);
    hint2.SetActive(true);
    tutorial.ShowTutor(x);
    EXPECT_FALSE(Shows(hint1)) << x << ": hidden at once";
    EXPECT_FALSE(Shows(hint2)) << x;
    StepSeconds(1.0f);
    hint2.SetActive(true);  // shown by something else in between
    // 1.0 + 4.1 puts the clock at 5.1 s after the call, just past the wait. The first pass's wait
    // is over by then, so it cannot hide anything in the second.
    StepSeconds(4.1f);
    EXPECT_FALSE(Shows(hint2)) << x << ": hidden again 5 seconds after the call";
  }
}

TEST_F(TutorialTest, TheEarliestRunningWaitHidesAHintShownLater) {
  tutorial.ShowTutor(1);
  StepSeconds(2.0f);
  tutorial.ShowTutor(2);
  EXPECT_TRUE(Shows(hint2));
  StepSeconds(2.9f);
  EXPECT_TRUE(Shows(hint2));
  StepSeconds(0.2f);  // 5 seconds after the first call, 3 after the second
  EXPECT_FALSE(Shows(hint2));
}

TEST_F(TutorialTest, HintsWaitOnGameTime) {
  tutorial.ShowTutor(2);
  world.clock.timeScale = 0.0f;
  // Ten seconds of frames pass at scale 0 without using up any of the wait, so the full 5 seconds
  // are still needed after the clock runs again.
  StepSeconds(10.0f);
  EXPECT_TRUE(Shows(hint2)) << "the clock is stopped";
  world.clock.timeScale = 1.0f;
  StepSeconds(5.1f);
  EXPECT_FALSE(Shows(hint2));
}

}  // namespace
}  // namespace relic::testing
