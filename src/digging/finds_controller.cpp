#include "digging/finds_controller.h"

#include <algorithm>

#include "digging/excavation.h"
#include "digging/finds_stack.h"
#include "money/cash_stack.h"
#include "money/economics.h"
#include "money/money_stack.h"
#include "museum/museum.h"
#include "platform/physics.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "player/costume_controller.h"
#include "workers/worker_stack.h"

namespace relic {

void FindsController::Reflect(TypeBuilder<FindsController>& t) {
  t.Field("findsPlace", &FindsController::findsPlace)
      .Field("jumpForce", &FindsController::jumpForce)
      .Field("jumpDuration", &FindsController::jumpDuration)
      .Field("boxpref", &FindsController::boxpref)
      .Field("heightBox", &FindsController::heightBox)
      .Field("moneyPlace", &FindsController::moneyPlace)
      .Field("jumpForceMoney", &FindsController::jumpForceMoney)
      .Field("jumpDurationMoney", &FindsController::jumpDurationMoney)
      .Field("moneyTemplate", &FindsController::moneyTemplate)
      .Field("moneyOnStart", &FindsController::moneyOnStart)
      .Field("pointsInSec", &FindsController::pointsInSec)
      .Field("findsStack", &FindsController::findsStack)
      .Field("workerPlace", &FindsController::workerPlace);
}
static const RegisterType<FindsController> registered("FindsController");

void FindsController::OnCreate() { Instance = this; }

void FindsController::OnStart() {
  moneyStack = Get<MoneyStack>();
  workerStack = Get<WorkerStack>();
  costumeController = Get<CostumeController>();
  anim = Get<AnimatorController>();
  findsStack->Init(jumpForce, jumpDuration, boxpref, heightBox);
  // The stored balance carries the money over from the last scene or run; a first start (or
  // one after the progress was cleared) has none and begins with the scene's amount.
  const int32_t money = Economics::HasMoney() ? std::max(Economics::Money(), 0) : moneyOnStart;
  moneyStack->Initial(moneyPlace, jumpForceMoney, jumpDurationMoney, moneyTemplate, money);
}

void FindsController::SwitchFinds() {
  // The test reads the state in the hierarchy; the change writes the object's own flag.
  SceneObject& place = findsPlace->Object();
  place.SetActive(!place.ActiveInHierarchy());
}

void FindsController::OffVisualisation() { costumeController->OffCostumes(); }

void FindsController::ChangeCostume() { costumeController->ChangeCostume(); }

void FindsController::TakeMoney(SceneObject& stand) { moneyStack->TakeMoney(stand); }

void FindsController::TakeCash(SceneObject& cashStack) { moneyStack->TakeCash(cashStack); }

void FindsController::AddWorkerToStack(SceneObject& worker) { workerStack->AddWorker(worker); }

// --- the contact rules ------------------------------------------------------------------
// Each handler tests its rules in the order of the table in the header, each on its own.

namespace {

// The excavation site on a site's trigger volume.
Excavation& SiteOn(SceneObject& object) { return *Ref<Excavation>(object.Get<Excavation>()); }

}  // namespace

void FindsController::OnTriggerStart(Collider& other) {
  SceneObject& object = other.Object();
  if (object.CompareTag(tags::Find) && !anim->working) findsStack->TakeFind(object);
  if (object.CompareTag(tags::Excavation) && anim->haveFinds) {
    // Loaded with finds the player neither digs nor pays; an open site still gets a worker.
    Excavation& site = SiteOn(object);
    if (site.isOpen) SendWorkerToSite(site);
  }
  if (object.CompareTag(tags::Excavation) && !anim->haveFinds && SiteOn(object).isOpen) {
    Excavation& site = SiteOn(object);
    site.ContinueExcavation();
    SendWorkerToSite(site);
  }
  if (object.CompareTag(tags::Excavation) && !anim->haveFinds && !SiteOn(object).isOpen)
    moneyStack->GiveMoneyToExcavation(object);
  if (object.CompareTag(tags::Worker) && !anim->haveFinds) moneyStack->GiveMoneyToWorker(object);
  if (object.CompareTag(tags::Teleport) && workerStack->workers.empty()) {
    anim->walk = !anim->walk;
    CharacterControl::Instance->GetInCar(object);
  }
}

void FindsController::OnTriggerStay(Collider& other) {
  SceneObject& object = other.Object();
  if (object.CompareTag(tags::Excavation) && !anim->haveFinds && SiteOn(object).isOpen) {
    // With working set, the idle request plays the digging animation.
    anim->working = true;
    anim->IdleAnimation();
  }
}

void FindsController::OnTriggerEnd(Collider& other) {
  SceneObject& object = other.Object();
  if (object.CompareTag(tags::Excavation) && !anim->haveFinds) {
    anim->working = false;
    SiteOn(object).EndExcavation();
  }
  if (object.CompareTag(tags::Museum)) Museum::Instance->ChangeDisplayWall(findsStack->findsInside);
}

void FindsController::OnCollisionStart(Collision& collision) {
  SceneObject& object = *collision.object;
  if (object.CompareTag(tags::Stand)) findsStack->PutFind(object);
  if (object.CompareTag(tags::Cash)) Ref<CashStack>(object.Get<CashStack>())->GiveMoneyToPlayer();
}

void FindsController::SendWorkerToSite(Excavation& site) {
  if (workerStack->workers.empty()) return;
  // Taking the place marks it as taken (and may store the site's worker count).
  workerStack->SetWorkerToJob(site.GetFreePlace(), site.GetTransform());
}

}  // namespace relic
