/*
 * Counts landed banknotes in totalCash and pays the sum out through the player's MoneyStack, while
 * indexList tracks the visible models separately.
 */
#include "money/cash_stack.h"

#include "digging/finds_controller.h"
#include "flow/sound_names.h"
#include "money/money_stack.h"
#include "platform/world.h"

namespace relic {

void CashStack::Reflect(TypeBuilder<CashStack>& t) {
  t.Field("moneyList", &CashStack::moneyList)
      .Field("indexList", &CashStack::indexList)
      .Field("totalCash", &CashStack::totalCash);
}
static const RegisterType<CashStack> registered("CashStack");

void CashStack::MakePayment() {
  // With 3 models and 5 payments, 3 models show and totalCash is 5.
  if (indexList < static_cast<int32_t>(moneyList.size())) {
    moneyList[static_cast<size_t>(indexList)]->SetActive(true);
    ++indexList;
  }
  ++totalCash;
  Audio().Play(sounds::TicketPaid);
}

void CashStack::GiveMoneyToPlayer() {
  if (totalCash <= 0) return;
  if (indexList > 0) {
    for (const Ref<SceneObject>& model : moneyList) model->SetActive(false);
    indexList = 0;
  }
  Audio().Play(sounds::CashCollected);
  // TakeCash reads totalCash from this object, so the reset must come after it.
  FindsController::Instance->moneyStack->TakeCash(Object());
  totalCash = 0;
}

}  // namespace relic
