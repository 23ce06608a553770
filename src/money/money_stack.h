// The player's money: the balance, its counter label and the banknotes that carry every
// payment between the player and the other party.
//
// `MoneyStack` sits on the player object next to the rig (`FindsController`), which hands it
// its tuning values and the starting balance through `Initial` at the end of its start. The
// balance is a whole number; it changes at once on every payment, while the banknotes that
// show the payment fly afterwards. Every change is stored through `Economics` (the key
// "Money") as the balance plus the money still flying to a site or a worker: a banknote in the
// air is not yet paid, so a quit before it lands gives it back at the next start, and its
// landing lowers the stored balance together with the receiver's stored remaining price, in
// the same snapshot. Income saturates at the largest 32-bit balance. Income (a stand piece, the ticket cash pile) sends
// banknotes from the payer to the player; they only show money already counted and are
// destroyed on landing. Spending (a closed excavation site, a worker waiting for hire) sends
// banknotes from the player, 10 apiece; each one that lands lowers the receiver's price by 10
// and stays hidden under the receiver.
//
// Payments never lose money: a payment takes only what its banknotes carry (a multiple of 10,
// no more than the balance and no more than the receiver still asks), so a balance of 35
// towards a price of 100 pays 30 and keeps 5. What the receiver "still asks" is its price
// minus the banknotes already flying to it, kept in a small ledger here, so walking into a
// site again before the first banknotes have landed does not pay the same price twice.
//
// While a worker is being paid in full the player's capsule collider is off, so no other
// contact rule runs; hiring the worker switches it on again (`WorkerStack::AddWorker`), and
// so does the landing of the last banknote when the worker is still not hired (a price that
// is not a multiple of 10). A worker payment that sends no banknote leaves the collider alone:
// switching it off and on again would restart the player's contact with the worker, and the
// same empty payment would repeat at every physics step.
//
// Every banknote's landing ticks (BanknotePaid, BanknoteReceived), a semitone higher for each
// later banknote of its batch, so a batch of ten rises through ten ticks.
//
// The counter label counts from the old balance to the new one over 1.5 seconds, in groups
// of three digits with ',' on every locale; right after `Initial` it shows the plain number.
// A new count replaces one still running, which would otherwise keep writing its older values.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene.h"
#include "platform/tween.h"

namespace relic {

class Text;
class ParticleEffect;

class MoneyStack : public Component {
 public:
  // How long the counter label takes to count to a new balance, in seconds.
  static constexpr float kCounterDuration = 1.5f;
  // What one banknote between the player and a site or worker is worth.
  static constexpr int32_t kBanknoteValue = 10;
  // Extra flight time of each further banknote of a batch, in seconds.
  static constexpr float kBatchSpacing = 0.1f;

  // Where banknotes land on the player and leave from.
  Ref<Transform> moneyPlace;
  // Jump height of a banknote, and the flight time of the first banknote of a batch.
  float jumpForceMoney = 0.0f;
  float jumpDurationMoney = 0.0f;
  // The banknote.
  Ref<SceneObject> moneyTemplate;
  // Shows the balance.
  Ref<Text> moneyTxt;
  // The height of moneyPlace at Initial; incoming banknotes aim at it.
  float yPosMoney = 0.0f;
  // The balance; never below 0.
  int32_t moneyhave = 0;
  // Played at the start of every payment to a site or a worker.
  Ref<ParticleEffect> moneyEffect;

  // Takes the rig's banknote settings and the starting balance; the label shows it plainly.
  void Initial(Ref<Transform> place, float jumpForce, float jumpDuration,
               Ref<SceneObject> banknoteTemplate, int32_t moneyStart);
  // Credits the price of a find (a stand piece); its banknotes fly from the piece.
  void TakeMoney(SceneObject& find);
  // Credits everything waiting in the ticket cash pile; its banknotes fly from the pile.
  void TakeCash(SceneObject& cashStack);
  // Pays towards the price of the excavation site on this object.
  void GiveMoneyToExcavation(SceneObject& objPosition);
  // Pays towards the price of the worker on this object.
  void GiveMoneyToWorker(SceneObject& objPosition);

  // One incoming banknote from an object to the player, landing after `duration` seconds.
  void MakeBanknoteToTake(SceneObject& position, float duration);
  // One banknote from the player to a site; its landing pays the site 10.
  void PushBanknote(SceneObject& newPosition, float duration);
  // One banknote from the player to a worker; its landing pays the worker 10.
  void PushBanknoteToWorker(SceneObject& newPosition, float duration);

  // The money in banknotes now flying from the player to a receiver.
  int32_t FlyingTo(const SceneObject& receiver) const;

  static void Reflect(TypeBuilder<MoneyStack>& t);

 private:
  // Banknotes flying from the player to one receiver, in money.
  struct Flight {
    Ref<SceneObject> receiver;
    int32_t amount = 0;
  };
  using Launch = void (MoneyStack::*)(SceneObject&, float);

  // The money a payment towards `asks` takes from the balance: whole banknotes only.
  int32_t PaymentFor(int32_t asks) const;
  // Launches `count` banknotes, each 0.1 s longer in the air than the one before.
  void LaunchBatch(int32_t count, SceneObject& other, Launch launch);
  // The place in its batch of a banknote flying this long (0 for the first); its landing
  // sound rises with it.
  int BatchIndex(float duration) const;
  // Counts the label from one balance to the current one.
  void StartCounter(int32_t from);
  void AddFlying(SceneObject& receiver, int32_t amount);
  void PlayEffect();
  void SetPlayerContacts(bool on);
  // Stores the balance and the money flying to receivers, as one amount.
  void StoreBalance();

  std::vector<Flight> flights_;
  Tween counter_;
};

}  // namespace relic
