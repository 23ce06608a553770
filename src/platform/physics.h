// Rigid-body physics: colliders, bodies, contacts and queries.
//
// Colliders are components: `BoxCollider` (a box of `Size()`), `SphereCollider` and
// `CapsuleCollider` (a capsule `Height()` long end to end along the local Y axis), each
// placed at `Center()` in its object's local space and turned and scaled with the object's
// transform. Their own fields (centre, trigger flag, size, radius, height) are private: every
// write goes through a setter (`SetSize`, ...), which tells the physics, and scene files set
// them through the same setters (the reflection table names the pairs). A collider with no
// `RigidBody` on its object or above it is static: nothing pushes it, but tweens and code
// may still move its transform, and the physics sees the move at its next step. A
// `RigidBody` owns the colliders of its object and of the children below it that have no
// body of their own.
//
// Each step (`PhysicsWorld::Step`, called by the frame loop after every component's
// OnPhysicsStep) runs, in this order:
//   1. the bodies: a kinematic body takes its pending `MoveTo` position; a dynamic body adds
//      gravity to its velocity, takes its pending position, and moves by its velocity swept
//      through the solid colliders (static ones and those of kinematic bodies): the move
//      goes in pieces, each followed by a push out of whatever solid the body sank into by
//      the smallest translation, losing the velocity that pointed into it. Physics never
//      turns a body: rotation is the game's alone. A body pushed up by a surface is grounded
//      and keeps no sideways speed, so it stands still on the ground instead of drifting.
//   2. the contacts, found through a broad phase (a spatial hash of the static colliders'
//      world bounds, rebuilt when static colliders came or went; the few that moved since
//      are looked at from a list of their own, until they are many),
//      then compared with the last step's: trigger start, trigger stay (every later step
//      while they overlap), trigger end (when they separate), and collision start (when
//      two solid colliders come within `contactDistance`; once per bump: a new start only
//      after they have separated).
//   3. the contact events: the step returns them (ends first, then starts and stays in the
//      order found), and the frame loop makes the calls, to every started, enabled component
//      of each collider's own object, both sides of the pair (world.h). The physics itself
//      calls no component and nothing of the world.
//
// Contacts are reported between a body's colliders and other colliders, never within one
// body, never between two static colliders and never between two triggers (a trigger
// only meets solid colliders). A collider that is switched off, or whose object is
// deactivated or destroyed, loses its contacts silently (no end call); switched on again,
// it reports a new start at the next step. This holds even when it is switched off and on
// again between two steps, as an excavation site does to restart the player's contact:
// `Collider::enabled` is a switch that counts every switch-off, and a contact seen across a
// switch-off counts as new. The switch also tells the physics of the change; a write through
// a plain `Component&` bypasses both, and the physics may not see it before the collider's
// next change (a scene file's `enabled` is read before the collider's first step, and holds).
//
// Every move of a dynamic body is swept, `MoveTo`'s as well as the step's own: a piece
// crosses free space up to the nearest solid at once, and near solids no piece is longer
// than half the body's thinnest shape (its radius, or its smallest half size), so a shape
// never sinks past its own middle into a solid and is always pushed back out on the side it
// came from. No move of any length, at any frame time, passes through a solid collider; a
// move against a wall slides along it.
//
// Queries (`QuerySphere`, `SummarizeSphere`, `CastRay`) see the colliders as the last step
// left them, plus any collider created since, or out of play at the last step, at its
// current place: the same world the contact calls saw. A collider out of play at the last
// step counts only once some object's play or its own switch changed since (as the step
// reads it: a write through a plain `Component&` is not seen); one that left play since is
// not met.
//
// A static collider's shape is kept between steps. It is computed again when its own fields
// changed, or when a transform of its parent chain did: the physics watches those transforms
// (scene.h), and a step that follows no change of any watched transform does not read the
// chains at which colliders hang at all. A transform at or below a body is in no static
// collider's chain, so the physics stops watching it once a collider there is the body's
// (a find picked up from a tent no longer makes every step read the chains). A collider's
// own fields, a body's as a static one's, are read only after its setters or its switch said
// they changed (`PhysicsWorld::MarkChanged` keeps a list of those colliders until the next
// step). The colliders of bodies that are in play are placed again at every step; those out
// of play (the hidden finds a player carries) are not.
// Which body owns which collider is looked for again only when colliders or bodies came or
// went or a transform changed parent, and whether a collider's object is in play only after
// some object's play changed (`SceneObject::PlayChanges`). So a step after no change touches
// no static collider: it costs the bodies' moves, the broad-phase cells near them and the
// shapes there.
//
// Colliders and bodies enter the physics when they are created and leave it when they are
// destroyed; their lists, the broad phase and the contact lists are kept between steps and
// reused, so a step allocates nothing once the scene has settled.
//
// It does NOT turn bodies (no rotation dynamics, no angular velocity, no torque), model
// friction, restitution, mass or forces other than gravity (a wall or the ground takes away
// the speed into it, nothing bounces), let dynamic bodies push one another (they meet only
// for contact calls), sweep a kinematic body's move (it goes where it is sent), report a
// collision's end or stay (a bump reports only its start), meet triggers with triggers or
// static colliders with static colliders, see a switch made through a plain `Component&`
// (only the collider's own switch tells it), or run on threads. It calls no component: the
// step returns its contact events and the world makes the calls.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/scene.h"

