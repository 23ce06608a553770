// A museum visitor: the entry path past the ticket window, the stand visits and the way out.
//
// The spawner makes a visitor outside the museum and hands it its route points, its room's
// stands and its tuning values (`Init`), then sets it off (`Started`). The visitor walks a
// path through the museum entrance, the ticket window (where its ticket banknotes fly onto
// the cash pile) and its room's entrance. From a random start among the first three stands
// of its room it then visits the stands in order: at an open stand it takes a free look
// point, stands there facing the stand for `timerToGo` seconds (counted in physics steps)
// and gives the point back; closed stands are never looked at, and open stands whose points
// are all held are skipped without walking. When the list runs out it walks back out (a
// second-room visitor through its room's entrance first) to where it appeared and is
// destroyed.
//
// All walking is tweens of fixed duration. One walking move is made at the first stand and
// kept: each later leg retargets it from where the visitor stands and restarts it, with the
// later-leg handlers in place of the first-leg ones. Moving on from inside a start handler
// retargets a move that is still running, so its start handler does not run again; that is
// how a row of closed stands is walked up to the next look point. The exit moves never stop
// the walking move: a move started later is applied later in the frame and decides where
// the visitor stands.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "museum/stand.h"
#include "platform/scene.h"
#include "platform/tween.h"

namespace relic {

class ClientAnimator;

class Client : public Component {
 public:
  // Length of the whole entry path, in seconds.
  static constexpr float kEntryPathDuration = 8.0f;
  // Every turn of the visitor takes this long, in seconds.
  static constexpr float kTurnDuration = 0.5f;
  // Each further ticket banknote flies this much longer than the one before, in seconds.
  static constexpr float kBanknoteSpacing = 0.1f;
  // The random start into the stand list is drawn from 0 up to, not including, this.
  static constexpr int kRandomStartEnd = 3;
  // The waypoint of the entry path at which the ticket is paid (0 is the starting point).
  static constexpr int kTicketWaypoint = 2;

  // What each physics step reads comes first, in the cache line of the component's own
  // flags.
  // Standing at an open stand's look point while the look timer runs.
  bool onPlace = false;
  // On the last leg of the way out; the look timer stops.
  bool exit = false;
  // The first stand has been reached or skipped; the look timer runs from then on.
  bool started = false;
  // How long a look at a stand lasts, and the look time so far, in seconds.
  float timerToGo = 0.0f;
  float time = 0.0f;
  // The museum entrance point.
  Ref<Transform> target_A;
  // The ticket window point.
  Ref<Transform> target_B;
  // The ticket cash pile (carries a CashStack).
  Ref<SceneObject> cashStack;
  // The entrance point of the visitor's room.
  Ref<Transform> roomEnter;
  // Where the visitor set off, and where it vanishes at the end.
  glm::vec3 target_C{0.0f};
  // The visitor's own copy of its room's stands, in visiting order.
  std::vector<Ref<Stand>> targets;
  // The stand the visitor is at or walking to.
  int indexTarget = 0;
  // Duration of every move between stands and of every leg of the way out, in seconds.
  float durationWalk = 0.0f;
  // The walking move, made at the first stand and reused for every later one.
  Tween tween;
  // The last answer of a stand.
  NexPosition nexPosition;
  // The random start into the stand list: 0, 1 or 2.
  int rndIndex = 0;
  // Flight time of the first ticket banknote, in seconds, and the banknotes' jump height.
  float jumpDurationMoney = 0.0f;
  float jumpForceMoney = 0.0f;
  // Banknotes paid at the ticket window, each one unit of cash.
  int ticketPrice = 0;
  // The banknote that flies to the cash pile.
  Ref<SceneObject> moneyTemplate;
  // Where banknotes appear on the visitor.
  Ref<Transform> moneyPlace;
  // The animation driver on the visitor's own object, looked up at start.
  Ref<ClientAnimator> clientAnimator;
  // The room name from the spawner: "first" or "second".
  std::string room;

  void OnStart() override;
  void OnPhysicsStep() override;

  // Takes the route points, the room's stands and the tuning values, and draws the random
  // start.
  void Init(Ref<Transform> museumEnter, Ref<Transform> ticketWindow, Ref<SceneObject> cashPile,
            Ref<Transform> entranceOfRoom, const std::vector<Ref<Stand>>& targetStand,
            float walkDuration, float lookDuration, float firstBanknoteFlight,
            float banknoteJumpHeight, int ticketBanknotes, std::string_view roomName);
  // Sets the visitor off on its entry path.
  void Started();
  // Throws the ticket banknotes onto `objPosition`, which carries a CashStack.
  void GiveMoneyToEnter(SceneObject& objPosition);
  // Ends the current look at once and moves on to the next stand.
  void ChangeTarget();

  static void Reflect(TypeBuilder<Client>& t);

 private:
  // Turns the visitor to look level towards a point; nothing for an empty one.
  void RotateClient(const Ref<Transform>& target);
  // At the end of the entry path: the first stand with a free point from the random start.
  void ChooseFirstStand();
  // Gives the held point back and walks to the next stand with a free point.
  void NextPositionGo();
  void FirstLegStart();
  void FirstLegComplete();
  void LaterLegStart();
  void LaterLegComplete();
  // The way out: through the room's entrance for the second room, then the museum
  // entrance, then back to the starting point, where the visitor is destroyed.
  void ExitMuseum();
  void WalkToMuseumEntrance();
  void WalkToStartingPoint();
  // True while indexTarget names a stand of the list.
  bool AtAStand() const;
};

}  // namespace relic
