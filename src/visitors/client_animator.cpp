/*
 * Switches a visitor's state machine between walking and standing. Both methods write the same
 * three parameters, so neither look leaves a value of the other behind.
 */
#include "visitors/client_animator.h"

#include "platform/animation.h"
#include "platform/log.h"

namespace relic {

void ClientAnimator::Reflect(TypeBuilder<ClientAnimator>& t) {
  t.Operation("WalkAnimation", &ClientAnimator::WalkAnimation)
      .Operation("IdleAnimation", &ClientAnimator::IdleAnimation);
}
static const RegisterType<ClientAnimator> registered("ClientAnimator");

// Both switches go through this reference, so they can be called only after the start has run.
void ClientAnimator::OnStart() { animator = Get<Animator>(); }

void ClientAnimator::WalkAnimation() {
  animator->SetBool("Walk", true);
  animator->SetBool("Idle", false);
  animator->SetInteger("IdleNum", 0);
}

void ClientAnimator::IdleAnimation() {
  animator->SetBool("Walk", false);
  animator->SetBool("Idle", true);
  animator->SetInteger("IdleNum", Random::Range(1, kIdleVariantsEnd));
}

}  // namespace relic
