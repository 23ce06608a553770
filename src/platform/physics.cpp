// Rigid-body physics (see physics.h for what a step does and why).
#include "platform/physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/world.h"

// Sections: shapes, geometry, components, state, step, queries

namespace relic {

// --- shapes -----------------------------------------------------------------------------

ColliderShape ColliderShape::Sphere(glm::vec3 centre, float r) {
  ColliderShape s;
  s.kind = Kind::Round;
  s.center = s.a = s.b = centre;
  s.radius = r;
  return s;
}

Aabb ColliderShape::Bounds() const {
  if (kind == Kind::Round) {
    const glm::vec3 r(radius);
    return {glm::min(a, b) - r, glm::max(a, b) + r};
  }
  // Each world axis reaches as far as the box's three half axes project onto it.
  const glm::vec3 extent = glm::abs(axes[0]) * halfSize.x + glm::abs(axes[1]) * halfSize.y +
                           glm::abs(axes[2]) * halfSize.z;
  return {center - extent, center + extent};
}

void ColliderShape::Translate(glm::vec3 delta) {
  center += delta;
  a += delta;
  b += delta;
}

namespace {

// The world axes of a matrix's upper 3x3 and their lengths (the world scale along them).
void AxesOf(const glm::mat4& m, glm::mat3& axes, glm::vec3& lengths) {
  for (int i = 0; i < 3; ++i) {
    const glm::vec3 column(m[i]);
    lengths[i] = glm::length(column);
    axes[i] = lengths[i] > 1e-12f ? column / lengths[i] : glm::vec3(0.0f);
  }
  // A zero scale leaves an axis undefined; any unit vector keeps the box well formed.
  for (int i = 0; i < 3; ++i)
    if (lengths[i] <= 1e-12f) axes[i] = glm::mat3(1.0f)[i];
}

}  // namespace

ColliderShape BoxCollider::ShapeAt(const glm::mat4& m) const {
  ColliderShape s;
  glm::vec3 lengths;
  AxesOf(m, s.axes, lengths);
  s.kind = ColliderShape::Kind::Box;
  s.center = glm::vec3(m * glm::vec4(Center(), 1.0f));
  s.halfSize = glm::abs(size_) * lengths * 0.5f;
  return s;
}

ColliderShape SphereCollider::ShapeAt(const glm::mat4& m) const {
  glm::mat3 axes;
  glm::vec3 lengths;
  AxesOf(m, axes, lengths);
  const float scale = std::max({lengths.x, lengths.y, lengths.z});
  return ColliderShape::Sphere(glm::vec3(m * glm::vec4(Center(), 1.0f)), std::abs(radius_) * scale);
}

ColliderShape CapsuleCollider::ShapeAt(const glm::mat4& m) const {
  glm::mat3 axes;
  glm::vec3 lengths;
  AxesOf(m, axes, lengths);
  ColliderShape s;
  s.kind = ColliderShape::Kind::Round;
  s.center = glm::vec3(m * glm::vec4(Center(), 1.0f));
  s.radius = std::abs(radius_) * std::max(lengths.x, lengths.z);
  // The segment runs between the centres of the two end caps; a capsule shorter than its
  // diameter is a sphere.
  const float half = std::max(std::abs(height_) * lengths.y * 0.5f - s.radius, 0.0f);
  s.a = s.center - axes[1] * half;
  s.b = s.center + axes[1] * half;
  return s;
}

// --- geometry ---------------------------------------------------------------------------

namespace {

// The gap between two shapes: negative when they overlap (by how much), with the direction
// that moves the first one away from the second and a point roughly where they meet.
struct Gap {
  float distance = 0.0f;
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec3 point{0.0f};
};

// The signed distance from a point to a box, with the outward direction at the nearest
// surface point.
float BoxDistance(const ColliderShape& box, glm::vec3 p, glm::vec3& normal) {
  const glm::vec3 q = glm::transpose(box.axes) * (p - box.center);
  const glm::vec3 d = glm::abs(q) - box.halfSize;
  const glm::vec3 side(q.x < 0 ? -1.0f : 1.0f, q.y < 0 ? -1.0f : 1.0f, q.z < 0 ? -1.0f : 1.0f);
  const glm::vec3 outside = glm::max(d, glm::vec3(0.0f));
  const float outsideLength = glm::length(outside);
  if (outsideLength > 0.0f) {
    normal = box.axes * (side * outside / outsideLength);
    return outsideLength;
  }
  // Inside: the nearest face is the one with the least depth.
  int axis = 0;
  if (d.y > d[axis]) axis = 1;
  if (d.z > d[axis]) axis = 2;
  normal = box.axes[axis] * side[axis];
  return d[axis];
}

// The same distance alone, for a point already in the box's own space (centred, unturned):
// the measure a search along a segment takes many times, so it leaves out the direction.
float BoxDepth(glm::vec3 halfSize, glm::vec3 local) {
  const glm::vec3 d = glm::abs(local) - halfSize;
  const float outsideLength = glm::length(glm::max(d, glm::vec3(0.0f)));
  return outsideLength > 0.0f ? outsideLength : std::max({d.x, d.y, d.z});
}

// The point of a segment nearest to a point, as a fraction along it.
float NearestOnSegment(glm::vec3 a, glm::vec3 b, glm::vec3 p) {
  const glm::vec3 ab = b - a;
  const float length2 = glm::dot(ab, ab);
  return length2 > 1e-12f ? glm::clamp(glm::dot(p - a, ab) / length2, 0.0f, 1.0f) : 0.0f;
}

// The nearest points of two segments, as fractions along each.
void NearestBetweenSegments(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2, float& s,
                            float& t) {
  const glm::vec3 d1 = q1 - p1;
  const glm::vec3 d2 = q2 - p2;
  const glm::vec3 r = p1 - p2;
  const float a = glm::dot(d1, d1);
  const float e = glm::dot(d2, d2);
  const float f = glm::dot(d2, r);
  constexpr float tiny = 1e-12f;
  if (a <= tiny && e <= tiny) {
    s = t = 0.0f;
    return;
  }
  if (a <= tiny) {
    s = 0.0f;
    t = glm::clamp(f / e, 0.0f, 1.0f);
    return;
  }
  const float c = glm::dot(d1, r);
  if (e <= tiny) {
    t = 0.0f;
    s = glm::clamp(-c / a, 0.0f, 1.0f);
    return;
  }
  const float b = glm::dot(d1, d2);
  const float denominator = a * e - b * b;
  // Parallel segments have no single nearest pair; any point of the first will do.
  s = denominator > tiny ? glm::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
  t = (b * s + f) / e;
  if (t < 0.0f) {
    t = 0.0f;
    s = glm::clamp(-c / a, 0.0f, 1.0f);
  } else if (t > 1.0f) {
    t = 1.0f;
    s = glm::clamp((b - c) / a, 0.0f, 1.0f);
  }
}

Gap RoundRound(const ColliderShape& x, const ColliderShape& y) {
  float s = 0.0f;
  float t = 0.0f;
  NearestBetweenSegments(x.a, x.b, y.a, y.b, s, t);
  const glm::vec3 px = x.a + (x.b - x.a) * s;
  const glm::vec3 py = y.a + (y.b - y.a) * t;
  const glm::vec3 d = px - py;
  const float length = glm::length(d);
  Gap gap;
  // Centres that meet give no direction; straight up lifts the first one out.
  gap.normal = length > 1e-6f ? d / length : glm::vec3(0.0f, 1.0f, 0.0f);
  gap.distance = length - x.radius - y.radius;
  gap.point = py + gap.normal * y.radius;
  return gap;
}

// A round shape against a box. The box's signed distance is convex, so along the segment
// it has one valley; a golden-section search finds its lowest point (one new measure per
// round, the interval shrinking to a millionth of the segment), and the two ends are tried
// too, which settles the usual upright capsule on a flat top exactly. A valley at an end
// shows in the slope there, and then needs no search. The search measures in the box's own
// space, where the segment is turned once instead of at every point.
Gap RoundBox(const ColliderShape& round, const ColliderShape& box) {
  const glm::mat3 toBox = glm::transpose(box.axes);
  const glm::vec3 from = toBox * (round.a - box.center);
  const glm::vec3 along = toBox * (round.b - round.a);
  auto distanceAt = [&](float t) { return BoxDepth(box.halfSize, from + along * t); };
  float best = 0.0f;
  // Far enough in from an end that the two measures differ by more than a float's rounding,
  // near enough that what the test could miss of the valley is at most 5e-5 of the segment.
  constexpr float kNudge = 1e-4f;
  if (!(glm::dot(along, along) > 1e-12f)) {
    // A sphere: one point to measure.
  } else if (distanceAt(1.0f) <= distanceAt(1.0f - kNudge)) {
    best = 1.0f;  // the valley's bottom is at an end: beyond it the measure only rises
  } else if (distanceAt(0.0f) <= distanceAt(kNudge)) {
    best = 0.0f;
  } else {
    constexpr float kGolden = 0.618034f;  // (sqrt(5) - 1) / 2
    constexpr int kRounds = 28;           // 0.618^28: under 1.5e-6
    float lo = 0.0f;
    float hi = 1.0f;
    float m1 = hi - kGolden;
    float m2 = lo + kGolden;
    float d1 = distanceAt(m1);
    float d2 = distanceAt(m2);
    for (int i = 0; i < kRounds; ++i) {
      if (d1 < d2) {
        hi = m2;
        m2 = m1;
        d2 = d1;
        m1 = hi - kGolden * (hi - lo);
        d1 = distanceAt(m1);
      } else {
        lo = m1;
        m1 = m2;
        d1 = d2;
        m2 = lo + kGolden * (hi - lo);
        d2 = distanceAt(m2);
      }
    }
    best = 0.5f * (lo + hi);
    float bestDistance = distanceAt(best);
    for (float end : {0.0f, 1.0f}) {
      const float atEnd = distanceAt(end);
      if (atEnd <= bestDistance) {
        best = end;
        bestDistance = atEnd;
      }
    }
  }
  const glm::vec3 p = round.a + (round.b - round.a) * best;
  glm::vec3 normal;
  const float distance = BoxDistance(box, p, normal);
  Gap gap;
  gap.normal = normal;
  gap.distance = distance - round.radius;
  gap.point = p - normal * distance;
  return gap;
}

// Two boxes by the separating axis test: the face normals of both and the cross products
// of their edges. The axis of largest separation gives the gap (a lower bound of the true
// distance when apart, the least overlap when they overlap).
Gap BoxBox(const ColliderShape& x, const ColliderShape& y) {
  const glm::vec3 between = y.center - x.center;
  Gap gap;
  gap.distance = -std::numeric_limits<float>::max();
  auto tryAxis = [&](glm::vec3 axis, float bias) {
    const float rx = x.halfSize.x * std::abs(glm::dot(x.axes[0], axis)) +
                     x.halfSize.y * std::abs(glm::dot(x.axes[1], axis)) +
                     x.halfSize.z * std::abs(glm::dot(x.axes[2], axis));
    const float ry = y.halfSize.x * std::abs(glm::dot(y.axes[0], axis)) +
                     y.halfSize.y * std::abs(glm::dot(y.axes[1], axis)) +
                     y.halfSize.z * std::abs(glm::dot(y.axes[2], axis));
    const float along = glm::dot(between, axis);
    const float separation = std::abs(along) - rx - ry;
    if (separation - bias > gap.distance) {
      gap.distance = separation;
      gap.normal = along > 0.0f ? -axis : axis;
    }
  };
  for (int i = 0; i < 3; ++i) tryAxis(x.axes[i], 0.0f);
  for (int i = 0; i < 3; ++i) tryAxis(y.axes[i], 0.0f);
  // Edge axes must beat the face axes clearly, so resting boxes push along face normals.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const glm::vec3 c = glm::cross(x.axes[i], y.axes[j]);
      const float length = glm::length(c);
      if (length > 1e-4f) tryAxis(c / length, 1e-4f);
    }
  const glm::vec3 local = glm::transpose(y.axes) * (x.center - y.center);
  gap.point = y.center + y.axes * glm::clamp(local, -y.halfSize, y.halfSize);
  return gap;
}

Gap Between(const ColliderShape& x, const ColliderShape& y) {
  using Kind = ColliderShape::Kind;
  if (x.kind == Kind::Round && y.kind == Kind::Round) return RoundRound(x, y);
  if (x.kind == Kind::Round) return RoundBox(x, y);
  if (y.kind == Kind::Round) {
    Gap gap = RoundBox(y, x);
    gap.normal = -gap.normal;
    return gap;
  }
  return BoxBox(x, y);
}

// The entry distance of a ray into a sphere, if it starts outside and hits within range.
bool RaySphere(glm::vec3 o, glm::vec3 d, glm::vec3 c, float r, float& t) {
  const glm::vec3 oc = o - c;
  const float b = glm::dot(oc, d);
  const float cc = glm::dot(oc, oc) - r * r;
  if (cc <= 0.0f) return false;  // starts inside
  const float h = b * b - cc;
  if (h < 0.0f || b > 0.0f) return false;
  t = -b - std::sqrt(h);
  return true;
}

bool RayShape(const ColliderShape& s, glm::vec3 o, glm::vec3 d, float& t) {
  if (s.kind == ColliderShape::Kind::Box) {
    const glm::vec3 lo = glm::transpose(s.axes) * (o - s.center);
    const glm::vec3 ld = glm::transpose(s.axes) * d;
    float enter = -std::numeric_limits<float>::max();
    float leave = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
      if (std::abs(ld[i]) < 1e-9f) {
        if (std::abs(lo[i]) > s.halfSize[i]) return false;
        continue;
      }
      float t1 = (-s.halfSize[i] - lo[i]) / ld[i];
      float t2 = (s.halfSize[i] - lo[i]) / ld[i];
      if (t1 > t2) std::swap(t1, t2);
      enter = std::max(enter, t1);
      leave = std::min(leave, t2);
    }
    if (enter > leave || enter < 0.0f) return false;
    t = enter;
    return true;
  }
  // A round shape: its two end spheres and the cylinder between them.
  if (glm::length(s.a - s.b) <= 1e-6f) return RaySphere(o, d, s.a, s.radius, t);
  {
    // Starting inside counts as no hit, as for the other shapes.
    const glm::vec3 near = s.a + (s.b - s.a) * NearestOnSegment(s.a, s.b, o);
    if (glm::dot(o - near, o - near) <= s.radius * s.radius) return false;
  }
  bool hit = false;
  float best = std::numeric_limits<float>::max();
  auto keep = [&](float candidate) {
    if (candidate < best) {
      best = candidate;
      hit = true;
    }
  };
  float ts = 0.0f;
  if (RaySphere(o, d, s.a, s.radius, ts)) keep(ts);
  if (RaySphere(o, d, s.b, s.radius, ts)) keep(ts);
  const glm::vec3 axis = glm::normalize(s.b - s.a);
  const float length = glm::length(s.b - s.a);
  const glm::vec3 oa = o - s.a;
  const glm::vec3 dp = d - axis * glm::dot(d, axis);
  const glm::vec3 op = oa - axis * glm::dot(oa, axis);
  const float qa = glm::dot(dp, dp);
  if (qa > 1e-12f) {
    const float qb = glm::dot(op, dp);
    const float qc = glm::dot(op, op) - s.radius * s.radius;
    const float h = qb * qb - qa * qc;
    if (h >= 0.0f) {
      const float tc = (-qb - std::sqrt(h)) / qa;
      const float along = glm::dot(oa + d * tc, axis);
      if (tc >= 0.0f && along >= 0.0f && along <= length) keep(tc);
    }
  }
  if (hit) t = best;
  return hit;
}

}  // namespace

