// Animation state machines: clip events on every loop, transitions on each kind of
// condition, triggers, layer weights and blended poses, events added per animator, broken
// controller files, and a frame that allocates nothing.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/epsilon.hpp>
#include <nlohmann/json.hpp>

#include "platform/animation.h"
#include "support/alloc_counter.h"
#include "support/probe.h"
#include "support/world_fixture.h"

// Sections: clip events, transitions, layers and poses, files and lifecycle

namespace relic::testing {
namespace {

// Receives clip events and writes down what it was called with.
class EventRecorder : public Component {
 public:
  // The list is a function-local static, shared by all recorders and kept between tests, so the
  // fixture's constructor empties it. Entries stand in the order the operations ran, which lets a
  // test compare the whole sequence.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  // Matches the whole entry, object name included: "A.Pong" does not count a call noted as
  // "B.Pong". Only the two WorkingEffect operations write entries without an object name.
  static int Count(const std::string& call) {
    return static_cast<int>(std::count(Calls().begin(), Calls().end(), call));
  }
  // A plain counter beside the list: the test that expects no allocations needs proof that events
  // fired, and pushing a string into Calls() could itself allocate.
  static inline int counted = 0;
  // What Act runs, set by a test. The hooks capture the test's locals by reference, so one must
  // not be called after those locals are gone; the fixture clears it before and after each test.
  static inline std::function<void(EventRecorder&)> onAct;

  void Note(std::string label) { Calls().push_back(Object().name + "." + label); }
  void Ping() { Calls().push_back(Object().name + ".Ping"); }
  void Pong() { Calls().push_back(Object().name + ".Pong"); }
  void WorkingEffect() { Calls().push_back("WorkingEffect"); }
  void StopWorkingEffect() { Calls().push_back("StopWorkingEffect"); }
  // The exception's text matters: a later test expects it word for word in the log line, after the
  // object, type and operation names.
  void Fail() { throw std::out_of_range("no case for this value"); }
  void Tally() { ++counted; }
  void Act() {
    if (onAct) onAct(*this);
  }

  // The strings given here are the names a clip event's "operation" can ask for on this component.
  static void Reflect(TypeBuilder<EventRecorder>& t) {
    t.Operation("Note", &EventRecorder::Note)
        .Operation("Ping", &EventRecorder::Ping)
        .Operation("Pong", &EventRecorder::Pong)
        .Operation("WorkingEffect", &EventRecorder::WorkingEffect)
        .Operation("StopWorkingEffect", &EventRecorder::StopWorkingEffect)
        .Operation("Fail", &EventRecorder::Fail)
        .Operation("Tally", &EventRecorder::Tally)
        .Operation("Act", &EventRecorder::Act);
  }
};
// Scene files and log lines use this registered name, "AnimEventRecorder", and not the name of the
// class.
const RegisterType<EventRecorder> registeredRecorder("AnimEventRecorder");

// The test's asset folder, made before the world that reads it.
struct AnimationAssets {
  TempAssets assets;
};

// Bases are constructed in the order they are listed, so the asset folder exists when WorldTest is
// given its path, and it is destroyed after the world. Swapping the two would read a member that
// is not yet constructed.
class AnimationTest : protected AnimationAssets, public WorldTest {
 protected:
  // The recorder's and the probe's records are static and outlive a single test, so each test
  // starts by clearing them.
  AnimationTest() : WorldTest(TestWorldOptions{assets.Dir()}) {
    EventRecorder::Calls().clear();
    EventRecorder::counted = 0;
    EventRecorder::onAct = nullptr;
    Probe::Calls().clear();
  }
  ~AnimationTest() override { EventRecorder::onAct = nullptr; }

