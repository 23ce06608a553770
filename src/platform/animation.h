// Animation state machines.
#pragma once

namespace relic {

class World;

class AnimationSystem {
 public:
  explicit AnimationSystem(World& world) : world_(world) {}
  // Advances every animator by the frame's game time.
  void Update(float dt);
  void Clear();

 private:
  World& world_;
};

}  // namespace relic
