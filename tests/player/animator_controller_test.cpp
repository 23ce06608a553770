// The player's animation driver: the parameters each request sets, the carrying layer,
// the digging effect's clip events, and the shipped state machine that reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/animation.h"
#include "platform/effects.h"
#include "player/animator_controller.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Brace lists in the tables below give the values in this order: IsRun, Work, Idle, Walk.
struct Params {
  bool isRun, work, idle, walk;
  bool operator==(const Params&) const = default;
};

// Spells the flags out for failure messages, where the test framework would otherwise print a
// plain struct as raw bytes.
std::string ToString(const Params& p) {
  return std::string("IsRun=") + (p.isRun ? "1" : "0") + " Work=" + (p.work ? "1" : "0") +
         " Idle=" + (p.idle ? "1" : "0") + " Walk=" + (p.walk ? "1" : "0");
}

// A player with an animator of a controller, the driver and a digging effect below it.
struct PlayerRig {
  // References are initialised in the order declared here, and each later one is reached through
  // an earlier one, so player must stay ahead of the animator and the driver, and effectObject
  // ahead of effect.
  SceneObject& player;
  Animator& animator;
  AnimatorController& anim;
  SceneObject& effectObject;
  ParticleEffect& effect;

  PlayerRig(World& world, const std::string& controller)
      : player(world.CreateObject("Player")),
        animator(player.Add<Animator>(controller)),
        anim(player.Add<AnimatorController>()),
        effectObject(world.CreateObject("WorkEffect", &player.transform)),
        effect(effectObject.Add<ParticleEffect>()) {
    // The effect must not start by itself, or the tests could not tell that the clip's event
    // started it. This has to be set before the first frame, when components start.
    effect.playOnStart = false;
    anim.workEffect = &effect;
  }

  Params Read() const {
    return {animator.GetBool("IsRun"), animator.GetBool("Work"), animator.GetBool("Idle"),
            animator.GetBool("Walk")};
  }
  // Goes straight to the animator, past the driver, so that a test can begin from flags a request
  // has to correct.
  void Write(const Params& p) {
    animator.SetBool("IsRun", p.isRun);
    animator.SetBool("Work", p.work);
    animator.SetBool("Idle", p.idle);
    animator.SetBool("Walk", p.walk);
  }
};

// Looks at errors alone; captured lines of other levels do not fail the tests that call it.
bool AnyErrorLogged() {
  const auto lines = Log::Captured();
  return std::any_of(lines.begin(), lines.end(), [](const LogLine& l) { return l.level == LogLevel::Error; });
}

class AnimatorControllerTest : public WorldTest {
 protected:
  PlayerRig rig{world, "player"};
  void SetUp() override { Step(); }  // everything started
};

// A run request sets either IsRun or, with the walk flag, Walk, clears the rest and ends the dig.
// An idle request sets Idle and clears the others, unless working is set: then it sets Work and
// leaves Walk as it was.
TEST_F(AnimatorControllerTest, EachRequestSetsItsRowOfParameters) {
  enum class Call { Run, Idle };
  struct Case {
    const char* name;
    Call call;
    bool walk, working;
    Params before, after;
    bool workingAfter;
    bool effectShownAfter;
  } cases[] = {
      {"run", Call::Run, false, false, {false, true, true, true}, {true, false, false, false}, false, false},
      {"run while working stops the dig", Call::Run, false, true, {false, true, false, false},
       {true, false, false, false}, false, false},
      {"run with walk set walks", Call::Run, true, false, {true, true, true, false},
       {false, false, false, true}, false, false},
      {"idle", Call::Idle, false, false, {true, true, false, true}, {false, false, true, false}, false, true},
      {"idle while working digs and keeps Walk set", Call::Idle, true, true, {false, false, true, true},
       {false, true, false, true}, true, true},
      {"idle while working digs and keeps Walk clear", Call::Idle, false, true, {true, false, true, false},
       {false, true, false, false}, true, true},
  };
  for (const Case& c : cases) {
    // The flags start out wrong wherever the request must change them, so a parameter it forgets
    // shows up. The effect's object starts visible, so a run has to hide it and an idle request
    // has to leave it shown.
    rig.Write(c.before);
    rig.effectObject.SetActive(true);
    rig.anim.walk = c.walk;
    rig.anim.working = c.working;
    if (c.call == Call::Run) {
      rig.anim.RunAnimation();
    } else {
      rig.anim.IdleAnimation();
    }
    EXPECT_EQ(rig.Read(), c.after) << c.name << ": " << ToString(rig.Read());
    EXPECT_EQ(rig.anim.working, c.workingAfter) << c.name;
    EXPECT_EQ(rig.anim.walk, c.walk) << c.name << ": the walk flag is not the driver's to change";
    EXPECT_EQ(rig.effectObject.ActiveSelf(), c.effectShownAfter) << c.name;
  }
}

