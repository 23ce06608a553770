// The scene graph: objects, transforms and components.
//
// A `SceneObject` has a name, a tag, an own active flag, a `Transform` and its components in
// order. The `World` (world.h) owns every object; transforms link parents and children by
// pointer, which is safe because destruction is deferred to the end of the frame and
// unlinks the whole subtree at once. World positions and rotations are computed from the
// parent chain on demand rather than cached, which keeps moves trivially correct. What every
// placement reads and writes (the parent, the local placement, the version, the watch and
// step marks, and whether it has children: `HasChildren`, the cheap form of asking whether
// `Children()` is empty) lies in a transform's first `kHotBytes`, right after its object's 8
// bytes of flags, so a write or a frame's check of an object reads its first cache line only.
//
// A transform's local placement is private: every change goes through a setter, which
// counts it in the transform's `Version()`. A cache of a world placement (the physics keeps
// one per static collider) marks the transforms it read with `Watch()`; a change of any
// watched transform, or of any transform's parent, then shows in `WatchedChanges()` and
// `ParentChanges()`, so the cache knows to look again and can skip looking otherwise.
// During the frame's last physics step the setters also tell the world the first move of
// each pose it remembered for drawing between steps (world.h), so the world need not read
// every such pose again after the step.
//
// Axes: +X right, +Y up, +Z forward. Euler angles (degrees) apply Z, then X, then Y.
//
// Components are the game's behaviours. The world calls their lifecycle in this order:
// `OnCreate` (at scene load, inside `Copy`, or when an inactive object first becomes
// active), `OnStart` (once, before the first frame, when enabled), then per physics step
// `OnPhysicsStep`, per frame `OnFrame` and `OnLateFrame`, and the contact and tap calls.
// Components on inactive objects get no calls. The objects of components that have an
// `OnPhysicsStep` of their own move on physics steps, and are drawn between steps (world.h).
//
// Objects and components are allocated from `ScenePool`: blocks of one size carved from
// large slabs, so the objects of a crowd lie side by side, and so do the components of each
// type, rather than scattered among every other allocation of the heap. The frame's passes
// (the callers of each per-frame call, the tweens writing transforms) then walk memory that
// is dense. A block keeps its address until its owner is deleted, so pointers and Refs are
// as stable as with the plain heap. On Linux the slabs of every size are cut one after
// another from arenas of 2 MB, aligned to 2 MB and advised for transparent huge pages
// (`madvise(MADV_HUGEPAGE)`), so a large crowd's objects and components sit on a few huge
// pages and the frame's passes over them miss the address translation cache less. The
// cost is memory: where the system grants huge pages, an arena takes its whole 2 MB at its
// first touch, so a world uses up to one arena (2 MB) more than its blocks fill. The
// headless hour of the autopilot peaks 1.5 MB higher (12.4 MB resident against 10.9 MB
// with 64 KB slabs from the heap). Where the advice is refused or huge pages are off, an
// arena takes memory page by page as the heap's slabs did; where no arena can be mapped,
// and in the browser build, slabs come from the plain heap.
//
// It does NOT cache world positions, destroy anything at once (destruction waits for the
// end of the frame), make the lifecycle calls itself (the world does), give the pool's
// slabs or arenas back to the system before the process ends, or reserve huge pages (it
// only asks; the system may give ordinary pages).
#pragma once

#include <algorithm>
#include <cstddef>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ref.h"

// Sections: pool, transform, scene object, component, template members

