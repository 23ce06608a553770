#include "platform/scene.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "platform/world.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define RELIC_POOL_ARENAS 1
#endif

// Sections: handles, pool, rotations, transform, scene object, component

namespace relic {

// --- handles ----------------------------------------------------------------------------
namespace {

constexpr uint32_t kSlotBits = 24;
constexpr uint32_t kSlotMask = HandleTable::kMaxSlots - 1;

// The live tables by tag (0 unused), and the last generation handed out in the process.
struct TableRegistry {
  HandleTable* byTag[256] = {};
  uint32_t nextTag = 1;
  uint32_t lastGeneration = 0;
};

TableRegistry& Registry() {
  static TableRegistry registry;
  return registry;
}

}  // namespace

HandleTable::HandleTable() {
  TableRegistry& r = Registry();
  // The next free tag after the last one given: a tag comes back only after 254 others.
  for (int tries = 0; tries < 255 && tag_ == 0; ++tries) {
    const uint32_t tag = r.nextTag;
    r.nextTag = tag % 255 + 1;
    if (!r.byTag[tag]) tag_ = tag;
  }
  if (tag_ == 0) throw std::length_error("more than 255 worlds at once");
  r.byTag[tag_] = this;
}

HandleTable::~HandleTable() { Registry().byTag[tag_] = nullptr; }

HandleId HandleTable::Acquire(void* target) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    if (slots_.size() >= kMaxSlots) throw std::length_error("a world's handle table is full");
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
    releaseRounds_.push_back(static_cast<uint8_t>(round_ - 2));
  }
  uint32_t& last = Registry().lastGeneration;
  if (++last == 0) ++last;  // 0 marks a free slot
  slots_[index] = {target, last};
  ++live_;
  return {(tag_ << kSlotBits) | index, last};
}

void Handles::Release(HandleId id) {
  TableRegistry& r = Registry();
  HandleTable* t = r.byTag[id.index >> kSlotBits];
  const uint32_t slot = id.index & kSlotMask;
  if (!t || slot == 0 || slot >= t->slots_.size()) return;
  HandleTable::Slot& s = t->slots_[slot];
  if (s.generation != id.generation || !s.target) return;
  s = {};
  t->releaseRounds_[slot] = t->round_;
  t->free_.push_back(slot);
  --t->live_;
}

void* Handles::Resolve(HandleId id) {
  const HandleTable* t = Registry().byTag[id.index >> kSlotBits];
  const uint32_t slot = id.index & kSlotMask;
  if (!t || slot == 0 || slot >= t->slots_.size()) return nullptr;
  const HandleTable::Slot& s = t->slots_[slot];
  return s.generation == id.generation ? s.target : nullptr;
}

void Handles::Prefetch(HandleId id) {
  const HandleTable* t = Registry().byTag[id.index >> kSlotBits];
  const uint32_t slot = id.index & kSlotMask;
  if (!t || slot >= t->slots_.size()) return;
  __builtin_prefetch(&t->slots_[slot]);
  __builtin_prefetch(&t->releaseRounds_[slot]);
}

// --- pool -------------------------------------------------------------------------------
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainHeap = true;
#else
constexpr bool kPlainHeap = false;
#endif
#else
constexpr bool kPlainHeap = false;
#endif

// Blocks up to a cache line come in steps of 16 bytes; larger ones in whole lines, and as
// slabs start on a line, so do they: an object's first line holds what the frame reads.
constexpr size_t kGrain = 16;
constexpr size_t kLine = 64;
constexpr size_t kSmallClasses = kLine / kGrain;
constexpr size_t kClasses = kSmallClasses + (ScenePool::kLargest - kLine) / kLine;
// A slab holds this many bytes of blocks (at least a few blocks of the largest class).
constexpr size_t kSlabBytes = 64 * 1024;
constexpr std::align_val_t kSlabAlignment{kLine};

struct FreeBlock {
  FreeBlock* next;
};

struct SizeClass {
  FreeBlock* free = nullptr;  // given back, newest first
  char* fresh = nullptr;      // the rest of the newest slab, never handed out yet
  char* freshEnd = nullptr;
  size_t inUse = 0;
};

struct Pools {
  std::mutex lock;
  std::array<SizeClass, kClasses> classes;
  char* arena = nullptr;  // the rest of the newest arena, not yet cut into slabs
  char* arenaEnd = nullptr;
};

// Never destroyed: objects deleted by other static destructors still give their blocks back,
// and the slabs stay reachable from here to the end of the process.
Pools& ThePools() {
  static Pools* pools = new Pools;
  return *pools;
}

#ifdef RELIC_POOL_ARENAS
// Where the system lets a program ask for huge pages, slabs of every size are cut one after
// another from arenas of one huge page, aligned to it: a crowd's objects and components then
// sit on a few pages, and the frame's passes over them miss the address cache less. An arena
// is mapped at once but takes memory as its pages are first touched (all of it at the first
// touch when the system grants the huge page).
constexpr size_t kArenaBytes = 2 * 1024 * 1024;
static_assert(kArenaBytes % kSlabBytes == 0, "an arena is cut into whole slabs");

