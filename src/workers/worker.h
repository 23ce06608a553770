// A hireable digger.
//
// A worker waits in the dig area with its price on a label, tagged "Worker". Banknotes the
// player pays land on its `moneyPlace` and lower the price (`StartWorking`); once it is paid
// off the worker drops the tag, hides the label and follows the player's `workerPlace`. When
// the player walks onto a site, the most recently hired follower walks to a worker place of
// that site, faces the site, adds its digging power to it and digs there, with the shovel
// at the first place and the pick-axe at the second, until the scene ends. A worker restored
// from saved progress skips the hiring and goes straight to its place.
//
// Following runs in the physics step, so its speed does not depend on the frame rate. Each
// step moves the worker by a spherical interpolation between its position and the target's,
// both taken as vectors from the world origin: the direction turns by a fraction of the angle
// between them and the length moves by the same fraction. Close enough to the target (a
// squared distance of 1.2247449 or less) the worker stands still and keeps its facing.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>

#include "platform/scene.h"

namespace relic {

class Text;
class WorkerAnimator;

// The spherical interpolation of two points taken as vectors from the origin: the direction
// turns from `from` towards `to` by `t` of the angle between them, the length goes from the
// one's length towards the other's by `t`.
glm::vec3 SlerpPoints(glm::vec3 from, glm::vec3 to, float t);

class Worker : public Component {
 public:
  // Followers closer than this squared distance to their target stand still.
  static constexpr float kStopDistanceSquared = 1.2247449f;
  // How long the walk to a site's worker place takes, in seconds.
  static constexpr float kJobMoveDuration = 1.5f;

  // Follow speed: the fraction of the way covered per physics step is the step times this.
  float delayMove = 0.0f;
  // What a follower follows and faces: the player rig's worker place.
  Ref<Transform> target;
  // The worker's and the target's positions, refreshed each physics step while following.
  glm::vec3 startPosition{0.0f};
  glm::vec3 endPosition{0.0f};
  // True while the worker follows the player.
  bool moveToGirl = false;
  // Digging power: the points this worker adds to a site.
  int32_t pointsInSec = 0;
  // The tools held in the hands; hidden at start.
  Ref<SceneObject> pickAxe;
  Ref<SceneObject> shovel;
  // What is still to be paid; 0 or less once hired, 0 for a restored worker.
  int32_t price = 0;
  // Where paid banknotes land on the worker.
  Ref<Transform> moneyPlace;
  // Shows the price, on the holder `canvas`, hidden once hired or restored.
  Ref<Text> priceText;
  Ref<SceneObject> canvas;
  // The sibling that drives the animation parameters.
  Ref<WorkerAnimator> animator;

  void OnStart() override;
  void OnPhysicsStep() override;

  // One payment of `pay` has landed on the worker; it is hired once its price is paid off.
  void StartWorking(int32_t pay);
  // Leaves the player and walks to `position`, then faces `targetLook` (a site) and digs.
  void GoToJobPlace(Ref<Transform> position, Ref<Transform> targetLook);
  // The same for a worker restored at start, which digs at place number `numPlace`.
  void GoToJobPlaceOnStart(Ref<Transform> position, Ref<Transform> targetLook, int32_t numPlace);
  // Starts digging at place number `tool`: 1 shows the shovel, 2 the pick-axe.
  void Working(int32_t tool);
  // Turns to face the follow target.
  void RotateToPlayer();

  static void Reflect(TypeBuilder<Worker>& t);

 private:
  // One physics step of following the target.
  void MoveFollowGirl();
  // Walks to a place; on arrival faces the site, adds the digging power and digs.
  void MoveToJob(Ref<Transform> position, Ref<Transform> targetLook, bool restored,
                 int32_t numPlace);
  void ShowPrice();
};

}  // namespace relic
