#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace relic {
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

glm::quat ToQuat(glm::vec4 v) { return glm::quat(v.w, v.x, v.y, v.z); }
glm::vec4 FromQuat(glm::quat q) { return glm::vec4(q.x, q.y, q.z, q.w); }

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

bool Tween::IsAlive() const {
  TweenSystem* system = Running();
  return system && system->Find(*this);
}

bool Tween::IsPlaying() const {
  TweenSystem* system = Running();
  const TweenSystem::State* state = system ? system->Find(*this) : nullptr;
  return state && state->phase == TweenSystem::Phase::Playing;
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
  if (TweenSystem::State* state = system ? system->Find(*this) : nullptr) state->autoKill = autoKill;
  return *this;
}

Tween Tween::ChangeEndValue(glm::vec3 end, bool snapStart) const {
  TweenSystem* system = Running();
  TweenSystem::State* state = system ? system->Find(*this) : nullptr;
  using Kind = TweenSystem::Kind;
  if (!state || (state->kind != Kind::Move && state->kind != Kind::MoveBody &&
                 state->kind != Kind::Jump && state->kind != Kind::Scale))
    return *this;
  if (snapStart && !system->TargetGone(*state)) state->from = system->CurrentValue(*state);
  state->to = glm::vec4(end, 0.0f);
  return *this;
}

Tween Tween::ChangeEndValue(float end, bool snapStart) const {
  TweenSystem* system = Running();
  TweenSystem::State* state = system ? system->Find(*this) : nullptr;
  using Kind = TweenSystem::Kind;
  if (!state || (state->kind != Kind::LocalX && state->kind != Kind::Value)) return *this;
  // The current value first: a value tween's is worked out from its old end.
  if (snapStart && !system->TargetGone(*state)) state->from.x = system->CurrentValue(*state).x;
  state->to.x = end;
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

// --- making tweens ----------------------------------------------------------------------

TweenSystem::TweenSystem(World& world) : world_(world) {
  static_assert(sizeof(State) <= 64, "the per-frame state of a tween fits a cache line");
  states_.reserve(256);
  extras_.reserve(256);
  order_.reserve(256);
  free_.reserve(256);
  freePaths_.reserve(16);
}

TweenSystem::~TweenSystem() = default;

TweenSystem::State* TweenSystem::Find(Tween tween) {
  if (tween.generation_ == 0 || tween.index_ >= states_.size()) return nullptr;
  State& state = states_[tween.index_];
  return state.generation == tween.generation_ ? &state : nullptr;
}

const TweenSystem::State* TweenSystem::Find(Tween tween) const {
  return const_cast<TweenSystem*>(this)->Find(tween);
}

Tween TweenSystem::Create(Kind kind, TargetKind targetKind, HandleId target, float duration) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(states_.size());
    states_.emplace_back();
    setters_.emplace_back();
    extras_.emplace_back();
  }
  State& state = states_[index];
  state = State{};
  state.generation = NewGeneration();
  state.kind = kind;
  state.phase = Phase::Playing;
  state.targetKind = targetKind;
  state.target = target;
  state.duration = std::max(duration, 0.0f);
  order_.push_back(index);
  return Tween(index, state.generation);
}

Tween TweenSystem::Create(Kind kind, Transform& target, glm::vec4 end, float duration) {
  const Tween tween = Create(kind, TargetKind::Object, target.Handle(), duration);
  State& state = states_[tween.index_];
  state.from = CurrentValue(state);
  state.to = end;
  return tween;
}

Tween TweenSystem::Move(Transform& target, glm::vec3 end, float duration) {
  return Create(Kind::Move, target, glm::vec4(end, 0.0f), duration);
}

Tween TweenSystem::Move(RigidBody& body, glm::vec3 end, float duration) {
  const Tween tween = Create(Kind::MoveBody, TargetKind::Component, body.Handle(), duration);
  State& state = states_[tween.index_];
  state.from = CurrentValue(state);
  state.to = glm::vec4(end, 0.0f);
  return tween;
}

