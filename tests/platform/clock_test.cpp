// The game clock: clamped frame time, physics steps on game time, delayed calls and
// waiting routines.
#include <gtest/gtest.h>

#include "support/alloc_counter.h"
#include "support/probe.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Moves a test world forward by hand and checks what its clock and scheduler let run. The
// component defined here writes a log line or bumps a counter as its operations and routines run,
// and the fixture puts one on an object named W. A test schedules work with CallLater or
// StartRoutine, advances time with Step, then compares the log and the counter. Delays, timed
// waits and physics steps follow game time, so a time scale of 0 holds them back.
class Waiter : public Component {
 public:
  std::vector<std::string> log;
  int calls = 0;
  void Later() { log.push_back("Later@" + std::to_string(Clock().time)); }
  void Freeze() {
    log.push_back("Freeze");
    Clock().timeScale = 0.0f;
  }
  void Count() { ++calls; }

  // Never ends by itself. It logs before it waits, so number 0 appears on start and number n after
  // n full seconds of game time.
  Routine Ticker(std::string label) {
    for (int i = 0;; ++i) {
      log.push_back(label + std::to_string(i));
      co_await Seconds{1.0f};
    }
  }
  Routine Frames() {
    log.push_back("f0");
    co_await NextFrame{};
    log.push_back("f1");
    co_await NextFrame{};
    log.push_back("f2");
  }
  Routine StopsItself() {
    log.push_back("before");
    co_await NextFrame{};
    // The name must be the one the test starts this routine under; otherwise nothing stops and the
    // last line is logged a frame later.
    StopRoutines("self");
    log.push_back("after stop");  // a routine stopped while it runs finishes this step only
    co_await NextFrame{};
    log.push_back("never");
  }
  Routine Throws() {
    // Waiting first makes the error rise while the scheduler resumes the routine, not inside
    // StartRoutine.
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
  }
  static void Reflect(TypeBuilder<Waiter>& t) {
    // CallLater finds an operation by these strings, so a name left out here is refused.
    t.Operation("Later", &Waiter::Later).Operation("Freeze", &Waiter::Freeze).Operation("Count", &Waiter::Count);
  }
};
const RegisterType<Waiter> waiterType("Waiter");

class ClockTest : public WorldTest {
 protected:
  Waiter& waiter = world.CreateObject("W").Add<Waiter>();
};

