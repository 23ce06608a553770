#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

// Sections: helpers, handles, making tweens, ending tweens, the frame, applying, handlers

namespace relic {

// --- helpers ----------------------------------------------------------------------------
namespace {

// Generations come from one counter for every tween system, so a handle kept from an
// earlier world or scene never matches a slot that was reused since.
uint32_t NewGeneration() {
  static uint32_t last = 0;
  if (++last == 0) ++last;
  return last;
}

// The tween system of the running world, if one runs.
TweenSystem* Running() { return World::HasCurrent() ? &World::Current().tweens() : nullptr; }

// The one easing curve of the game: fast at the start, slowing to the end.
float EaseOutQuad(float t) { return t * (2.0f - t); }

// How far along its way a tween is, eased: exactly 1 once its time is up.
float EasedProgress(double elapsed, float duration) {
  const double total = static_cast<double>(duration);
  return elapsed < total ? EaseOutQuad(static_cast<float>(elapsed / total)) : 1.0f;
}

// Straight interpolation that lands exactly on the end value.
template <class V>
V Lerp(V from, V to, float progress) {
  return progress >= 1.0f ? to : from + (to - from) * progress;
}

// Formats into the end of a buffer that holds the longest int ("-2,147,483,648").
std::string_view FormatThousandsInto(int value, char (&buffer)[16]) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char* p = buffer + sizeof buffer;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0) *--p = ',';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return std::string_view(p, static_cast<size_t>(buffer + sizeof buffer - p));
}

}  // namespace

std::string FormatThousands(int value) {
  char buffer[16];
  return std::string(FormatThousandsInto(value, buffer));
}

TweenSystem& Tweens() { return World::Current().tweens(); }

// --- handles ----------------------------------------------------------------------------

// Calls f with the list of a kind.
template <class F>
decltype(auto) TweenSystem::OnList(Kind kind, F&& f) {
  switch (kind) {
    case Kind::Move: return f(moves_);
    case Kind::MoveBody: return f(bodyMoves_);
    case Kind::Jump: return f(jumps_);
    case Kind::Path: return f(paths_);
    case Kind::Scale: return f(scales_);
    case Kind::Rotate: return f(rotations_);
    case Kind::LocalX: return f(localXs_);
    case Kind::Value: return f(values_);
    case Kind::Counter: return f(counters_);
    case Kind::Float: break;
  }
  return f(floats_);
}

bool Tween::IsAlive() const {
  TweenSystem* system = Running();
  return system && system->Find(*this);
}

bool Tween::IsPlaying() const {
  TweenSystem* system = Running();
  const TweenSystem::Common* c = system ? system->Find(*this) : nullptr;
  return c && c->phase == TweenSystem::Phase::Playing;
}

Tween Tween::OnStart(InlineFunction<void()> handler) const {
  if (TweenSystem* system = Running())
    system->SetHandler(*this, &TweenSystem::Extra::start, std::move(handler));
  return *this;
}

Tween Tween::OnWaypoint(InlineFunction<void(int)> handler) const {
  if (TweenSystem* system = Running())
    system->SetHandler(*this, &TweenSystem::Extra::waypoint, std::move(handler));
  return *this;
}

Tween Tween::OnComplete(InlineFunction<void()> handler) const {
  if (TweenSystem* system = Running())
    system->SetHandler(*this, &TweenSystem::Extra::complete, std::move(handler));
  return *this;
}

Tween Tween::SetAutoKill(bool autoKill) const {
  TweenSystem* system = Running();
  if (TweenSystem::Common* c = system ? system->Find(*this) : nullptr) c->autoKill = autoKill;
  return *this;
}

Tween Tween::ChangeEndValue(glm::vec3 end, bool snapStart) const {
  if (TweenSystem* system = Running()) system->ChangeEnd(*this, end, snapStart);
  return *this;
}

Tween Tween::ChangeEndValue(float end, bool snapStart) const {
  if (TweenSystem* system = Running()) system->ChangeEnd(*this, end, snapStart);
  return *this;
}

Tween Tween::Restart() const {
  if (TweenSystem* system = Running()) system->Restart(*this);
  return *this;
}

void Tween::Kill() const {
  TweenSystem* system = Running();
  if (system && system->Find(*this)) system->Release(index_);
}

TweenSystem::Common* TweenSystem::Find(Tween tween) {
  if (tween.generation_ == 0 || tween.index_ >= slots_.size()) return nullptr;
  if (slots_[tween.index_].generation != tween.generation_) return nullptr;
  return &CommonAt(tween.index_);
}

const TweenSystem::Common* TweenSystem::Find(Tween tween) const {
  return const_cast<TweenSystem*>(this)->Find(tween);
}

