/*
 * Changes the balance in one step and shows the change afterwards: a payment updates moneyhave,
 * stores the balance, launches banknote tweens and restarts the label count. Outgoing banknotes
 * enter flights_ at launch and leave it in their landing callback, which also pays the receiver;
 * incoming ones never enter it. FlyingTo and StoreBalance read that ledger, so an outgoing payment
 * has to launch its batch before it stores.
 */
#include "money/money_stack.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "digging/excavation.h"
#include "digging/find_thing.h"
#include "flow/sound_names.h"
#include "money/cash_stack.h"
#include "money/economics.h"
#include "platform/checked_math.h"
#include "platform/effects.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "workers/worker.h"
#include "workers/workers_spawn.h"

namespace relic {

void MoneyStack::Reflect(TypeBuilder<MoneyStack>& t) {
  t.Field("moneyPlace", &MoneyStack::moneyPlace)
      .Field("jumpForceMoney", &MoneyStack::jumpForceMoney)
      .Field("jumpDurationMoney", &MoneyStack::jumpDurationMoney)
      .Field("moneyTemplate", &MoneyStack::moneyTemplate)
      .Field("moneyTxt", &MoneyStack::moneyTxt)
      .Field("yPosMoney", &MoneyStack::yPosMoney)
      .Field("moneyhave", &MoneyStack::moneyhave)
      .Field("moneyEffect", &MoneyStack::moneyEffect);
}
static const RegisterType<MoneyStack> registered("MoneyStack");

// Has to run before the first payment, because the banknote methods dereference moneyPlace and
// moneyTemplate. It does not store the starting balance; the first payment does that.
void MoneyStack::Initial(Ref<Transform> place, float jumpForce, float jumpDuration,
                         Ref<SceneObject> banknoteTemplate, int32_t moneyStart) {
  moneyPlace = place;
  jumpForceMoney = jumpForce;
  jumpDurationMoney = jumpDuration;
  moneyTemplate = banknoteTemplate;
  moneyhave = moneyStart;
  yPosMoney = place->Position().y;
  moneyTxt->text = std::to_string(moneyhave);
}

// --- income -----------------------------------------------------------------------------

void MoneyStack::TakeMoney(SceneObject& find) {
  const int32_t price = Ref<FindThing>(find.Get<FindThing>())->price;
  const int32_t old = moneyhave;
  moneyhave = SaturatingAdd(old, price);
  // Storing before the launch is fine for income, since incoming banknotes are not part of the
  // stored sum.
  StoreBalance();
  // The division only sets how many banknotes are shown: a price of 47 sends 4, yet all 47 is
  // credited above. A price below 10 sends none.
  if (price >= kBanknoteValue) LaunchBatch(price / kBanknoteValue, find, &MoneyStack::MakeBanknoteToTake);
  StartCounter(old);
}

void MoneyStack::TakeCash(SceneObject& cashStack) {
  // Only reads the pile; the caller empties it after this returns.
  const int32_t cash = Ref<CashStack>(cashStack.Get<CashStack>())->totalCash;
  const int32_t old = moneyhave;
  moneyhave = SaturatingAdd(old, cash);
  StoreBalance();
  // A small pile shows one banknote per 5, a large one one per 10.
  const int32_t count = cash < 50 ? cash / 5 : cash / 10;
  // Cash of 4 sends no banknote, 49 sends 9 and 50 sends 5.
  if (count >= 1) LaunchBatch(count, cashStack, &MoneyStack::MakeBanknoteToTake);
  StartCounter(old);
}

void MoneyStack::MakeBanknoteToTake(SceneObject& position, float duration) {
  SceneObject& note = Copy(*moneyTemplate, position.transform.Position(), glm::quat(1, 0, 0, 0));
  const glm::vec3 place = moneyPlace->Position();
  const Ref<SceneObject> noteRef(note);
  // The landing callback runs after this method has returned, so it captures references to the
  // objects and not the local C++ references.
  const Ref<MoneyStack> self(this);
  const float pitch = sounds::BatchPitch(BatchIndex(duration));
  Tweens()
      .Jump(note.transform, {place.x, yPosMoney, place.z + 0.5f}, jumpForceMoney, 1, duration)
      .OnComplete([noteRef, self, pitch] {
        Audio().Play(sounds::BanknoteReceived, pitch);
        SceneObject& landed = *noteRef;
        Transform& anchor = *self->moneyPlace;
        // The player may have moved during the flight, so the place is read again at landing.
        const glm::vec3 now = anchor.Position();
        landed.transform.SetParent(anchor.Parent());
        landed.transform.SetPosition({now.x, self->yPosMoney, now.z});
        landed.SetActive(false);
        Destroy(landed);
      });
}

// --- spending ---------------------------------------------------------------------------

void MoneyStack::GiveMoneyToExcavation(SceneObject& objPosition) {
  Excavation& site = *Ref<Excavation>(objPosition.Get<Excavation>());
  // With a price of 100 and 30 already in the air, the site asks for 70. At 0 or less the method
  // leaves before it touches the balance, the effect or the label.
  const int32_t asks = site.price - FlyingTo(objPosition);
  if (asks <= 0) return;
  PlayEffect();
  const int32_t old = moneyhave;
  const int32_t paid = PaymentFor(asks);
  // The balance drops before any banknote lands, so another payment started during the flight
  // cannot spend the same money.
  moneyhave = old - paid;
  if (paid > 0) LaunchBatch(paid / kBanknoteValue, objPosition, &MoneyStack::PushBanknote);
  // Has to follow LaunchBatch: only then does the ledger hold the new banknotes. Stored earlier,
  // the amount would lack the money just taken from the balance, and a quit during the flight
  // would lose it.
  StoreBalance();
  StartCounter(old);
}

void MoneyStack::PushBanknote(SceneObject& newPosition, float duration) {
  SceneObject& note = Copy(*moneyTemplate, moneyPlace->Position(), glm::quat(1, 0, 0, 0));
  note.SetActive(true);
  // Entered at launch and taken out by the same amount at landing, so the two calls must stay
  // paired.
  AddFlying(newPosition, kBanknoteValue);
  const Ref<SceneObject> noteRef(note);
  const Ref<SceneObject> siteRef(newPosition);
  const Ref<MoneyStack> self(this);
  const float pitch = sounds::BatchPitch(BatchIndex(duration));
  Tweens()
      .Jump(note.transform, newPosition.transform.Position(), jumpForceMoney, 1, duration)
      .OnComplete([noteRef, siteRef, self, pitch] {
        Audio().Play(sounds::BanknotePaid, pitch);
        SceneObject& site = *siteRef;
        SceneObject& landed = *noteRef;
        landed.transform.SetParent(&site.transform);
        landed.transform.SetPosition(site.transform.Position());
        landed.SetActive(false);
        // Ledger and price fall by the same 10, so what the site still asks does not change on
        // landing: 100 - 30 and 90 - 20 both give 70.
        self->AddFlying(site, -kBanknoteValue);
        Ref<Excavation>(site.Get<Excavation>())->StartExcavation(kBanknoteValue);
        // Comes after the ledger entry is lowered; otherwise the landed 10 would still be stored
        // as the player's money.
        self->StoreBalance();
      });
}

void MoneyStack::GiveMoneyToWorker(SceneObject& objPosition) {
  Worker& worker = *Ref<Worker>(objPosition.Get<Worker>());
  const int32_t asks = worker.price - FlyingTo(objPosition);
  if (asks <= 0) return;
  const int32_t old = moneyhave;
  const int32_t paid = PaymentFor(asks);
  // The player's contacts stay off while the banknotes fly, unless this payment leaves the
  // worker unpaid; a payment without banknotes does not touch them.
  if (paid > 0) SetPlayerContacts(false);
  PlayEffect();
  moneyhave = old - paid;
  // A balance of 35 towards 100 pays 30 and switches the contacts back on at once; a balance of
  // 200 towards 100 leaves them off.
  if (paid > 0 && old <= asks) SetPlayerContacts(true);
  if (paid > 0) LaunchBatch(paid / kBanknoteValue, objPosition, &MoneyStack::PushBanknoteToWorker);
  StoreBalance();
  StartCounter(old);
}

void MoneyStack::PushBanknoteToWorker(SceneObject& newPosition, float duration) {
  Worker& worker = *Ref<Worker>(newPosition.Get<Worker>());
  // The flight aims at the worker's place as it is at launch; the landing reads the place again.
  const glm::vec3 end = worker.moneyPlace->Position();
  SceneObject& note = Copy(*moneyTemplate, moneyPlace->Position(), glm::quat(1, 0, 0, 0));
  note.SetActive(true);
  AddFlying(newPosition, kBanknoteValue);
  const Ref<SceneObject> noteRef(note);
  const Ref<Worker> workerRef(worker);
  const Ref<MoneyStack> self(this);
  const float pitch = sounds::BatchPitch(BatchIndex(duration));
  Tweens()
      .Jump(note.transform, end, jumpForceMoney, 1, duration)
      .OnComplete([noteRef, workerRef, self, pitch] {
        Audio().Play(sounds::BanknotePaid, pitch);
        Worker& paid = *workerRef;
        SceneObject& landed = *noteRef;
        landed.transform.SetParent(&paid.GetTransform());
        landed.transform.SetPosition(paid.moneyPlace->Position());
        landed.SetActive(false);
        self->AddFlying(paid.Object(), -kBanknoteValue);
        // Runs before the price is read below, so both the kept remainder and the check for an
        // unhired worker use the price after this banknote.
        paid.StartWorking(kBanknoteValue);
        // What the worker still asks is kept for the next start, so the payment is not lost.
        if (WorkersSpawn::Instance) WorkersSpawn::Instance->Set_PriceLeft(std::max(paid.price, 0));
        self->StoreBalance();
        // The last banknote has landed and the worker is still not hired (its price was not
        // a multiple of 10): give the player the contacts back.
        if (self->FlyingTo(paid.Object()) == 0 && paid.price > 0) self->SetPlayerContacts(true);
      });
}

// --- helpers ----------------------------------------------------------------------------

int32_t MoneyStack::FlyingTo(const SceneObject& receiver) const {
  // AddFlying keeps at most one entry per receiver, so the first match is the whole amount.
  // Receivers are compared by object identity.
  for (const Flight& flight : flights_)
    if (flight.receiver.Get() == &receiver) return flight.amount;
  return 0;
}

void MoneyStack::AddFlying(SceneObject& receiver, int32_t amount) {
  // Entries of receivers that are gone, or with nothing in the air, are dropped on the way.
  std::erase_if(flights_, [](const Flight& f) { return !f.receiver || f.amount <= 0; });
  for (Flight& flight : flights_)
    if (flight.receiver.Get() == &receiver) {
      // An entry that reaches 0 stays until the next call; until then FlyingTo returns 0 for it
      // and StoreBalance skips it.
      flight.amount += amount;
      return;
    }
  // A negative amount for a receiver without an entry is ignored, so no entry starts below zero.
  if (amount > 0) flights_.push_back({Ref<SceneObject>(receiver), amount});
}

// Integer division drops the part that no whole banknote can carry: asked for 95 with a balance of
// 200, it returns 90. A balance below 10 gives 0.
int32_t MoneyStack::PaymentFor(int32_t asks) const {
  const int32_t can = std::min(asks, moneyhave);
  return can > 0 ? can / kBanknoteValue * kBanknoteValue : 0;
}

// Creates the whole batch within this call; the banknotes land one after another only because each
// flies longer. When it returns, every outgoing banknote is already in the ledger.
void MoneyStack::LaunchBatch(int32_t count, SceneObject& other, Launch launch) {
  float duration = jumpDurationMoney;
  for (int32_t k = 0; k < count; ++k) {
    (this->*launch)(other, duration);
    duration += kBatchSpacing;
  }
}

int MoneyStack::BatchIndex(float duration) const {
  // Recovers the index from the flight time: with a first flight of 0.5 s, 0.7 s gives 0.2 / 0.1 =
  // 2. Rounding is needed because repeated float additions may end slightly below the exact value,
  // and truncation would then give 1.
  return static_cast<int>(std::lround((duration - jumpDurationMoney) / kBatchSpacing));
}

void MoneyStack::StartCounter(int32_t from) {
  counter_.Kill();
  Text* label = &*moneyTxt;
  // Counts from the balance before the payment, not from the number on the label. If a count from
  // 100 to 200 is replaced halfway, the next one starts at 200.
  counter_ = Tweens().Counter(Ref<Component>(label), from, moneyhave, kCounterDuration,
                              [label](std::string_view shown) { label->text = shown; });
}

// With a balance of 70 and 30 in the air it stores 100; after one landing it stores 90.
void MoneyStack::StoreBalance() {
  int32_t total = moneyhave;
  for (const Flight& flight : flights_)
    if (flight.receiver && flight.amount > 0) total = SaturatingAdd(total, flight.amount);
  Economics::SetMoney(total);
}

void MoneyStack::PlayEffect() { moneyEffect->Play(); }

void MoneyStack::SetPlayerContacts(bool on) {
  Ref<CapsuleCollider>(Get<CapsuleCollider>())->enabled = on;
}

}  // namespace relic
