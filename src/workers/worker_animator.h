// The animation parameters of a worker.
//
// `WorkerAnimator` sits on each worker next to its `Animator` and turns the worker's states
// into the state machine's parameters: "IsRun" while it runs after the player, "Idle" while
// it stands beside the player, "Working" while it digs, and "workNum", its place number at
// the site, which picks the digging animation.
#pragma once

#include <cstdint>

#include "platform/scene.h"

namespace relic {

class Animator;

class WorkerAnimator : public Component {
 public:
  // The state machine on the worker's own object.
  Ref<Animator> anim;

  void OnStart() override;

  // Running after the player.
  void RunAnimation();
  // Standing beside the player.
  void IdleAnimation();
  // Digging at the site place `numAnim`; "Idle" is left as it was.
  void WorkAnimation(int32_t numAnim);

  static void Reflect(TypeBuilder<WorkerAnimator>& t);
};

}  // namespace relic