TweenSystem::Common& TweenSystem::CommonAt(uint32_t slot) {
  const Slot& s = slots_[slot];
  return OnList(s.kind, [&](auto& list) -> Common& { return list[s.at].c; });
}

void TweenSystem::ChangeEnd(Tween tween, glm::vec3 end, bool snapStart) {
  Common* c = Find(tween);
  if (!c) return;
  const Slot& s = slots_[tween.index_];
  const bool snap = snapStart && LiveTarget(*c);  // every such kind has a target
  void* target = Handles::Resolve(c->target);
  switch (c->kind) {
    case Kind::Move:
    case Kind::Scale: {
      VectorTween& rec = (c->kind == Kind::Move ? moves_ : scales_)[s.at];
      if (snap) {
        const Transform& transform = static_cast<SceneObject*>(target)->transform;
        rec.from = c->kind == Kind::Move ? transform.Position() : transform.LocalScale();
      }
      rec.to = end;
      return;
    }
    case Kind::MoveBody: {
      VectorTween& rec = bodyMoves_[s.at];
      if (snap) rec.from = static_cast<Component*>(target)->GetTransform().Position();
      rec.to = end;
      return;
    }
    case Kind::Jump: {
      JumpTween& rec = jumps_[s.at];
      if (snap) rec.from = static_cast<SceneObject*>(target)->transform.Position();
      rec.to = end;
      return;
    }
    default:
      return;
  }
}

void TweenSystem::ChangeEnd(Tween tween, float end, bool snapStart) {
  Common* c = Find(tween);
  if (!c) return;
  const Slot& s = slots_[tween.index_];
  const bool snap = snapStart && (c->targetKind == TargetKind::None || LiveTarget(*c));
  if (c->kind == Kind::LocalX) {
    LocalXTween& rec = localXs_[s.at];
    if (snap) rec.from = static_cast<SceneObject*>(Handles::Resolve(c->target))->transform.LocalPosition().x;
    rec.to = end;
  } else if (c->kind == Kind::Value || c->kind == Kind::Float) {
    // What it wrote last: nothing has advanced it since (worked out from its old end).
    auto retarget = [&](auto& rec) {
      if (snap) rec.from = Lerp(rec.from, rec.to, EasedProgress(c->elapsed, c->duration));
      rec.to = end;
    };
    if (c->kind == Kind::Value) retarget(values_[s.at]);
    else retarget(floats_[s.at]);
  }
}

// --- making tweens ----------------------------------------------------------------------

TweenSystem::TweenSystem(World& world) : world_(world), handles_(world.handles()) {
  slots_.reserve(256);
  extras_.reserve(256);
  order_.reserve(256);
  hints_.reserve(256);
  free_.reserve(256);
  released_.reserve(256);
  freePathPoints_.reserve(16);
}

TweenSystem::~TweenSystem() = default;

template <class Rec>
Rec& TweenSystem::Create(Blocks<Rec>& list, Kind kind, TargetKind targetKind,
                                      HandleId target, float duration) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    extras_.emplace_back();
  }
  const uint32_t at = static_cast<uint32_t>(list.size());
  Rec& rec = list.Append();
  rec = Rec{};
  rec.c.target = target;
  rec.c.duration = std::max(duration, 0.0f);
  rec.c.slot = slot;
  rec.c.kind = kind;
  rec.c.phase = Phase::Playing;
  rec.c.targetKind = targetKind;
  slots_[slot] = Slot{NewGeneration(), kind, at};
  order_.push_back(kind);
  hints_.push_back(Hint{Handles::Resolve(target), target});
  return rec;
}

template <class Rec>
Rec& TweenSystem::Create(Blocks<Rec>& list, Kind kind, Transform& target, float duration) {
  return Create(list, kind, TargetKind::Object, target.Handle(), duration);
}

Tween TweenSystem::Move(Transform& target, glm::vec3 end, float duration) {
  VectorTween& rec = Create(moves_, Kind::Move, target, duration);
  rec.from = target.Position();
  rec.to = end;
  return HandleOf(rec.c);
}

Tween TweenSystem::Move(RigidBody& body, glm::vec3 end, float duration) {
  VectorTween& rec = Create(bodyMoves_, Kind::MoveBody, TargetKind::Component, body.Handle(), duration);
  rec.from = body.GetTransform().Position();
  rec.to = end;
  return HandleOf(rec.c);
}

Tween TweenSystem::Jump(Transform& target, glm::vec3 end, float height, int jumps, float duration) {
  JumpTween& rec = Create(jumps_, Kind::Jump, target, duration);
  rec.from = target.Position();
  rec.to = end;
  rec.height = height;
  rec.jumps = std::max(jumps, 1);
  return HandleOf(rec.c);
}

