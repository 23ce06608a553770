/*
 * Turns the movement code's requests to run or stand into state-machine bools, a layer weight and
 * the visibility of the digging effect. The flags `working`, `haveFinds` and `walk` are read when
 * a request comes in, so a changed flag shows only at the next request that reads it. RunAnimation
 * also clears `working`, while IdleAnimation only reads it. OnStart must come first, since it
 * fetches the animator that the requests write to.
 */
#include "player/animator_controller.h"

#include "platform/effects.h"

namespace relic {

namespace {

// The carrying pose's layer of the state machine.
constexpr int kCarryLayer = 1;

}  // namespace

void AnimatorController::Reflect(TypeBuilder<AnimatorController>& t) {
  t.Field("working", &AnimatorController::working)
      .Field("haveFinds", &AnimatorController::haveFinds)
      .Field("walk", &AnimatorController::walk)
      .Field("workEffect", &AnimatorController::workEffect)
      .Operation("RunAnimation", &AnimatorController::RunAnimation)
      .Operation("IdleAnimation", &AnimatorController::IdleAnimation)
      .Operation("WalkAnimation", &AnimatorController::WalkAnimation)
      .Operation("WorkAnimation", &AnimatorController::WorkAnimation)
      .Operation("RunWithFindsAnimation", &AnimatorController::RunWithFindsAnimation)
      .Operation("RunEmptyAnimation", &AnimatorController::RunEmptyAnimation)
      .Operation("WorkingEffect", &AnimatorController::WorkingEffect)
      .Operation("StopWorkingEffect", &AnimatorController::StopWorkingEffect);
}
static const RegisterType<AnimatorController> registered("AnimatorController");

void AnimatorController::OnStart() {
  animator = Get<Animator>();
  // The operation strings here and below match names registered in Reflect, so a rename has to
  // change both places.
  evtStart = ClipEvent{kEffectStartTime, "WorkingEffect", {}};
  workClip = FindAnimation(*animator, "work");
  // Without a "work" clip the effect is never played or stopped by the dig.
  if (!workClip) return;
  animator->AddEvent(workClip->name, evtStart.time, evtStart.operation, evtStart.argument);
  evtEnd = ClipEvent{kEffectEndTime, "StopWorkingEffect", {}};
  animator->AddEvent(workClip->name, evtEnd.time, evtEnd.operation, evtEnd.argument);
}

const AnimationClip* AnimatorController::FindAnimation(const Animator& animator, std::string_view name) {
  for (const AnimationClip& clip : animator.Clips())
    if (clip.name == name) return &clip;
  return nullptr;
}

// Each caller passes exactly one true, so entering one state also clears the other three.
void AnimatorController::SetParameters(bool isRun, bool work, bool idle, bool walking) {
  animator->SetBool("IsRun", isRun);
  animator->SetBool("Work", work);
  animator->SetBool("Idle", idle);
  animator->SetBool("Walk", walking);
}

void AnimatorController::RunAnimation() {
  // Hiding the object ends the visible dig at once, without waiting for the clip's stop event.
  workEffect->Object().SetActive(false);
  if (walk) {
    WalkAnimation();
  } else {
    SetParameters(true, false, false, false);
  }
  // With the flag cleared, the next IdleAnimation gives plain idle; digging resumes only after
  // `working` is set again.
  working = false;
  if (haveFinds) {
    RunWithFindsAnimation();
  } else {
    RunEmptyAnimation();
  }
}

// Leaves the carry layer's weight alone, so a player who stops keeps the pose last set, even if
// `haveFinds` changes meanwhile.
void AnimatorController::IdleAnimation() {
  if (working) {
    WorkAnimation();
  } else {
    SetParameters(false, false, true, false);
  }
}

void AnimatorController::WalkAnimation() { SetParameters(false, false, false, true); }

void AnimatorController::WorkAnimation() {
  workEffect->Object().SetActive(true);
  // "Walk" is left as it was.
  animator->SetBool("IsRun", false);
  animator->SetBool("Work", true);
  animator->SetBool("Idle", false);
}

void AnimatorController::RunWithFindsAnimation() { animator->SetLayerWeight(kCarryLayer, 1.0f); }

void AnimatorController::RunEmptyAnimation() { animator->SetLayerWeight(kCarryLayer, 0.0f); }

void AnimatorController::WorkingEffect() { workEffect->Play(); }

void AnimatorController::StopWorkingEffect() { workEffect->Stop(); }

}  // namespace relic