namespace relic {

class World;
class Component;
class Collider;
struct Collision;
struct TypeInfo;
class Routine;
class SceneFileReader;

// --- pool -------------------------------------------------------------------------------

// The memory of scene objects and components: one free list of blocks per size class
// (sizes rounded up to 16 bytes up to a cache line of 64, and to whole lines above it, up
// to kLargest), filled from 64 KB slabs of many blocks that start on a line, so every block
// of a line or more does too; the slabs of all sizes are cut in turn from one 2 MB arena at
// a time (Linux; see the manual above); taken and given back on any thread under one lock.
// Freed blocks are reused newest first and slabs are kept for the rest of the process, so a
// world that grows and shrinks again reuses its memory. Larger sizes, over-aligned types and
// sanitized builds (so the address sanitizer still sees every use after free) go to the
// plain heap.
class ScenePool {
 public:
  // The largest size served from slabs; larger ones use the plain heap.
  static constexpr size_t kLargest = 1024;
  // A block of at least `size` bytes, aligned to 16 (to 64 from 64 bytes on).
  static void* Take(size_t size);
  // Gives back a block taken with the same size.
  static void Give(void* block, size_t size) noexcept;
  // True when blocks of this size come from slabs (not in sanitized builds).
  static bool Pooled(size_t size);
  // Blocks of a size's class handed out and not given back (for tests).
  static size_t InUse(size_t size);
};

// Asks for the cache lines of `bytes` from `p` on (a frame's loops over objects lying far
// apart fetch a few ahead). Always inlined: a call of a function that only fetches may be
// dropped by the compiler as one that does nothing.
[[gnu::always_inline]] inline void FetchLines(const void* p, size_t bytes) {
  const char* first = static_cast<const char*>(p);
  for (size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(first + offset);
  __builtin_prefetch(first + bytes - 1);
}

// --- transform --------------------------------------------------------------------------

// Euler angles in degrees (Z, then X, then Y) to a rotation, and back.
glm::quat FromEuler(glm::vec3 degrees);
glm::vec3 ToEuler(glm::quat rotation);

class Transform {
 public:
  // The placement relative to the parent (the world when it has none).
  const glm::vec3& LocalPosition() const { return localPosition_; }
  const glm::quat& LocalRotation() const { return localRotation_; }
  const glm::vec3& LocalScale() const { return localScale_; }
  // Change the local placement (each counts as a change of this transform).
  void SetLocalPosition(glm::vec3 position) {
    if (stepTrack_ == trackedStep_) StepMoving();
    localPosition_ = position;
    Changed();
  }
  void SetLocalRotation(glm::quat rotation) {
    if (stepTrack_ == trackedStep_) StepMoving();
    localRotation_ = rotation;
    Changed();
  }
  void SetLocalScale(glm::vec3 scale) {
    localScale_ = scale;
    Changed();
  }
  // How many times the local placement or the parent changed (it only grows).
  uint32_t Version() const { return version_; }
  // Makes every later change of this transform count in WatchedChanges.
  void Watch() { watched_ = true; }
  // Stops counting this transform's changes (no cache reads its placement any more).
  void Unwatch() { watched_ = false; }
  // The changes of watched transforms so far, in every world of the process.
  static uint64_t WatchedChanges() { return watchedChanges_; }
  // The changes of parent made through SetParent so far, in every world of the process.
  static uint64_t ParentChanges() { return parentChanges_; }
  // How many of a transform's first bytes hold what every placement reads and writes (its
  // parent, placement, version, watch and step marks, has-children flag): with its object's 8
  // bytes of flags before them, one cache line.
  static constexpr size_t kHotBytes = 56;

  SceneObject& Object() const { return *object_; }
  Transform* Parent() const { return parent_; }
  const std::vector<Transform*>& Children() const { return children_; }
  // Whether it has children: Children() is not empty (read from the object's first line).
  bool HasChildren() const { return hasChildren_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* Child(int index) const { return children_.at(static_cast<size_t>(index)); }
  // The direct child with this name, or nullptr.
  Transform* Find(std::string_view name) const;
  // Moves this transform under a new parent (nullptr: the scene root), keeping its world
  // placement unless told otherwise.
  void SetParent(Transform* parent, bool keepWorld = true);
  // Makes room for `more` children beyond the current ones (doubling when it grows), so
  // code that makes an object can spare the later SetParent an allocation.
  void MakeRoomForChildren(size_t more);
  bool IsChildOf(const Transform& ancestor) const;

  glm::vec3 Position() const;
  void SetPosition(glm::vec3 world);
  glm::quat Rotation() const;
  void SetRotation(glm::quat world);
  glm::vec3 EulerAngles() const { return ToEuler(Rotation()); }
  void SetEulerAngles(glm::vec3 degrees) { SetRotation(FromEuler(degrees)); }
  glm::vec3 LocalEulerAngles() const { return ToEuler(localRotation_); }
  void SetLocalEulerAngles(glm::vec3 degrees) { SetLocalRotation(FromEuler(degrees)); }
  // The product of the scales up the chain (exact without rotated, non-uniform parents).
  glm::vec3 LossyScale() const;

  glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }

  // Turns the transform so that its forward axis points at a world position.
  void LookAt(glm::vec3 target, glm::vec3 up = {0, 1, 0});
  // Local-to-world matrix.
  glm::mat4 LocalToWorld() const;
  // Local-to-parent matrix (the local placement alone).
  glm::mat4 LocalMatrix() const;
  glm::vec3 TransformPoint(glm::vec3 local) const;
  glm::vec3 InverseTransformPoint(glm::vec3 world) const;

  HandleId Handle() const;

 private:
  friend class SceneObject;
  friend class World;
  friend class SceneFileReader;
  void Changed() {
    ++version_;
    if (watched_) ++watchedChanges_;
  }
  // The first move of a pose the world remembered for the frame's last physics step: the
  // world keeps the pose it moves from (world.h, drawing between physics steps).
  void StepMoving();
  // No step is tracked: no transform carries this mark.
  static constexpr uint16_t kNoTrackedStep = 0xFFFF;

  // Every change of children_ goes through these two, which keep hasChildren_.
  void AddChild(Transform& child) {
    children_.push_back(&child);
    hasChildren_ = true;
  }
  void RemoveChild(Transform& child) {
    std::erase(children_, &child);
    hasChildren_ = !children_.empty();
  }

  // What every placement reads and writes, and what a tween's write asks after it (whether
  // it has children), in one cache line with its object's flags.
  Transform* parent_ = nullptr;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  uint32_t version_ = 0;
  bool watched_ = false;
  bool hasChildren_ = false;
  // Equal to `trackedStep_` while the world waits for this pose's first move in a step.
  uint16_t stepTrack_ = 0;
  // Read only by the rarer walks of the graph: past the first line.
  SceneObject* object_ = nullptr;
  std::vector<Transform*> children_;
  static inline uint64_t watchedChanges_ = 0;
  static inline uint64_t parentChanges_ = 0;
  // The running world's mark of the step whose moves it tracks, or kNoTrackedStep.
  static inline uint16_t trackedStep_ = kNoTrackedStep;
};

// A rotation that turns +Z to look along a direction (identity for a zero direction).
glm::quat LookRotation(glm::vec3 direction, glm::vec3 up = {0, 1, 0});

// --- scene object -----------------------------------------------------------------------

class SceneObject {
  // What the frame reads of every object, first and together with the transform's local
  // placement, so a visit (a per-frame call's check, a tween, a step's pose) costs one
  // cache line: each object's block starts on a line (ScenePool).
  bool activeSelf_ : 1 = true;
  bool activeInHierarchy_ : 1 = true;
  bool destroying_ : 1 = false;
  bool template_ : 1 = false;
  bool inScene_ : 1 = false;
  uint32_t stepMark_ = 0;  // the world's count of steps when it last remembered this pose
  // The transform follows these 8 bytes (tests check where it lies), so its hot part ends
  // within the first line.
  static_assert(std::is_standard_layout_v<Transform> &&
                    std::max({offsetof(Transform, parent_) + sizeof(Transform*),
                              offsetof(Transform, localPosition_) + sizeof(glm::vec3),
                              offsetof(Transform, localRotation_) + sizeof(glm::quat),
                              offsetof(Transform, localScale_) + sizeof(glm::vec3),
                              offsetof(Transform, version_) + sizeof(uint32_t),
                              offsetof(Transform, watched_) + sizeof(bool),
                              offsetof(Transform, hasChildren_) + sizeof(bool),
                              offsetof(Transform, stepTrack_) + sizeof(uint16_t)}) <= Transform::kHotBytes,
                "what a placement reads of a transform lies in its object's first cache line");

 public:
  SceneObject(World& world, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  // Objects live in the scene pool (ScenePool).
  static void* operator new(size_t size) { return ScenePool::Take(size); }
  static void operator delete(void* block, size_t size) noexcept { ScenePool::Give(block, size); }

  Transform transform;
  std::string name;

  const std::string& Tag() const { return *tag_; }
  // Changes the tag (tag queries follow at once).
  void SetTag(std::string tag);

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  // Sets the own active flag; children follow in the hierarchy.
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return *tag_ == t; }
  // Marked for destruction at the end of this frame.
  bool IsDestroying() const { return destroying_; }
  // Part of a template: never in play, never called.
  bool IsTemplate() const { return template_; }
  // Changes of any object's ActiveInHierarchy or IsDestroying so far, in every world of the
  // process (for caches of what is in play: the physics' colliders).
  static uint64_t PlayChanges() { return playChanges_; }
  // The path from the root, "Museum/Room2/Stand_Dino".
  std::string Path() const;
  World& GetWorld() const { return *world_; }

  // Adds a component made in code. It is created at once when the object is in play.
  template <class T, class... Args>
  T& Add(Args&&... args);
  // The first component of a type on this object, or nullptr.
  template <class T>
  T* Get() const;
  // The first component of a type on this object or below it (depth-first).
  template <class T>
  T* GetInChildren(bool includeInactive = false) const;
  // Every component of a type on this object and below it, appended to `out`.
  template <class T>
  void GetAllInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Adds a component of a reflected type (the scene loader's way in).
  Component& AddComponent(std::unique_ptr<Component> component, const TypeInfo& type);

  HandleId Handle() const { return handle_; }

  // Calls f for this object and every object below it, depth-first.
  template <class F>
  void ForEachInTree(F&& f) {
    f(*this);
    for (size_t i = 0; i < transform.Children().size(); ++i)
      transform.Children()[i]->Object().ForEachInTree(f);
  }

 private:
  friend class World;
  friend class Transform;
  friend class SceneFileReader;
  friend struct CallSlots;
  void RefreshActive(bool parentActive);
  void RefreshActiveSilently(bool parentActive);
  void MarkDestroying() {
    destroying_ = true;
    ++playChanges_;
  }

  static const std::string& UntaggedText();
  // The kept copy of a tag's text.
  static const std::string& KeptTag(std::string_view tag);

  World* world_;
  HandleId handle_;
  // Tags are a few names shared by many objects: each object points at the one kept copy
  // of its tag's text (kept for the whole process), which keeps objects small.
  const std::string* tag_ = &UntaggedText();
  std::vector<std::unique_ptr<Component>> components_;
  uint32_t storageIndex_ = 0;  // its position in the world's list of objects
  uint32_t rootSlot_ = 0;      // its position in the world's roots, while it is one
  static inline uint64_t playChanges_ = 0;
};

template <>
struct RefTraits<SceneObject> {
  static HandleId Id(const SceneObject& o) { return o.Handle(); }
  static SceneObject* From(void* p) { return static_cast<SceneObject*>(p); }
};
template <>
struct RefTraits<Transform> {
  static HandleId Id(const Transform& t) { return t.Handle(); }
  static Transform* From(void* p) { return &static_cast<SceneObject*>(p)->transform; }
};

// --- component --------------------------------------------------------------------------

class Component {
  // Its own part first, then `enabled` and the two lifecycle flags at its end, so a type's
  // own first fields follow in the same cache line (the frame's checks and a short call
  // such as a step's then read one line).
  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  HandleId handle_;
  // Its positions in the world's lists: of the components in play and of the callers of
  // each per-frame call.
  uint32_t playSlot_ = 0;
  uint32_t frameSlot_ = 0;
  uint32_t lateFrameSlot_ = 0;
  uint32_t physicsStepSlot_ = 0;

 public:
  bool enabled = true;

 private:
  bool created_ = false;
  bool started_ = false;

 public:
  Component() = default;
  // Copies carry the field values only; the copy gets its own object, slot and lifecycle.
  Component(const Component& other) : enabled(other.enabled) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component();
  // Components live in the scene pool, each type among the ones of its size (ScenePool);
  // over-aligned types on the plain heap.
  static void* operator new(size_t size) { return ScenePool::Take(size); }
  static void operator delete(void* block, size_t size) noexcept { ScenePool::Give(block, size); }
  static void* operator new(size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* block, size_t size, std::align_val_t align) noexcept {
    ::operator delete(block, size, align);
  }

  SceneObject& Object() const { return *object_; }
  Transform& GetTransform() const { return object_->transform; }
  World& GetWorld() const { return object_->GetWorld(); }
  template <class T>
  T* Get() const { return object_->Get<T>(); }
  template <class T>
  T* GetInChildren(bool includeInactive = false) const {
    return object_->GetInChildren<T>(includeInactive);
  }
  // Enabled and on an object active in the hierarchy.
  bool IsActiveAndEnabled() const { return enabled && object_->ActiveInHierarchy(); }
  bool IsStarted() const { return started_; }
  const TypeInfo& Type() const { return *type_; }
  HandleId Handle() const { return handle_; }

  // Calls a named operation of this component after `seconds` of game time.
  void CallLater(std::string_view operation, float seconds);
  // Runs a waiting routine under a name; it runs at once up to its first wait.
  void StartRoutine(std::string_view name, Routine routine);
  // Ends every running routine of that name on this component.
  void StopRoutines(std::string_view name);

  // Lifecycle calls, overridden by behaviours.
  virtual void OnCreate() {}
  virtual void OnStart() {}
  virtual void OnFrame() {}
  virtual void OnLateFrame() {}
  virtual void OnPhysicsStep() {}
  virtual void OnTriggerStart(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerEnd(Collider&) {}
  virtual void OnCollisionStart(Collision&) {}
  virtual void OnTapped() {}

 private:
  friend class SceneObject;
  friend class World;
  friend struct CallSlots;
};

// --- template members -------------------------------------------------------------------

template <class T>
T* SceneObject::Get() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
T* SceneObject::GetInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = Get<T>()) return t;
  for (Transform* child : transform.Children())
    if (T* t = child->Object().GetInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void SceneObject::GetAllInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  for (Transform* child : transform.Children())
    child->Object().GetAllInChildren<T>(out, includeInactive);
}

}  // namespace relic

#include "platform/reflect.h"

namespace relic {
template <class T>
bool RefFromObject<T>::From(SceneObject& object, Ref<T>& out) {
  if constexpr (std::is_same_v<T, SceneObject>) {
    out = Ref<T>(object);
  } else if constexpr (std::is_same_v<T, Transform>) {
    out = Ref<T>(object.transform);
  } else {
    T* found = object.Get<T>();
    if (!found) return false;
    out = Ref<T>(found);
  }
  return true;
}

template <class T, class... Args>
T& SceneObject::Add(Args&&... args) {
  return static_cast<T&>(
      AddComponent(std::make_unique<T>(std::forward<Args>(args)...), TypeOf<T>()));
}
}  // namespace relic