TEST_F(ClockTest, FrameTimeIsClampedAndScaled) {
  struct Case {
    // 30 s is cut to a third of a second, 0.1 s at half speed gives 0.05 s, and a negative frame
    // counts as 0.
    float real, scale, expected;
  } cases[] = {{0.016f, 1.0f, 0.016f}, {30.0f, 1.0f, 1.0f / 3.0f}, {0.1f, 0.5f, 0.05f},
               {0.1f, 0.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    world.clock.timeScale = c.scale;
    Step(1, c.real);
    EXPECT_FLOAT_EQ(world.clock.frameTime, c.expected) << "real " << c.real << " scale " << c.scale;
  }
}

TEST_F(ClockTest, PhysicsStepsFollowGameTimeAndStopAtScaleZero) {
  // The record belongs to the class, not to one probe, so earlier calls must be dropped before
  // counting.
  Probe::Calls().clear();
  world.CreateObject("P").Add<Probe>();
  Step(1);  // start
  Probe::Calls().clear();
  world.clock.timeScale = 1.0f;
  Step(50, 0.01f);  // half a second of game time: 25 steps of 0.02 s
  EXPECT_EQ(Probe::CountCalls("P.OnPhysicsStep"), 25);
  // A 30 s stall is clamped to a third of a second: 16 steps (17 with what the accumulator
  // held over), not 1500.
  Probe::Calls().clear();
  Step(1, 30.0f);
  EXPECT_GE(Probe::CountCalls("P.OnPhysicsStep"), 16);
  EXPECT_LE(Probe::CountCalls("P.OnPhysicsStep"), 17);
  Probe::Calls().clear();
  world.clock.timeScale = 0.0f;
  Step(60);
  EXPECT_EQ(Probe::CountCalls("P.OnPhysicsStep"), 0);
}

TEST_F(ClockTest, DelayedCallsWaitOnGameTime) {
  world.clock.timeScale = 0.0f;
  waiter.CallLater("Count", 0.5f);
  Step(120);
  EXPECT_EQ(waiter.calls, 0) << "never fires while the clock is frozen";
  world.clock.timeScale = 1.0f;
  // 29 * 0.016 = 0.464 s is short of the 0.5 s delay; the three steps after it make 0.512 s.
  Step(29, 0.016f);
  EXPECT_EQ(waiter.calls, 0);
  Step(3, 0.016f);
  EXPECT_EQ(waiter.calls, 1);
  Step(100);
  EXPECT_EQ(waiter.calls, 1) << "fires once";
}

TEST_F(ClockTest, ACallThatFreezesTheClockHoldsBackTheLaterOnes) {
  waiter.CallLater("Freeze", 0.1f);
  waiter.CallLater("Count", 0.2f);
  // 0.3 s is below the clamp of a third of a second, so the whole frame counts.
  Step(1, 0.3f);  // both fall due within this frame
  EXPECT_EQ(waiter.log, std::vector<std::string>{"Freeze"});
  EXPECT_EQ(waiter.calls, 0);
  world.clock.timeScale = 1.0f;
  // The held call is already overdue, so one ordinary step fires it.
  Step(1);
  EXPECT_EQ(waiter.calls, 1);
}

TEST_F(ClockTest, UnknownOperationIsReportedNotScheduled) {
  waiter.CallLater("Nope", 0.0f);
  EXPECT_TRUE(Log::Contains("W: Waiter.CallLater: no operation named 'Nope'"));
  EXPECT_EQ(world.scheduler.PendingCallCount(), 0u);
}

TEST_F(ClockTest, RoutinesRunAtOnceThenWaitOnGameTime) {
  waiter.StartRoutine("tick", waiter.Ticker("t"));
  EXPECT_EQ(waiter.log, std::vector<std::string>{"t0"});
  // 59 frames come to 0.983 s. The next two pass 1 s with a frame to spare for rounding.
  Step(59, 1.0f / 60.0f);
  EXPECT_EQ(waiter.log.size(), 1u);
  Step(2, 1.0f / 60.0f);
  EXPECT_EQ(waiter.log.back(), "t1");
  world.clock.timeScale = 0.0f;
  Step(200);
  EXPECT_EQ(waiter.log.back(), "t1") << "waits do not end while frozen";
}

TEST_F(ClockTest, NextFrameResumesOncePerFrame) {
  waiter.StartRoutine("frames", waiter.Frames());
  EXPECT_EQ(waiter.log, std::vector<std::string>{"f0"});
  Step();
  EXPECT_EQ(waiter.log.back(), "f1");
  Step();
  EXPECT_EQ(waiter.log.back(), "f2");
  EXPECT_EQ(world.scheduler.RoutineCount(), 0u) << "finished routines are dropped";
}

TEST_F(ClockTest, ARoutineStartedAgainTakesTheFrameOfOneThatEnded) {
  if (!ScenePool::Pooled(64)) GTEST_SKIP() << "sanitized builds use the plain heap";
  // Room for all ten entries logged below, so growth of the log is not counted as an allocation.
  waiter.log.reserve(16);
  waiter.StartRoutine("frames", waiter.Frames());
  Step(2);
  waiter.StartRoutine("frames", waiter.Frames());
  waiter.StopRoutines("frames");  // a stopped routine's frame goes back too
  Step();
  const AllocationScope allocations;
  for (int round = 0; round < 2; ++round) {
    waiter.StartRoutine("frames", waiter.Frames());
    Step(2);
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(waiter.log.back(), "f2");
  EXPECT_EQ(world.scheduler.RoutineCount(), 0u);
}

TEST_F(ClockTest, StopRoutinesEndsOnlyThatNameOnThatComponent) {
  Waiter& other = world.CreateObject("Other").Add<Waiter>();
  waiter.StartRoutine("a", waiter.Ticker("a"));
  waiter.StartRoutine("b", waiter.Ticker("b"));
  other.StartRoutine("a", other.Ticker("oa"));
  waiter.StopRoutines("a");
  // 1.05 s is enough for one more tick of a routine and too short for two.
  StepSeconds(1.05f);
  EXPECT_EQ(waiter.log, (std::vector<std::string>{"a0", "b0", "b1"}));
  EXPECT_EQ(other.log, (std::vector<std::string>{"oa0", "oa1"}));
}

TEST_F(ClockTest, ARoutineCanStopItself) {
  waiter.StartRoutine("self", waiter.StopsItself());
  // One step more than it takes to reach the last line, which must stay out of the log.
  Step(3);
  EXPECT_EQ(waiter.log, (std::vector<std::string>{"before", "after stop"}));
  EXPECT_EQ(world.scheduler.RoutineCount(), 0u);
}

TEST_F(ClockTest, RoutinesEndWithDeactivationAndDestruction) {
  Waiter& other = world.CreateObject("Other").Add<Waiter>();
  waiter.StartRoutine("t", waiter.Ticker("w"));
  other.StartRoutine("t", other.Ticker("o"));
  waiter.Object().SetActive(false);
  Destroy(other.Object());
  StepSeconds(2.0f);
  waiter.Object().SetActive(true);
  // A routine that came back to life would log w1 here.
  StepSeconds(2.0f);
  EXPECT_EQ(waiter.log, std::vector<std::string>{"w0"}) << "reactivation does not revive it";
  EXPECT_EQ(world.scheduler.RoutineCount(), 0u);
}

TEST_F(ClockTest, AnErrorInARoutineIsLoggedWithItsName) {
  waiter.StartRoutine("broken", waiter.Throws());
  Step(2);
  EXPECT_TRUE(Log::Contains("W: Waiter.routine broken: routine broke"));
  EXPECT_EQ(world.scheduler.RoutineCount(), 0u);
}

}  // namespace
}  // namespace relic::testing