  // Write the file before adding an animator that names it: the tests expect the default state to
  // be entered as soon as the animator exists, before any frame has run.
  void Controller(const std::string& name, const Json& json) const {
    assets.Write("animation/" + name + ".json", json.dump());
  }
  // An object with an event recorder and an animator of the controller.
  Animator& Animated(const std::string& name, const std::string& controller) {
    SceneObject& object = world.CreateObject(name);
    object.Add<EventRecorder>();
    return object.Add<Animator>(controller);
  }
};

// Counts only captured lines of level Error, so lines of other levels do not change the result.
int ErrorCount() {
  int n = 0;
  for (const LogLine& line : Log::Captured()) n += line.level == LogLevel::Error ? 1 : 0;
  return n;
}

// One clip "c" in one state, with events that note their labels.
Json OneClip(float length, bool loop, const std::vector<std::pair<float, std::string>>& events = {}) {
  // Starting from an explicit array keeps "events" an empty list when there are none; a default
  // Json value would be written as null.
  Json list = Json::array();
  for (const auto& [time, label] : events) list.push_back({{"time", time}, {"operation", "Note"}, {"argument", label}});
  return {{"clips", {{{"name", "c"}, {"length", length}, {"loop", loop}, {"events", list}}}},
          {"layers", {{{"name", "Base"}, {"states", {{{"name", "S"}, {"clip", "c"}}}}}}}};
}

// --- clip events ------------------------------------------------------------------------

struct EventCase {
  const char* name;
  float length;
  bool loop;
  std::vector<std::pair<float, std::string>> events;
  // Seconds per frame. With the number of frames it gives the time played: 780 frames of 1/60 s
  // are 13 s.
  float dt;
  int frames;
  std::vector<std::pair<std::string, int>> expected;  // label, times fired
};

const std::vector<EventCase>& EventCases() {
  // A frame includes its start but not its end, so "mid" at 0.5 has not fired after two frames of
  // 0.25 s. An event at the clip's length is the exception: it fires in the frame that completes
  // the loop. Eight such frames play 2 s, giving "end" at 1.0 and 2.0 but "zero" only at 0 and
  // 1.0.
  static const std::vector<EventCase> cases = {
      {"work clip of 6 s, 13 s of play", 6.0f, true, {{1.13f, "start"}, {5.0f, "end"}}, 1.0f / 60.0f, 780,
       {{"start", 2}, {"end", 2}}},
      {"work clip shorter than the 5 s event", 4.0f, true, {{1.13f, "start"}, {5.0f, "end"}}, 1.0f / 60.0f, 780,
       {{"start", 3}, {"end", 0}}},
      {"events at 0, middle and length, frames landing on them", 1.0f, true,
       {{0.0f, "zero"}, {0.5f, "mid"}, {1.0f, "end"}}, 0.25f, 8, {{"zero", 2}, {"mid", 2}, {"end", 2}}},
      {"the event at 0 fires in the first frame", 1.0f, true, {{0.0f, "zero"}, {0.5f, "mid"}}, 0.25f, 1,
       {{"zero", 1}, {"mid", 0}}},
      {"a frame ending on an event fires it once, in the next frame", 1.0f, true, {{0.5f, "mid"}}, 0.25f, 2,
       {{"mid", 0}}},
      {"one long frame over three loops fires three times", 0.1f, true, {{0.05f, "mid"}}, 0.3f, 1, {{"mid", 3}}},
      {"a clip that does not loop fires once, its end too", 1.0f, false, {{0.5f, "mid"}, {1.0f, "end"}}, 0.25f, 12,
       {{"mid", 1}, {"end", 1}}},
  };
  return cases;
}

// Every case runs twice: events from the file, then the same events added at run time.
TEST_F(AnimationTest, ClipEventsFireOncePerLoopPassed) {
  for (bool fromFile : {true, false}) {
    for (const EventCase& c : EventCases()) {
      SCOPED_TRACE(std::string(c.name) + (fromFile ? " (file)" : " (AddEvent)"));
      // The case's index comes from its address within the vector. With the suffix it gives each
      // run its own file, such as "events0f" and "events0r"; this matters because a controller is
      // loaded once and then shared.
      const std::string controller = "events" + std::to_string(&c - EventCases().data()) + (fromFile ? "f" : "r");
      // For the run-time pass the file gets an empty event list, so every call counted below must
      // come from AddEvent.
      Controller(controller, OneClip(c.length, c.loop, fromFile ? c.events : decltype(c.events){}));
      Animator& animator = Animated(controller, controller);
      if (!fromFile) {
        // Events are added before the first frame, as one at time 0 is due in that frame.
        for (const auto& [time, label] : c.events) ASSERT_TRUE(animator.AddEvent("c", time, "Note", label));
      }
      Step(c.frames, c.dt);
      for (const auto& [label, times] : c.expected)
        EXPECT_EQ(EventRecorder::Count(controller + "." + label), times) << label;
      Destroy(animator.Object());
      // A frame of zero length lets the world run once after the Destroy without playing any clip
      // time.
      Step(1, 0.0f);
    }
  }
}

TEST_F(AnimationTest, WorkClipEventsAlternateInTimeOrder) {
  Controller("player", OneClip(6.0f, true));
  Animator& animator = Animated("Player", "player");
  // Added latest first on purpose: events must fire by their time and not in the order they were
  // added.
  ASSERT_TRUE(animator.AddEvent("c", 5.0f, "StopWorkingEffect"));
  ASSERT_TRUE(animator.AddEvent("c", 1.13f, "WorkingEffect"));
  StepSeconds(13.2f);  // 1.13, 5, 7.13, 11, 13.13
  const std::vector<std::string> expected = {"WorkingEffect", "StopWorkingEffect", "WorkingEffect",
                                             "StopWorkingEffect", "WorkingEffect"};
  EXPECT_EQ(EventRecorder::Calls(), expected);
}

TEST_F(AnimationTest, ADegenerateClipFiresAtMostTheLoopCapPerFrame) {
  Controller("tiny", OneClip(0.001f, true, {{0.0005f, "tick"}}));
  Animated("Tiny", "tiny");
  // 0.3 s over a clip of 0.001 s is about 300 loops in one frame, which the cap cuts short. The
  // bounds below leave room for one firing beyond the cap.
  Step(1, 0.3f);
  const int fired = EventRecorder::Count("Tiny.tick");
  EXPECT_GE(fired, Animator::kMaxLoopsPerFrame);
  EXPECT_LE(fired, Animator::kMaxLoopsPerFrame + 1);
}

// Both with an event (updated every frame) and without (a quiet animator that sleeps).
TEST_F(AnimationTest, NothingAdvancesWhileDisabledInactiveOrFrozen) {
  Controller("c", OneClip(1.0f, true, {{0.5f, "mid"}}));
  Controller("quiet", OneClip(1.0f, true));
  const std::vector<std::pair<const char*, std::function<void(Animator&)>>> cases = {
      {"animator disabled", [](Animator& a) { a.enabled = false; }},
      {"object inactive", [](Animator& a) { a.Object().SetActive(false); }},
      {"time scale 0", [this](Animator&) { world.clock.timeScale = 0.0f; }},
  };
  for (const char* controller : {"c", "quiet"})
  for (const auto& [name, stop] : cases) {
    SCOPED_TRACE(std::string(name) + " (" + controller + ")");
    // The last case sets the world's time scale to 0, so it is put back before a new animator
    // starts; otherwise the next controller's run would begin frozen.
    world.clock.timeScale = 1.0f;
    Animator& animator = Animated("A", controller);
    Step(1);  // started
    const float before = animator.StateTime();
    stop(animator);
    // 60 frames are 1 s, enough for an animator that still advanced to pass the event at 0.5. For
    // the quiet clip, which has no event, the state time is the real check.
    Step(60);
    EXPECT_EQ(animator.StateTime(), before);
    EXPECT_EQ(EventRecorder::Count("A.mid"), 0);
    world.clock.timeScale = 1.0f;
    Destroy(animator.Object());
    Step(1, 0.0f);
  }
}

TEST_F(AnimationTest, EventsCallTheFirstComponentWithTheOperation) {
  Json c = OneClip(1.0f, true);
  c["clips"][0]["events"] = {{{"time", 0.1}, {"operation", "Ping"}},
                             {{"time", 0.2}, {"operation", "Pong"}},
                             {{"time", 0.3}, {"operation", "SetValue"}, {"argument", 7}}};
  Controller("c", c);
  SceneObject& object = world.CreateObject("Both");
  // The order of these two lines decides the test: Ping exists on both components, and the one
  // added first must answer it.
  Probe& probe = object.Add<Probe>();  // has Ping and SetValue
  object.Add<EventRecorder>();         // has Ping and Pong
  object.Add<Animator>("c");
  // One frame of 0.32 s covers all three events and ends clear of the last, so rounding at a
  // frame's edge cannot decide the result.
  Step(1, 0.32f);
  EXPECT_EQ(Probe::CountCalls("Both.Ping"), 1);
  EXPECT_EQ(EventRecorder::Count("Both.Ping"), 0) << "only the first component with the operation";
  EXPECT_EQ(EventRecorder::Count("Both.Pong"), 1);
  EXPECT_EQ(probe.value, 7) << "the event's argument reaches the operation";
}

TEST_F(AnimationTest, AFailingOrUnansweredEventIsLoggedAndTheOthersStillFire) {
  Json c = OneClip(1.0f, true);
  // The event that works comes last, so it fires only if neither the exception nor the missing
  // operation ends the frame's events.
  c["clips"][0]["events"] = {{{"time", 0.1}, {"operation", "Fail"}},
                             {{"time", 0.2}, {"operation", "Nobody"}},
                             {{"time", 0.3}, {"operation", "Pong"}}};
  Controller("c", c);
  Animated("Hero", "c");
  Step(1, 0.32f);
  EXPECT_EQ(EventRecorder::Count("Hero.Pong"), 1);
  EXPECT_TRUE(Log::Contains("Hero: AnimEventRecorder.Fail: no case for this value"));
  EXPECT_TRUE(Log::Contains("Hero: Animator.clip event: no component of this object has an operation named 'Nobody'"));
}

TEST_F(AnimationTest, AddEventBelongsToOneAnimatorOnly) {
  Controller("shared", OneClip(1.0f, true));
  Animator& a = Animated("A", "shared");
  Animator& b = Animated("B", "shared");
  ASSERT_TRUE(a.AddEvent("c", 0.5f, "Pong"));
  EXPECT_FALSE(a.AddEvent("missing", 0.5f, "Pong"));
  EXPECT_TRUE(Log::Contains("A: Animator.AddEvent: animation/shared.json has no clip named 'missing'"));
  ASSERT_EQ(b.Clips().size(), 1u);
  EXPECT_EQ(b.Clips()[0].name, "c");
  EXPECT_EQ(b.Clips()[0].length, 1.0f);
  // Four frames of 0.25 s make one loop, which passes 0.5 once. B plays the same clip for as long
  // and must stay silent.
  Step(4, 0.25f);
  EXPECT_EQ(EventRecorder::Count("A.Pong"), 1);
  EXPECT_EQ(EventRecorder::Count("B.Pong"), 0);
  EXPECT_EQ(a.Clips().data(), b.Clips().data()) << "the controller is loaded once and shared";
}

TEST_F(AnimationTest, AnEventAddedByAnEventJoinsAfterTheFrame) {
  Json c = OneClip(1.0f, true);
  c["clips"][0]["events"] = {{{"time", 0.25}, {"operation", "Act"}}};
  Controller("act", c);
  Animator& actor = Animated("B", "act");
  // Adds to the animator's events while that animator is calling them, so the list must not change
  // under the running loop.
  EventRecorder::onAct = [&](EventRecorder&) { actor.AddEvent("c", 0.3f, "Pong"); };
  Step(1, 0.32f);  // Act fires at 0.25; the new event at 0.3 waits for the next loop
  EXPECT_EQ(EventRecorder::Count("B.Pong"), 0);
  // Without this, the second loop's Act at 1.25 would add another Pong event. The next four frames
  // play from 0.32 to 1.32 and pass 1.3, the added event's second chance, exactly once.
  EventRecorder::onAct = nullptr;
  Step(4, 0.25f);
  EXPECT_EQ(EventRecorder::Count("B.Pong"), 1);
}

// --- transitions ------------------------------------------------------------------------

Json Machine() {
  // All states share the one 0.5 s clip, so only their names tell them apart. "Idle" is listed
  // second on purpose: it is entered because of "defaultState" and not because it comes first.
  auto state = [](const char* name) { return Json{{"name", name}, {"clip", "c"}}; };
  auto to = [](const char* from, const char* target, Json conditions, Json extra = Json::object()) {
    Json t = {{"from", from}, {"to", target}, {"conditions", conditions}};
    // Merges further keys into the transition; only Run to Tired uses it, to add its exit time.
    t.update(extra);
    return t;
  };
  // The order of the transitions is part of the tests: Idle to Run stands before Idle to Two, so
  // it wins when both conditions hold. Moving them would change what
  // OneTransitionPerFrameAndExitTimesWait sees.
  return {
      {"parameters",
       {{{"name", "IsRun"}, {"type", "bool"}},
        {{"name", "Gate"}, {"type", "bool"}},
        {{"name", "Num"}, {"type", "int"}},
        {{"name", "Speed"}, {"type", "float"}},
        {{"name", "Go"}, {"type", "trigger"}},
        {{"name", "Knock"}, {"type", "trigger"}}}},
      {"clips", {{{"name", "c"}, {"length", 0.5}, {"loop", true}}}},
      {"layers",
       {{{"name", "Base"},
         {"defaultState", "Idle"},
         {"states",
          {state("Run"), state("Idle"), state("Two"), state("Big"), state("Neg"), state("Fast"), state("Slow"),
           state("Pop"), state("Gated"), state("Tired")}},
         {"transitions",
          {to("Idle", "Run", {{{"parameter", "IsRun"}, {"is", true}}}),
           to("Idle", "Two", {{{"parameter", "Num"}, {"equals", 2}}}),
           to("Idle", "Big", {{{"parameter", "Num"}, {"greater", 3}}}),
           to("Idle", "Neg", {{{"parameter", "Num"}, {"less", 0}}}),
           to("Idle", "Fast", {{{"parameter", "Speed"}, {"greater", 0.5}}}),
           to("Idle", "Slow", {{{"parameter", "Speed"}, {"less", -0.5}}}),
           to("Any", "Pop", {{{"parameter", "Go"}}}),
           to("Idle", "Gated", {{{"parameter", "Knock"}}, {{"parameter", "Gate"}, {"is", true}}}),
           to("Run", "Two", {{{"parameter", "Num"}, {"equals", 2}}}),
           to("Run", "Tired", {{{"parameter", "IsRun"}, {"is", false}}}, {{"exitTime", 2.0}})}}}}}};
}

struct TransitionCase {
  const char* name;
  // Applied to a fresh animator or a sleeping one, after which a single frame must lead to the
  // expected state.
  std::function<void(Animator&)> set;
  const char* state;
};

TEST_F(AnimationTest, TransitionsFollowTheirConditions) {
  Controller("machine", Machine());
  // Comparisons are strict: Num 3 is neither equal to 2 nor greater than 3, and Speed 0.5 is not
  // greater than 0.5, so both stay in Idle.
  const std::vector<TransitionCase> cases = {
      {"nothing set", [](Animator&) {}, "Idle"},
      {"bool true", [](Animator& a) { a.SetBool("IsRun", true); }, "Run"},
      {"int equals", [](Animator& a) { a.SetInteger("Num", 2); }, "Two"},
      {"int neither equal nor greater", [](Animator& a) { a.SetInteger("Num", 3); }, "Idle"},
      {"int greater", [](Animator& a) { a.SetInteger("Num", 4); }, "Big"},
      {"int less", [](Animator& a) { a.SetInteger("Num", -1); }, "Neg"},
      {"float greater", [](Animator& a) { a.SetFloat("Speed", 0.6f); }, "Fast"},
      {"float on the threshold", [](Animator& a) { a.SetFloat("Speed", 0.5f); }, "Idle"},
      {"float less", [](Animator& a) { a.SetFloat("Speed", -0.6f); }, "Slow"},
      {"trigger", [](Animator& a) { a.SetTrigger("Go"); }, "Pop"},
      {"trigger set then reset", [](Animator& a) { a.SetTrigger("Go"); a.ResetTrigger("Go"); }, "Idle"},
      {"trigger without its bool", [](Animator& a) { a.SetTrigger("Knock"); }, "Idle"},
      {"trigger with its bool", [](Animator& a) { a.SetTrigger("Knock"); a.SetBool("Gate", true); }, "Gated"},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Animator& animator = Animated("M", "machine");
    EXPECT_EQ(animator.CurrentState(), "Idle") << "the default state is entered at load";
    c.set(animator);
    Step(1);
    EXPECT_EQ(animator.CurrentState(), c.state);
    Destroy(animator.Object());
    Step(1, 0.0f);
  }
  EXPECT_EQ(ErrorCount(), 0) << "no case logs";
}

TEST_F(AnimationTest, TriggersAreConsumedOnlyByTheTransitionThatFires) {
  Controller("machine", Machine());
  Animator& animator = Animated("M", "machine");
  animator.SetTrigger("Knock");
  Step(3);
  EXPECT_EQ(animator.CurrentState(), "Idle");
  // GetBool also reads a trigger, which is how the test sees whether it is still pending.
  EXPECT_TRUE(animator.GetBool("Knock")) << "an unused trigger stays set";
  // Knock is not set again: the one set three frames ago must still be there to meet the second
  // condition.
  animator.SetBool("Gate", true);
  Step(1);
  EXPECT_EQ(animator.CurrentState(), "Gated");
  EXPECT_FALSE(animator.GetBool("Knock")) << "firing consumes it";
}

TEST_F(AnimationTest, AnyStateTransitionsDoNotRestartTheirOwnState) {
  Controller("machine", Machine());
  Animator& animator = Animated("M", "machine");
  animator.SetTrigger("Go");
  Step(1, 0.1f);
  ASSERT_EQ(animator.CurrentState(), "Pop");
  animator.SetTrigger("Go");
  Step(1, 0.1f);
  EXPECT_EQ(animator.CurrentState(), "Pop");
  // Both frames of 0.1 s count, as the frame that enters a state also plays it. A restart in the
  // second frame would give 0.1.
  EXPECT_FLOAT_EQ(animator.StateTime(), 0.2f) << "the state kept playing";
  EXPECT_TRUE(animator.GetBool("Go")) << "the trigger was not used";
}

TEST_F(AnimationTest, OneTransitionPerFrameAndExitTimesWait) {
  Controller("machine", Machine());
  Animator& animator = Animated("M", "machine");
  animator.SetBool("IsRun", true);
  animator.SetInteger("Num", 2);
  Step(1, 0.1f);
  EXPECT_EQ(animator.CurrentState(), "Run") << "Idle->Run is first in the file; Run->Two waits";
  Step(1, 0.1f);
  EXPECT_EQ(animator.CurrentState(), "Two");

  Animator& runner = Animated("R", "machine");
  runner.SetBool("IsRun", true);
  Step(1, 0.1f);
  // The condition for leaving Run holds from here on, so only the exit time of two clip lengths, 1
  // s, keeps the state.
  runner.SetBool("IsRun", false);
  Step(8, 0.1f);  // 0.9 s into Run: 1.8 clip lengths of 0.5 s
  EXPECT_EQ(runner.CurrentState(), "Run");
  EXPECT_NEAR(runner.NormalizedTime(), 1.8f, 1e-4f);
  // Reaches 1.2 s in total, well past the exit at 1.0 s, so that rounding in the summed frame
  // times does not matter.
  Step(3, 0.1f);
  EXPECT_EQ(runner.CurrentState(), "Tired") << "leaves once two lengths have played";
}

// --- sleeping --------------------------------------------------------------------------

// In Idle nothing can happen until a parameter changes: the animator sleeps, reads as if it
// had played every frame, and any parameter call wakes it for that frame's transitions.
TEST_F(AnimationTest, QuietAnimatorsSleepAndWakeOnAnyParameterChange) {
  Controller("machine", Machine());
  const std::vector<TransitionCase> cases = {
      {"bool", [](Animator& a) { a.SetBool("IsRun", true); }, "Run"},
      {"int", [](Animator& a) { a.SetInteger("Num", 2); }, "Two"},
      {"float", [](Animator& a) { a.SetFloat("Speed", 0.6f); }, "Fast"},
      {"trigger", [](Animator& a) { a.SetTrigger("Go"); }, "Pop"},
      {"trigger reset", [](Animator& a) { a.ResetTrigger("Go"); }, "Idle"},
  };
  const AnimationSystem& system = world.animation();
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Animator& animator = Animated("M", "machine");
    // The animator is given two frames to settle before it is expected to be asleep.
    Step(2);
    EXPECT_EQ(system.AwakeCount(), 0u) << "asleep in Idle";
    Step(29);  // 31 frames: 0.517 s, just past the first loop of the 0.5 s clip
    EXPECT_NEAR(animator.StateTime(), 31.0f / 60.0f - 0.5f, 1e-4f);
    // The state time wraps at the clip's length, while the normalized time goes on counting loops:
    // after 31 frames they are about 0.017 s and 1.033.
    EXPECT_NEAR(animator.NormalizedTime(), 31.0f / 30.0f, 1e-4f);
    c.set(animator);
    // The call itself wakes the animator, before any frame runs. Even resetting a trigger that was
    // never set does so, though the state then stays Idle.
    EXPECT_EQ(system.AwakeCount(), 1u);
    Step(1);
    EXPECT_EQ(animator.CurrentState(), c.state);
    Destroy(animator.Object());
    Step(1, 0.0f);
    EXPECT_EQ(system.AwakeCount(), 0u) << "a destroyed animator leaves the awake";
  }
}

// An event that wakes a sleeper keeps the creation order: one after the event's animator
// sees the change in the same frame, one before it in the next, as if neither had slept.
TEST_F(AnimationTest, ASleeperWokenByAnEventKeepsItsTurn) {
  Json ticker = OneClip(1.0f, true);
  ticker["clips"][0]["events"] = {{{"time", 0.1}, {"operation", "Act"}}};
  Controller("ticker", ticker);
  Controller("machine", Machine());
  for (bool tickerFirst : {true, false}) {
    SCOPED_TRACE(tickerFirst ? "the sleeper comes after the event's animator" : "the sleeper comes before it");
    Animator* sleeper = nullptr;
    Animator* events = nullptr;
    if (tickerFirst) events = &Animated("T", "ticker");
    sleeper = &Animated("M", "machine");
    if (!tickerFirst) events = &Animated("T", "ticker");
    bool acted = false;
    EventRecorder::onAct = [&](EventRecorder&) {
      acted = true;
      sleeper->SetBool("IsRun", true);
    };
    // Two frames play 1/30 s, short of the event at 0.1, so the machine is already asleep when the
    // event fires.
    Step(2);
    ASSERT_EQ(world.animation().AwakeCount(), 1u) << "the event's animator stays awake";
    while (!acted) Step(1);
    // The frame that fired the event has just ended. A sleeper created after the ticker had its
    // turn after the change and is in Run; one created before had already had its turn.
    EXPECT_EQ(sleeper->CurrentState(), tickerFirst ? "Run" : "Idle");
    Step(1);
    EXPECT_EQ(sleeper->CurrentState(), "Run");
    // The hook writes through the sleeper pointer, so it is dropped before that object is
    // destroyed.
    EventRecorder::onAct = nullptr;
    Destroy(sleeper->Object());
    Destroy(events->Object());
    Step(1, 0.0f);
  }
}

TEST_F(AnimationTest, WrongParameterUseIsReportedOncePerName) {
  Controller("machine", Machine());
  Animator& animator = Animated("M", "machine");
  for (int i = 0; i < 3; ++i) {
    animator.SetBool("Nope", true);
    // Reading a bool as an int returns 0 and logs. Three rounds make three wrong calls of each
    // kind, yet each name may give only one line.
    EXPECT_EQ(animator.GetInteger("IsRun"), 0);
  }
  EXPECT_EQ(Log::Count("animation/machine.json has no parameter named 'Nope'"), 1);
  EXPECT_EQ(Log::Count("the parameter 'IsRun' of animation/machine.json is of type bool, not int"), 1);
  EXPECT_FALSE(animator.GetBool("IsRun")) << "nothing changed";
}

// --- layers and poses -------------------------------------------------------------------

Json Posed() {
  auto key = [](float t, glm::vec3 v) { return Json{{"time", t}, {"value", {v.x, v.y, v.z}}}; };
  // "Body" is keyed by both clips and shows the blend, "Head" only by "walk" and "Arm" only by
  // "carry". The carry tracks have a single key each, so that pose is the same at any time.
  return {{"clips",
           {{{"name", "walk"},
             {"length", 1.0},
             {"loop", true},
             {"parts",
              {{"Body", {{"position", {key(0, {0, 0, 0}), key(1, {2, 0, 0})}}}},
               {"Body/Head", {{"rotation", {key(0, {0, 0, 0}), key(1, {0, 0, 360})}}}}}}},
            {{"name", "carry"},
             {"length", 1.0},
             {"loop", true},
             {"parts",
              {{"Body", {{"position", {key(0, {0, 4, 0})}}}},
               {"Body/Arm", {{"rotation", {key(0, {0, 0, 90})}}, {"scale", {key(0, {2, 2, 2})}}}}}}}}},
          {"layers",
           {{{"name", "Base"}, {"states", {{{"name", "Walk"}, {"clip", "walk"}}}}},
            {{"name", "Carry"}, {"states", {{{"name", "Hold"}, {"clip", "carry"}}}}}}}};
}

bool Near(glm::vec3 a, glm::vec3 b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }
// A quaternion and its negative are the same rotation, so the sign of the dot product is ignored.
bool Near(glm::quat a, glm::quat b) { return std::abs(glm::dot(a, b)) > 1.0f - 1e-5f; }

TEST_F(AnimationTest, LayersBlendTheirPosesByWeight) {
  Controller("posed", Posed());
  Animator& animator = Animated("Hero", "posed");
  EXPECT_EQ(animator.LayerIndex("Carry"), 1);
  EXPECT_EQ(animator.GetLayerWeight(0), 1.0f);
  EXPECT_EQ(animator.GetLayerWeight(1), 0.0f) << "upper layers start at weight 0";
  // At 0.5 s of the 1 s clip, Body is at (1, 0, 0) and Head has turned by 180 degrees.
  Step(2, 0.25f);  // half-way through "walk"
  struct Case {
    float weight;
    glm::vec3 body;
    // How much of the arm's rotation comes from clips; the rest is left to the rest value. Only
    // the upper layer keys the arm, so this equals that layer's weight.
    float armShare;
  };
  // At weight 0.5 Body lies midway between (1, 0, 0) and (0, 4, 0), at (0.5, 2, 0). This case
  // stays last, as the scale check after the loop relies on its weight.
  for (const Case& c : {Case{0.0f, {1, 0, 0}, 0.0f}, Case{1.0f, {0, 4, 0}, 1.0f}, Case{0.5f, {0.5f, 2, 0}, 0.5f}}) {
    SCOPED_TRACE(c.weight);
    animator.SetLayerWeight(1, c.weight);
    // A frame of no length blends the poses with the new weight while "walk" stays at its middle.
    Step(1, 0.0f);
    const Pose* body = animator.PartPose("Body");
    const Pose* arm = animator.PartPose("Body/Arm");
    ASSERT_TRUE(body && arm);
    // The argument is the rest value, picked to be unlike any keyed position, so a share of it in
    // the result would show at once.
    EXPECT_TRUE(Near(body->Position({9, 9, 9}), c.body));
    EXPECT_FLOAT_EQ(body->positionWeight, 1.0f);
    EXPECT_FLOAT_EQ(arm->rotationWeight, c.armShare);
    EXPECT_FLOAT_EQ(arm->positionWeight, 0.0f) << "a channel no clip keys keeps the rest value";
    EXPECT_TRUE(Near(arm->Position({9, 9, 9}), {9, 9, 9}));
  }
  // The weight is still 0.5 from the last case: halfway from the rest scale 1 to the keyed 2 is
  // 1.5.
  EXPECT_TRUE(Near(animator.PartPose("Body/Arm")->Scale({1, 1, 1}), {1.5f, 1.5f, 1.5f}));
  ASSERT_EQ(animator.PartNames()[0], "Body");
  EXPECT_TRUE(Near(animator.LayerPoses(1)[0].position, {0, 4, 0})) << "layer poses ignore the weight";
  // 0 and 360 degrees are the same orientation, so blending between two rotations would show no
  // turn at all; interpolating the angles themselves gives 180 at half time.
  EXPECT_TRUE(Near(animator.PartPose("Body/Head")->rotation, FromEuler({0, 0, 180})))
      << "angles interpolate per key, past half a circle";
  EXPECT_EQ(animator.PartPose("Tail"), nullptr);
}

TEST_F(AnimationTest, LayerWeightsClampAndABadLayerIsReportedOnce) {
  Controller("posed", Posed());
  Animator& animator = Animated("Hero", "posed");
  animator.SetLayerWeight(1, 3.0f);
  EXPECT_EQ(animator.GetLayerWeight(1), 1.0f);
  animator.SetLayerWeight(1, -1.0f);
  EXPECT_EQ(animator.GetLayerWeight(1), 0.0f);
  animator.SetLayerWeight(5, 1.0f);
  animator.SetLayerWeight(5, 1.0f);
  EXPECT_EQ(Log::Count("animation/posed.json has no layer 5"), 1);
}

// --- files and lifecycle ----------------------------------------------------------------

TEST_F(AnimationTest, BrokenControllersAreReportedOnceAndDoNothing) {
  const Json good = OneClip(1.0f, true);
  // Each call changes a new copy of the valid controller, so a case holds just the one fault that
  // its message must name.
  auto with = [&](const std::function<void(Json&)>& change) {
    Json j = good;
    change(j);
    return j.dump();
  };
  struct Case {
    const char* name;
    std::string text;  // empty: no file at all
    const char* says;
  };
  const std::vector<Case> cases = {
      {"no file", "", "cannot be read"},
      {"not JSON", "{\"layers\": [", "not valid JSON"},
      {"a hundred thousand nested lists", std::string(100000, '[') + std::string(100000, ']'),
       "nesting deeper than 64 levels is refused"},
      {"unknown key", with([](Json& j) { j["speed"] = 2; }), "unknown key 'speed'"},
      {"no layers", with([](Json& j) { j["layers"] = Json::array(); }), "at least one layer"},
      {"unknown clip", with([](Json& j) { j["layers"][0]["states"][0]["clip"] = "run"; }),
       "layers[0] 'Base'.states[0].clip: no clip named 'run'"},
      {"zero length", with([](Json& j) { j["clips"][0]["length"] = 0; }), "the length must be above 0"},
      {"transition to nowhere",
       with([](Json& j) { j["layers"][0]["transitions"] = {{{"from", "S"}, {"to", "Nowhere"}}}; }),
       "layers[0] 'Base'.transitions[0].to: no state named 'Nowhere'"},
      {"unknown parameter",
       with([](Json& j) {
         j["layers"][0]["transitions"] = {{{"from", "Any"}, {"to", "S"}, {"conditions", {{{"parameter", "Go"}}}}}};
       }),
       "no parameter named 'Go'"},
      {"a bool tested as a number",
       with([](Json& j) {
         j["parameters"] = {{{"name", "Go"}, {"type", "bool"}}};
         j["layers"][0]["transitions"] = {
             {{"from", "Any"}, {"to", "S"}, {"conditions", {{{"parameter", "Go"}, {"greater", 1}}}}}};
       }),
       "the bool parameter 'Go' is tested with \"is\""},
      {"keys out of order",
       with([](Json& j) {
         j["clips"][0]["parts"] = {{"Body", {{"position", {{{"time", 0.5}, {"value", {0, 0, 0}}},
                                                           {{"time", 0.2}, {"value", {0, 0, 0}}}}}}}};
       }),
       "key times must rise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks below want exactly one captured line, so lines from earlier cases must go first.
    Log::ClearCapture();
    const std::string name = "broken" + std::to_string(&c - cases.data());
    if (!c.text.empty()) assets.Write("animation/" + name + ".json", c.text);
    Animator& a = Animated("A", name);
    // The second animator asks for the same broken file and must not repeat the report.
    Animator& b = Animated("B", name);
    Step(3);
    EXPECT_EQ(Log::Count("animation/" + name + ".json"), 1) << "one line for the file, not one per animator";
    EXPECT_TRUE(Log::Contains(c.says));
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_TRUE(a.Clips().empty());
    EXPECT_EQ(a.CurrentState(), "");
    a.SetBool("IsRun", true);
    a.SetLayerWeight(1, 1.0f);
    EXPECT_FALSE(a.AddEvent("c", 0.1f, "Pong"));
    // Counted after the calls on the broken animator too, so the single line is the file's own and
    // the parameter, layer and event calls added none.
    EXPECT_EQ(Log::Captured().size(), 1u) << "an animator that does nothing says nothing more";
    Destroy(a.Object());
    Destroy(b.Object());
    Step(1, 0.0f);
  }
}

TEST_F(AnimationTest, CopiesPlayOnTheirOwnAndDestroyedAnimatorsLeave) {
  Controller("machine", Machine());
  Animator& original = Animated("Original", "machine");
  SceneObject& copyObject = world.Copy(original.Object());
  Animator* copy = copyObject.Get<Animator>();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(world.animation().AnimatorCount(), 2u);
  original.SetBool("IsRun", true);
  Step(1);
  EXPECT_EQ(original.CurrentState(), "Run");
  EXPECT_EQ(copy->CurrentState(), "Idle");
  Destroy(copyObject);
  Step(1);
  EXPECT_EQ(world.animation().AnimatorCount(), 1u);
}

TEST_F(AnimationTest, AnEventThatReloadsTheSceneEndsTheUpdateSafely) {
  Json c = OneClip(1.0f, true);
  // Both events lie within the 0.2 s frame below. Act reloads the scene first, so Pong would fire
  // only if the old animator kept going.
  c["clips"][0]["events"] = {{{"time", 0.0}, {"operation", "Act"}}, {{"time", 0.1}, {"operation", "Pong"}}};
  Controller("c", c);
  assets.Write("scenes/Level.json", R"({"objects": [{"name": "Hero", "components": [
      {"type": "AnimEventRecorder"}, {"type": "Animator", "controller": "c"}]}]})");
  Load("Level");
  int reloads = 0;
  EventRecorder::onAct = [&](EventRecorder&) {
    // Only the first call reloads, though each one counts. Reloading every time would replace the
    // animator again whenever the new scene's event at 0 fired.
    if (reloads++ == 0) world.LoadSceneNow("Level");
  };
  Step(1, 0.2f);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(EventRecorder::Count("Hero.Pong"), 0) << "the old animator stopped with its scene";
  // One animator and not two: the old scene's has left the system and the new scene's has joined
  // it.
  EXPECT_EQ(world.animation().AnimatorCount(), 1u);
  Step(1, 0.2f);
  EXPECT_EQ(reloads, 2) << "the new scene's animator plays from its start";
}