// Layer 1 is the carrying layer. A run request sets its weight to 1 or 0 by haveFinds; an idle
// request leaves the weight alone, digging or not.
TEST_F(AnimatorControllerTest, OnlyRunningSwitchesTheCarryingLayer) {
  struct Case {
    const char* name;
    bool haveFinds, working, run;
    float weightAfter;
  } cases[] = {
      {"running with finds", true, false, true, 1.0f},
      {"running empty-handed", false, false, true, 0.0f},
      {"standing with finds", true, false, false, 0.5f},
      {"digging with finds", true, true, false, 0.5f},
      {"standing empty-handed", false, false, false, 0.5f},
  };
  for (const Case& c : cases) {
    // Halfway is a weight that neither outcome of a run produces, so finding 0.5 afterwards proves
    // that the layer was not touched.
    rig.animator.SetLayerWeight(1, 0.5f);
    rig.anim.haveFinds = c.haveFinds;
    rig.anim.working = c.working;
    if (c.run) {
      rig.anim.RunAnimation();
    } else {
      rig.anim.IdleAnimation();
    }
    EXPECT_FLOAT_EQ(rig.animator.GetLayerWeight(1), c.weightAfter) << c.name;
  }
}

TEST_F(AnimatorControllerTest, TheDigPlaysTheEffectFromTheFirstBiteUntilFiveSeconds) {
  ASSERT_NE(rig.anim.workClip, nullptr);
  EXPECT_EQ(rig.anim.workClip->name, "work");
  EXPECT_FLOAT_EQ(rig.anim.evtStart.time, 1.13f);
  EXPECT_EQ(rig.anim.evtStart.operation, "WorkingEffect");
  EXPECT_FLOAT_EQ(rig.anim.evtEnd.time, 5.0f);
  EXPECT_EQ(rig.anim.evtEnd.operation, "StopWorkingEffect");

  // The flag goes first because the idle request reads it to choose between standing and digging.
  rig.anim.working = true;
  rig.anim.IdleAnimation();
  // The steps add up to 1.0, 1.2, 4.9 and 5.1 s. Each check stays more than three frames away from
  // the events at 1.13 and 5 s, so a frame lost on entering the state does no harm.
  constexpr float dt = 0.02f;
  Step(50, dt);  // 1.0 s into the dig
  EXPECT_EQ(rig.animator.CurrentState(), "work");
  EXPECT_FALSE(rig.effect.IsPlaying()) << "before the first bite";
  Step(10, dt);  // 1.2 s
  EXPECT_TRUE(rig.effect.IsPlaying()) << "after 1.13 s";
  Step(185, dt);  // 4.9 s
  EXPECT_TRUE(rig.effect.IsPlaying()) << "until 5 s";
  Step(10, dt);  // 5.1 s
  EXPECT_FALSE(rig.effect.IsPlaying()) << "after 5 s";
  EXPECT_FALSE(AnyErrorLogged());
}

TEST_F(AnimatorControllerTest, ShippedStateMachineFollowsTheParameters) {
  EXPECT_FALSE(AnyErrorLogged());
  ASSERT_TRUE(rig.animator.IsLoaded());
  ASSERT_EQ(rig.animator.LayerCount(), 2);
  for (const char* clip : {"run", "walk", "idle", "work", "carry"})
    EXPECT_NE(AnimatorController::FindAnimation(rig.animator, clip), nullptr) << clip;
  // The state loops, so an event later than the clip's end would not be reached; the stop event
  // sits at 5 s.
  EXPECT_GT(rig.anim.workClip->length, 5.0f) << "both events must fire";
  EXPECT_TRUE(rig.anim.workClip->loop);
  const auto parts = rig.animator.PartNames();
  for (const char* part : {"body", "head", "armL", "armR", "legL", "legR", "tool"})
    EXPECT_NE(std::find(parts.begin(), parts.end(), part), parts.end()) << part;

  // The rows share one rig and run in order. The fourth depends on the third: walking sets Walk,
  // the dig leaves it set, and the machine must still choose work over walk.
  struct Case {
    const char* name;
    bool walk, working, run;
    const char* state;
  } cases[] = {
      {"run", false, false, true, "run"},
      {"idle", false, false, false, "idle"},
      {"walk", true, false, true, "walk"},
      {"dig right after walking, Walk still set", true, true, false, "work"},
      {"idle again", false, false, false, "idle"},
      {"dig", false, true, false, "work"},
  };
  for (const Case& c : cases) {
    rig.anim.walk = c.walk;
    rig.anim.working = c.working;
    if (c.run) {
      rig.anim.RunAnimation();
    } else {
      rig.anim.IdleAnimation();
    }
    // The requests just write parameters; the state changes when the animator next updates, and
    // one frame has to be enough.
    Step();
    EXPECT_EQ(rig.animator.CurrentState(), c.state) << c.name;
  }

  // With the carrying layer at full weight the arms hold the stack in front.
  rig.anim.haveFinds = true;
  // haveFinds is set first because the layer's weight changes only inside a run request.
  rig.anim.RunAnimation();
  Step();
  const Pose* arm = rig.animator.PartPose("armL");
  ASSERT_NE(arm, nullptr);
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared:
  // 1 means equal.
  EXPECT_NEAR(std::abs(glm::dot(arm->rotation, FromEuler({-80.0f, 0.0f, 4.0f}))), 1.0f, 1e-4f);
}

