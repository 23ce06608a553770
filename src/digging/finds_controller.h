// The player rig: the one place where the rest of the game finds the player's parts.
//
// The component sits on the player character. It holds the tuning values of the carried
// finds stack and of the carried banknotes, the player's own digging power and references
// to the player's parts: the carried finds stack (somewhere in the player's hierarchy), and
// the carried banknotes, the followers list, the costume switcher and the animation driver
// (siblings on the player's own object, looked up at start). At start it hands the tuning
// values to the stack and to the banknotes. Sites, stands, the cash pile, workers and the
// car trip reach the player through the global instance. The rig stores nothing: carried
// finds, money and followers start afresh with every scene.
#pragma once

#include <cstdint>

#include "platform/scene.h"

namespace relic {

class FindsStack;
class MoneyStack;
class WorkerStack;
class CostumeController;
class AnimatorController;

class FindsController : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<FindsController> Instance;

  // The carried stack's object; SwitchFinds shows and hides it.
  Ref<Transform> findsPlace;
  // Jump height and duration of a find jumping onto the carried stack or off it to a stand.
  float jumpForce = 0.0f;
  float jumpDuration = 0.0f;
  // The box template shown in the stack for each carried find.
  Ref<SceneObject> boxpref;
  // Vertical spacing of the boxes in the stack.
  float heightBox = 0.0f;
  // Where banknotes land on the player and leave from.
  Ref<Transform> moneyPlace;
  // Jump height of a banknote, and the jump duration of the first banknote of a batch.
  float jumpForceMoney = 0.0f;
  float jumpDurationMoney = 0.0f;
  // The banknote template.
  Ref<SceneObject> moneyTemplate;
  // The money the player holds when the scene starts.
  int32_t moneyOnStart = 0;
  // The player's digging power: points a site gains per digging tick while the player digs.
  int32_t pointsInSec = 0;
  // The carried finds stack.
  Ref<FindsStack> findsStack;
  // Siblings on the player's object, looked up at start.
  Ref<MoneyStack> moneyStack;
  Ref<WorkerStack> workerStack;
  Ref<CostumeController> costumeController;
  // The point hired workers follow.
  Ref<Transform> workerPlace;
  // The animation driver; its flags working, haveFinds and walk are the player's state.
  Ref<AnimatorController> anim;

  void OnCreate() override;
  void OnStart() override;

  // Flips the carried stack's visibility: hides it when it shows in the hierarchy, else
  // sets its own flag active.
  void SwitchFinds();
  // Hides the player's costumes (boarding the car).
  void OffVisualisation();
  // Swaps the shown costume set (leaving the car).
  void ChangeCostume();
  // Credits the price of a stand piece, with banknotes flying from it to the player.
  void TakeMoney(SceneObject& stand);
  // Credits the money waiting in the ticket cash pile.
  void TakeCash(SceneObject& cashStack);
  // Adds a hired worker to the followers.
  void AddWorkerToStack(SceneObject& worker);

  static void Reflect(TypeBuilder<FindsController>& t);
};

}  // namespace relic