Tween TweenSystem::Jump(Transform& target, glm::vec3 end, float height, int jumps, float duration) {
  const Tween tween = Create(Kind::Jump, target, glm::vec4(end, 0.0f), duration);
  Extra& extra = extras_[tween.index_];
  extra.jumpHeight = height;
  extra.jumps = std::max(jumps, 1);
  return tween;
}

Tween TweenSystem::Path(Transform& target, std::span<const glm::vec3> waypoints, float duration,
                        const PathOptions& options) {
  const glm::vec3 start = target.Position();
  const glm::vec3 end = waypoints.empty() ? start : waypoints.back();
  const Tween tween = Create(Kind::Path, target, glm::vec4(end, 0.0f), duration);
  uint32_t index;
  if (!freePaths_.empty()) {
    index = freePaths_.back();
    freePaths_.pop_back();
  } else {
    index = static_cast<uint32_t>(paths_.size());
    paths_.emplace_back();
  }
  extras_[tween.index_].path = index;
  PathData& path = paths_[index];
  path.points.clear();
  path.points.push_back(start);
  path.points.insert(path.points.end(), waypoints.begin(), waypoints.end());
  path.distances.clear();
  path.distances.push_back(0.0f);
  for (size_t k = 1; k < path.points.size(); ++k)
    path.distances.push_back(path.distances.back() + glm::length(path.points[k] - path.points[k - 1]));
  path.options = options;
  path.nextWaypoint = 0;
  return tween;
}

Tween TweenSystem::Scale(Transform& target, glm::vec3 end, float duration) {
  return Create(Kind::Scale, target, glm::vec4(end, 0.0f), duration);
}

Tween TweenSystem::Scale(Transform& target, float end, float duration) {
  return Scale(target, glm::vec3(end), duration);
}

Tween TweenSystem::Rotate(Transform& target, glm::quat end, float duration) {
  return Create(Kind::Rotate, target, FromQuat(glm::normalize(end)), duration);
}

Tween TweenSystem::LookAlong(Transform& target, glm::vec3 direction, float duration) {
  const bool none = glm::dot(direction, direction) < 1e-12f;
  return Rotate(target, none ? target.Rotation() : LookRotation(direction), duration);
}

Tween TweenSystem::LocalX(Transform& target, float end, float duration) {
  return Create(Kind::LocalX, target, glm::vec4(end, 0.0f, 0.0f, 0.0f), duration);
}

Tween TweenSystem::Value(Ref<Component> target, float from, float to, float duration,
                         InlineFunction<void(float)> set) {
  const HandleId id = target.Id();
  const Tween tween =
      Create(Kind::Value, id.index == 0 ? TargetKind::None : TargetKind::Component, id, duration);
  State& state = states_[tween.index_];
  state.from.x = from;
  state.to.x = to;
  setters_[tween.index_] = std::move(set);
  return tween;
}

Tween TweenSystem::Fade(Image& image, float end, float duration) {
  Image* target = &image;
  return Value(Ref<Component>(static_cast<Component*>(target)), image.color.w, end, duration,
               [target](float opacity) { target->color.w = opacity; });
}

Tween TweenSystem::Counter(Ref<Component> target, int from, int to, float duration,
                           InlineFunction<void(std::string_view)> setText) {
  const HandleId id = target.Id();
  const Tween tween =
      Create(Kind::Counter, id.index == 0 ? TargetKind::None : TargetKind::Component, id, duration);
  Extra& extra = extras_[tween.index_];
  extra.countFrom = from;
  extra.countTo = to;
  extra.countShown = from;
  extra.countWritten = false;
  extra.setText = std::move(setText);
  return tween;
}

// --- ending tweens ----------------------------------------------------------------------

int TweenSystem::KillTweensOf(const SceneObject& target) {
  int killed = 0;
  for (uint32_t index = 0; index < states_.size(); ++index) {
    const State& state = states_[index];
    if (state.generation != 0 && state.targetKind == TargetKind::Object &&
        state.target == target.Handle()) {
      Release(index);
      ++killed;
    }
  }
  return killed;
}