// A controller whose "work" state plays `workStateClip`, one of `clips`.
std::string Controller(const std::string& clips, const std::string& workStateClip) {
  // All four parameters are declared because the driver writes each of them, though Work alone
  // decides the state here. The second layer is there for the driver to put its carrying weight
  // on.
  return R"({"parameters": [{"name": "IsRun", "type": "bool"}, {"name": "Work", "type": "bool"},
                            {"name": "Idle", "type": "bool"}, {"name": "Walk", "type": "bool"}],
             "clips": [)" + clips + R"(],
             "layers": [{"name": "Base", "defaultState": "idle",
                         "states": [{"name": "idle"}, {"name": "work", "clip": ")" + workStateClip + R"("}],
                         "transitions": [{"from": "Any", "to": "work",
                                          "conditions": [{"parameter": "Work", "is": true}]},
                                         {"from": "Any", "to": "idle",
                                          "conditions": [{"parameter": "Work", "is": false}]}]},
                        {"name": "Carry", "states": [{"name": "carry"}]}]})";
}

// State machines that differ from the shipped one in their "work" clip, written before the
// world that reads them.
struct ClipFiles {
  TempAssets dir;
  ClipFiles() {
    // At 3 s the clip is long enough for the start event at 1.13 s and too short for the stop
    // event at 5 s.
    dir.Write("animation/short.json", Controller(R"({"name": "work", "length": 3.0, "loop": true})", "work"));
    // The state is still called work but its clip is called dig, so a search for a clip named work
    // finds nothing.
    dir.Write("animation/noWork.json", Controller(R"({"name": "dig", "length": 6.0, "loop": true})", "dig"));
  }
};

// Bases are built in the order listed, so the files are written before the world reads them and
// outlive it on the way out. Swapping the two would use dir before it exists.
class AnimatorControllerClipTest : public ClipFiles, public WorldTest {
 protected:
  AnimatorControllerClipTest() : WorldTest(TestWorldOptions{dir.Dir()}) {}
};

// The start event comes round again in each 3 s loop, while nothing stops the effect: after 10 s
// it is still playing. The run request ends it by hiding its object, so the check is on being
// active.
TEST_F(AnimatorControllerClipTest, AShortWorkClipPlaysTheEffectUntilThePlayerRuns) {
  PlayerRig rig(world, "short");
  Step();
  ASSERT_NE(rig.anim.workClip, nullptr);
  EXPECT_FLOAT_EQ(rig.anim.workClip->length, 3.0f);
  rig.anim.working = true;
  rig.anim.IdleAnimation();
  Step(100, 0.1f);  // ten seconds: three loops and more, the 5 s event never reached
  EXPECT_EQ(rig.animator.CurrentState(), "work");
  EXPECT_TRUE(rig.effect.IsPlaying());
  rig.anim.RunAnimation();  // the only thing that ends it: its object is hidden
  Step();
  EXPECT_FALSE(rig.effect.IsActiveAndEnabled());
  EXPECT_FALSE(AnyErrorLogged());
}

// The dig depends on the state's name and not on the clip's, so the machine still enters work.
// Without the clip there is nowhere to put the events, and the effect is shown but stays idle.
TEST_F(AnimatorControllerClipTest, WithoutAWorkClipNoEventIsAdded) {
  PlayerRig rig(world, "noWork");
  Step();
  EXPECT_EQ(rig.anim.workClip, nullptr);
  EXPECT_FALSE(AnyErrorLogged()) << "no event is added to a clip that is not there";
  rig.anim.working = true;
  rig.anim.IdleAnimation();
  Step(100, 0.1f);
  EXPECT_EQ(rig.animator.CurrentState(), "work");
  EXPECT_TRUE(rig.effectObject.ActiveSelf()) << "the dig still shows the effect's object";
  EXPECT_FALSE(rig.effect.IsPlaying()) << "but nothing plays it";
}

}  // namespace
}  // namespace relic::testing