// --- components -------------------------------------------------------------------------

ColliderSwitch& ColliderSwitch::operator=(bool on) {
  Component& component = owner_;
  if (component.enabled == on) return *this;
  if (!on) ++owner_.switchOffs_;
  component.enabled = on;
  owner_.Changed();
  return *this;
}

ColliderSwitch::operator bool() const { return static_cast<const Component&>(owner_).enabled; }

Collider::Collider(const Collider& other)
    : Component(other), center_(other.center_), isTrigger_(other.isTrigger_) {}

void Collider::Changed() {
  if (entry_ != kNoEntry) GetWorld().physics().MarkChanged(*this);
}

Collider::~Collider() { ++destroyed_; }

RigidBody* Collider::AttachedBody() const {
  for (const Transform* t = &GetTransform(); t; t = t->Parent())
    if (RigidBody* body = t->Object().Get<RigidBody>()) return body;
  return nullptr;
}

bool Collider::IsLive() const {
  const SceneObject& object = Object();
  return Component::enabled && object.ActiveInHierarchy() && !object.IsDestroying();
}

void Collider::OnCreate() { GetWorld().physics().Register(*this); }

RigidBody::RigidBody(const RigidBody& other)
    : Component(other),
      useGravity(other.useGravity),
      isKinematic(other.isKinematic),
      velocity(other.velocity) {}

