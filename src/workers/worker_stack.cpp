/*
 * Keeps the hired workers as a last-in, first-out list: AddWorker appends and SetWorkerToJob takes
 * from the end.
 */
#include "workers/worker_stack.h"

#include "platform/physics.h"
#include "workers/worker.h"

namespace relic {

void WorkerStack::Reflect(TypeBuilder<WorkerStack>&) {}
static const RegisterType<WorkerStack> registered("WorkerStack");

void WorkerStack::AddWorker(SceneObject& worker) {
  workers.push_back(Ref<SceneObject>(worker));
  Ref<CapsuleCollider>(Get<CapsuleCollider>())->enabled = true;
}

void WorkerStack::SetWorkerToJob(Ref<Transform> newPos, Ref<Transform> lookAtPos) {
  if (!newPos) return;
  if (workers.empty()) return;
  const Ref<SceneObject> last = workers.back();
  Ref<Worker>(last->Get<Worker>())->GoToJobPlace(newPos, lookAtPos);
  // Dropped once GoToJobPlace has ended the following, so the list matches the workers that still
  // follow.
  workers.pop_back();
}

}  // namespace relic
