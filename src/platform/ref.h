// Weak handles to things that can die.
//
// Every scene object and every component takes a slot in its world's handle table when it
// is made. A `Ref<T>` holds the slot's index (with the table's tag in its top bits) and the
// generation it saw; when the target is destroyed the slot forgets the generation, so every
// Ref to it reads as empty from then on. Each world has a table of its own, so the slots a
// world hands out (and every order that follows them, such as the order of contacts) depend
// on that world's history alone, never on what other worlds ran before it in the process.
// Generations come from one process-wide count and are never handed out twice, so a Ref
// taken in a world that has ended reads as empty in any later world, even one whose table
// has the same tag. Slots are recycled through a free list, so a table stays as large as
// the most objects alive at once.
//
// The table also notes, a byte a slot, the round in which each slot was last released
// (rounds are counted in a byte that wraps). The world's tween system alone counts the rounds
// of its world's table: one at each frame that moves tweens, in which it checks every tween's
// target, each tween keeping its target's address. A slot not released in this round or the
// one before was not released since the tween last found its target alive, so the address
// still holds without reading the slot; a stamp that wrapped round to a recent value only
// sends it to the slot (tween.h).
//
// Dereferencing an empty Ref throws `MissingReference`: the frame loop catches it and logs
// one error line naming the object, component and call, instead of crashing the game.
//
// It does NOT keep its target alive, count owners, make a Ref safe to read from another
// thread, or count release rounds itself (the tween system starts them).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace relic {

class SceneObject;
class Transform;
class Component;

struct HandleId {
  uint32_t index = 0;  // the table's tag (top 8 bits) and the slot; 0 is never a live slot
  uint32_t generation = 0;
  bool operator==(const HandleId&) const = default;
};

// The handle slots of one world. It is known by its tag while it lives, so handles into it
// resolve from anywhere; once it is gone they read as empty.
class HandleTable {
 public:
  // Slots a table can hold; the tag takes the index's top bits.
  static constexpr uint32_t kMaxSlots = 1u << 24;

  HandleTable();
  ~HandleTable();
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Takes a slot for a live target.
  HandleId Acquire(void* target);
  // Number of live slots (for leak checks in tests).
  size_t LiveCount() const { return live_; }

 private:
  friend class Handles;
  friend class TweenSystem;  // the one counter of rounds (see above)
  struct Slot {
    void* target = nullptr;
    uint32_t generation = 0;  // 0 while free
  };
  // Starts the next round of releases.
  void NextRound() { ++round_; }
  // False when `id` is of this table and its slot was not released in this round or the one
  // before; true otherwise (also when the stamp only wrapped round to a recent value).
  bool ReleasedLately(HandleId id) const {
    const uint32_t slot = id.index % kMaxSlots;
    if (id.index / kMaxSlots != tag_ || slot >= releaseRounds_.size()) return true;
    return static_cast<uint8_t>(round_ - releaseRounds_[slot]) < 2;
  }
  // Asks for the byte ReleasedLately reads to be fetched into the cache.
  void PrefetchRound(HandleId id) const {
    const uint32_t slot = id.index % kMaxSlots;
    if (id.index / kMaxSlots == tag_ && slot < releaseRounds_.size()) __builtin_prefetch(&releaseRounds_[slot]);
  }
  std::vector<Slot> slots_{Slot{}};  // slot 0 stays empty
  // By slot, the round in which it was last released (a new slot's reads as long ago).
  std::vector<uint8_t> releaseRounds_{0};
  uint8_t round_ = 0;
  std::vector<uint32_t> free_;
  size_t live_ = 0;
  uint32_t tag_ = 0;  // 1..255, unique among the live tables
};

class Handles {
 public:
  // Frees a slot: every handle to it reads as empty from now on.
  static void Release(HandleId id);
  // The target of a handle, or nullptr when it is empty or stale or its table is gone.
  static void* Resolve(HandleId id);
  // Asks for a handle's slot and release stamp to be fetched, ahead of a Resolve or Release.
  static void Prefetch(HandleId id);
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