void RigidBody::MoveTo(glm::vec3 position) {
  // The transform follows at once, so a second move before the next step starts from
  // this one instead of overwriting it: at 60 frames a second over 50 steps a second,
  // moves made every frame would otherwise lose a sixth of their way. A dynamic body's
  // move is swept through the solids on the way, so no frame time makes it jump a wall.
  if (!isKinematic && enabled && Object().ActiveInHierarchy())
    position = GetWorld().physics().SweepBody(*this, position);
  GetTransform().SetPosition(position);
  target_ = position;
  moving_ = true;
}

void RigidBody::OnCreate() { GetWorld().physics().Register(*this); }

namespace {

template <class T>
void ReflectCollider(TypeBuilder<T>& t) {
  t.Field("center", &Collider::Center, &Collider::SetCenter)
      .Field("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger);
}

}  // namespace

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  ReflectCollider(t);
  t.Field("size", &BoxCollider::Size, &BoxCollider::SetSize);
}

void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  ReflectCollider(t);
  t.Field("radius", &SphereCollider::Radius, &SphereCollider::SetRadius);
}

void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  ReflectCollider(t);
  t.Field("radius", &CapsuleCollider::Radius, &CapsuleCollider::SetRadius)
      .Field("height", &CapsuleCollider::Height, &CapsuleCollider::SetHeight);
}

void RigidBody::Reflect(TypeBuilder<RigidBody>& t) {
  t.Field("useGravity", &RigidBody::useGravity).Field("isKinematic", &RigidBody::isKinematic);
}

static const RegisterType<BoxCollider> registeredBox("BoxCollider");
static const RegisterType<SphereCollider> registeredSphere("SphereCollider");
static const RegisterType<CapsuleCollider> registeredCapsule("CapsuleCollider");
static const RegisterType<RigidBody> registeredBody("RigidBody");

// --- state ------------------------------------------------------------------------------

namespace {

constexpr int kNoBody = -1;
// Transforms up the parent chain whose versions a static collider remembers; a collider
// deeper than this recomputes its shape at every step that follows a watched change.
constexpr int kChainLinks = 6;
// A static collider spanning more cells than this is kept in a short list that every
// broad-phase query visits, instead of in every cell.
constexpr int kMaxCellsPerCollider = 64;
// Static colliders that moved since the broad phase was built are visited from a list, up
// to this many (or an eighth of the static colliders, when that is more); then it is built
// again.
constexpr size_t kMostMoved = 16;
// A swept move goes in pieces no shorter than this (a body of no thickness still ends), and
// in no more than this many (a move that long is lost from there on).
constexpr float kShortestPiece = 1e-3f;
constexpr int kMostPieces = 100000;

struct ChainLink {
  const Transform* transform = nullptr;
  uint32_t version = 0;
};

// What a pass over every collider reads (after some change of the scene) and what a query
// tests of each candidate (its stamp and bounds) share the entry's first cache line, so each
// touches as few lines as it can; the chain is read when transforms changed, the shape only
// when a query comes near.
struct alignas(64) ColliderEntry {
  Ref<Collider> ref;
  Collider* collider = nullptr;  // good while the handle is
  int body = kNoBody;            // index into the body list, as of the last step
  bool live = false;             // as of the last step
  bool objectLive = false;       // its object active and not being destroyed, as of then
  bool trigger = false;          // as of the last step
  bool cached = false;           // shape and bounds hold a step's result
  bool changed = false;          // its own fields changed since (it is in the change list)
  bool moved = false;            // its bounds changed since the broad phase was built
  bool known = false;            // read by a step: `live` and `trigger` hold what it read
  int chainLength = 0;
  Aabb bounds;
  mutable uint32_t visited = 0;  // broad-phase query stamp
  std::array<ChainLink, kChainLinks> chain{};
  ColliderShape shape;
};

struct BodyEntry {
  Ref<RigidBody> ref;
  RigidBody* body = nullptr;
  bool live = false;
};

// One contact of a pair of colliders. `first` is a body's collider; `low`/`high` order the
// pair for lookup whichever side found it.
struct Contact {
  HandleId first;
  HandleId second;
  uint64_t low = 0;
  uint64_t high = 0;
  uint32_t firstSwitchOffs = 0;
  uint32_t secondSwitchOffs = 0;
  bool trigger = false;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // from the second towards the first
};

// Room for n elements before an assign: assign reallocates to the exact size, so a count
// that creeps up would reallocate at every new high; this grows the buffer by doubling.
template <class T>
void MakeRoom(std::vector<T>& v, size_t n) {
  if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
}

uint64_t KeyOf(HandleId id) { return (static_cast<uint64_t>(id.index) << 32) | id.generation; }

bool ContactLess(const Contact& x, const Contact& y) {
  return x.low != y.low ? x.low < y.low : x.high < y.high;
}

// A spatial hash of the static colliders' bounds. Cells are hashed into a fixed number of
// buckets (two per collider); cells that share a bucket only add candidates, which the
// bounds test then drops. Built by counting into flat arrays that are kept for reuse.
class BroadPhase {
 public:
  void Build(const std::vector<ColliderEntry>& entries, const std::vector<uint32_t>& statics,
             float cell) {
    // An edge too small to invert (or none) takes 1: cells then only cost candidates.
    perCell_ = 1.0f / (cell >= 1e-30f ? cell : 1.0f);
    size_t buckets = 64;
    while (buckets < statics.size() * 2) buckets *= 2;
    mask_ = static_cast<uint32_t>(buckets - 1);
    MakeRoom(start_, buckets + 1);
    start_.assign(buckets + 1, 0);
    large_.clear();
    MakeRoom(all_, statics.size());
    all_.assign(statics.begin(), statics.end());
    for (uint32_t index : statics)
      ForCells(entries[index].bounds, [&](uint32_t bucket) { ++start_[bucket + 1]; }, index);
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    MakeRoom(items_, start_.back());
    items_.resize(start_.back());
    MakeRoom(fill_, buckets);
    fill_.assign(start_.begin(), start_.end() - 1);
    for (uint32_t index : statics)
      ForCells(entries[index].bounds, [&](uint32_t bucket) { items_[fill_[bucket]++] = index; },
               ~0u);
  }