int TweenSystem::KillTweensOf(const Component& target) {
  int killed = 0;
  for (uint32_t index = 0; index < states_.size(); ++index) {
    const State& state = states_[index];
    if (state.generation != 0 && state.targetKind == TargetKind::Component &&
        state.target == target.Handle()) {
      Release(index);
      ++killed;
    }
  }
  return killed;
}

int TweenSystem::AliveCount() const {
  int alive = 0;
  for (const State& state : states_) alive += state.generation != 0 ? 1 : 0;
  return alive;
}

void TweenSystem::Release(uint32_t index) {
  // The slot's handlers and setters are dropped in Sweep, never while one of them may be
  // running, and the slot is reused only after that.
  State& state = states_[index];
  state.generation = 0;
  state.phase = Phase::Free;
  anyReleased_ = true;
}

void TweenSystem::Clear() {
  for (uint32_t index = 0; index < states_.size(); ++index)
    if (states_[index].generation != 0) Release(index);
  // Inside Update the loop still walks the list; it sweeps when it is done.
  if (!updating_) Sweep();
}

void TweenSystem::Sweep() {
  if (!anyReleased_) return;
  anyReleased_ = false;
  size_t kept = 0;
  for (const uint32_t index : order_) {
    if (states_[index].generation != 0) {
      order_[kept++] = index;
      continue;
    }
    Extra& extra = extras_[index];
    extra.start.fn = nullptr;
    extra.waypoint.fn = nullptr;
    extra.complete.fn = nullptr;
    extra.setText = nullptr;
    setters_[index] = nullptr;
    if (extra.path != kNoPath) {
      freePaths_.push_back(extra.path);
      extra.path = kNoPath;
    }
    free_.push_back(index);
  }
  order_.resize(kept);
}

// --- the frame --------------------------------------------------------------------------

inline void TweenSystem::Apply(uint32_t index, float progress) {
  const State& state = states_[index];
  switch (state.kind) {
    case Kind::Value:
      if (const auto& set = setters_[index]) set(Lerp(state.from.x, state.to.x, progress));
      return;
    case Kind::Counter:
      return ApplyCounter(index, progress);
    case Kind::Path:
      return ApplyPath(index, progress);
    default:
      return ApplyToTarget(index, progress);
  }
}

void TweenSystem::Update(float dt) {
  if (dt > 0.0f) {
    updating_ = true;
    // Tweens made by handlers are appended past `count`: they join at the next frame.
    const size_t count = order_.size();
    for (size_t k = 0; k < count; ++k) {
      const uint32_t index = order_[k];
      State& state = states_[index];
      if (state.phase != Phase::Playing) {
        // A kept tween waiting for a restart goes with its target, like a running one.
        if (state.phase == Phase::Finished && state.targetKind != TargetKind::None &&
            TargetGone(state))
          Release(index);
        continue;
      }
      if (state.targetKind != TargetKind::None && TargetGone(state)) {
        Release(index);
        continue;
      }
      const uint32_t generation = state.generation;
      if (!state.started && !Start(index)) continue;
      State& playing = states_[index];  // the start handler may have moved the pool
      playing.elapsed += static_cast<double>(dt);
      const uint16_t plays = playing.plays;
      const bool timeIsUp = playing.elapsed >= static_cast<double>(playing.duration);
      Apply(index, EasedProgress(playing.elapsed, playing.duration));
      if (!timeIsUp) continue;
      // Unless a handler inside Apply killed or restarted it.
      const State& after = states_[index];
      if (after.generation == generation && after.plays == plays && after.phase == Phase::Playing)
        Finish(index);
    }
    updating_ = false;
  }
  Sweep();
}

bool TweenSystem::Start(uint32_t index) {
  const uint32_t generation = states_[index].generation;
  states_[index].started = true;
  Invoke(index, &Extra::start, "start handler");
  return states_[index].generation == generation && states_[index].phase == Phase::Playing;
}

