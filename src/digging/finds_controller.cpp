#include "digging/finds_controller.h"

#include "digging/finds_stack.h"
#include "money/money_stack.h"
#include "player/animator_controller.h"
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
  moneyStack->Initial(moneyPlace, jumpForceMoney, jumpDurationMoney, moneyTemplate, moneyOnStart);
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

}  // namespace relic