  // Room for a build over this many static colliders, each in as many cells as the last
  // build's colliders were on average.
  void Reserve(size_t statics) {
    size_t buckets = 64;
    while (buckets < statics * 2) buckets *= 2;
    MakeRoom(start_, buckets + 1);
    MakeRoom(fill_, buckets);
    MakeRoom(all_, statics);
    const size_t cellsEach = all_.empty() ? 1 : (items_.size() + all_.size() - 1) / all_.size();
    MakeRoom(items_, statics * std::max<size_t>(cellsEach, 1));
  }

  // Calls visit(index) for every static collider whose cells the box touches (an index may
  // come more than once).
  // Forgets every collider (until the next build).
  void Reset() {
    start_.clear();
    items_.clear();
    large_.clear();
    all_.clear();
  }

  template <class F>
  void Query(const Aabb& box, F&& visit) const {
    if (start_.empty()) return;  // not built yet
    int lo[3];
    int hi[3];
    const long long buckets = static_cast<long long>(mask_) + 1;
    if (!CellRange(box, lo, hi) || CellCount(lo, hi, buckets) > buckets) {
      for (uint32_t index : all_) visit(index);
      return;
    }
    for (uint32_t index : large_) visit(index);
    for (int x = lo[0]; x <= hi[0]; ++x)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z) {
          const uint32_t bucket = Hash(x, y, z) & mask_;
          for (uint32_t i = start_[bucket]; i < start_[bucket + 1]; ++i) visit(items_[i]);
        }
  }

 private:
  static uint32_t Hash(int x, int y, int z) {
    return (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
           (static_cast<uint32_t>(z) * 83492791u);
  }
  // The number of cells in a range, saturated at `cap` + 1: a huge box spans more cells
  // than any integer holds. Spans are at most 2e8 + 1 (CellRange's clamp) and the count
  // before each product at most `cap`, so the products fit without a division.
  static long long CellCount(const int* lo, const int* hi, long long cap) {
    long long n = 1;
    for (int i = 0; i < 3; ++i) {
      const long long span = static_cast<long long>(hi[i]) - lo[i] + 1;
      if (span > cap) return cap + 1;
      n *= span;
      if (n > cap) return cap + 1;
    }
    return n;
  }
  // The cell of a coordinate, counted from the origin in cells (the floor of the coordinate
  // over the cell's edge), clamped to a range any int holds. A plain truncation set one
  // lower below zero, rather than a call to floor, which the page's code makes a library
  // call; any rule that never gives a larger coordinate a smaller cell would do, as long as
  // the build and the queries share it.
  int CellOf(float coordinate) const {
    constexpr float limit = 1e8f;
    const float cells = std::clamp(coordinate * perCell_, -limit, limit);
    const int cell = static_cast<int>(cells);
    return static_cast<float>(cell) > cells ? cell - 1 : cell;
  }
  // The cells a box covers; false for boxes with no finite extent.
  bool CellRange(const Aabb& box, int* lo, int* hi) const {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(box.min[i]) || !std::isfinite(box.max[i])) return false;
      lo[i] = CellOf(box.min[i]);
      hi[i] = CellOf(box.max[i]);
    }
    return true;
  }
  // Calls f(bucket) for each cell of a collider's bounds; a collider with too many cells
  // (or no finite bounds) goes to the large list instead, once (when `index` is given).
  template <class F>
  void ForCells(const Aabb& box, F&& f, uint32_t index) {
    int lo[3];
    int hi[3];
    if (!CellRange(box, lo, hi) ||
        CellCount(lo, hi, kMaxCellsPerCollider) > kMaxCellsPerCollider) {
      if (index != ~0u) large_.push_back(index);
      return;
    }
    for (int x = lo[0]; x <= hi[0]; ++x)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z) f(Hash(x, y, z) & mask_);
  }

  float perCell_ = 0.25f;  // cells per world unit
  uint32_t mask_ = 63;
  std::vector<uint32_t> start_;
  std::vector<uint32_t> fill_;
  std::vector<uint32_t> items_;
  std::vector<uint32_t> large_;
  std::vector<uint32_t> all_;
};

}  // namespace

struct PhysicsWorld::State {
  std::vector<ColliderEntry> entries;   // creation order
  std::vector<BodyEntry> bodies;        // creation order
  std::vector<uint32_t> statics;        // entries without a body
  std::vector<uint32_t> bodyColliders;  // entries with a body
  std::vector<uint32_t> unindexed;      // entries the broad phase does not know (bodies', new)
  std::vector<uint32_t> changed;        // entries whose own fields changed since the last step
  std::vector<uint32_t> moved;          // static entries whose bounds changed since the build
  std::vector<ColliderShape> bodyShapes;
  std::vector<uint32_t> candidates;
  std::vector<const Transform*> bodyTransforms;  // FindOwners' copy, in body order
  std::vector<Contact> contacts;  // the last step's, sorted by pair
  std::vector<Contact> found;     // this step's, in the order found
  std::vector<uint8_t> matched;
  std::vector<ContactEvent> events;
  mutable std::vector<uint32_t> queryHits;
  BroadPhase broadPhase;
  bool gridDirty = true;
  bool ownersDirty = true;             // colliders' bodies to be looked for again
  uint64_t parentChangesSeen = 0;      // Transform::ParentChanges() at the last step
  uint64_t watchedChangesSeen = 0;     // Transform::WatchedChanges() at the last step
  uint64_t destroyedSeen = 0;          // Collider::Destroyed() at the last step
  uint64_t playChangesSeen = 0;        // SceneObject::PlayChanges() at the last step
  mutable uint32_t stamp = 0;