namespace relic {

class Collider;
class RigidBody;

// An axis-aligned box in world space.
struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  // True when the two boxes overlap or touch.
  bool Overlaps(const Aabb& other) const {
    return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y &&
           other.min.y <= max.y && min.z <= other.max.z && other.min.z <= max.z;
  }
  // The box grown by a margin on every side.
  Aabb Grown(float margin) const { return {min - glm::vec3(margin), max + glm::vec3(margin)}; }
};

// A collider's shape in world space: an oriented box, or a "round" shape (a sphere swept
// along a segment: a capsule, or a sphere when both ends meet).
struct ColliderShape {
  enum class Kind { Box, Round };
  Kind kind = Kind::Box;
  glm::vec3 center{0.0f};    // the box's centre, or the segment's midpoint
  glm::mat3 axes{1.0f};      // the box's unit axes, as columns
  glm::vec3 halfSize{0.0f};  // the box's half extents along its axes
  glm::vec3 a{0.0f};         // the round shape's segment ends
  glm::vec3 b{0.0f};
  float radius = 0.0f;       // the round shape's radius

  // A sphere.
  static ColliderShape Sphere(glm::vec3 centre, float radius);
  // The world bounds of the shape.
  Aabb Bounds() const;
  // Moves the shape without turning it.
  void Translate(glm::vec3 delta);
};

// The on/off switch of a collider. It reads and writes the component's own `enabled` flag,
// tells the physics of every change and counts every switch-off, so the physics can tell a
// collider switched off and on between two steps from one that stayed on.
class ColliderSwitch {
 public:
  explicit ColliderSwitch(Collider& owner) : owner_(owner) {}
  ColliderSwitch(const ColliderSwitch&) = delete;
  // Takes the other switch's state (not its owner).
  ColliderSwitch& operator=(const ColliderSwitch& other) {
    return *this = static_cast<bool>(other);
  }
  // Switches the collider on or off.
  ColliderSwitch& operator=(bool on);
  // True while the collider is on.
  operator bool() const;

 private:
  Collider& owner_;
};

class Collider : public Component {
 public:
  Collider() = default;
  // Copies the field values; the copy gets its own switch.
  Collider(const Collider& other);
  // Counts itself in Destroyed.
  ~Collider() override;

  // Hides Component::enabled with a switch that writes through to it (see above).
  ColliderSwitch enabled{*this};

  // The centre, in the object's local space.
  const glm::vec3& Center() const { return center_; }
  void SetCenter(glm::vec3 center) { Assign(center_, center); }
  // A trigger meets solid colliders for trigger calls and stops nothing.
  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger) { Assign(isTrigger_, trigger); }

  // The collider's shape placed by a local-to-world matrix.
  virtual ColliderShape ShapeAt(const glm::mat4& localToWorld) const = 0;
  // The collider's shape where its transform stands now.
  ColliderShape WorldShape() const { return ShapeAt(GetTransform().LocalToWorld()); }
  // The world-space bounds of the collider's shape, where its transform stands now.
  Aabb WorldBounds() const { return WorldShape().Bounds(); }
  // The rigid body this collider belongs to (on its object or an ancestor), or nullptr.
  RigidBody* AttachedBody() const;
  // Switched on, on an object active in the hierarchy and not being destroyed.
  bool IsLive() const;
  // How many times the collider has been switched off through its switch.
  uint32_t SwitchOffCount() const { return switchOffs_; }
  // Colliders destroyed so far, in every world of the process.
  static uint64_t Destroyed() { return destroyed_; }

  // Enters the physics world; colliders take no other lifecycle call.
  void OnCreate() final;

 protected:
  // Tells the physics that one of the collider's own fields changed, so that its next step
  // reads the collider again (every setter and the switch call it).
  void Changed();
  // Writes one of the collider's own fields and tells the physics.
  template <class V>
  void Assign(V& field, V value) {
    field = value;
    Changed();
  }

 private:
  friend class ColliderSwitch;
  friend class PhysicsWorld;
  static constexpr uint32_t kNoEntry = ~0u;
  glm::vec3 center_{0.0f};
  bool isTrigger_ = false;
  uint32_t switchOffs_ = 0;
  uint32_t entry_ = kNoEntry;  // its place in the physics' list, once it has entered
  static inline uint64_t destroyed_ = 0;
};

class BoxCollider : public Collider {
 public:
  // The edges, in the object's local space.
  const glm::vec3& Size() const { return size_; }
  void SetSize(glm::vec3 size) { Assign(size_, size); }
  ColliderShape ShapeAt(const glm::mat4& localToWorld) const override;
  static void Reflect(TypeBuilder<BoxCollider>& t);

 private:
  glm::vec3 size_{1.0f};
};

