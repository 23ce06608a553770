/*
 * Carries a worker from its price label to its digging place. StartWorking lowers the price until
 * the worker is hired, and from then on OnPhysicsStep moves it towards target. GoToJobPlace and
 * GoToJobPlaceOnStart both end in MoveToJob, whose tween callback turns the worker, adds its power
 * to the site and calls Working. The flag moveToGirl decides what moves the worker: the physics
 * step while it is set, the tween once it is cleared.
 */
#include "workers/worker.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "flow/sound_names.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "workers/worker_animator.h"

namespace relic {

// Turns the direction and blends the length separately. From (2, 0, 0) to (0, 0, 4) with t at 0.5,
// the angle is 90 degrees, the turn 45 and the length 3, which gives about (2.12, 0, 2.12).
glm::vec3 SlerpPoints(glm::vec3 from, glm::vec3 to, float t) {
  const float fromLength = glm::length(from);
  const float toLength = glm::length(to);
  // Without a direction on either side there is no angle to turn through.
  if (fromLength < 1e-6f || toLength < 1e-6f) return glm::mix(from, to, t);
  const glm::vec3 a = from / fromLength;
  const glm::vec3 b = to / toLength;
  // Rounding can push the dot product of two unit vectors just past 1, where acos has no result,
  // hence the clamp.
  const float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
  const float length = fromLength + (toLength - fromLength) * t;
  // Nearly parallel directions give a cross product too short to normalize, so only the length
  // changes.
  if (angle < 1e-5f) return a * length;
  glm::vec3 axis = glm::cross(a, b);
  if (glm::length(axis) < 1e-6f) {
    // Opposite directions: any axis across `a` turns it towards `b`.
    axis = glm::cross(a, std::abs(a.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0));
  }
  const glm::quat turn = glm::angleAxis(angle * t, glm::normalize(axis));
  return (turn * a) * length;
}

void Worker::Reflect(TypeBuilder<Worker>& t) {
  t.Field("delayMove", &Worker::delayMove)
      .Field("target", &Worker::target)
      .Field("startPosition", &Worker::startPosition)
      .Field("endPosition", &Worker::endPosition)
      .Field("moveToGirl", &Worker::moveToGirl)
      .Field("pointsInSec", &Worker::pointsInSec)
      .Field("pickAxe", &Worker::pickAxe)
      .Field("shovel", &Worker::shovel)
      .Field("price", &Worker::price)
      .Field("moneyPlace", &Worker::moneyPlace)
      .Field("priceText", &Worker::priceText)
      .Field("canvas", &Worker::canvas)
      .Field("animator", &Worker::animator);
}
static const RegisterType<Worker> registered("Worker");

void Worker::OnStart() {
  animator = Get<WorkerAnimator>();
  ShowPrice();
  pickAxe->SetActive(false);
  shovel->SetActive(false);
}

void Worker::OnPhysicsStep() {
  if (moveToGirl) MoveFollowGirl();
}

void Worker::StartWorking(int32_t pay) {
  if (price <= 0) {
    moveToGirl = true;
    return;
  }
  price -= pay;
  ShowPrice();
  // An overpayment also hires: a price of 3 with a pay of 5 leaves -2.
  if (price > 0) return;
  canvas->SetActive(false);
  Audio().Play(sounds::WorkerHired);
  moveToGirl = true;
  target = FindsController::Instance->workerPlace;
  // Without the tag, WorkersSpawn no longer counts this worker as waiting, which lets the wait for
  // the next offer begin.
  Object().SetTag("Untagged");
  FindsController::Instance->AddWorkerToStack(Object());
}

void Worker::MoveFollowGirl() {
  Transform& self = GetTransform();
  startPosition = self.Position();
  endPosition = target->Position();
  const glm::vec3 away = startPosition - endPosition;
  // Both sides are squared, which saves the root; the limit is a distance of about 1.107.
  if (glm::dot(away, away) <= kStopDistanceSquared) {
    animator->IdleAnimation();
    return;
  }
  animator->RunAnimation();
  // A larger delayMove means a faster worker: a step of 0.02 with a delayMove of 5 covers 0.1 of
  // what remains. The clamp stops a large product from overshooting the target.
  const float f = std::clamp(Clock().physicsStep * delayMove, 0.0f, 1.0f);
  self.SetPosition(SlerpPoints(startPosition, endPosition, f));
  startPosition = self.Position();
  endPosition = target->Position();
  RotateToPlayer();
}

void Worker::RotateToPlayer() { GetTransform().LookAt(target->Position()); }

void Worker::GoToJobPlace(Ref<Transform> position, Ref<Transform> targetLook) {
  // Cleared before the tween starts, or the physics step would go on pulling the worker back
  // towards the player.
  moveToGirl = false;
  MoveToJob(position, targetLook, false, 0);
}

void Worker::GoToJobPlaceOnStart(Ref<Transform> position, Ref<Transform> targetLook,
                                 int32_t numPlace) {
  canvas->SetActive(false);
  Object().SetTag("Untagged");
  moveToGirl = false;
  MoveToJob(position, targetLook, true, numPlace);
}

void Worker::MoveToJob(Ref<Transform> position, Ref<Transform> targetLook, bool restored,
                       int32_t numPlace) {
  const Ref<Worker> self(this);
  Tweens()
      .Move(GetTransform(), position->Position(), kJobMoveDuration)
      .OnComplete([self, targetLook, restored, numPlace] {
        Worker& worker = *self;
        Transform& site = *targetLook;
        worker.GetTransform().LookAt(site.Position());
        const int32_t places =
            Ref<Excavation>(site.Object().Get<Excavation>())->AddWorkerPoints(worker.pointsInSec);
        // A restored worker already knows its place; a hired one takes the count of places.
        worker.Working(restored ? numPlace : places);
      });
}

// Numbers other than 1 and 2 still reach the animation but show no tool.
void Worker::Working(int32_t tool) {
  animator->WorkAnimation(tool);
  if (tool == 1) shovel->SetActive(true);
  if (tool == 2) pickAxe->SetActive(true);
}

void Worker::ShowPrice() { priceText->text = std::to_string(price); }

}  // namespace relic