  // Calls visit(index) once for each static collider whose bounds overlap the box. A collider
  // that moved since the broad phase was built is still in the cells of where it was, and is
  // visited from the list of moved ones too.
  template <class F>
  void VisitStatics(const Aabb& box, F&& visit) const {
    const uint32_t now = ++stamp;
    auto once = [&](uint32_t index) {
      const ColliderEntry& e = entries[index];
      if (e.visited == now) return;
      e.visited = now;
      if (e.bounds.Overlaps(box)) visit(index);
    };
    broadPhase.Query(box, once);
    for (uint32_t index : moved) once(index);
  }

  // An entry's collider, or nullptr once it is destroyed. While no collider at all was
  // destroyed since the last step (which dropped the entries of those destroyed before), every
  // entry's pointer is good and its handle need not be looked up.
  Collider* Alive(const ColliderEntry& e) const {
    return Collider::Destroyed() == destroyedSeen ? e.collider : e.ref.Get();
  }

  // False for a collider that was out of play at the last step and cannot be back in play:
  // no object's play and not its own switch changed since. The queries pass over such
  // colliders (a player's hidden finds) without reading them.
  bool MayBeLive(const ColliderEntry& e) const {
    return e.live || !e.known || e.changed || SceneObject::PlayChanges() != playChangesSeen;
  }

  // The parts of a step, in order.
  void Refresh(float gridCell);
  void FindOwners();
  void RefreshStatic(uint32_t index);
  void MoveKinematicBodies();
  void MoveDynamicBodies(float dt, glm::vec3 pull, int passes, float touching);
  void GatherSolids(const Aabb& swept);
  bool PushOut(RigidBody& body, size_t shape, const ColliderEntry& solid, glm::vec3& offset);
  glm::vec3 Sweep(RigidBody& body, glm::vec3 move, int passes, float touching);
  void FindContacts(float reachDistance);
  void CompareContacts();
};

PhysicsWorld::PhysicsWorld() : state_(std::make_unique<State>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Register(Collider& collider) {
  State& s = *state_;
  ColliderEntry entry;
  entry.ref = Ref<Collider>(collider);
  entry.collider = &collider;
  collider.entry_ = static_cast<uint32_t>(s.entries.size());
  s.unindexed.push_back(static_cast<uint32_t>(s.entries.size()));
  s.entries.push_back(entry);
  s.gridDirty = true;
  s.ownersDirty = true;
  // A step's lists hold at most one index per collider: they grow here, in the frame that
  // makes the collider, rather than in a later step.
  const size_t colliders = s.entries.size();
  MakeRoom(s.statics, colliders);
  MakeRoom(s.bodyColliders, colliders);
  MakeRoom(s.unindexed, colliders);
  MakeRoom(s.changed, colliders);
  MakeRoom(s.moved, colliders);
  s.broadPhase.Reserve(colliders);
}

void PhysicsWorld::MarkChanged(Collider& collider) {
  State& s = *state_;
  const uint32_t index = collider.entry_;
  // A collider from before a Clear has no entry any more.
  if (index >= s.entries.size() || s.entries[index].collider != &collider) return;
  ColliderEntry& e = s.entries[index];
  if (e.changed) return;
  e.changed = true;
  s.changed.push_back(index);
}

void PhysicsWorld::Register(RigidBody& body) {
  BodyEntry entry;
  entry.ref = Ref<RigidBody>(body);
  entry.body = &body;
  state_->bodies.push_back(entry);
  state_->ownersDirty = true;
  MakeRoom(state_->bodyTransforms, state_->bodies.size());
}

void PhysicsWorld::Clear() {
  State& s = *state_;
  s.entries.clear();
  s.bodies.clear();
  s.statics.clear();
  s.bodyColliders.clear();
  s.unindexed.clear();
  s.changed.clear();
  s.moved.clear();
  s.contacts.clear();
  s.found.clear();
  s.events.clear();
  s.broadPhase.Reset();
  s.gridDirty = true;
  s.ownersDirty = true;
}

size_t PhysicsWorld::ColliderCount() const { return state_->entries.size(); }
size_t PhysicsWorld::BodyCount() const { return state_->bodies.size(); }
size_t PhysicsWorld::ContactCount() const { return state_->contacts.size(); }

// --- step -------------------------------------------------------------------------------

namespace {

// True when a transform chain still stands as the entry remembers it; remembers it if not,
// and watches every transform of it, so that a later change shows in WatchedChanges.
bool ChainUnchanged(ColliderEntry& e) {
  bool same = true;
  int i = 0;
  for (Transform* t = &e.collider->GetTransform(); t; t = t->Parent(), ++i) {
    if (i >= kChainLinks) {
      // Too deep to remember: recomputed whenever a watched transform changed.
      t->Watch();
      same = false;
      continue;
    }
    ChainLink& link = e.chain[static_cast<size_t>(i)];
    if (link.transform != t || link.version != t->Version()) {
      t->Watch();
      link = {t, t->Version()};
      same = false;
    }
  }
  if (i != e.chainLength) {
    e.chainLength = i;
    same = false;
  }
  return same;
}

// The last parent whose world matrix was computed, while no transform moves: colliders
// made one after another mostly share their parent (the notes of a stack), so a pass over
// them composes each parent's chain once.
struct ParentMatrix {
  const Transform* parent = nullptr;
  glm::mat4 matrix{1.0f};
};

void CacheShape(ColliderEntry& e, ParentMatrix& last) {
  const Transform& t = e.collider->GetTransform();
  const Transform* parent = t.Parent();
  if (parent && parent != last.parent) last = {parent, parent->LocalToWorld()};
  e.shape = e.collider->ShapeAt(parent ? last.matrix * t.LocalMatrix() : t.LocalMatrix());
  e.bounds = e.shape.Bounds();
  e.cached = true;
}

void CacheShape(ColliderEntry& e) {
  ParentMatrix none;
  CacheShape(e, none);
}

}  // namespace

const std::vector<ContactEvent>& PhysicsWorld::Step(float dt) {
  State& s = *state_;
  s.Refresh(cellSize);
  s.MoveKinematicBodies();
  s.MoveDynamicBodies(dt, gravity, solverPasses, contactDistance);
  s.FindContacts(contactDistance);
  s.CompareContacts();
  return s.events;
}

// Forgets what was destroyed; finds each collider's body and whether it is in play; brings
// the static colliders' shapes and the broad phase up to date.
//
// Counters of the scene's changes and the list of changed colliders spare most of the work:
// destroyed colliders are looked for only after some collider was destroyed, the owners only
// when colliders or bodies came or went or some transform changed parent, the objects' play
// only after some object's changed, the static colliders' chains only when some watched
// transform (one of those chains) changed since the last step, and a collider's own fields
// only after its setters or its switch said so. The colliders of bodies in play are placed
// at every step (after the moves). A step after no change at all touches no static collider.
void PhysicsWorld::State::Refresh(float gridCell) {
  const size_t before = entries.size();
  const size_t bodiesBefore = bodies.size();
  // Entries of destroyed colliders go (the pointers of the others stay good), looked for
  // only when some collider was destroyed since the last step.
  if (Collider::Destroyed() != destroyedSeen) {
    destroyedSeen = Collider::Destroyed();
    std::erase_if(entries, [](const ColliderEntry& e) { return !e.ref.Get(); });
  }
  if (entries.size() != before) {
    gridDirty = true;
    // The entries behind a gap moved: their colliders and the change list follow.
    changed.clear();
    moved.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].collider->entry_ = static_cast<uint32_t>(i);
      if (entries[i].changed) changed.push_back(static_cast<uint32_t>(i));
      if (entries[i].moved) moved.push_back(static_cast<uint32_t>(i));
    }
  }
  std::erase_if(bodies, [](BodyEntry& b) { return (b.body = b.ref.Get()) == nullptr; });
  for (BodyEntry& b : bodies)
    b.live = b.body->Object().ActiveInHierarchy() && !b.body->Object().IsDestroying();
  if (entries.size() != before || bodies.size() != bodiesBefore ||
      Transform::ParentChanges() != parentChangesSeen)
    ownersDirty = true;
  parentChangesSeen = Transform::ParentChanges();
  const bool chainsMayHaveMoved = Transform::WatchedChanges() != watchedChangesSeen;
  watchedChangesSeen = Transform::WatchedChanges();
  const bool playMayHaveChanged = ownersDirty || SceneObject::PlayChanges() != playChangesSeen;
  playChangesSeen = SceneObject::PlayChanges();
  const bool listsChanged = ownersDirty;
  if (ownersDirty) FindOwners();

  // What Collider::IsLive says, the object's part read only after a change of play.
  auto readFields = [](ColliderEntry& e) {
    e.live = static_cast<const Component&>(*e.collider).enabled && e.objectLive;
    e.trigger = e.collider->IsTrigger();
    e.known = true;
  };
  if (playMayHaveChanged)
    for (ColliderEntry& e : entries) {
      const SceneObject& object = e.collider->Object();
      e.objectLive = object.ActiveInHierarchy() && !object.IsDestroying();
      readFields(e);
    }
  for (uint32_t index : changed) readFields(entries[index]);
  // A body's colliders, like the static ones, are read only after a change of play or of
  // their own fields; they are placed at every step, once the bodies have moved.
  for (uint32_t index : bodyColliders) {
    ColliderEntry& e = entries[index];
    e.cached = false;
    e.chainLength = 0;
  }
  // A static collider keeps its shape until its placement or its fields change.
  if (chainsMayHaveMoved || listsChanged) {
    for (uint32_t index : statics) {
      ColliderEntry& e = entries[index];
      if (chainsMayHaveMoved || !e.cached || e.changed) RefreshStatic(index);
    }
  } else {
    for (uint32_t index : changed)
      if (entries[index].body == kNoBody) RefreshStatic(index);
  }
  for (uint32_t index : changed) entries[index].changed = false;
  changed.clear();
  // Moved colliders are visited from their list until they are many.
  if (moved.size() > std::max<size_t>(kMostMoved, statics.size() / 8)) gridDirty = true;
  if (gridDirty) {
    broadPhase.Build(entries, statics, gridCell);
    for (uint32_t index : moved) entries[index].moved = false;
    moved.clear();
    gridDirty = false;
  }
}

