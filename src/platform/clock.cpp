#include "platform/clock.h"

#include <algorithm>

#include "platform/scene.h"
#include "platform/world.h"

namespace relic {

// A routine's frame is a block of the scene's pool, like the component that runs it: a
// routine started again takes the block one that ended gave back.
void* Routine::promise_type::operator new(std::size_t size) { return ScenePool::Take(size); }

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  ScenePool::Give(frame, size);
}

GameClock& Clock() { return World::Current().clock; }

Scheduler::~Scheduler() { Clear(); }

void Scheduler::CallLater(Component& owner, const OperationInfo& operation, double due) {
  calls_.push_back({Ref<Component>(owner), &operation, due, nextOrder_++});
}

void Scheduler::StartRoutine(Component& owner, std::string_view name, Routine routine) {
  Routine::Handle handle = routine.Release();
  if (!handle) return;
  routines_.push_back({Ref<Component>(owner), &owner, std::string(name), handle});
  // A routine runs at once up to its first wait. The list may grow while it runs, so find
  // the entry again by index afterwards.
  const size_t index = routines_.size() - 1;
  if (!Resume(handle, owner, routines_[index].name)) {
    handle.destroy();
    routines_[index].handle = {};
  }
}

bool Scheduler::Resume(Routine::Handle handle, Component& owner, const std::string& name) {
  World& world = owner.GetWorld();
  const Routine::Handle outer = running_;
  const bool outerStopped = runningStopped_;
  running_ = handle;
  runningStopped_ = false;
  handle.promise().suspendedFrame = world.clock.frameCount;
  handle.resume();
  const bool stopped = runningStopped_;
  running_ = outer;
  runningStopped_ = outerStopped;
  if (handle.promise().error) {
    try {
      std::rethrow_exception(handle.promise().error);
    } catch (const std::exception& e) {
      world.ReportError(owner, "routine " + name, e.what());
    } catch (...) {
      world.ReportError(owner, "routine " + name, "unknown error");
    }
    return false;
  }
  return !stopped && !handle.done();
}

void Scheduler::Stop(RunningRoutine& r) {
  if (!r.handle) return;
  // A routine cannot be destroyed while it runs; the one resuming it destroys it after.
  if (r.handle == running_)
    runningStopped_ = true;
  else
    r.handle.destroy();
  r.handle = {};
}

void Scheduler::StopRoutines(const Component& owner, std::string_view name) {
  for (RunningRoutine& r : routines_)
    if (r.ownerAddress == &owner && r.name == name) Stop(r);
}

void Scheduler::StopAll(const Component& owner) {
  for (RunningRoutine& r : routines_)
    if (r.ownerAddress == &owner) Stop(r);
  std::erase_if(calls_, [&](const DelayedCall& c) { return c.owner.Get() == &owner; });
}

void Scheduler::Run(GameClock& clock) {
  // Delayed calls, earliest first; equal due times in the order they were asked for.
  if (!calls_.empty() && clock.timeScale > 0.0f) {
    std::sort(calls_.begin(), calls_.end(), [](const DelayedCall& a, const DelayedCall& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    while (!calls_.empty() && calls_.front().due <= clock.time && clock.timeScale > 0.0f) {
      DelayedCall call = calls_.front();
      calls_.erase(calls_.begin());
      if (Component* owner = call.owner.Get()) {
        World& world = owner->GetWorld();
        world.RunPendingStarts();
        world.Guard(*owner, call.operation->name, [&] { call.operation->call(*owner, {}); });
      }
    }
  }

  // Routines whose wait is over. Ones started during this pass have already run this frame.
  const size_t count = routines_.size();
  for (size_t i = 0; i < count; ++i) {
    RunningRoutine& r = routines_[i];
    if (!r.handle) continue;
    auto& promise = r.handle.promise();
    if (promise.suspendedFrame >= clock.frameCount) continue;
    if (promise.wakeAt > clock.time) continue;
    Component* owner = r.owner.Get();
    if (!owner || !owner->Object().ActiveInHierarchy()) {
      Stop(r);
      continue;
    }
    Routine::Handle handle = r.handle;  // not const: older libc++ has no const destroy()
    const std::string name = r.name;
    if (!Resume(handle, *owner, name)) {
      handle.destroy();
      if (routines_[i].handle == handle) routines_[i].handle = {};
    }
  }
  std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

void Scheduler::Clear() {
  for (RunningRoutine& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  calls_.clear();
}

size_t Scheduler::RoutineCount() const {
  size_t n = 0;
  for (const RunningRoutine& r : routines_) n += r.handle ? 1 : 0;
  return n;
}

}  // namespace relic