void TweenSystem::ApplyToTarget(uint32_t index, float progress) {
  const State& state = states_[index];
  void* target = Handles::Resolve(state.target);
  if (!target) return;
  if (state.kind == Kind::MoveBody) {
    static_cast<RigidBody*>(static_cast<Component*>(target))
        ->MoveTo(glm::vec3(Lerp(state.from, state.to, progress)));
    return;
  }
  Transform& transform = static_cast<SceneObject*>(target)->transform;
  switch (state.kind) {
    case Kind::Move:
      transform.SetPosition(glm::vec3(Lerp(state.from, state.to, progress)));
      break;
    case Kind::Jump: {
      const Extra& extra = extras_[index];
      glm::vec3 position = glm::vec3(Lerp(state.from, state.to, progress));
      // Each hop is a parabola over its share of the way, 0 at both ends, `height` midway.
      const float along = progress * static_cast<float>(extra.jumps);
      const float hop = along - std::floor(along);
      position.y += extra.jumpHeight * 4.0f * hop * (1.0f - hop);
      transform.SetPosition(position);
      break;
    }
    case Kind::Scale:
      transform.localScale = glm::vec3(Lerp(state.from, state.to, progress));
      break;
    case Kind::Rotate:
      transform.SetRotation(progress >= 1.0f ? ToQuat(state.to)
                                             : glm::slerp(ToQuat(state.from), ToQuat(state.to), progress));
      break;
    case Kind::LocalX:
      transform.localPosition.x = Lerp(state.from.x, state.to.x, progress);
      break;
    default:
      break;
  }
}

void TweenSystem::ApplyCounter(uint32_t index, float progress) {
  const uint32_t generation = states_[index].generation;
  Extra& extra = extras_[index];
  const double span = static_cast<double>(extra.countTo) - static_cast<double>(extra.countFrom);
  const int32_t shown =
      progress >= 1.0f ? extra.countTo
                       : static_cast<int32_t>(static_cast<double>(extra.countFrom) +
                                              std::round(span * static_cast<double>(progress)));
  if ((extra.countWritten && shown == extra.countShown) || !extra.setText) return;
  extra.countShown = shown;
  extra.countWritten = true;
  char buffer[16];
  // Run from a local: the setter may make tweens, which can move the pool.
  InlineFunction<void(std::string_view)> setText = std::move(extra.setText);
  setText(FormatThousandsInto(shown, buffer));
  if (states_[index].generation == generation) extras_[index].setText = std::move(setText);
}

namespace {

// The point at a distance along a path of straight segments.
glm::vec3 PointAt(const std::vector<glm::vec3>& points, const std::vector<float>& distances,
                  float distance) {
  for (size_t k = 1; k < points.size(); ++k) {
    if (distance > distances[k] && k + 1 < points.size()) continue;
    const float length = distances[k] - distances[k - 1];
    if (length <= 0.0f) return points[k];
    const float f = std::clamp((distance - distances[k - 1]) / length, 0.0f, 1.0f);
    return Lerp(points[k - 1], points[k], f);
  }
  return points.back();
}

}  // namespace

void TweenSystem::ApplyPath(uint32_t index, float progress) {
  const uint32_t generation = states_[index].generation;
  const uint16_t plays = states_[index].plays;
  Transform& transform = static_cast<SceneObject*>(Handles::Resolve(states_[index].target))->transform;
  // Path data stays put (a deque, freed only in Sweep) while handlers run below.
  PathData& path = paths_[extras_[index].path];
  const float total = path.distances.back();
  const float distance = progress >= 1.0f ? total : total * progress;
  const glm::vec3 position = PointAt(path.points, path.distances, distance);
  transform.SetPosition(position);
  if (path.options.lookAhead > 0.0f) {
    const float ahead = std::min(distance + path.options.lookAhead * total, total);
    glm::vec3 direction = PointAt(path.points, path.distances, ahead) - position;
    if (!path.options.full3D) direction.y = 0.0f;
    // At the very end nothing lies ahead: the facing stays as it was.
    if (glm::dot(direction, direction) > 1e-12f) transform.SetRotation(LookRotation(direction));
  }
  // Report every point passed, in order; a handler may kill or restart the tween.
  while (path.nextWaypoint < static_cast<int>(path.points.size())) {
    const int next = path.nextWaypoint;
    if (progress < 1.0f && path.distances[static_cast<size_t>(next)] > distance) break;
    path.nextWaypoint = next + 1;
    Invoke(index, &Extra::waypoint, "waypoint handler", next);
    if (states_[index].generation != generation || states_[index].plays != plays) break;
  }
}