// The nearest body at or above each collider owns it; the lists of static colliders and of
// bodies' colliders follow.
void PhysicsWorld::State::FindOwners() {
  statics.clear();
  bodyColliders.clear();
  // The bodies' transforms side by side, so the search up each chain reads no body.
  bodyTransforms.clear();
  for (const BodyEntry& b : bodies) bodyTransforms.push_back(&b.body->GetTransform());
  for (size_t i = 0; i < entries.size(); ++i) {
    ColliderEntry& e = entries[i];
    int body = kNoBody;
    for (const Transform* t = &e.collider->GetTransform(); t && body == kNoBody; t = t->Parent())
      for (size_t j = 0; j < bodyTransforms.size(); ++j)
        if (bodyTransforms[j] == t) {
          body = static_cast<int>(j);
          break;
        }
    if (body != kNoBody) {
      // No static collider's chain runs through a transform at or below a body (a collider
      // there is the body's), so no kept shape reads these: a find picked up from a tent
      // stops counting its moves as changes that the static colliders must look for.
      for (Transform* t = &e.collider->GetTransform(); t; t = t->Parent()) {
        t->Unwatch();
        if (t == bodyTransforms[static_cast<size_t>(body)]) break;
      }
    }
    if ((body == kNoBody) != (e.body == kNoBody)) {
      gridDirty = true;
      e.cached = false;
      // A collider that becomes static remembers no chain, so it watches all of its own.
      e.chain = {};
      e.chainLength = 0;
    }
    e.body = body;
    (body == kNoBody ? statics : bodyColliders).push_back(static_cast<uint32_t>(i));
  }
  ownersDirty = false;
  MakeRoom(unindexed, bodyColliders.size());
  unindexed.assign(bodyColliders.begin(), bodyColliders.end());
}

// Places a static collider again when its chain moved, its fields changed or its shape is not
// known. One placed for the first time needs the broad phase built again; one whose bounds
// changed joins the list of moved ones (VisitStatics), which spares the build while a few
// colliders move at every step (finds jumping into a tent).
void PhysicsWorld::State::RefreshStatic(uint32_t index) {
  ColliderEntry& e = entries[index];
  const bool chainSame = ChainUnchanged(e);
  if (chainSame && e.cached && !e.changed) return;
  const bool known = e.cached;
  const Aabb was = e.bounds;
  CacheShape(e);
  if (!known) {
    gridDirty = true;
  } else if ((was.min != e.bounds.min || was.max != e.bounds.max) && !e.moved) {
    e.moved = true;
    moved.push_back(index);
  }
}

// Kinematic bodies go where they were sent; their colliders then push dynamic bodies.
void PhysicsWorld::State::MoveKinematicBodies() {
  for (BodyEntry& b : bodies) {
    RigidBody& body = *b.body;
    if (!b.live || !body.enabled || !body.isKinematic || !body.moving_) continue;
    body.GetTransform().SetPosition(body.target_);
    body.moving_ = false;
  }
  // Only kinematic bodies' colliders are solids to the moves that follow; the rest are
  // placed once every body has moved.
  for (uint32_t index : bodyColliders) {
    ColliderEntry& e = entries[index];
    if (e.live && bodies[static_cast<size_t>(e.body)].body->isKinematic) CacheShape(e);
  }
}

// Dynamic bodies: gravity, the pending position, then the fall or throw swept through the
// solids.
void PhysicsWorld::State::MoveDynamicBodies(float dt, glm::vec3 pull, int passes,
                                            float touching) {
  for (size_t bi = 0; bi < bodies.size(); ++bi) {
    RigidBody& body = *bodies[bi].body;
    if (!bodies[bi].live || !body.enabled || body.isKinematic) continue;
    Transform& transform = body.GetTransform();
    if (body.useGravity) body.velocity += pull * dt;
    const glm::vec3 position = body.moving_ ? body.target_ : transform.Position();
    body.moving_ = false;
    transform.SetPosition(position);
    body.grounded_ = false;

    bodyShapes.clear();
    for (uint32_t index : bodyColliders) {
      ColliderEntry& e = entries[index];
      if (e.body != static_cast<int>(bi) || !e.live || e.trigger) continue;
      CacheShape(e);
      bodyShapes.push_back(e.shape);
    }
    const glm::vec3 offset = Sweep(body, body.velocity * dt, passes, touching);
    if (offset != glm::vec3(0.0f)) transform.SetPosition(position + offset);
  }
  // Colliders out of play are left unplaced: no contact and no solid reads them, and a query
  // that finds one back in play places it where it stands then. A body carries many of them
  // (the player's stack of hidden finds), so this spares most of the pass.
  ParentMatrix last;  // good for the whole pass: nothing moves during it
  for (uint32_t index : bodyColliders)
    if (entries[index].live) CacheShape(entries[index], last);
}

