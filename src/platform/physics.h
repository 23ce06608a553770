// Rigid-body physics: colliders, bodies, contacts and queries.
//
// (Being written: the declarations below are the interface the game relies on.)
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/scene.h"

namespace relic {

class World;
class RigidBody;

// An axis-aligned box in world space.
struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
};

class Collider : public Component {
 public:
  glm::vec3 center{0.0f};  // in the object's local space
  bool isTrigger = false;
  // The world-space bounds of the collider's shape.
  virtual Aabb WorldBounds() const = 0;
  // The rigid body this collider belongs to (on its object or an ancestor), or nullptr.
  RigidBody* AttachedBody() const;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size{1.0f};
  Aabb WorldBounds() const override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  Aabb WorldBounds() const override;
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, along the local Y axis
  Aabb WorldBounds() const override;
};

class RigidBody : public Component {
 public:
  bool useGravity = true;
  bool isKinematic = false;
  glm::vec3 velocity{0.0f};
  // Moves the body to a world position at the next physics step.
  void MoveTo(glm::vec3 position);
};

// What a solid collider met.
struct Collision {
  Collider* collider = nullptr;  // the other collider
  SceneObject* object = nullptr; // its object
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

struct RaycastHit {
  Collider* collider = nullptr;
  glm::vec3 point{0.0f};
  float distance = 0.0f;
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world) : world_(world) {}
  // Runs one simulation step and its contact calls.
  void Step(float dt);
  // Forgets every contact (scene unload).
  void Clear();
  // Every enabled collider in play overlapping a sphere, triggers included.
  void QuerySphere(glm::vec3 centre, float radius, std::vector<Collider*>& out) const;
  // The nearest collider hit by a ray (triggers included), within a distance.
  bool CastRay(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit) const;

  glm::vec3 gravity{0.0f, -9.81f, 0.0f};

 private:
  World& world_;
};

}  // namespace relic