void TweenSystem::Finish(uint32_t index) {
  State& state = states_[index];
  const uint32_t generation = state.generation;
  const uint16_t plays = state.plays;
  state.phase = Phase::Finished;
  Invoke(index, &Extra::complete, "completion handler");
  // Dropped after its handler, unless kept, killed or restarted in the meantime.
  const State& after = states_[index];
  if (after.generation == generation && after.plays == plays && after.autoKill &&
      after.phase == Phase::Finished)
    Release(index);
}

void TweenSystem::Restart(Tween tween) {
  State* state = Find(tween);
  if (!state) return;
  state->elapsed = 0.0;
  ++state->plays;
  extras_[tween.index_].countWritten = false;
  if (extras_[tween.index_].path != kNoPath) paths_[extras_[tween.index_].path].nextWaypoint = 0;
  if (state->phase != Phase::Finished) return;
  state->phase = Phase::Playing;
  state->started = true;
  Invoke(tween.index_, &Extra::start, "start handler");
}

bool TweenSystem::TargetGone(const State& state) const {
  if (state.targetKind == TargetKind::None) return false;
  void* target = Handles::Resolve(state.target);
  if (!target) return true;
  if (state.targetKind == TargetKind::Object) return static_cast<SceneObject*>(target)->IsDestroying();
  return static_cast<Component*>(target)->Object().IsDestroying();
}

glm::vec4 TweenSystem::CurrentValue(const State& state) const {
  void* target = Handles::Resolve(state.target);
  switch (state.kind) {
    case Kind::Move:
    case Kind::Jump:
    case Kind::Path:
      return glm::vec4(static_cast<SceneObject*>(target)->transform.Position(), 0.0f);
    case Kind::MoveBody:
      return glm::vec4(static_cast<Component*>(target)->GetTransform().Position(), 0.0f);
    case Kind::Scale:
      return glm::vec4(static_cast<SceneObject*>(target)->transform.localScale, 0.0f);
    case Kind::Rotate:
      return FromQuat(static_cast<SceneObject*>(target)->transform.Rotation());
    case Kind::LocalX:
      return glm::vec4(static_cast<SceneObject*>(target)->transform.localPosition.x, 0.0f, 0.0f, 0.0f);
    case Kind::Value:
      // What it wrote last: nothing has advanced it since.
      return glm::vec4(Lerp(state.from.x, state.to.x, EasedProgress(state.elapsed, state.duration)),
                       0.0f, 0.0f, 0.0f);
    case Kind::Counter:
      break;
  }
  return state.from;
}

template <class F>
void TweenSystem::SetHandler(Tween tween, Handler<F> Extra::*handler, InlineFunction<F> fn) {
  if (!Find(tween)) return;
  Handler<F>& slot = extras_[tween.index_].*handler;
  slot.fn = std::move(fn);
  ++slot.version;
}

template <class F, class... Args>
void TweenSystem::Invoke(uint32_t index, Handler<F> Extra::*handler, const char* call, Args... args) {
  Handler<F>& slot = extras_[index].*handler;
  if (!slot.fn) return;
  // The handler runs from a local, so it may replace itself, kill its tween or make new
  // tweens (which can move the pool) while it runs; it is put back unless it was replaced.
  InlineFunction<F> fn = std::move(slot.fn);
  slot.fn = nullptr;
  const uint32_t version = slot.version;
  const uint32_t generation = states_[index].generation;
  const TargetKind kind = states_[index].targetKind;
  const HandleId target = states_[index].target;
  try {
    fn(args...);
  } catch (const std::exception& e) {
    ReportError(kind, target, call, e.what());
  } catch (...) {
    ReportError(kind, target, call, "unknown error");
  }
  Handler<F>& after = extras_[index].*handler;
  if (states_[index].generation == generation && after.version == version) after.fn = std::move(fn);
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