// The solid colliders a body's shapes may meet on a move: static ones and those of kinematic
// bodies whose bounds reach the box the move sweeps, in creation order.
void PhysicsWorld::State::GatherSolids(const Aabb& swept) {
  candidates.clear();
  VisitStatics(swept, [&](uint32_t index) {
    const ColliderEntry& e = entries[index];
    if (e.live && !e.trigger) candidates.push_back(index);
  });
  for (uint32_t index : bodyColliders) {
    const ColliderEntry& e = entries[index];
    if (!e.live || e.trigger || !e.bounds.Overlaps(swept)) continue;
    const RigidBody* owner = bodies[static_cast<size_t>(e.body)].ref.Get();
    if (owner && owner->isKinematic) candidates.push_back(index);
  }
  std::sort(candidates.begin(), candidates.end());
}

// Pushes the body's shapes out of one solid by the smallest translation; false when they do
// not overlap. Ground (a surface facing up) lifts the body straight up and stops it but for
// a rise; a wall takes away the velocity that points into it.
bool PhysicsWorld::State::PushOut(RigidBody& body, size_t shape, const ColliderEntry& solid,
                                  glm::vec3& offset) {
  constexpr float groundNormalY = 0.7f;  // surfaces up to about 45 degrees are ground
  // Shapes whose bounds are apart do not overlap: most candidates end here, unmeasured.
  if (!bodyShapes[shape].Bounds().Overlaps(solid.bounds)) return false;
  const Gap gap = Between(bodyShapes[shape], solid.shape);
  if (gap.distance >= 0.0f) return false;
  glm::vec3 push = gap.normal * -gap.distance;
  if (gap.normal.y > groundNormalY) {
    // Lifting straight up means gravity's pull into a slope never turns into a slide.
    push = glm::vec3(0.0f, -gap.distance / gap.normal.y, 0.0f);
    body.grounded_ = true;
    body.velocity = glm::vec3(0.0f, std::max(body.velocity.y, 0.0f), 0.0f);
  } else {
    const float into = glm::dot(body.velocity, gap.normal);
    if (into < 0.0f) body.velocity -= gap.normal * into;
  }
  offset += push;
  for (ColliderShape& s : bodyShapes) s.Translate(push);
  return true;
}

// Moves the body's shapes (in bodyShapes, where the body stands) by `move` through the
// solids. The move goes in pieces, each followed by the push-out passes: a piece crosses
// free space up to the nearest solid at once, and near a solid it is at most half the
// thinnest of the body's shapes, so a shape never sinks past its own middle into anything
// and is always pushed back out on the side it came from, however long the move. What a
// push takes away from a piece is lost, the rest of the move goes on: the body slides along
// walls and stops at them instead of passing through. Returns the body's whole offset.
glm::vec3 PhysicsWorld::State::Sweep(RigidBody& body, glm::vec3 move, int passes,
                                     float touching) {
  if (bodyShapes.empty()) return move;
  float thinnest = std::numeric_limits<float>::max();
  Aabb swept{glm::vec3(std::numeric_limits<float>::max()),
             glm::vec3(-std::numeric_limits<float>::max())};
  for (const ColliderShape& shape : bodyShapes) {
    const float own = shape.kind == ColliderShape::Kind::Round
                          ? shape.radius
                          : std::min({shape.halfSize.x, shape.halfSize.y, shape.halfSize.z});
    thinnest = std::min(thinnest, own);
    const Aabb at = shape.Bounds();
    swept.min = glm::min(swept.min, glm::min(at.min, at.min + move));
    swept.max = glm::max(swept.max, glm::max(at.max, at.max + move));
  }
  const float piece = std::max(0.5f * thinnest, kShortestPiece);
  GatherSolids(swept.Grown(piece + touching));
  glm::vec3 offset(0.0f);
  glm::vec3 remaining = move;
  for (int n = 0; n < kMostPieces; ++n) {
    const float left = glm::length(remaining);
    if (!(left > 0.0f) || !std::isfinite(left)) break;
    float length = std::min(left, piece);
    if (left > piece) {
      // Free space up to the nearest solid is crossed in one piece.
      float nearest = std::numeric_limits<float>::max();
      for (const ColliderShape& shape : bodyShapes)
        for (uint32_t index : candidates)
          nearest = std::min(nearest, Between(shape, entries[index].shape).distance);
      length = std::min(left, std::max(piece, nearest));
    }
    const glm::vec3 delta = remaining * (length / left);
    remaining = length < left ? remaining - delta : glm::vec3(0.0f);
    offset += delta;
    for (ColliderShape& shape : bodyShapes) shape.Translate(delta);
    for (int pass = 0; pass < passes; ++pass) {
      bool pushed = false;
      for (size_t k = 0; k < bodyShapes.size(); ++k)
        for (uint32_t index : candidates) pushed |= PushOut(body, k, entries[index], offset);
      if (!pushed) break;
    }
  }
  return offset;
}

glm::vec3 PhysicsWorld::SweepBody(RigidBody& body, glm::vec3 to) {
  State& s = *state_;
  const glm::vec3 from = body.GetTransform().Position();
  size_t bi = 0;
  while (bi < s.bodies.size() && s.bodies[bi].ref.Get() != &body) ++bi;
  if (bi == s.bodies.size()) return to;  // new since the last step: nothing is known yet
  s.bodyShapes.clear();
  for (uint32_t index : s.bodyColliders) {
    const ColliderEntry& e = s.entries[index];
    const Collider* collider = e.ref.Get();
    if (e.body != static_cast<int>(bi) || !collider || !collider->IsLive() || collider->IsTrigger())
      continue;
    s.bodyShapes.push_back(collider->WorldShape());
  }
  return from + s.Sweep(body, to - from, solverPasses, contactDistance);
}

