// The hired workers that follow the player.
//
// `WorkerStack` sits on the player object. Workers join it when they are hired, in that
// order; the contact rules send the most recently hired one to a site, and the player may
// board the car only once the list is empty. Joining also switches the player's capsule
// collider on again, which the payment of the worker had switched off.
#pragma once

#include <vector>

#include "platform/scene.h"

namespace relic {

class WorkerStack : public Component {
 public:
  // The hired workers that still follow the player, in the order they were hired.
  std::vector<Ref<SceneObject>> workers;

  // Appends a hired worker and switches the player's contacts on again.
  void AddWorker(SceneObject& worker);
  // Sends the most recently hired follower to work at `newPos`, facing `lookAtPos`; nothing
  // when there is no place or no follower.
  void SetWorkerToJob(Ref<Transform> newPos, Ref<Transform> lookAtPos);

  static void Reflect(TypeBuilder<WorkerStack>& t);
};

}  // namespace relic