Tween TweenSystem::Path(Transform& target, std::span<const glm::vec3> waypoints, float duration,
                        const PathOptions& options) {
  const glm::vec3 start = target.Position();
  PathTween& rec = Create(paths_, Kind::Path, target, duration);
  const auto count = static_cast<uint32_t>(waypoints.size() + 1);
  PathPoint* points = rec.near.data();
  if (count > PathTween::kNearPoints) {
    uint32_t pool;
    if (!freePathPoints_.empty()) {
      pool = freePathPoints_.back();
      freePathPoints_.pop_back();
    } else {
      pool = static_cast<uint32_t>(pathPoints_.size());
      pathPoints_.emplace_back();
    }
    std::vector<PathPoint>& buffer = pathPoints_[pool];
    buffer.resize(count);
    points = buffer.data();
    rec.pooled = points;
    rec.pool = pool;
  }
  points[0] = PathPoint{start, 0.0f, glm::quat(0.0f, 0.0f, 0.0f, 0.0f)};
  for (uint32_t k = 1; k < count; ++k) {
    const glm::vec3& point = waypoints[k - 1];
    const PathPoint& last = points[k - 1];
    glm::vec3 along = point - last.at;
    const float distance = last.distance + glm::length(along);
    if (!options.full3D) along.y = 0.0f;
    const bool faces = glm::dot(along, along) > 1e-12f;
    points[k] = PathPoint{point, distance, faces ? LookRotation(along) : glm::quat(0.0f, 0.0f, 0.0f, 0.0f)};
  }
  rec.count = count;
  rec.total = points[count - 1].distance;
  rec.lookAhead = options.lookAhead;
  rec.full3D = options.full3D;
  return HandleOf(rec.c);
}

Tween TweenSystem::Scale(Transform& target, glm::vec3 end, float duration) {
  VectorTween& rec = Create(scales_, Kind::Scale, target, duration);
  rec.from = target.LocalScale();
  rec.to = end;
  return HandleOf(rec.c);
}

Tween TweenSystem::Scale(Transform& target, float end, float duration) {
  return Scale(target, glm::vec3(end), duration);
}

Tween TweenSystem::Rotate(Transform& target, glm::quat end, float duration) {
  RotateTween& rec = Create(rotations_, Kind::Rotate, target, duration);
  rec.from = target.Rotation();
  rec.to = glm::normalize(end);
  // The constant half of a spherical interpolation, worked out as it always is.
  float cosTheta = glm::dot(rec.from, rec.to);
  rec.towards = rec.to;
  if (cosTheta < 0.0f) {
    rec.towards = -rec.to;
    cosTheta = -cosTheta;
  }
  rec.linear = cosTheta > 1.0f - std::numeric_limits<float>::epsilon();
  if (!rec.linear) {
    rec.angle = std::acos(cosTheta);
    const float sinAngle = std::sin(rec.angle);
    rec.cotAngle = cosTheta / sinAngle;
    rec.invSinAngle = 1.0f / sinAngle;
  }
  return HandleOf(rec.c);
}

Tween TweenSystem::LookAlong(Transform& target, glm::vec3 direction, float duration) {
  const bool none = glm::dot(direction, direction) < 1e-12f;
  return Rotate(target, none ? target.Rotation() : LookRotation(direction), duration);
}

Tween TweenSystem::LocalX(Transform& target, float end, float duration) {
  LocalXTween& rec = Create(localXs_, Kind::LocalX, target, duration);
  rec.from = target.LocalPosition().x;
  rec.to = end;
  return HandleOf(rec.c);
}

Tween TweenSystem::Value(Ref<Component> target, float from, float to, float duration,
                         InlineFunction<void(float)> set) {
  const HandleId id = target.Id();
  ValueTween& rec =
      Create(values_, Kind::Value, id.index == 0 ? TargetKind::None : TargetKind::Component, id, duration);
  rec.from = from;
  rec.to = to;
  rec.set = std::move(set);
  return HandleOf(rec.c);
}

Tween TweenSystem::Value(Ref<Component> target, float* value, float from, float to, float duration) {
  const HandleId id = target.Id();
  FloatTween& rec =
      Create(floats_, Kind::Float, id.index == 0 ? TargetKind::None : TargetKind::Component, id, duration);
  rec.from = from;
  rec.to = to;
  rec.value = value;
  return HandleOf(rec.c);
}

Tween TweenSystem::Fade(Image& image, float end, float duration) {
  return Value(Ref<Component>(static_cast<Component*>(&image)), &image.color.w, image.color.w, end, duration);
}