// A fresh arena aligned to its size and advised for huge pages (the advice may be refused:
// the arena then has ordinary pages), or nullptr when the system has no memory to map.
char* MapArena() {
  // Twice the size, so an aligned arena lies inside; the ends around it are given back.
  void* mapped = mmap(nullptr, 2 * kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(mapped);
  const uintptr_t address = reinterpret_cast<uintptr_t>(start);
  char* arena = start + ((kArenaBytes - address % kArenaBytes) % kArenaBytes);
  if (arena > start) munmap(start, static_cast<size_t>(arena - start));
  char* end = arena + kArenaBytes;
  if (end < start + 2 * kArenaBytes) munmap(end, static_cast<size_t>(start + 2 * kArenaBytes - end));
  madvise(arena, kArenaBytes, MADV_HUGEPAGE);
  return arena;
}
#endif

// A new slab: the next one of the newest arena, from the plain heap where there are none.
char* NewSlab([[maybe_unused]] Pools& pools) {
#ifdef RELIC_POOL_ARENAS
  if (pools.arena == pools.arenaEnd) {
    if (char* arena = MapArena()) {
      pools.arena = arena;
      pools.arenaEnd = arena + kArenaBytes;
    }
  }
  if (pools.arena != pools.arenaEnd) {
    char* slab = pools.arena;
    pools.arena += kSlabBytes;
    return slab;
  }
#endif
  return static_cast<char*>(::operator new(kSlabBytes, kSlabAlignment));
}

size_t ClassOf(size_t size) {
  size = std::max(size, kGrain);
  return size <= kLine ? (size - 1) / kGrain : kSmallClasses + (size - kLine - 1) / kLine;
}

size_t BlockBytes(size_t sizeClass) {
  return sizeClass < kSmallClasses ? (sizeClass + 1) * kGrain : (sizeClass - kSmallClasses + 2) * kLine;
}

}  // namespace

bool ScenePool::Pooled(size_t size) { return !kPlainHeap && size <= kLargest; }

void* ScenePool::Take(size_t size) {
  if (!Pooled(size)) return ::operator new(size);
  Pools& pools = ThePools();
  const std::lock_guard<std::mutex> hold(pools.lock);
  SizeClass& c = pools.classes[ClassOf(size)];
  ++c.inUse;
  if (FreeBlock* block = c.free) {
    c.free = block->next;
    return block;
  }
  const size_t blockBytes = BlockBytes(ClassOf(size));
  if (c.fresh == c.freshEnd) {
    c.fresh = NewSlab(pools);
    c.freshEnd = c.fresh + kSlabBytes / blockBytes * blockBytes;
  }
  void* block = c.fresh;
  c.fresh += blockBytes;
  return block;
}

void ScenePool::Give(void* block, size_t size) noexcept {
  if (!block) return;
  if (!Pooled(size)) {
    ::operator delete(block, size);
    return;
  }
  Pools& pools = ThePools();
  const std::lock_guard<std::mutex> hold(pools.lock);
  SizeClass& c = pools.classes[ClassOf(size)];
  --c.inUse;
  c.free = new (block) FreeBlock{c.free};
}

size_t ScenePool::InUse(size_t size) {
  if (!Pooled(size)) return 0;
  Pools& pools = ThePools();
  const std::lock_guard<std::mutex> hold(pools.lock);
  return pools.classes[ClassOf(size)].inUse;
}

// --- rotations --------------------------------------------------------------------------

glm::quat FromEuler(glm::vec3 degrees) {
  const glm::vec3 r = glm::radians(degrees);
  // Z first, then X, then Y: R = Ry * Rx * Rz.
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 ToEuler(glm::quat q) {
  float x, y, z;
  glm::extractEulerAngleYXZ(glm::mat4_cast(q), y, x, z);
  glm::vec3 d = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i)
    if (d[i] < 0) d[i] += 360.0f;
  return d;
}

