// An event: an ordered list of handlers without a result.
//
// Adding appends a handler, removing takes out its last occurrence, raising calls the
// handlers in the order they were added, and raising an event without handlers does
// nothing. Handlers are member functions of components held through `Ref`s, so a handler
// whose component has been destroyed is skipped instead of called through a dangling
// pointer. Handlers added while the event is being raised run from the next raise on.
//
// It does NOT return results, take free functions or lambdas (only member functions of
// components, through Refs), or guard a raise from another thread.
#pragma once

#include <vector>

#include "platform/ref.h"

namespace relic {

class Component;

template <class... Args>
class Event {
 public:
  // Appends a handler.
  template <class T>
  void Add(T* target, void (T::*fn)(Args...)) {
    handlers_.push_back({Ref<Component>(target), static_cast<Method>(fn)});
  }
  // Takes out the last occurrence of a handler; nothing when it is not there.
  template <class T>
  void Remove(T* target, void (T::*fn)(Args...)) {
    const Method method = static_cast<Method>(fn);
    for (size_t i = handlers_.size(); i-- > 0;)
      if (handlers_[i].target.Get() == target && handlers_[i].method == method) {
        handlers_.erase(handlers_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  // Calls every handler in order.
  void Raise(Args... args) {
    const size_t count = handlers_.size();
    for (size_t i = 0; i < count && i < handlers_.size(); ++i)
      if (Component* target = handlers_[i].target.Get()) (target->*handlers_[i].method)(args...);
  }
  size_t Count() const { return handlers_.size(); }
  void Clear() { handlers_.clear(); }

 private:
  using Method = void (Component::*)(Args...);
  struct Handler {
    Ref<Component> target;
    Method method;
  };
  std::vector<Handler> handlers_;
};

}  // namespace relic