Tween TweenSystem::Counter(Ref<Component> target, int from, int to, float duration,
                           InlineFunction<void(std::string_view)> setText) {
  const HandleId id = target.Id();
  CounterTween& rec = Create(counters_, Kind::Counter,
                             id.index == 0 ? TargetKind::None : TargetKind::Component, id, duration);
  rec.from = from;
  rec.to = to;
  rec.shown = from;
  rec.written = false;
  rec.setText = std::move(setText);
  return HandleOf(rec.c);
}

// --- ending tweens ----------------------------------------------------------------------

template <class Target>
int TweenSystem::KillTweensOf(TargetKind kind, const Target& target) {
  int killed = 0;
  const HandleId id = target.Handle();
  // The lists, not the slots: only ended tweens are left in the lists.
  auto kill = [&](auto& list) {
    for (size_t at = 0; at < list.size(); ++at) {
      const Common& c = list[at].c;
      if (c.phase != Phase::Free && c.targetKind == kind && c.target == id) {
        Release(c.slot);
        ++killed;
      }
    }
  };
  for (size_t k = 0; k < kKinds; ++k) OnList(static_cast<Kind>(k), kill);
  return killed;
}

int TweenSystem::KillTweensOf(const SceneObject& target) { return KillTweensOf(TargetKind::Object, target); }

int TweenSystem::KillTweensOf(const Component& target) { return KillTweensOf(TargetKind::Component, target); }

int TweenSystem::AliveCount() const { return static_cast<int>(order_.size() - ended_); }

void TweenSystem::Release(uint32_t slot) {
  // The record's setters and handlers are dropped in Sweep, never while one of them may be
  // running, and the slot is reused only after that.
  Common& c = CommonAt(slot);
  if (c.phase == Phase::Free) return;
  c.phase = Phase::Free;
  slots_[slot].generation = 0;
  released_.push_back(slot);
  ++ended_;
}

void TweenSystem::Clear() {
  for (uint32_t slot = 0; slot < slots_.size(); ++slot)
    if (slots_[slot].generation != 0) Release(slot);
  // Inside Update the loop still walks the lists; it sweeps when it is done.
  if (!updating_) Sweep();
}

void TweenSystem::Sweep() {
  for (const uint32_t slot : released_) {
    const Slot& s = slots_[slot];
    switch (s.kind) {
      case Kind::Path:
        if (paths_[s.at].pooled) freePathPoints_.push_back(paths_[s.at].pool);
        break;
      case Kind::Value:
        values_[s.at].set = nullptr;
        break;
      case Kind::Counter:
        counters_[s.at].setText = nullptr;
        break;
      default:
        break;
    }
    Extra& extra = extras_[slot];
    extra.start.fn = nullptr;
    extra.waypoint.fn = nullptr;
    extra.complete.fn = nullptr;
    free_.push_back(slot);
  }
  released_.clear();
  // Compacting moves every record behind the first ended one, so it waits until a quarter
  // of the records have ended: each end costs a bounded share of one move.
  if (ended_ > 0 && ended_ * 4 >= order_.size()) Compact();
}

void TweenSystem::Compact() {
  std::array<uint32_t, kKinds> read{}, write{};
  size_t kept = 0;
  for (size_t n = 0; n < order_.size(); ++n) {
    const Kind kind = order_[n];
    const auto k = static_cast<size_t>(kind);
    OnList(kind, [&](auto& list) {
      auto& rec = list[read[k]++];
      if (rec.c.phase == Phase::Free) return;
      const uint32_t to = write[k]++;
      if (to != read[k] - 1) list[to] = std::move(rec);
      slots_[list[to].c.slot].at = to;
      hints_[kept] = hints_[n];
      order_[kept++] = kind;
    });
  }
  order_.resize(kept);
  hints_.resize(kept);
  for (size_t k = 0; k < kKinds; ++k)
    OnList(static_cast<Kind>(k), [&](auto& list) { list.Shrink(write[k]); });
  ended_ = 0;
}

// --- the frame --------------------------------------------------------------------------

namespace {

// How many tweens ahead of the one advanced its target is fetched.
constexpr size_t kPrefetchAhead = 8;
// What a frame reads of a target object: its flags and its transform's hot part, the
// object's first cache line (scene.h checks that they fit; objects start on a line).
constexpr size_t kTargetBytes = 64;

}  // namespace

