// The starts of components that cannot start yet: the world looks at them again only when
// something may have changed (an object became active, one on an active object was enabled,
// new components came), so these check that every way of waking one still starts it, in
// time for the next phase and in creation order.
#include <gtest/gtest.h>

#include <functional>

#include "support/probe.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

class PendingStartsTest : public WorldTest {
 protected:
  PendingStartsTest() { Probe::Calls().clear(); }
};

TEST_F(PendingStartsTest, AWaitingComponentStartsWhateverWakesIt) {
  // Each case holds a probe back from its start, plays frames in which other components
  // come and start, then wakes it in one or two moves.
  struct Case {
    const char* name;
    std::function<void(SceneObject& parent, SceneObject& own, Probe& probe)> hold;
    std::vector<std::function<void(SceneObject& parent, SceneObject& own, Probe& probe)>> wake;
  };
  const Case cases[] = {
      {"its object deactivated before its start", [](auto&, auto& own, auto&) { own.SetActive(false); },
       {[](auto&, auto& own, auto&) { own.SetActive(true); }}},
      {"its parent deactivated before its start", [](auto& parent, auto&, auto&) { parent.SetActive(false); },
       {[](auto& parent, auto&, auto&) { parent.SetActive(true); }}},
      {"disabled", [](auto&, auto&, auto& probe) { probe.enabled = false; },
       {[](auto&, auto&, auto& probe) { probe.enabled = true; }}},
      {"disabled on an inactive object, activated, then enabled",
       [](auto&, auto& own, auto& probe) {
         probe.enabled = false;
         own.SetActive(false);
       },
       {[](auto&, auto& own, auto&) { own.SetActive(true); }, [](auto&, auto&, auto& probe) { probe.enabled = true; }}},
      {"enabled on an inactive object, then activated",
       [](auto&, auto& own, auto& probe) {
         probe.enabled = false;
         own.SetActive(false);
       },
       {[](auto&, auto&, auto& probe) { probe.enabled = true; }, [](auto&, auto& own, auto&) { own.SetActive(true); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe::Calls().clear();
    SceneObject& parent = world.CreateObject("Parent");
    SceneObject& own = world.CreateObject("Held", &parent.transform);
    Probe& probe = own.Add<Probe>();
    c.hold(parent, own, probe);
    for (int i = 0; i < 3; ++i) {
      world.CreateObject("Other").Add<Probe>();
      Step();
    }
    for (size_t move = 0; move < c.wake.size(); ++move) {
      EXPECT_EQ(Probe::CountCalls("Held.OnStart"), 0) << "before move " << move;
      c.wake[move](parent, own, probe);
      Step();
    }
    EXPECT_EQ(Probe::CountCalls("Held.OnStart"), 1);
    EXPECT_EQ(Probe::CountCalls("Held.OnFrame"), 1) << "started in the frame it was woken";
    Step();
    EXPECT_EQ(Probe::CountCalls("Held.OnStart"), 1) << "started once";
    Destroy(parent);
    Step();
  }
}

// Wakes its target's object in its own start.
class Waker : public Component {
 public:
  Ref<SceneObject> target;
  void OnStart() override { target->SetActive(true); }
};

TEST_F(PendingStartsTest, AnObjectWokenByAStartStartsBeforeTheNextPhaseCallsIt) {
  // The woken probe comes before its waker in creation order, so the pass that starts the
  // waker has gone past it: it starts at the next phase's look, before that phase's calls.
  SceneObject& sleeper = world.CreateObject("Sleeper");
  sleeper.Add<Probe>();
  sleeper.SetActive(false);
  Step();
  world.CreateObject("Waker").Add<Waker>().target = sleeper;
  world.CreateObject("After").Add<Probe>();
  world.clock.timeScale = 1.0f;
  Probe::Calls().clear();
  Step(1, 0.02f);
  const std::vector<std::string> expected = {"After.OnStart",         "Sleeper.OnStart",     "Sleeper.OnPhysicsStep",
                                             "After.OnPhysicsStep",   "Sleeper.OnFrame",     "After.OnFrame",
                                             "Sleeper.OnLateFrame",   "After.OnLateFrame"};
  EXPECT_EQ(Probe::Calls(), expected);
}

// Calls an operation of another component in its start, and then wakes a third one.
class CallsInItsStart : public Component {
 public:
  Ref<Probe> callee;
  Ref<SceneObject> wakes;
  void OnStart() override {
    GetWorld().CallOperation(*callee, "Ping");
    wakes->SetActive(true);
  }
};

TEST_F(PendingStartsTest, AStartThatCallsAnOperationStartsTheOthersFirstAndMissesNone) {
  // The call looks at the starts itself, from inside the first look: the components after
  // the caller start before the operation runs, and the one woken after the call still
  // starts before the next phase.
  SceneObject& sleeper = world.CreateObject("Sleeper");
  sleeper.Add<Probe>();
  sleeper.SetActive(false);
  Step();
  CallsInItsStart& caller = world.CreateObject("Caller").Add<CallsInItsStart>();
  caller.callee = world.CreateObject("Callee").Add<Probe>();
  caller.wakes = sleeper;
  world.CreateObject("Last").Add<Probe>();
  world.clock.timeScale = 1.0f;
  Probe::Calls().clear();
  Step(1, 0.02f);
  const std::vector<std::string> expected = {
      "Callee.OnStart",     "Last.OnStart",       "Callee.Ping",         "Sleeper.OnStart",
      "Sleeper.OnPhysicsStep", "Callee.OnPhysicsStep", "Last.OnPhysicsStep", "Sleeper.OnFrame",
      "Callee.OnFrame",     "Last.OnFrame",       "Sleeper.OnLateFrame", "Callee.OnLateFrame",
      "Last.OnLateFrame"};
  EXPECT_EQ(Probe::Calls(), expected);
}

TEST_F(PendingStartsTest, ADestroyedWaitingComponentNeverStartsAndOthersStillDo) {
  SceneObject& doomed = world.CreateObject("Doomed");
  doomed.Add<Probe>().enabled = false;
  SceneObject& kept = world.CreateObject("Kept");
  kept.Add<Probe>().enabled = false;
  Step();
  Destroy(doomed);
  Step();
  kept.Get<Probe>()->enabled = true;
  Step();
  EXPECT_EQ(Probe::CountCalls("Doomed.OnStart"), 0);
  EXPECT_EQ(Probe::CountCalls("Kept.OnStart"), 1);
}

}  // namespace
}  // namespace relic::testing
