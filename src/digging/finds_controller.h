// The player rig: the one place where the rest of the game finds the player's parts.
//
// The component sits on the player character. It holds the tuning values of the carried
// finds stack and of the carried banknotes, the player's own digging power and references
// to the player's parts: the carried finds stack (somewhere in the player's hierarchy), and
// the carried banknotes, the followers list, the costume switcher and the animation driver
// (siblings on the player's own object, looked up at start). At start it hands the tuning
// values to the stack and to the banknotes. Sites, stands, the cash pile, workers and the
// car trip reach the player through the global instance. Carried finds and followers start
// afresh with every scene; the money starts from the balance stored through `Economics`, or
// from `moneyOnStart` when none is stored.
//
// The rig also carries the player's contact rules: everything the player does besides
// running around happens by touching things. The physics reports four kinds of contact of
// the player's capsule collider (a trigger volume starts touching it, keeps touching it,
// stops touching it, a solid collider bumps into it); each rule tests the other object's
// tag and the player's state (the animation driver's flags `working`, `haveFinds` and
// `walk`, and the hired workers following the player) and hands the work to the component
// that owns it:
//
//   contact          tag            condition                 action
//   trigger start    "Find"         not working               take the find onto the stack
//                    "Excavation"   haveFinds                 open site: send a follower
//                    "Excavation"   no finds, site open       dig here, then send a follower
//                    "Excavation"   no finds, site closed     pay towards the site
//                    "Worker"       no finds                  pay towards the worker
//                    "Teleport"     no follower               flip walk, board the car
//   trigger stay     "Excavation"   no finds, site open       working, then the idle request
//   trigger end      "Excavation"   no finds                  stop digging here
//                    "Museum"       always                    flip the museum's inside look
//   collision start  "Stand"        always                    deliver one fitting find
//                    "Cash"         always                    collect the ticket cash pile
//
// Within one handler the rules are tested in this order, each on its own; an object carries
// one tag, so at most one rule of a handler applies. A closed site never gets a worker, and
// one entry into a site sends at most one: to send the next, the player leaves and enters
// again. While the capsule collider is off (during a car trip, or while a worker is being
// paid) the physics reports nothing, so no rule runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/scene.h"

namespace relic {

// The tags the game tests or sets on scene objects.
namespace tags {
// The player character; sites look for it nearby.
inline constexpr std::string_view Player = "Player";
// A find lying in a tent (a tent copy keeps its template's tag).
inline constexpr std::string_view Find = "Find";
// The trigger volume of an excavation site.
inline constexpr std::string_view Excavation = "Excavation";
// A worker waiting for hire; the worker spawner counts them.
inline constexpr std::string_view Worker = "Worker";
// The trigger volume of a car stop.
inline constexpr std::string_view Teleport = "Teleport";
// The trigger volume at the museum entrance.
inline constexpr std::string_view Museum = "Museum";
// An exhibit stand, with a solid collider.
inline constexpr std::string_view Stand = "Stand";
// The ticket cash pile, with a solid collider.
inline constexpr std::string_view Cash = "Cash";
// The work place of an open site; the worker spawner counts them.
inline constexpr std::string_view WorkPlace = "WorkPlace";
// The platform's default, set on taken finds, stand pieces and hired workers so that no
// rule sees them again.
inline constexpr std::string_view Untagged = "Untagged";
}  // namespace tags

class Excavation;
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
  // The money the player holds at a start with no stored balance.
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

  // The contact rules of the player (see the table above).
  // A trigger volume starts touching the player: finds, sites, workers and car stops.
  void OnTriggerStart(Collider& other) override;
  // A trigger volume keeps touching the player: digging at an open site.
  void OnTriggerStay(Collider& other) override;
  // A trigger volume stops touching the player: leaving a site or the museum entrance.
  void OnTriggerEnd(Collider& other) override;
  // A solid collider bumps into the player: stands and the ticket cash pile.
  void OnCollisionStart(Collision& collision) override;

  static void Reflect(TypeBuilder<FindsController>& t);

 private:
  // Sends the most recently hired follower to a free worker place of the site, if any.
  void SendWorkerToSite(Excavation& site);
};

}  // namespace relic