void TweenSystem::Update(float dt) {
  if (dt > 0.0f) {
    updating_ = true;
    ++epoch_;  // parents may have moved since the last frame
    // A new round of releases, in which every tween's target is checked: the hints hold for
    // the slots not released since the last check, if that frame checked them all.
    trustHints_ = walked_;
    walked_ = false;
    handles_.NextRound();
    // Each list is in creation order and `order_` names the kind of every tween in that
    // order, so one cursor per list walks them all side by side, a run of one kind at a
    // time. Tweens made by handlers are appended past `count`: they join at the next frame.
    std::array<uint32_t, kKinds> at{};
    const auto step = static_cast<double>(dt);
    const size_t count = order_.size();
    for (size_t k = 0; k < count;) {
      const Kind kind = order_[k];
      size_t end = k + 1;
      while (end < count && order_[end] == kind) ++end;
      uint32_t& i = at[static_cast<size_t>(kind)];
      switch (kind) {
        case Kind::Move: AdvanceRun(moves_, i, k, end, step); break;
        case Kind::MoveBody: AdvanceRun(bodyMoves_, i, k, end, step); break;
        case Kind::Jump: AdvanceRun(jumps_, i, k, end, step); break;
        case Kind::Path: AdvanceRun(paths_, i, k, end, step); break;
        case Kind::Scale: AdvanceRun(scales_, i, k, end, step); break;
        case Kind::Rotate: AdvanceRun(rotations_, i, k, end, step); break;
        case Kind::LocalX: AdvanceRun(localXs_, i, k, end, step); break;
        case Kind::Value: AdvanceRun(values_, i, k, end, step); break;
        case Kind::Counter: AdvanceRun(counters_, i, k, end, step); break;
        case Kind::Float: AdvanceRun(floats_, i, k, end, step); break;
      }
      k = end;
    }
    walked_ = true;
    updating_ = false;
  }
  Sweep();
}

// Advances the tweens [k, end) of the walk, records at, at + 1, ... of one list, by `step`
// seconds. The records of a block lie side by side, so they are walked by pointer.
template <class Rec>
void TweenSystem::AdvanceRun(Blocks<Rec>& list, uint32_t& at, size_t k, size_t end, double step) {
  constexpr bool kMovesObjects = !std::is_same_v<Rec, ValueTween> && !std::is_same_v<Rec, FloatTween> &&
                                 !std::is_same_v<Rec, CounterTween>;
  size_t i = at;
  at += static_cast<uint32_t>(end - k);
  while (k < end) {
    Rec* rec = &list[i];
    const size_t n = std::min(end - k, list.LeftInBlock(i));
    for (size_t m = 0; m < n; ++m) {
      // The targets of a crowd lie all over the heap: ask for the one a few tweens ahead
      // now, so it has arrived when its turn comes.
      if (k + m + kPrefetchAhead < hints_.size()) {
        // The line of a scene object the frame reads (for a component, as many bytes of its
        // own) and its slot's release round.
        const Hint& hint = hints_[k + m + kPrefetchAhead];
        if (hint.target) {
          handles_.PrefetchRound(hint.id);
          FetchLines(hint.target, kTargetBytes);
        }
      }
      // The records of the kinds that move objects are walked as runs interleaved by kind,
      // too many streams for the hardware to fetch ahead: ask for the record a few ahead
      // in its own list (the display values' few records need no help).
      if constexpr (kMovesObjects) {
        if (i + m + kPrefetchAhead < list.size()) FetchLines(&list[i + m + kPrefetchAhead], sizeof(Rec));
      }
      // By value: handlers that make tweens may move the hints.
      Advance(rec[m], hints_[k + m], step);
    }
    k += n;
    i += n;
  }
}

// Advances one tween. Its record stays where it is while handlers run (the lists never move
// a record outside Sweep), so it is read through the same reference after them.
template <class Rec>
void TweenSystem::Advance(Rec& rec, Hint hint, double step) {
  Common& c = rec.c;
  if (c.phase == Phase::Free) return;
  void* target = nullptr;
  if (c.targetKind != TargetKind::None) {
    // A kept tween waiting for a restart goes with its target, like a running one.
    target = LiveTarget(c, TargetAt(c, hint));
    if (!target) {
      Release(c.slot);
      return;
    }
  }
  if (c.phase != Phase::Playing) return;
  if (!c.started) {
    if (!Start(c)) return;
    target = Handles::Resolve(c.target);  // its handler may have changed anything
  }
  const double elapsed = c.elapsed + step;
  c.elapsed = elapsed;
  const uint16_t plays = c.plays;
  // EasedProgress, with the comparison shared.
  const double total = static_cast<double>(c.duration);
  const bool timeIsUp = elapsed >= total;
  Apply(rec, target, timeIsUp ? 1.0f : EaseOutQuad(static_cast<float>(elapsed / total)));
  // Unless a handler inside Apply killed or restarted it.
  if (timeIsUp && c.phase == Phase::Playing && c.plays == plays) Finish(c);
}

bool TweenSystem::Start(Common& c) {
  c.started = true;
  Invoke(c, &Extra::start, "start handler");
  return c.phase == Phase::Playing;
}

