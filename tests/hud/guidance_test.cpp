// The guidance in the shipped game scene: a player who does nothing but hold the stick
// towards the marked goal (read from the guidance, as the marker and arrow show it) pays
// for the first site within ten seconds of PLAY, digs, takes the find, rides the car and
// puts the find on its stand, with a goal marked in every frame on the way. And the hints:
// each step's hint shows once when the step begins, and "?" shows the current one again.
#include <gtest/gtest.h>

#include <cmath>

#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "flow/canvas_control.h"
#include "flow/stored_keys.h"
#include "hud/guidance.h"
#include "hud/moments.h"
#include "platform/input.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

class GuidanceTest : public WorldTest {
 protected:
  ~GuidanceTest() override { Input::Reset(); }

  void LoadAndStartLevel() {
    Load("Level1");
    Step();
    CanvasControl::Instance->LevelStart();
    Step();
  }

  // Holds the stick towards the marked goal for one frame; stands still once on it.
  void FollowTheMarker() {
    const SceneObject* goal = Guidance::Instance->Target();
    glm::vec3 way = goal ? goal->transform.Position() - world.Find("Player")->transform.Position()
                         : glm::vec3(0.0f);
    way.y = 0.0f;
    const float length = std::sqrt(way.x * way.x + way.z * way.z);
    if (length < 0.5f)
      Input::SetScriptedStick(0.0f, 0.0f);
    else
      Input::SetScriptedStick(way.x / length, way.z / length);
    Step();
  }

  SceneObject* ActiveHint() {
    for (const GuideStep& step : Guidance::Instance->steps)
      if (step.hint && step.hint->ActiveSelf()) return step.hint.Get();
    return nullptr;
  }
};

TEST_F(GuidanceTest, HoldingTheStickTowardsTheMarkedGoalPlaysTheFirstRound) {
  LoadAndStartLevel();
  const Guidance& guide = *Guidance::Instance;
  const Moments& moments = *Moments::Instance;
  ASSERT_EQ(guide.steps.size(), 7u);
  EXPECT_EQ(guide.steps[0].goal, GuideGoal::FirstSite);

  // The order the goals come in, and the latest second of play each is reached by.
  struct Milestone {
    const char* what;
    float by;
    bool (*reached)(const Moments&);
  };
  const Milestone milestones[] = {
      {"the first site paid", 10.0f, [](const Moments& m) { return m.SitesOpened() >= 1; }},
      {"a find taken", 40.0f,
       [](const Moments&) { return !FindsController::Instance->findsStack->findsInside.empty(); }},
      {"the car ridden", 60.0f, [](const Moments& m) { return m.Trips() >= 1; }},
      {"the find on its stand", 90.0f, [](const Moments& m) { return m.PiecesLit() >= 1; }},
  };
  int frames = 0;
  int unguided = 0;
  for (const Milestone& milestone : milestones) {
    while (!milestone.reached(moments) && frames < static_cast<int>(milestone.by * 60.0f)) {
      if (!guide.Target()) ++unguided;
      FollowTheMarker();
      ++frames;
    }
    EXPECT_TRUE(milestone.reached(moments)) << milestone.what << " not by " << milestone.by << " s";
  }
  EXPECT_EQ(unguided, 0) << "frames without a marked goal";
  EXPECT_EQ(guide.steps[static_cast<size_t>(guide.Step())].goal, GuideGoal::CashPile);
}

TEST_F(GuidanceTest, EachHintShowsOnceAsItsStepBeginsAndTheHelpButtonShowsItAgain) {
  LoadAndStartLevel();
  Guidance& guide = *Guidance::Instance;
  SceneObject* first = guide.steps[0].hint.Get();
  EXPECT_EQ(ActiveHint(), first);
  StepSeconds(guide.hintSeconds + 0.1f);
  EXPECT_EQ(ActiveHint(), nullptr);
  EXPECT_EQ(Storage().GetInt(keys::GuideHints) & 1, 1);

  guide.ShowHint();
  Step();
  EXPECT_EQ(ActiveHint(), first);

  // A reloaded level begins the same step without showing its hint again.
  LoadAndStartLevel();
  EXPECT_EQ(ActiveHint(), nullptr);
  Guidance::Instance->ShowHint();
  Step();
  EXPECT_NE(ActiveHint(), nullptr);
}

}  // namespace
}  // namespace relic::testing
