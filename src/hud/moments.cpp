/*
 * Turns per-frame samples into events. OnFrame reads five figures, compares them with those kept
 * from the frame before and then keeps the new ones. More open sites, lit pieces or workers, or a
 * smaller pile, raise a count and can run bound calls, while a larger balance goes to Float. Trips
 * arrive separately, through the status hub's events joined in OnStart.
 */
#include "hud/moments.h"

#include <algorithm>
#include <string>

#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "money/cash_stack.h"
#include "money/money_stack.h"
#include "museum/stand.h"
#include "platform/world.h"
#include "player/character_status.h"
#include "workers/worker_stack.h"

namespace relic {

void Moments::Reflect(TypeBuilder<Moments>& t) {
  t.Field("sites", &Moments::sites)
      .Field("stands", &Moments::stands)
      .Field("cashPile", &Moments::cashPile)
      .Field("largeCollection", &Moments::largeCollection)
      .Field("onSiteOpened", &Moments::onSiteOpened)
      .Field("onPieceLit", &Moments::onPieceLit)
      .Field("onWorkerHired", &Moments::onWorkerHired)
      .Field("onLargeCollection", &Moments::onLargeCollection)
      .Field("onTripDeparts", &Moments::onTripDeparts)
      .Field("onTripCrosses", &Moments::onTripCrosses)
      .Field("floater", &Moments::floater)
      .Field("floaterRise", &Moments::floaterRise)
      .Field("floaterSeconds", &Moments::floaterSeconds);
}
static const RegisterType<Moments> registered("Moments");

void Moments::OnCreate() { Instance = this; }

void Moments::OnStart() {
  if (CharacterStatus* status = CharacterStatus::Instance.Get()) {
    status->ArriveCar.Add(this, &Moments::Arrived);
    status->InCar.Add(this, &Moments::Departs);
    status->OutCar.Add(this, &Moments::Crosses);
  }
  if (Text* text = floater.Get()) {
    // Read once, before the first move: AnimateFloater places the text relative to this point, so
    // repeated floats do not drift.
    if (const UiTransform* place = text->Get<UiTransform>()) floaterHome_ = place->anchoredPosition;
    text->Object().SetActive(false);
  }
}

int32_t Moments::OpenSites() const {
  int32_t open = 0;
  for (const Ref<Excavation>& site : sites)
    if (site && site->isOpen) ++open;
  return open;
}

int32_t Moments::LitPieces() const {
  int32_t lit = 0;
  for (const Ref<Stand>& stand : stands)
    if (stand)
      for (const Ref<FindThing>& piece : stand->standsParts)
        if (piece && piece->Object().ActiveSelf()) ++lit;
  return lit;
}

void Moments::OnFrame() {
  FindsController* rig = FindsController::Instance.Get();
  const int32_t openSites = OpenSites();
  const int32_t litPieces = LitPieces();
  const size_t following = rig && rig->workerStack ? rig->workerStack->workers.size() : 0;
  const int32_t pileCash = cashPile ? cashPile->totalCash : 0;
  const int32_t money = rig && rig->moneyStack ? rig->moneyStack->moneyhave : 0;
  if (baseline_) {
    // The count grows by the whole difference but the calls run once: two sites opening within a
    // frame add 2 and run onSiteOpened one time.
    if (openSites > openSites_) {
      sitesOpened_ += openSites - openSites_;
      RunCalls(*this, "OnFrame", "onSiteOpened", onSiteOpened);
    }
    if (litPieces > litPieces_) {
      piecesLit_ += litPieces - litPieces_;
      RunCalls(*this, "OnFrame", "onPieceLit", onPieceLit);
    }
    // Both sizes are unsigned, so this test also keeps the subtraction below from wrapping when
    // workers leave.
    if (following > following_) {
      workersHired_ += static_cast<int32_t>(following - following_);
      RunCalls(*this, "OnFrame", "onWorkerHired", onWorkerHired);
    }
    // The pile only grows until the player empties it.
    if (pileCash < pileCash_) {
      ++collections_;
      // pileCash_ still holds the total before the drop. With largeCollection at 100, a fall from
      // 120 to 0 runs the calls, and one from 80 to 0 is only counted.
      if (pileCash_ >= largeCollection) RunCalls(*this, "OnFrame", "onLargeCollection", onLargeCollection);
    }
    if (money > money_) Float(money - money_);
  }
  baseline_ = true;
  openSites_ = openSites;
  litPieces_ = litPieces;
  following_ = following;
  pileCash_ = pileCash;
  money_ = money;
  AnimateFloater(Clock().frameTime);
}

void Moments::Float(int32_t amount) {
  Text* text = floater.Get();
  if (!text) return;
  // Money still arriving while the floater rises adds to the sum it shows.
  floated_ = floaterAge_ >= 0.0f && floaterAge_ < floaterSeconds * 0.5f ? floated_ + amount : amount;
  // Each addition restarts the life. With floaterSeconds at 1, 5 arriving 0.3 seconds after 10
  // shows +15 from the start; arriving after 0.6 seconds it shows +5.
  floaterAge_ = 0.0f;
  text->text = "+" + std::to_string(floated_);
  text->Object().SetActive(true);
}

void Moments::AnimateFloater(float dt) {
  Text* text = floater.Get();
  if (!text || floaterAge_ < 0.0f) return;
  floaterAge_ += dt;
  // The 0.01 floor avoids a division by zero when floaterSeconds is 0.
  const float t = std::min(floaterAge_ / std::max(floaterSeconds, 0.01f), 1.0f);
  if (UiTransform* place = text->Get<UiTransform>())
    place->anchoredPosition = floaterHome_ + glm::vec2(0.0f, floaterRise * t);
  // The square delays the fade: at half its life the text has made half its move but keeps 0.75
  // opacity.
  text->color.w = 1.0f - t * t;
  if (t >= 1.0f) {
    floaterAge_ = -1.0f;
    text->Object().SetActive(false);
  }
}

}  // namespace relic
