/*
 * Writes the parameters that select a worker's animation. Running and standing swap "IsRun" and
 * "Idle", while digging turns "Working" on, and no method here turns it off again.
 */
#include "workers/worker_animator.h"

#include "platform/animation.h"

namespace relic {

void WorkerAnimator::Reflect(TypeBuilder<WorkerAnimator>& t) {
  t.Operation("RunAnimation", &WorkerAnimator::RunAnimation)
      .Operation("IdleAnimation", &WorkerAnimator::IdleAnimation)
      .Operation("WorkAnimation", &WorkerAnimator::WorkAnimation);
}
static const RegisterType<WorkerAnimator> registered("WorkerAnimator");

void WorkerAnimator::OnStart() { anim = Get<Animator>(); }

void WorkerAnimator::RunAnimation() {
  anim->SetBool("IsRun", true);
  anim->SetBool("Idle", false);
}

void WorkerAnimator::IdleAnimation() {
  anim->SetBool("IsRun", false);
  anim->SetBool("Idle", true);
}

void WorkerAnimator::WorkAnimation(int32_t numAnim) {
  anim->SetBool("Working", true);
  // A follower sent to a site in mid-run still has this set when it arrives.
  anim->SetBool("IsRun", false);
  anim->SetInteger("workNum", numAnim);
}

}  // namespace relic