// Every live collider of a body against the static colliders near it and the colliders of
// other bodies; what touches goes to `found`, in creation order per body collider.
void PhysicsWorld::State::FindContacts(float reachDistance) {
  found.clear();
  auto consider = [&](uint32_t i, uint32_t j) {
    const ColliderEntry& x = entries[i];
    const ColliderEntry& y = entries[j];
    if (x.trigger && y.trigger) return;
    const bool trigger = x.trigger || y.trigger;
    const Gap gap = Between(x.shape, y.shape);
    if (gap.distance > (trigger ? 0.0f : reachDistance)) return;
    Contact c;
    c.first = x.collider->Handle();
    c.second = y.collider->Handle();
    c.low = std::min(KeyOf(c.first), KeyOf(c.second));
    c.high = std::max(KeyOf(c.first), KeyOf(c.second));
    c.firstSwitchOffs = x.collider->SwitchOffCount();
    c.secondSwitchOffs = y.collider->SwitchOffCount();
    c.trigger = trigger;
    c.point = gap.point;
    c.normal = gap.normal;
    found.push_back(c);
  };
  for (size_t k = 0; k < bodyColliders.size(); ++k) {
    const uint32_t i = bodyColliders[k];
    const ColliderEntry& x = entries[i];
    if (!x.live) continue;
    const Aabb reach = x.bounds.Grown(reachDistance);
    candidates.clear();
    VisitStatics(reach, [&](uint32_t j) {
      if (entries[j].live) candidates.push_back(j);
    });
    std::sort(candidates.begin(), candidates.end());
    for (uint32_t j : candidates) consider(i, j);
    for (size_t m = k + 1; m < bodyColliders.size(); ++m) {
      const uint32_t j = bodyColliders[m];
      const ColliderEntry& y = entries[j];
      if (y.live && y.body != x.body && reach.Overlaps(y.bounds)) consider(i, j);
    }
  }
}

// Compares this step's contacts with the last step's into the calls to make: ends first
// (a contact that vanished while both colliders stayed in play; any other is dropped
// without a word), then starts and stays in the order found.
void PhysicsWorld::State::CompareContacts() {
  events.clear();
  MakeRoom(matched, contacts.size());
  matched.assign(contacts.size(), 0);
  for (const Contact& c : found) {
    auto it = std::lower_bound(contacts.begin(), contacts.end(), c, ContactLess);
    const bool seen = it != contacts.end() && it->low == c.low && it->high == c.high;
    // Switch-off counts only grow, so equal sums mean neither collider went off since.
    const bool continues = seen && it->trigger == c.trigger &&
                           it->firstSwitchOffs + it->secondSwitchOffs ==
                               c.firstSwitchOffs + c.secondSwitchOffs;
    if (continues) matched[static_cast<size_t>(it - contacts.begin())] = 1;
    if (continues && !c.trigger) continue;  // a bump reports only its start
    const ContactCall call = !c.trigger ? ContactCall::CollisionStart
                             : continues ? ContactCall::TriggerStay
                                         : ContactCall::TriggerStart;
    events.push_back({call, c.first, c.second, c.point, c.normal});
  }
  const auto startsAndStays = static_cast<std::ptrdiff_t>(events.size());
  for (size_t k = 0; k < contacts.size(); ++k) {
    const Contact& c = contacts[k];
    if (matched[k] || !c.trigger) continue;
    const Collider* first = Ref<Collider>::FromId(c.first).Get();
    const Collider* second = Ref<Collider>::FromId(c.second).Get();
    if (!first || !second || !first->IsLive() || !second->IsLive()) continue;
    if (first->SwitchOffCount() != c.firstSwitchOffs ||
        second->SwitchOffCount() != c.secondSwitchOffs)
      continue;
    events.push_back({ContactCall::TriggerEnd, c.first, c.second, c.point, c.normal});
  }
  std::rotate(events.begin(), events.begin() + startsAndStays, events.end());
  std::swap(contacts, found);
  std::sort(contacts.begin(), contacts.end(), ContactLess);
}

// --- queries ----------------------------------------------------------------------------

namespace {

// An entry's shape as the queries see it: the last step's, or, for a collider created
// since, where it stands now.
const ColliderShape& QueryShape(const ColliderEntry& e, const Collider& collider,
                                ColliderShape& scratch) {
  if (e.cached) return e.shape;
  scratch = collider.WorldShape();
  return scratch;
}

// True when an entry's shape, as the queries see it, overlaps a sphere (`box` its bounds).
bool MeetsSphere(const ColliderEntry& e, const Collider& collider, const ColliderShape& probe,
                 const Aabb& box) {
  ColliderShape scratch;
  const ColliderShape& shape = QueryShape(e, collider, scratch);
  const Aabb bounds = e.cached ? e.bounds : shape.Bounds();
  return bounds.Overlaps(box) && Between(probe, shape).distance <= 0.0f;
}

}  // namespace

void PhysicsWorld::QuerySphere(glm::vec3 centre, float radius, std::vector<Collider*>& out) const {
  const State& s = *state_;
  out.clear();
  const ColliderShape probe = ColliderShape::Sphere(centre, radius);
  const Aabb box = probe.Bounds();
  auto test = [&](uint32_t index) {
    const ColliderEntry& e = s.entries[index];
    if (!s.MayBeLive(e)) return;
    Collider* collider = s.Alive(e);
    if (collider && collider->IsLive() && MeetsSphere(e, *collider, probe, box))
      out.push_back(collider);
  };
  // Gather entry indices first so the answer comes in creation order.
  std::vector<uint32_t>& found = s.queryHits;
  found.clear();
  s.VisitStatics(box, [&](uint32_t index) { found.push_back(index); });
  MakeRoom(found, found.size() + s.unindexed.size());
  // A body's collider placed by the last step is passed over when its bounds are apart.
  for (uint32_t index : s.unindexed) {
    const ColliderEntry& e = s.entries[index];
    if (!e.cached || e.bounds.Overlaps(box)) found.push_back(index);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (uint32_t index : found) test(index);
}

SphereSummary PhysicsWorld::SummarizeSphere(glm::vec3 centre, float radius,
                                            std::string_view tag) const {
  const State& s = *state_;
  const ColliderShape probe = ColliderShape::Sphere(centre, radius);
  const Aabb box = probe.Bounds();
  SphereSummary summary;
  // The order of the visits does not matter to the answer, so none is sorted; once some
  // collider is known to meet the sphere, only those of the tag are measured.
  auto test = [&](uint32_t index) {
    if (summary.tagged) return;
    const ColliderEntry& e = s.entries[index];
    if (!s.MayBeLive(e)) return;
    const Collider* collider = s.Alive(e);
    if (!collider || !collider->IsLive()) return;
    const bool tagged = collider->Object().CompareTag(tag);
    if ((summary.any && !tagged) || !MeetsSphere(e, *collider, probe, box)) return;
    summary.any = true;
    summary.tagged = tagged;
  };
  s.VisitStatics(box, test);
  for (uint32_t index : s.unindexed) {
    const ColliderEntry& e = s.entries[index];
    if (!e.cached || e.bounds.Overlaps(box)) test(index);
  }
  return summary;
}

bool PhysicsWorld::CastRay(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                           RaycastHit& hit) const {
  const float length = glm::length(direction);
  if (!(length > 0.0f) || !(maxDistance >= 0.0f)) return false;
  const glm::vec3 d = direction / length;
  const State& s = *state_;
  bool any = false;
  float best = maxDistance;
  ColliderShape scratch;
  for (const ColliderEntry& e : s.entries) {
    if (!s.MayBeLive(e)) continue;
    Collider* collider = s.Alive(e);
    if (!collider || !collider->IsLive()) continue;
    const ColliderShape& shape = QueryShape(e, *collider, scratch);
    float t = 0.0f;
    if (RayShape(shape, origin, d, t) && t <= best) {
      best = t;
      any = true;
      hit.collider = collider;
      hit.distance = t;
      hit.point = origin + d * t;
    }
  }
  return any;
}

}  // namespace relic