void TweenSystem::Finish(Common& c) {
  const uint16_t plays = c.plays;
  c.phase = Phase::Finished;
  Invoke(c, &Extra::complete, "completion handler");
  // Dropped after its handler, unless kept, killed or restarted in the meantime.
  if (c.phase == Phase::Finished && c.plays == plays && c.autoKill) Release(c.slot);
}

void TweenSystem::Restart(Tween tween) {
  Common* c = Find(tween);
  if (!c) return;
  c->elapsed = 0.0;
  ++c->plays;
  const Slot& s = slots_[tween.index_];
  if (c->kind == Kind::Counter) counters_[s.at].written = false;
  if (c->kind == Kind::Path) {
    PathTween& path = paths_[s.at];
    path.nextWaypoint = 0;
    path.segment = path.aheadSegment = 1;
  }
  if (c->phase != Phase::Finished) return;
  c->phase = Phase::Playing;
  c->started = true;
  Invoke(*c, &Extra::start, "start handler");
}

// Where a tween's target is, if it lives, while its frame runs. The hint's address held when
// the tween last found its target alive, in the round before (every tween is checked in each
// round) or, for a tween made since, when it was made. Its slot is stamped at every release
// (the one way a target goes away), so a slot stamped in neither of these two rounds was not
// released since: the address still holds. Otherwise (a stamp too recent, or one that wrapped
// round to look so; a target in another world's table; a hint that found nothing when it was
// made; a frame after one that did not finish) the slot is read.
inline void* TweenSystem::TargetAt(const Common& c, const Hint& hint) const {
  if (hint.target && trustHints_ && !handles_.ReleasedLately(hint.id)) return hint.target;
  return Handles::Resolve(c.target);
}

// The target at `target` (nullptr: gone), unless it is marked for destruction.
void* TweenSystem::LiveTarget(const Common& c, void* target) const {
  if (!target) return nullptr;
  const SceneObject& object = c.targetKind == TargetKind::Object
                                  ? *static_cast<SceneObject*>(target)
                                  : static_cast<Component*>(target)->Object();
  return object.IsDestroying() ? nullptr : target;
}

// --- applying ---------------------------------------------------------------------------

inline const TweenSystem::ParentPose& TweenSystem::PoseOf(const Transform& parent) {
  const auto address = reinterpret_cast<uintptr_t>(&parent);
  ParentPose& pose = parents_[((address >> 4) ^ (address >> 9)) % parents_.size()];
  if (pose.parent != &parent || pose.epoch != epoch_) Place(pose, parent);
  return pose;
}

void TweenSystem::Place(ParentPose& pose, const Transform& parent) const {
  // Worked out exactly as the transform works it out for every write.
  pose.parent = &parent;
  pose.epoch = epoch_;
  pose.worldToLocal = glm::inverse(parent.LocalToWorld());
  pose.inverseRotation = glm::inverse(parent.Rotation());
}

// Transform::SetPosition, with the parent's inverted placement kept between writes.
inline void TweenSystem::SetWorldPosition(Transform& transform, glm::vec3 world) {
  const Transform* parent = transform.Parent();
  transform.SetLocalPosition(parent ? glm::vec3(PoseOf(*parent).worldToLocal * glm::vec4(world, 1.0f)) : world);
  if (transform.HasChildren()) ++epoch_;
}

// Transform::SetRotation, likewise.
inline void TweenSystem::SetWorldRotation(Transform& transform, glm::quat world) {
  const Transform* parent = transform.Parent();
  transform.SetLocalRotation(parent ? glm::normalize(PoseOf(*parent).inverseRotation * world) : world);
  if (transform.HasChildren()) ++epoch_;
}

void TweenSystem::Apply(VectorTween& rec, void* target, float progress) {
  if (!target) return;
  const glm::vec3 value = Lerp(rec.from, rec.to, progress);
  if (rec.c.kind == Kind::MoveBody) {
    static_cast<RigidBody*>(static_cast<Component*>(target))->MoveTo(value);
    ++epoch_;  // the body's transform moved, and the physics may have moved more
    return;
  }
  Transform& transform = static_cast<SceneObject*>(target)->transform;
  if (rec.c.kind == Kind::Move) return SetWorldPosition(transform, value);
  transform.SetLocalScale(value);
  if (transform.HasChildren()) ++epoch_;
}

void TweenSystem::Apply(JumpTween& rec, void* target, float progress) {
  if (!target) return;
  glm::vec3 position = Lerp(rec.from, rec.to, progress);
  // Each hop is a parabola over its share of the way, 0 at both ends, `height` midway.
  const float along = progress * static_cast<float>(rec.jumps);
  const float hop = along - std::floor(along);
  position.y += rec.height * 4.0f * hop * (1.0f - hop);
  SetWorldPosition(static_cast<SceneObject*>(target)->transform, position);
}