TEST_F(AnimationTest, ASteadyFrameAllocatesNothing) {
  Json c = Machine();
  c["clips"][0]["events"] = {{{"time", 0.1}, {"operation", "Tally"}}};
  // Keyed parts make the measured frames work out poses as well as states and events.
  c["clips"][0]["parts"] = {{"Body", {{"position", {{{"time", 0}, {"value", {0, 0, 0}}},
                                                     {{"time", 0.5}, {"value", {1, 0, 0}}}}}}}};
  Controller("machine", c);
  Animator& a = Animated("A", "machine");
  Animator& b = Animated("B", "machine");
  // Both animators run two frames first, so that allocations made while starting up fall outside
  // the scope opened next.
  Step(2);
  AllocationScope scope;
  for (int i = 0; i < 120; ++i) {
    // On for 20 frames and off for 20, so the measured frames include parameter changes and
    // transitions as well as plain playing.
    a.SetBool("IsRun", i % 40 < 20);
    b.SetTrigger("Go");
    a.SetLayerWeight(0, 1.0f);
    // Calls the animation system directly rather than through Step, so that allocations elsewhere
    // in a world's frame do not count.
    world.animation().Update(1.0f / 60.0f);
  }
  EXPECT_EQ(scope.Count(), 0);
  // 120 frames of 1/60 s are 2 s, or four lengths of the 0.5 s clip, for each of the two
  // animators.
  EXPECT_GT(EventRecorder::counted, 4) << "events fired meanwhile";
}

}  // namespace
}  // namespace relic::testing
