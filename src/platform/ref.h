// Weak handles to things that can die.
//
// Every scene object and every component takes a slot in one process-wide handle table
// when it is made. A `Ref<T>` holds the slot's index and the generation it saw; when the
// target is destroyed the slot's generation moves on, so every Ref to it reads as empty
// from then on, whatever world or scene it was taken in. Slots are recycled through a free
// list, so the table stays as large as the most objects alive at once.
//
// Dereferencing an empty Ref throws `MissingReference`: the frame loop catches it and logs
// one error line naming the object, component and call, instead of crashing the game.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace relic {

class SceneObject;
class Transform;
class Component;

struct HandleId {
  uint32_t index = 0;  // 0 is never a live slot
  uint32_t generation = 0;
  bool operator==(const HandleId&) const = default;
};

class Handles {
 public:
  // Takes a slot for a live target.
  static HandleId Acquire(void* target);
  // Frees a slot: every handle to it reads as empty from now on.
  static void Release(HandleId id);
  // The target of a handle, or nullptr when it is empty or stale.
  static void* Resolve(HandleId id);
  // Number of live slots (for leak checks in tests).
  static size_t LiveCount();
};

class MissingReference : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How a Ref finds its target from the slot: objects and transforms share the object's
// slot; components have their own.
template <class T>
struct RefTraits {
  static HandleId Id(const T& target) { return target.Handle(); }
  static T* From(void* p) { return static_cast<T*>(static_cast<Component*>(p)); }
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : id_(target ? RefTraits<T>::Id(*target) : HandleId{}) {}
  Ref(T& target) : id_(RefTraits<T>::Id(target)) {}
  // A Ref to a base class from a Ref to a derived one.
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  // The target, or nullptr once it is destroyed.
  T* Get() const {
    void* p = Handles::Resolve(id_);
    return p ? RefTraits<T>::From(p) : nullptr;
  }
  T* operator->() const { return &Checked(); }
  T& operator*() const { return Checked(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& other) const { return Get() == other.Get(); }
  bool operator==(const T* other) const { return Get() == other; }
  void Reset() { id_ = {}; }
  HandleId Id() const { return id_; }
  // A Ref to whatever holds a slot (used when remapping copies).
  static Ref FromId(HandleId id) {
    Ref r;
    r.id_ = id;
    return r;
  }

 private:
  T& Checked() const {
    T* p = Get();
    if (!p) throw MissingReference("a reference is empty (its target is missing or destroyed)");
    return *p;
  }
  HandleId id_;
};

}  // namespace relic