void TweenSystem::Apply(RotateTween& rec, void* target, float progress) {
  if (!target) return;
  Transform& transform = static_cast<SceneObject*>(target)->transform;
  if (progress >= 1.0f) return SetWorldRotation(transform, rec.to);
  const float a = progress;
  if (rec.linear) {
    return SetWorldRotation(transform, glm::quat(glm::mix(rec.from.w, rec.towards.w, a),
                                                 glm::mix(rec.from.x, rec.towards.x, a),
                                                 glm::mix(rec.from.y, rec.towards.y, a),
                                                 glm::mix(rec.from.z, rec.towards.z, a)));
  }
  // The spherical interpolation (sin((1-a)θ) from + sin(aθ) towards) / sin θ, with
  // sin((1-a)θ) = sin θ cos(aθ) - cos θ sin(aθ): one sine and one cosine of one angle. It is
  // a sum of the two ends, so it is summed in the parent's space, where the ends were
  // turned once; the result is a unit rotation up to rounding (the last frame, landing on
  // the end, is normalised as every other write is).
  const Transform* parent = transform.Parent();
  const glm::quat parentInverse = parent ? PoseOf(*parent).inverseRotation : glm::quat(1, 0, 0, 0);
  if (!rec.local || rec.localParent != parentInverse) {
    rec.local = true;
    rec.localParent = parentInverse;
    rec.localFrom = parentInverse * rec.from;
    rec.localTowards = parentInverse * rec.towards;
  }
  const float s = std::sin(a * rec.angle), c = std::cos(a * rec.angle);
  transform.SetLocalRotation((c - rec.cotAngle * s) * rec.localFrom + (s * rec.invSinAngle) * rec.localTowards);
  if (transform.HasChildren()) ++epoch_;
}

void TweenSystem::Apply(LocalXTween& rec, void* target, float progress) {
  if (!target) return;
  Transform& transform = static_cast<SceneObject*>(target)->transform;
  glm::vec3 position = transform.LocalPosition();
  position.x = Lerp(rec.from, rec.to, progress);
  transform.SetLocalPosition(position);
  if (transform.HasChildren()) ++epoch_;
}

void TweenSystem::Apply(ValueTween& rec, void*, float progress) {
  if (!rec.set) return;
  rec.set(Lerp(rec.from, rec.to, progress));
  ++epoch_;  // a setter may move anything
}

void TweenSystem::Apply(FloatTween& rec, void*, float progress) {
  // A plain float moves nothing else: the parents' placements stay as they are.
  if (rec.value) *rec.value = Lerp(rec.from, rec.to, progress);
}

void TweenSystem::Apply(CounterTween& rec, void*, float progress) {
  const double span = static_cast<double>(rec.to) - static_cast<double>(rec.from);
  const int32_t shown =
      progress >= 1.0f ? rec.to
                       : static_cast<int32_t>(static_cast<double>(rec.from) +
                                              std::round(span * static_cast<double>(progress)));
  if ((rec.written && shown == rec.shown) || !rec.setText) return;
  rec.shown = shown;
  rec.written = true;
  char buffer[16];
  rec.setText(FormatThousandsInto(shown, buffer));
  ++epoch_;
}

namespace {

// The point at a distance along a path of straight segments, searching from `segment` on
// (a point found at a shorter distance lies on an earlier or the same segment) and leaving
// there the segment it was found on.
inline glm::vec3 PointAt(const auto* points, uint32_t count, float distance, uint32_t& segment) {
  for (uint32_t k = segment; k < count; ++k) {
    if (distance > points[k].distance && k + 1 < count) continue;
    segment = k;
    const float length = points[k].distance - points[k - 1].distance;
    if (length <= 0.0f) return points[k].at;
    const float f = std::clamp((distance - points[k - 1].distance) / length, 0.0f, 1.0f);
    return Lerp(points[k - 1].at, points[k].at, f);
  }
  return points[count - 1].at;
}

}  // namespace

