// Rigid-body physics: colliders, bodies, contacts and queries.
#pragma once

namespace relic {

class World;

class PhysicsWorld {
 public:
  explicit PhysicsWorld(World& world) : world_(world) {}
  // Runs one simulation step and its contact calls.
  void Step(float dt);
  // Forgets every contact (scene unload).
  void Clear();

 private:
  World& world_;
};

}  // namespace relic
