// The game clock, delayed calls and waiting routines.
//
// Game time advances each frame by `frameTime` = min(real frame time, `maxFrameTime`) x
// `timeScale`, so a debugger stall or a hidden tab never wrecks the simulation, and at time
// scale 0 nothing time-based moves. Physics steps of `physicsStep` seconds follow game time.
//
// Delayed calls (`Component::CallLater`) call a named operation after an amount of game
// time. Waiting routines are C++20 coroutines returning `Routine`, which wait with
// `co_await NextFrame{}` or `co_await Seconds{s}` (game time); they are labelled with a name
// when started so they can be stopped by name, and they end with their object's
// deactivation or destruction. Both run in the frame's "delayed calls and routines" phase.
// A routine's frame (up to a kilobyte) is kept when the routine ends and reused by the next
// one of its size, so starting routines the game has run before allocates nothing.
//
// It does NOT use threads or the wall clock: delayed calls and routines run on the main
// thread in their phase, by game time, so they stand still at time scale 0. A stopped
// routine is destroyed where it waits; the rest of its body never runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/coroutine.h"
#include "platform/ref.h"

namespace relic {

class Component;
struct OperationInfo;

struct GameClock {
  float timeScale = 1.0f;        // >= 0; 0 freezes game time
  float maxFrameTime = 1.0f / 3.0f;
  float physicsStep = 0.02f;
  float frameTime = 0.0f;        // game time of this frame
  float realFrameTime = 0.0f;    // wall-clock time of this frame, unclamped
  double time = 0.0;             // game time since the world began
  double realTime = 0.0;         // wall-clock time since the world began
  int64_t frameCount = 0;
  double physicsAccumulator = 0.0;
};

// The clock of the running world.
GameClock& Clock();

struct NextFrame {};
struct Seconds {
  float value;
};

// A waiting routine: the return type of a coroutine member of a component.
class Routine {
 public:
  struct promise_type {
    double wakeAt = 0.0;
    int64_t suspendedFrame = 0;
    std::exception_ptr error;

    // Frames are blocks of `ScenePool` (scene.h), so that starting a routine the game has
    // run before allocates nothing.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;

    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
    coro::suspend_always await_transform(NextFrame) {
      wakeAt = 0.0;
      return {};
    }
    coro::suspend_always await_transform(Seconds s) {
      wakeAt = Clock().time + static_cast<double>(s.value);
      return {};
    }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  // Hands the coroutine over to the scheduler.
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// Runs the delayed calls and routines of one world.
class Scheduler {
 public:
  ~Scheduler();
  void CallLater(Component& owner, const OperationInfo& operation, double due);
  void StartRoutine(Component& owner, std::string_view name, Routine routine);
  void StopRoutines(const Component& owner, std::string_view name);
  // Ends everything of a component (its object was deactivated or destroyed).
  void StopAll(const Component& owner);
  // Runs the calls that fell due, in order of due time, and resumes the routines whose wait
  // is over. When a call freezes the clock, the later ones wait for it to run again.
  void Run(GameClock& clock);
  void Clear();
  size_t RoutineCount() const;
  size_t PendingCallCount() const { return calls_.size(); }

 private:
  struct DelayedCall {
    Ref<Component> owner;
    const OperationInfo* operation;
    double due;
    uint64_t order;
  };
  struct RunningRoutine {
    Ref<Component> owner;
    const Component* ownerAddress;
    std::string name;
    Routine::Handle handle;
  };
  // Resumes a routine; false when it finished, failed or was stopped while it ran.
  bool Resume(Routine::Handle handle, Component& owner, const std::string& name);
  void Stop(RunningRoutine& routine);
  std::vector<DelayedCall> calls_;
  std::vector<RunningRoutine> routines_;
  uint64_t nextOrder_ = 0;
  Routine::Handle running_;
  bool runningStopped_ = false;
};

}  // namespace relic
