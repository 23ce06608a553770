// Tweens: timed changes of transforms and display values.
#pragma once

namespace relic {

class World;

class TweenSystem {
 public:
  explicit TweenSystem(World& world) : world_(world) {}
  // Advances every tween by the frame's game time.
  void Update(float dt);
  // Ends every tween silently (scene unload).
  void Clear();

 private:
  World& world_;
};

}  // namespace relic