class SphereCollider : public Collider {
 public:
  // Scaled by the largest axis scale.
  float Radius() const { return radius_; }
  void SetRadius(float radius) { Assign(radius_, radius); }
  ColliderShape ShapeAt(const glm::mat4& localToWorld) const override;
  static void Reflect(TypeBuilder<SphereCollider>& t);

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  // Scaled by the larger of the X and Z scales.
  float Radius() const { return radius_; }
  void SetRadius(float radius) { Assign(radius_, radius); }
  // End to end, along the local Y axis, scaled by the Y scale.
  float Height() const { return height_; }
  void SetHeight(float height) { Assign(height_, height); }
  ColliderShape ShapeAt(const glm::mat4& localToWorld) const override;
  static void Reflect(TypeBuilder<CapsuleCollider>& t);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
};

class RigidBody : public Component {
 public:
  RigidBody() = default;
  // Copies the field values and the velocity; a pending move stays with the original.
  RigidBody(const RigidBody& other);

  bool useGravity = true;
  // Moved only by MoveTo and its transform; pushes dynamic bodies, is never pushed.
  bool isKinematic = false;
  glm::vec3 velocity{0.0f};

  // Moves the body towards a world position: the transform moves at once, a dynamic body's
  // swept through the solids as the last step left them (it stops or slides at walls), so
  // moves made between two steps add up. The next step goes on from there.
  void MoveTo(glm::vec3 position);
  // True while a MoveTo waits for the next step.
  bool HasPendingMove() const { return moving_; }
  // True when a surface pushed the body up at the last step.
  bool IsGrounded() const { return grounded_; }

  // Enters the physics world.
  void OnCreate() final;
  // Does nothing: the physics moves the body on steps, so it is drawn between steps.
  void OnPhysicsStep() final {}
  static void Reflect(TypeBuilder<RigidBody>& t);

 private:
  friend class PhysicsWorld;
  glm::vec3 target_{0.0f};
  bool moving_ = false;
  bool grounded_ = false;
};

// What a solid collider met, as seen by one side of the pair.
struct Collision {
  Collider* collider = nullptr;   // the other collider
  SceneObject* object = nullptr;  // its object
  Collider* own = nullptr;        // this side's collider
  glm::vec3 point{0.0f};          // roughly where they touch
  glm::vec3 normal{0.0f};         // from the other collider towards this side
};

// The contact calls a step found, one kind per event.
enum class ContactCall { TriggerStart, TriggerStay, TriggerEnd, CollisionStart };

// One contact call of a step, due to both sides of a pair (`first`'s side first). The
// colliders are handles, so whoever delivers the calls can tell when an earlier call
// destroyed one of them.
struct ContactEvent {
  ContactCall call = ContactCall::TriggerStart;
  HandleId first;          // a body's collider
  HandleId second;         // the other collider
  glm::vec3 point{0.0f};   // roughly where they touch
  glm::vec3 normal{0.0f};  // from the second towards the first
};

// What a sphere overlaps, in short: the answer a look through QuerySphere's list would give.
struct SphereSummary {
  bool any = false;     // some live collider, triggers included
  bool tagged = false;  // one of them on an object with the tag asked for
};

struct RaycastHit {
  Collider* collider = nullptr;
  glm::vec3 point{0.0f};
  float distance = 0.0f;
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Runs one simulation step; returns its contact calls, in the order they are due (a
  // buffer kept for the next step, valid until then or until Clear).
  const std::vector<ContactEvent>& Step(float dt);
  // Forgets every collider, body and contact (scene unload).
  void Clear();
  // Fills `out` (cleared first) with every live collider overlapping a sphere, triggers
  // included, in creation order.
  void QuerySphere(glm::vec3 centre, float radius, std::vector<Collider*>& out) const;
  // Whether any live collider overlaps a sphere (triggers included) and whether one on an
  // object with the tag does: QuerySphere's colliders, measured only until the answer is
  // known, with no list and no sorting.
  SphereSummary SummarizeSphere(glm::vec3 centre, float radius, std::string_view tag) const;
  // The nearest live collider hit by a ray (triggers included), within a distance. Rays
  // that start inside a collider do not hit it.
  bool CastRay(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit) const;

  // Where a dynamic body ends on a straight move from where it stands towards `to`, swept
  // through the solids as the last step left them (MoveTo's move). A body the physics has
  // not seen in a step yet ends at `to`.
  glm::vec3 SweepBody(RigidBody& body, glm::vec3 to);

  // Called by colliders and bodies when they are created.
  void Register(Collider& collider);
  void Register(RigidBody& body);
  // Called by a collider when one of its own fields changed: the next step reads it again.
  void MarkChanged(Collider& collider);

  // Colliders and bodies known to the physics (live or not), and the contacts of the last step.
  size_t ColliderCount() const;
  size_t BodyCount() const;
  size_t ContactCount() const;

  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  // Solid colliders this close count as touching.
  float contactDistance = 0.01f;
  // Edge of the broad phase's cells, in world units (applies at the next rebuild).
  float cellSize = 4.0f;
  // Push-out passes per body and step, for corners where several surfaces meet.
  int solverPasses = 4;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace relic