glm::quat LookRotation(glm::vec3 direction, glm::vec3 up) {
  if (glm::dot(direction, direction) < 1e-12f) return glm::quat(1, 0, 0, 0);
  const glm::vec3 f = glm::normalize(direction);
  glm::vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) {
    // Looking straight along `up`: any right axis will do.
    r = glm::cross(glm::abs(f.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  const glm::vec3 u = glm::cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

// --- transform --------------------------------------------------------------------------

HandleId Transform::Handle() const { return object_->Handle(); }

void Transform::StepMoving() {
  stepTrack_ = 0;  // only the first move counts
  object_->GetWorld().OnStepMove(*object_);
}

Transform* Transform::Find(std::string_view childName) const {
  for (Transform* c : children_)
    if (c->object_->name == childName) return c;
  return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

void Transform::MakeRoomForChildren(size_t more) {
  const size_t needed = children_.size() + more;
  if (children_.capacity() < needed) children_.reserve(std::max(needed, 2 * children_.capacity()));
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a loop
  const glm::vec3 worldPos = Position();
  const glm::quat worldRot = Rotation();
  const glm::vec3 worldScale = LossyScale();
  Transform* old = parent_;
  if (parent_) parent_->RemoveChild(*this);
  parent_ = parent;
  if (parent_) parent_->AddChild(*this);
  ++parentChanges_;
  Changed();
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    const glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1.0f);
    SetLocalScale(worldScale / glm::max(glm::abs(ps), glm::vec3(1e-6f)) * glm::sign(ps));
  }
  object_->world_->OnParentChanged(*this, old);
  object_->RefreshActive(parent_ ? parent_->object_->activeInHierarchy_ : true);
}

glm::mat4 Transform::LocalMatrix() const {
  // Translation, rotation and scale composed directly: the rotation's columns scaled, then
  // the position (what multiplying the three matrices gives, without the multiplications).
  const glm::mat3 r = glm::mat3_cast(localRotation_);
  return glm::mat4(glm::vec4(r[0] * localScale_.x, 0.0f), glm::vec4(r[1] * localScale_.y, 0.0f),
                   glm::vec4(r[2] * localScale_.z, 0.0f), glm::vec4(localPosition_, 1.0f));
}

glm::mat4 Transform::LocalToWorld() const {
  return parent_ ? parent_->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

glm::vec3 Transform::Position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(glm::vec3 world) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

glm::quat Transform::Rotation() const {
  return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(glm::quat world) {
  SetLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * world) : world);
}

glm::vec3 Transform::LossyScale() const {
  return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

void Transform::LookAt(glm::vec3 target, glm::vec3 up) {
  SetRotation(LookRotation(target - Position(), up));
}

glm::vec3 Transform::TransformPoint(glm::vec3 local) const {
  return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const {
  return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(world, 1.0f));
}

// --- scene object -----------------------------------------------------------------------

SceneObject::SceneObject(World& world, std::string objectName)
    : name(std::move(objectName)), world_(&world) {
  transform.object_ = this;
  handle_ = world.handles().Acquire(this);
}

SceneObject::~SceneObject() {
  components_.clear();
  Handles::Release(handle_);
}

const std::string& SceneObject::UntaggedText() {
  static const std::string& text = KeptTag("Untagged");
  return text;
}

const std::string& SceneObject::KeptTag(std::string_view tag) {
  // Looked up by the text itself, so a tag already kept costs no allocation.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // Never destroyed, so objects deleted by static destructors still read their tags.
  static auto* kept = new std::unordered_set<std::string, TextHash, std::equal_to<>>;
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  if (const auto found = kept->find(tag); found != kept->end()) return *found;
  return *kept->emplace(tag).first;
}

void SceneObject::SetTag(std::string newTag) {
  if (newTag == *tag_) return;
  const std::string& old = *tag_;
  tag_ = &KeptTag(newTag);
  world_->OnTagChanged(*this, old);
}

void SceneObject::SetActive(bool active) {
  if (active == activeSelf_) return;
  activeSelf_ = active;
  const Transform* p = transform.Parent();
  RefreshActive(p ? p->Object().activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
  const bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    ++playChanges_;
    world_->OnActiveChanged(*this, now);
  }
  for (Transform* c : transform.Children()) c->Object().RefreshActive(now);
}

void SceneObject::RefreshActiveSilently(bool parentActive) {
  activeInHierarchy_ = parentActive && activeSelf_;
  ++playChanges_;
  for (Transform* c : transform.Children()) c->Object().RefreshActiveSilently(activeInHierarchy_);
}

std::string SceneObject::Path() const {
  std::string path = name;
  for (const Transform* p = transform.Parent(); p; p = p->Parent())
    path = p->Object().name + "/" + path;
  return path;
}

Component& SceneObject::AddComponent(std::unique_ptr<Component> component, const TypeInfo& type) {
  Component& c = *component;
  c.object_ = this;
  c.type_ = &type;
  c.handle_ = world_->handles().Acquire(&c);
  components_.push_back(std::move(component));
  if (inScene_ && activeInHierarchy_ && !template_) world_->AddToPlay(c);
  return c;
}

// --- component --------------------------------------------------------------------------

Component::~Component() { Handles::Release(handle_); }

void Component::CallLater(std::string_view operation, float seconds) {
  World& w = GetWorld();
  const OperationInfo* op = type_->FindOperation(operation);
  if (!op) {
    w.ReportError(*this, "CallLater", "no operation named '" + std::string(operation) + "'");
    return;
  }
  w.scheduler.CallLater(*this, *op, w.clock.time + static_cast<double>(seconds));
}

void Component::StartRoutine(std::string_view routineName, Routine routine) {
  GetWorld().scheduler.StartRoutine(*this, routineName, std::move(routine));
}

void Component::StopRoutines(std::string_view routineName) {
  GetWorld().scheduler.StopRoutines(*this, routineName);
}

}  // namespace relic