void TweenSystem::Apply(PathTween& rec, void* target, float progress) {
  if (!target) return;
  Transform& transform = static_cast<SceneObject*>(target)->transform;
  // The points stay put (the record moves and a buffer is freed only in Sweep) while
  // handlers run below.
  const PathPoint* points = rec.Points();
  const uint32_t count = rec.count;
  const float total = rec.total;
  const float distance = progress >= 1.0f ? total : total * progress;
  const glm::vec3 position = PointAt(points, count, distance, rec.segment);
  // The parent's placement, worked out once for both writes: this transform's own write
  // does not move its parent.
  const Transform* parent = transform.Parent();
  const ParentPose* pose = parent ? &PoseOf(*parent) : nullptr;
  transform.SetLocalPosition(pose ? glm::vec3(pose->worldToLocal * glm::vec4(position, 1.0f)) : position);
  if (rec.lookAhead > 0.0f) {
    const float ahead = std::min(distance + rec.lookAhead * total, total);
    // A look-ahead point further along the point's own segment lies straight along it.
    const uint32_t segment = rec.segment;
    const glm::quat along = count > 1 ? points[segment].facing : glm::quat(0, 0, 0, 0);
    if (glm::dot(along, along) > 0.0f && ahead > distance && ahead <= points[segment].distance) {
      const glm::quat parentInverse = pose ? pose->inverseRotation : glm::quat(1, 0, 0, 0);
      if (rec.facedSegment != segment || rec.facedParent != parentInverse) {
        rec.facedSegment = segment;
        rec.facedParent = parentInverse;
        rec.localFacing = pose ? glm::normalize(parentInverse * along) : along;
      }
      transform.SetLocalRotation(rec.localFacing);
    } else {
      FaceAhead(rec, transform, pose, position, ahead);
    }
  }
  if (transform.HasChildren()) ++epoch_;
  const int32_t next = rec.nextWaypoint;
  if (next < static_cast<int32_t>(count) && (progress >= 1.0f || points[next].distance <= distance))
    ReportWaypoints(rec, progress, distance);
}

// Turns a path's target towards its look-ahead point where that lies past the point's own
// segment (a corner ahead, or the path's end).
void TweenSystem::FaceAhead(PathTween& rec, Transform& transform, const ParentPose* pose, glm::vec3 position,
                            float ahead) {
  glm::vec3 direction = PointAt(rec.Points(), rec.count, ahead, rec.aheadSegment) - position;
  if (!rec.full3D) direction.y = 0.0f;
  // At the very end nothing lies ahead: the facing stays as it was.
  if (glm::dot(direction, direction) <= 1e-12f) return;
  const glm::quat facing = LookRotation(direction);
  transform.SetLocalRotation(pose ? glm::normalize(pose->inverseRotation * facing) : facing);
}

// Reports every point of a path passed, in order; a handler may kill or restart the tween.
void TweenSystem::ReportWaypoints(PathTween& rec, float progress, float distance) {
  Common& c = rec.c;
  const uint16_t plays = c.plays;
  while (rec.nextWaypoint < static_cast<int32_t>(rec.count)) {
    const int32_t next = rec.nextWaypoint;
    if (progress < 1.0f && rec.Points()[next].distance > distance) break;
    rec.nextWaypoint = next + 1;
    Invoke(c, &Extra::waypoint, "waypoint handler", next);
    if (c.phase == Phase::Free || c.plays != plays) break;
  }
}

// --- handlers ---------------------------------------------------------------------------

template <class F>
void TweenSystem::SetHandler(Tween tween, Handler<F> Extra::*handler, InlineFunction<F> fn) {
  if (!Find(tween)) return;
  Handler<F>& slot = extras_[tween.index_].*handler;
  slot.fn = std::move(fn);
  ++slot.version;
}

template <class F, class... Args>
void TweenSystem::Invoke(const Common& c, Handler<F> Extra::*handler, const char* call, Args... args) {
  const uint32_t slot = c.slot;
  Handler<F>& held = extras_[slot].*handler;
  if (!held.fn) return;
  // The handler runs from a local, so it may replace itself, kill its tween or make new
  // tweens (which can move the slots) while it runs; it is put back unless it was replaced.
  // Nothing of `c` is read after the call: outside the frame a handler may clear the lists.
  InlineFunction<F> fn = std::move(held.fn);
  held.fn = nullptr;
  const uint32_t version = held.version;
  const uint32_t generation = slots_[slot].generation;
  const TargetKind kind = c.targetKind;
  const HandleId target = c.target;
  try {
    fn(args...);
  } catch (const std::exception& e) {
    ReportError(kind, target, call, e.what());
  } catch (...) {
    ReportError(kind, target, call, "unknown error");
  }
  ++epoch_;  // a handler may move anything
  Handler<F>& after = extras_[slot].*handler;
  if (slots_[slot].generation == generation && after.version == version) after.fn = std::move(fn);
}

void TweenSystem::ReportError(TargetKind kind, HandleId target, const char* call,
                              std::string_view what) {
  void* p = kind == TargetKind::None ? nullptr : Handles::Resolve(target);
  const std::string name = std::string("tween ") + call;
  if (kind == TargetKind::Component && p) {
    world_.ReportError(*static_cast<Component*>(p), name, what);
    return;
  }
  const std::string where = kind == TargetKind::Object && p ? static_cast<SceneObject*>(p)->Path() + ": " : "";
  Log::Error(where + name + ": " + std::string(what));
}

}  // namespace relic
