// The animation parameters of a visitor.
//
// `ClientAnimator` sits on each visitor next to its `Animator` and turns the visitor's two
// looks into the state machine's parameters: walking ("Walk" on, "IdleNum" 0) and standing
// ("Idle" on, with "IdleNum" a fresh random variant 1, 2 or 3 at every switch, so visitors
// standing side by side do not all move alike).
#pragma once

#include "platform/scene.h"

namespace relic {

class Animator;

class ClientAnimator : public Component {
 public:
  // Idle variants are drawn from 1 up to, not including, this.
  static constexpr int kIdleVariantsEnd = 4;

  // The state machine on the visitor's own object, looked up at start.
  Ref<Animator> animator;

  void OnStart() override;

  // Walking: "Walk" true, "Idle" false, "IdleNum" 0.
  void WalkAnimation();
  // Standing: "Walk" false, "Idle" true, "IdleNum" a random 1, 2 or 3.
  void IdleAnimation();

  static void Reflect(TypeBuilder<ClientAnimator>& t);
};

}  // namespace relic
