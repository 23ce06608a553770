/*
 * Runs one museum visitor as a chain of tweens: in past the ticket window, from stand to stand,
 * then out to the starting point, where the visitor is destroyed. Init has to come before Started,
 * which uses the places it stores. The leg handlers share indexTarget, nexPosition and the kept
 * move in tween, while OnPhysicsStep times the look at a stand and calls ChangeTarget when it is
 * over. An indexTarget past the last stand means the visitor is leaving.
 */
#include "visitors/client.h"

#include "money/cash_stack.h"
#include "platform/log.h"
#include "platform/world.h"
#include "visitors/client_animator.h"

namespace relic {

void Client::Reflect(TypeBuilder<Client>& t) {
  t.Field("moneyTemplate", &Client::moneyTemplate)
      .Field("moneyPlace", &Client::moneyPlace)
      .Operation("ChangeTarget", &Client::ChangeTarget);
}
static const RegisterType<Client> registered("Client");

void Client::OnStart() { clientAnimator = Get<ClientAnimator>(); }

void Client::Init(Ref<Transform> museumEnter, Ref<Transform> ticketWindow, Ref<SceneObject> cashPile,
                  Ref<Transform> entranceOfRoom, const std::vector<Ref<Stand>>& targetStand,
                  float walkDuration, float lookDuration, float firstBanknoteFlight,
                  float banknoteJumpHeight, int ticketBanknotes, std::string_view roomName) {
  target_A = museumEnter;
  target_B = ticketWindow;
  cashStack = cashPile;
  roomEnter = entranceOfRoom;
  durationWalk = walkDuration;
  timerToGo = lookDuration;
  jumpDurationMoney = firstBanknoteFlight;
  jumpForceMoney = banknoteJumpHeight;
  ticketPrice = ticketBanknotes;
  targets.insert(targets.end(), targetStand.begin(), targetStand.end());
  room = roomName;
  // Visitors spread over the room: each skips the first 0, 1 or 2 stands.
  rndIndex = Random::Range(0, kRandomStartEnd);
  // The skip may pass the end of a short list, for example one stand and a skip of 2;
  // ChooseFirstStand then sends the visitor straight out.
  indexTarget += rndIndex;
}

void Client::Started() {
  // The spawn point is remembered here because the last walk of the visit returns to it.
  target_C = GetTransform().Position();
  RotateClient(target_A);
  const glm::vec3 points[] = {target_A->Position(), target_B->Position(), roomEnter->Position()};
  PathOptions options;
  options.full3D = true;
  options.lookAhead = 0.001f;
  options.resolution = 10;
  Tweens()
      .Path(GetTransform(), points, kEntryPathDuration, options)
      .OnStart([this] { clientAnimator->WalkAnimation(); })
      .OnWaypoint([this](int index) {
        if (index == kTicketWaypoint) GiveMoneyToEnter(*cashStack);
      })
      .OnComplete([this] { ChooseFirstStand(); });
}

void Client::GiveMoneyToEnter(SceneObject& objPosition) {
  if (ticketPrice <= 0) return;
  const Ref<SceneObject> pile(objPosition);
  // Each banknote makes its own payment on landing, so a price of 5 means five MakePayment calls,
  // kBanknoteSpacing apart.
  for (int k = 0; k < ticketPrice; ++k) {
    SceneObject& note = Copy(*moneyTemplate, moneyPlace->Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const Ref<SceneObject> noteRef(note);
    // The banknotes leave together and land one after another.
    const float flight = jumpDurationMoney + kBanknoteSpacing * static_cast<float>(k);
    Tweens()
        .Jump(note.transform, objPosition.transform.Position(), jumpForceMoney, 1, flight)
        .OnComplete([pile, noteRef] {
          noteRef->transform.SetPosition(pile->transform.Position());
          Ref<CashStack>(pile->Get<CashStack>())->MakePayment();
          Destroy(*noteRef);
        });
  }
}

// Turns the visitor about the vertical only, by dropping the height difference. An empty target is
// ignored, which NextPositionGo relies on when a stand has no point to offer.
void Client::RotateClient(const Ref<Transform>& target) {
  if (!target) return;
  glm::vec3 direction = target->Position() - GetTransform().Position();
  direction.y = 0.0f;
  Tweens().LookAlong(GetTransform(), direction, kTurnDuration);
}

bool Client::AtAStand() const {
  return indexTarget >= 0 && static_cast<size_t>(indexTarget) < targets.size();
}

void Client::ChooseFirstStand() {
  clientAnimator->IdleAnimation();
  if (!AtAStand()) {
    ExitMuseum();
    return;
  }
  // The answer has three cases: no position means the stand is passed by, an open one with a
  // position is walked to and looked at, and a closed one with a position is only headed for.
  nexPosition = targets[static_cast<size_t>(indexTarget)]->GetFreePointToClient();
  // Open stands with every point held are passed by.
  while (!nexPosition.position) {
    ++indexTarget;
    if (!AtAStand()) {
      ExitMuseum();
      return;
    }
    nexPosition = targets[static_cast<size_t>(indexTarget)]->GetFreePointToClient();
  }
  // Auto-kill is off so that the finished move survives for NextPositionGo to give it a new end
  // and restart it.
  tween = Tweens()
              .Move(GetTransform(), nexPosition.position->Position(), durationWalk)
              .SetAutoKill(false)
              .OnStart([this] { FirstLegStart(); })
              .OnComplete([this] { FirstLegComplete(); });
}

void Client::FirstLegStart() {
  RotateClient(nexPosition.position);
  if (!nexPosition.open) {
    // Set here as well as in FirstLegComplete, because NextPositionGo gives the move the later-leg
    // handlers, and those do not set it.
    started = true;
    NextPositionGo();
  }
  clientAnimator->WalkAnimation();
}

void Client::FirstLegComplete() {
  clientAnimator->IdleAnimation();
  onPlace = true;
  started = true;
  if (nexPosition.open) {
    // Once leaving has begun there is no stand left to face.
    if (AtAStand()) RotateClient(Ref<Transform>(targets[static_cast<size_t>(indexTarget)]->GetTransform()));
  } else {
    // A closed stand is never looked at: move on at the next physics step.
    time = timerToGo;
  }
}

void Client::OnPhysicsStep() {
  if (!started || exit) return;
  // Time counts only while standing at a stand: a look of 3 seconds with a step of 0.02 takes
  // about 150 steps.
  if (onPlace && time < timerToGo) time += Clock().physicsStep;
  if (time >= timerToGo) ChangeTarget();
}

void Client::ChangeTarget() {
  // Both are reset before walking on, so the timer rests until LaterLegComplete sets onPlace
  // again.
  onPlace = false;
  time = 0.0f;
  NextPositionGo();
}

void Client::NextPositionGo() {
  // Past the last stand the exit walk has already begun, and a second call must not start another.
  if (!AtAStand()) return;
  // Only an open stand's answer with a point reserves anything.
  if (nexPosition.open && nexPosition.position)
    targets[static_cast<size_t>(indexTarget)]->SetFreePoint(nexPosition.index);
  // Full stands are skipped within one call: leaving stand 0 with stand 1 full ends the loop at
  // stand 2.
  do {
    ++indexTarget;
    if (!AtAStand()) {
      ExitMuseum();
      return;
    }
    nexPosition = targets[static_cast<size_t>(indexTarget)]->GetFreePointToClient();
    RotateClient(nexPosition.position);
  } while (!nexPosition.position);
  // The kept walking move plays the next leg from where the visitor stands. Restarting a
  // finished move runs the new start handler now; a running one keeps going.
  tween.ChangeEndValue(nexPosition.position->Position(), true)
      .OnStart([this] { LaterLegStart(); })
      .OnComplete([this] { LaterLegComplete(); })
      .Restart();
}

void Client::LaterLegStart() {
  RotateClient(nexPosition.position);
  // A closed stand is turned towards and then left at once, by giving the move its next end.
  if (!nexPosition.open) NextPositionGo();
  clientAnimator->WalkAnimation();
}

void Client::LaterLegComplete() {
  if (!nexPosition.open) {
    NextPositionGo();
    return;
  }
  clientAnimator->IdleAnimation();
  // Once leaving has begun there is no stand left to face.
  if (AtAStand()) RotateClient(Ref<Transform>(targets[static_cast<size_t>(indexTarget)]->GetTransform()));
  onPlace = true;
}

void Client::ExitMuseum() {
  clientAnimator->IdleAnimation();
  // Visitors of the room "first" go straight to the museum entrance; the others walk back through
  // their room's entrance first.
  if (room == "first") {
    WalkToMuseumEntrance();
    return;
  }
  RotateClient(roomEnter);
  Tweens()
      .Move(GetTransform(), roomEnter->Position(), durationWalk)
      .OnStart([this] { clientAnimator->WalkAnimation(); })
      .OnComplete([this] { WalkToMuseumEntrance(); });
}

void Client::WalkToMuseumEntrance() {
  RotateClient(target_A);
  Tweens()
      .Move(GetTransform(), target_A->Position(), durationWalk)
      .OnStart([this] { clientAnimator->WalkAnimation(); })
      .OnComplete([this] { WalkToStartingPoint(); });
}

void Client::WalkToStartingPoint() {
  Transform& self = GetTransform();
  Tweens().LookAlong(self, target_C - self.Position(), kTurnDuration);
  // Stops OnPhysicsStep from doing anything during the final walk.
  exit = true;
  Tweens()
      .Move(self, target_C, durationWalk)
      .OnStart([this] { clientAnimator->WalkAnimation(); })
      .OnComplete([this] {
        // A kept move outlives its finish; end it with the visitor so its slot is reused.
        tween.Kill();
        Destroy(Object());
      });
}

}  // namespace relic
