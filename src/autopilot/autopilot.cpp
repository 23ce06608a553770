#include "autopilot/autopilot.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "digging/excavation.h"
#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "flow/stored_keys.h"
#include "money/cash_stack.h"
#include "money/money_stack.h"
#include "museum/stand.h"
#include "platform/input.h"
#include "platform/navmesh.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "visitors/client.h"
#include "workers/worker.h"
#include "workers/worker_stack.h"

// Sections: helpers, seeing, the frame, deciding, acting, steering, the report

namespace relic {

// --- helpers ----------------------------------------------------------------------------

namespace {

// Seconds between two decisions, and between two looks at what changed.
constexpr double kChoiceInterval = 0.2;
constexpr double kWatchInterval = 0.5;
// How close counts as being at a point, in world units.
constexpr float kArrive = 0.35f;
// The player's capsule radius, as the volumes' overlap tests see it.
constexpr float kBodyRadius = 0.4f;
// How long the player may stay inside a volume whose touch did nothing, before stepping
// out and in again.
constexpr double kTouchPatience = 1.5;
// Below this much headway over kStuckSeconds the player counts as stuck.
constexpr float kHeadway = 0.6f;
constexpr double kStuckSeconds = 1.5;
constexpr double kEscapeSeconds = 0.6;
// The finds lying in the tents are collected once this many lie there, whatever the next
// purchase costs.
constexpr int kBatch = 6;
// Once the first find of a load is taken, the tents are swept for this long; then the load
// goes to the museum, whatever still lands.
constexpr double kSweepSeconds = 15.0;
// While sweeping, the carrier waits at a tent this near for a find due to land this soon.
constexpr float kNearTent = 5.0f;
constexpr float kWaitForLanding = 2.5f;
// How near a find (or the cash pile) must be to be picked up on the way to the car.
constexpr float kDetour = 2.5f;
// A bump that lands nothing within this time backs off and tries again.
constexpr double kPushPatience = 1.0;
constexpr double kBackOffSeconds = 0.05;
// How far a back-off goes at most, in world units: well clear of the contact distance.
constexpr float kBackOffDistance = 0.3f;
// A delivery that makes no progress for this long gives the stand up for a while.
constexpr double kDeliverPatience = 30.0;
// Stuck reports beyond this many are counted but not written.
constexpr int kStuckReports = 20;

glm::vec3 Flat(glm::vec3 p) { return {p.x, 0.0f, p.z}; }
float FlatDistance(glm::vec3 a, glm::vec3 b) { return glm::length(Flat(a - b)); }

// The first collider of an object that is (or is not) a trigger.
Collider* ColliderOf(const SceneObject& object, bool trigger) {
  for (const auto& c : object.Components())
    if (auto* collider = dynamic_cast<Collider*>(c.get()))
      if (collider->IsTrigger() == trigger) return collider;
  return nullptr;
}

constexpr size_t kRooms = EnumNames<RoomType>::names.size();
constexpr size_t kCategories = EnumNames<FindsCategory>::names.size();

// The place of a room and category in a table of all of them.
size_t FindSlot(FindsCategory category, RoomType room) {
  return static_cast<size_t>(room) * kCategories + static_cast<size_t>(category);
}

std::string OneDecimal(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

Autopilot::Autopilot(World& world, std::FILE* out) : world_(world), out_(out) {
  path_.reserve(64);
  tagged_.reserve(64);
  visitorsAlive_.reserve(128);
  visitorsScratch_.reserve(128);
}

// --- seeing -----------------------------------------------------------------------------

void Autopilot::ReadScene() {
  rig_ = FindsController::Instance;
  control_ = CharacterControl::Instance;
  sites_.clear();
  stands_.clear();
  pieceKeys_.clear();
  pieces_.clear();
  pile_.Reset();
  nav_.Reset();
  digStop_.Reset();
  museumStop_.Reset();
  for (Component* c : world_.Components()) {
    if (!c) continue;
    if (auto* site = dynamic_cast<Excavation*>(c)) {
      sites_.push_back(*site);
    } else if (auto* stand = dynamic_cast<Stand*>(c)) {
      stands_.push_back(*stand);
    } else if (auto* pile = dynamic_cast<CashStack*>(c)) {
      if (!pile_) pile_ = *pile;
    } else if (auto* nav = dynamic_cast<NavSurface*>(c)) {
      if (!nav_) nav_ = *nav;
    }
  }
  ReadPieces();
  ReadCarStops();
  levelStarted_ = false;
  goal_ = {};
  path_.clear();
  pathTime_ = -100.0;
}

void Autopilot::ReadPieces() {
  // The stored piece keys, each once (two pieces of a category on a stand share one), and
  // which key a find of each room and category lights.
  keyOfFind_.assign(kRooms * kCategories, -1);
  for (const Ref<Stand>& stand : stands_)
    for (const Ref<FindThing>& piece : stand->standsParts) {
      if (!piece) continue;
      const std::string key = stand->PieceKey(piece->findsCategory);
      auto at = std::find(pieceKeys_.begin(), pieceKeys_.end(), key);
      if (at == pieceKeys_.end()) {
        pieceKeys_.push_back(key);
        at = pieceKeys_.end() - 1;
      }
      const int index = static_cast<int>(at - pieceKeys_.begin());
      pieces_.push_back({index, piece->Object()});
      keyOfFind_[FindSlot(piece->findsCategory, stand->roomType)] = index;
    }
  piecesTotal_ = static_cast<int>(pieceKeys_.size());
  piecesSeen_.assign(pieceKeys_.size(), 0);
}

void Autopilot::ReadCarStops() {
  // The car stop nearer to the sites is the dig area's; the other one is the museum's.
  glm::vec3 sitesCentre{0.0f};
  for (const Ref<Excavation>& site : sites_) sitesCentre += site->GetTransform().Position();
  if (!sites_.empty()) sitesCentre /= static_cast<float>(sites_.size());
  world_.FindWithTag(tags::Teleport, tagged_);
  float best = 1e30f;
  for (SceneObject* stop : tagged_) {
    const float d = FlatDistance(stop->transform.Position(), sitesCentre);
    if (d < best) {
      best = d;
      digStop_ = *stop;
    }
  }
  for (SceneObject* stop : tagged_)
    if (stop != digStop_.Get()) museumStop_ = *stop;
  tagged_.clear();
}

void Autopilot::TakeStock() {
  // What the scene starts with is not news.
  sitesOpenSeen_ = 0;
  for (size_t i = 0; i < sites_.size(); ++i)
    if (sites_[i]->isOpen) sitesOpenSeen_ |= 1u << i;
  piecesSeen_.assign(pieceKeys_.size(), 0);
  for (size_t i = 0; i < pieceKeys_.size(); ++i) piecesSeen_[i] = world_.store().GetInt(pieceKeys_[i]) != 0;
  roomsSeen_ = RoomBits();
  placesSeen_.clear();
  for (const Ref<Excavation>& site : sites_) placesSeen_.push_back(site->indexPlaces);
  hiredSeen_ = -1;  // the first look counts the restored workers
}

void Autopilot::TellStart(double seconds) {
  // Pieces on show (one per stored key), and hired workers standing at a site's place.
  std::vector<uint8_t> keyShown(pieceKeys_.size(), 0);
  for (const auto& [key, piece] : pieces_)
    if (piece && piece->ActiveSelf()) keyShown[static_cast<size_t>(key)] = 1;
  const int shown = static_cast<int>(std::count(keyShown.begin(), keyShown.end(), uint8_t{1}));
  int atPlaces = 0;
  for (Component* c : world_.Components()) {
    const Worker* worker = dynamic_cast<Worker*>(c);
    if (!worker || worker->Object().CompareTag(tags::Worker) || worker->moveToGirl) continue;
    bool there = false;
    for (const Ref<Excavation>& site : sites_)
      for (const Ref<Transform>& place : site->workerPlaces)
        there = there || (place && FlatDistance(place->Position(), worker->GetTransform().Position()) < 1.0f);
    atPlaces += there;
  }
  std::fprintf(out_,
               "autopilot: %s starts after %s s with pieces %d/%d shown, sites %d/%zu open, workers %d at "
               "their places, money %d, objects %zu\n",
               world_.ActiveSceneName().c_str(), OneDecimal(seconds).c_str(), shown, piecesTotal_, SitesOpen(),
               sites_.size(), atPlaces, rig_->moneyStack->moneyhave, world_.ObjectCount());
  std::fflush(out_);
}

void Autopilot::Blocked(double seconds, std::string_view what) {
  if (std::find(blockersTold_.begin(), blockersTold_.end(), what) != blockersTold_.end()) return;
  blockersTold_.emplace_back(what);
  Say(seconds, "blocked: " + blockersTold_.back());
}

void Autopilot::Say(double seconds, const std::string& what) {
  std::fprintf(out_, "autopilot: %s after %s s\n", what.c_str(), OneDecimal(seconds).c_str());
  std::fflush(out_);
}

int Autopilot::PiecesLit() const {
  int lit = 0;
  for (const std::string& key : pieceKeys_) lit += world_.store().GetInt(key) != 0;
  return lit;
}

int Autopilot::SitesOpen() const {
  int open = 0;
  for (const Ref<Excavation>& site : sites_) open += site && site->isOpen;
  return open;
}

int Autopilot::RoomBits() const {
  return (world_.store().GetInt(keys::MuseumFirstRoom) != 0 ? 1 : 0) |
         (world_.store().GetInt(keys::MuseumSecondRoom) != 0 ? 2 : 0);
}

int Autopilot::RoomsOpen() const {
  const int bits = RoomBits();
  return (bits & 1) + (bits >> 1);
}

bool Autopilot::PieceNeeded(FindsCategory category, RoomType room) const {
  const int key = keyOfFind_[FindSlot(category, room)];
  return key >= 0 && !piecesSeen_[static_cast<size_t>(key)];
}

glm::vec3 Autopilot::PlayerPosition() const { return rig_->GetTransform().Position(); }

bool Autopilot::InDigArea(glm::vec3 p) const {
  if (!digStop_ || !museumStop_) return true;
  return FlatDistance(p, digStop_->transform.Position()) <= FlatDistance(p, museumStop_->transform.Position());
}

void Autopilot::Watch(double seconds) {
  // Visitors and hired workers: one pass over the root objects' components. Both are made
  // as copies of their templates at the root and never given a parent, so the roots hold
  // every one of them, among a few dozen objects where the whole scene has thousands of
  // components (the finds and banknotes lie in their tents and stacks).
  visitorsScratch_.clear();
  int hired = 0;
  // The types are told apart by their descriptions, not by casts: neither has subtypes.
  const TypeInfo* client = &TypeOf<Client>();
  const TypeInfo* worker = &TypeOf<Worker>();
  for (const Transform* root : world_.Roots()) {
    const SceneObject& object = root->Object();
    for (const auto& c : object.Components()) {
      if (&c->Type() == client) {
        visitorsScratch_.push_back(c->Handle());
      } else if (&c->Type() == worker) {
        if (!object.CompareTag(tags::Worker)) ++hired;
      }
    }
  }
  // Both lists sorted, the visitors not seen at the last look are counted in one walk: a
  // search of the old list per visitor would grow with the square of a crowd.
  auto byHandle = [](HandleId a, HandleId b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
  };
  std::sort(visitorsScratch_.begin(), visitorsScratch_.end(), byHandle);
  auto before = visitorsAlive_.begin();
  for (HandleId id : visitorsScratch_) {
    before = std::lower_bound(before, visitorsAlive_.end(), id, byHandle);
    if (before == visitorsAlive_.end() || !(*before == id)) ++visitorsSeen_;
  }
  visitorsAlive_.swap(visitorsScratch_);
  workersHired_ = hired;
  if (hiredSeen_ < 0) {
    hiredSeen_ = hired;
  } else if (hired > hiredSeen_) {
    hiredSeen_ = hired;
    Say(seconds, "worker hired (" + std::to_string(hired) + " hired)");
  }

  for (size_t i = 0; i < sites_.size(); ++i) {
    if (!sites_[i]) continue;
    Excavation& site = *sites_[i];
    if (site.isOpen && !(sitesOpenSeen_ & (1u << i))) {
      sitesOpenSeen_ |= 1u << i;
      Say(seconds, "site " + std::string(EnumName(site.roomType)) + " open");
    }
    if (site.indexPlaces > placesSeen_[i]) {
      placesSeen_[i] = site.indexPlaces;
      Say(seconds, "worker sent to site " + std::string(EnumName(site.roomType)) + " (" +
                       std::to_string(site.indexPlaces) + "/" + std::to_string(site.workerPlaces.size()) +
                       " places)");
    }
  }
  for (size_t i = 0; i < pieceKeys_.size(); ++i)
    if (!piecesSeen_[i] && world_.store().GetInt(pieceKeys_[i]) != 0) {
      piecesSeen_[i] = 1;
      const auto seen = std::count(piecesSeen_.begin(), piecesSeen_.end(), uint8_t{1});
      Say(seconds, "piece " + pieceKeys_[i] + " lit (" + std::to_string(seen) + "/" + std::to_string(piecesTotal_) + ")");
    }
  const int rooms = RoomBits();
  for (int room = 1; room <= 2; ++room)
    if ((rooms & ~roomsSeen_) & (1 << (room - 1))) Say(seconds, "museum room " + std::to_string(room) + " open");
  roomsSeen_ = rooms;
}

// --- the frame --------------------------------------------------------------------------

void Autopilot::Update(double seconds) {
  // A new scene (or the first one): read its fixed parts again.
  if (FindsController::Instance.Get() != rig_.Get()) {
    const bool reloaded = static_cast<bool>(rig_) || levelStarted_;
    ReadScene();
    if (rig_ && reloaded) Say(seconds, "scene " + world_.ActiveSceneName() + " loaded again");
  }
  if (!rig_ || !control_) {
    Stick({0.0f, 0.0f});
    return;
  }

  // A level that waits behind a panel: tap the panel's button.
  if (world_.clock.timeScale <= 0.0f) {
    Stick({0.0f, 0.0f});
    if (seconds >= nextTap_)
      if (const Button* button = PanelButton()) TapButton(*button, seconds);
    return;
  }
  if (!levelStarted_) {
    // Every part of the scene has started by now: sites stored as open are open, and
    // their workers are back.
    levelStarted_ = true;
    TakeStock();
    Watch(seconds);
    nextWatch_ = seconds + kWatchInterval;
    TellStart(seconds);
  }
  if (seconds >= nextWatch_) {
    Watch(seconds);
    nextWatch_ = seconds + kWatchInterval;
  }
  if (seconds >= nextChoice_) {
    nextChoice_ = seconds + kChoiceInterval;
    const Goal next = Choose(seconds);
    if (next.task != goal_.task || next.target.Get() != goal_.target.Get()) Begin(next, seconds);
  }
  Act(seconds);
}

const Button* Autopilot::PanelButton() const {
  const Button* found = nullptr;
  world_.ForEachObject([&](SceneObject& object) {
    if (found || !object.ActiveInHierarchy()) return;
    if (const Button* button = object.Get<Button>())
      if (const UiTransform* place = object.Get<UiTransform>(); place && button->enabled && button->interactable)
        if (const Canvas* canvas = place->FindCanvas(); canvas && canvas->renderMode == RenderMode::Screen)
          found = button;
  });
  return found;
}

void Autopilot::TapButton(const Button& button, double seconds) {
  const UiRect rect = button.Get<UiTransform>()->ScreenRect();
  const glm::vec2 at = (rect.min + rect.max) * 0.5f;
  // A quick press and release where the button shows: a tap, as a thumb makes it.
  constexpr int kFinger = 7;
  Input::PointerDown(kFinger, at.x, at.y, seconds);
  Input::PointerUp(kFinger, seconds + 0.05);
  nextTap_ = seconds + 1.0;
}

void Autopilot::Begin(const Goal& next, double seconds) {
  goal_ = next;
  insideSince_ = -1.0;
  bump_ = Bump::Approach;
  approachChosen_ = false;
  pathTime_ = -100.0;
  progressAt_ = PlayerPosition();
  progressTime_ = seconds;
  lastDelivery_ = seconds;
  carriedAtPush_ = rig_->findsStack->findsInside.size();
  // A contact counts only when it starts: a goal that begins inside its volume steps out
  // first (a player digging at the site it means to dig at stays).
  touch_ = Touch::Enter;
  if (goal_.target && goal_.task != Task::Deliver && goal_.task != Task::CollectCash &&
      goal_.task != Task::WaitForFind && Inside(*goal_.target, 0.0f)) {
    const bool digsThere = goal_.task == Task::Dig && goal_.target->Get<Excavation>()->playerWork;
    if (!digsThere) touch_ = Touch::StepOut;
  }
}

// --- deciding ---------------------------------------------------------------------------

int Autopilot::Asks(const SceneObject& receiver, int price) const {
  return price - rig_->moneyStack->FlyingTo(receiver);
}

Autopilot::Goal Autopilot::Choose(double seconds) {
  // Boarding, riding or paying a worker: the game has the player.
  if (!control_->canMove) return {};
  if (InDigArea(PlayerPosition())) return ChooseInDigArea(seconds);
  if (!digAreaLeft_) {
    digAreaLeft_ = true;
    Say(seconds, "first ride to the museum");
  }
  return ChooseInMuseumArea(seconds);
}

Autopilot::Goal Autopilot::ChooseInDigArea(double seconds) {
  FindsController& rig = *rig_;
  const size_t carried = rig.findsStack->findsInside.size();
  const bool carrying = carried > 0 || rig.anim->haveFinds;
  const size_t followers = rig.workerStack->workers.size();
  const int money = rig.moneyStack->moneyhave;

  // Followers first: the car takes no one who follows.
  if (followers > 0)
    if (Excavation* site = SiteWithFreePlace()) return {Task::SendWorker, site->Object()};

  float tentValue = 0.0f;
  int tentCount = 0;
  int neededInTents = 0;
  SceneObject* find = FindToTake(tentValue, tentCount, neededInTents);
  if (!carrying) loadSince_ = seconds;
  if (carrying) return ChooseWhileCarrying(seconds, find);

  // Empty hands: buy what the money pays for, the next site before a worker.
  int siteAsks = INT_MAX;
  int workerAsks = INT_MAX;
  Excavation* closed = CheapestClosedSite(siteAsks);
  SceneObject* waiting = CheapestWaitingWorker(workerAsks);
  if (closed && money >= siteAsks) return {Task::PaySite, closed->Object()};
  if (waiting && money >= workerAsks) return {Task::HireWorker, *waiting};

  // Dig until the tents hold enough for the next purchase (counting the cash pile that
  // waits in the museum), or a full batch when nothing is left to buy.
  const int next = std::min(siteAsks, workerAsks);
  const int pileCash = pile_ ? pile_->totalCash : 0;
  const bool enough = tentCount >= kBatch || neededInTents > 0 ||
                      (next != INT_MAX && tentCount > 0 && money + pileCash + static_cast<int>(tentValue) >= next);
  if (find && enough) return {Task::TakeFind, *find};
  if (Excavation* site = SiteToDig()) return {Task::Dig, site->Object()};
  if (find) return {Task::TakeFind, *find};
  return {};
}

Autopilot::Goal Autopilot::ChooseWhileCarrying(double seconds, SceneObject* find) {
  // Sweep the tents for a while after the first find of the load; then the load goes to the
  // museum whatever still lands. On the way to the car, only a find right at hand is worth
  // the detour.
  const bool followed = !rig_->workerStack->workers.empty();
  const bool driving = goal_.task == Task::Drive && !followed;
  const bool sweeping = !driving && seconds - loadSince_ < kSweepSeconds;
  const float away = find ? FlatDistance(PlayerPosition(), find->transform.Position()) : 1e30f;
  if (find && (sweeping || away < kDetour)) return {Task::TakeFind, *find};
  if (sweeping)
    if (Excavation* site = SiteAboutToPushFind()) return {Task::WaitForFind, site->Object()};
  if (!followed && digStop_) return {Task::Drive, *digStop_};
  Blocked(seconds, "a hired worker follows and no open site has a free worker place: the car cannot be boarded");
  return {};
}

Excavation* Autopilot::CheapestClosedSite(int& asks) const {
  Excavation* closed = nullptr;
  for (const Ref<Excavation>& site : sites_) {
    if (!site || site->isOpen) continue;
    const int left = Asks(site->Object(), site->price);
    if (left > 0 && left < asks) {
      asks = left;
      closed = site.Get();
    }
  }
  return closed;
}

SceneObject* Autopilot::CheapestWaitingWorker(int& asks) {
  SceneObject* waiting = nullptr;
  world_.FindWithTag(tags::Worker, tagged_);
  for (SceneObject* object : tagged_)
    if (const Worker* worker = object->Get<Worker>()) {
      const int left = Asks(*object, worker->price);
      if (left > 0 && left < asks) {
        asks = left;
        waiting = object;
      }
    }
  tagged_.clear();
  return waiting;
}

Autopilot::Goal Autopilot::ChooseInMuseumArea(double seconds) {
  FindsController& rig = *rig_;
  if (!rig.findsStack->findsInside.empty() && seconds >= skipDeliverUntil_) {
    if (Stand* stand = StandToDeliver()) return {Task::Deliver, stand->Object()};
    Blocked(seconds, "the player carries finds that no stand takes");
  }
  // On the way to the car, the pile is worth going back for only from close by.
  const bool driving = goal_.task == Task::Drive;
  if (pile_ && pile_->totalCash > 0 &&
      (!driving || FlatDistance(PlayerPosition(), pile_->GetTransform().Position()) < kDetour))
    return {Task::CollectCash, pile_->Object()};
  if (rig.workerStack->workers.empty() && museumStop_) return {Task::Drive, *museumStop_};
  return {};
}

Excavation* Autopilot::SiteWithFreePlace() const {
  const glm::vec3 me = PlayerPosition();
  Excavation* best = nullptr;
  float bestDistance = 1e30f;
  for (const Ref<Excavation>& site : sites_) {
    if (!site || !site->isOpen) continue;
    if (site->indexPlaces >= static_cast<int32_t>(site->workerPlaces.size())) continue;
    const float d = FlatDistance(me, site->GetTransform().Position());
    if (d < bestDistance) {
      bestDistance = d;
      best = site.Get();
    }
  }
  return best;
}

Excavation* Autopilot::SiteToDig() const {
  // Keep digging where the player digs.
  if (goal_.task == Task::Dig && goal_.target)
    if (Excavation* site = goal_.target->Get<Excavation>(); site && site->isOpen) return site;
  const glm::vec3 me = PlayerPosition();
  const float own = static_cast<float>(std::max(rig_->pointsInSec, 1));
  Excavation* best = nullptr;
  float bestScore = 1e30f;
  for (const Ref<Excavation>& site : sites_) {
    if (!site || !site->isOpen || site->finds.empty()) continue;
    const FindThing& next = *site->finds[static_cast<size_t>(site->indexFind) % site->finds.size()];
    const float rate = own + (site->workerOnPlace ? static_cast<float>(site->pointsworkers) : 0.0f);
    const float left = static_cast<float>(std::max(next.points - site->indexPoint, 0));
    // Seconds to the next find with the player's help, the walk there, and a penalty for
    // a find whose piece is already lit.
    float score = left / rate + FlatDistance(me, site->GetTransform().Position()) / 6.0f;
    if (!PieceNeeded(next.findsCategory, next.roomType)) score += 8.0f;
    if (score < bestScore) {
      bestScore = score;
      best = site.Get();
    }
  }
  return best;
}

SceneObject* Autopilot::FindToTake(float& valueInTents, int& countInTents, int& neededInTents) {
  valueInTents = 0.0f;
  countInTents = 0;
  neededInTents = 0;
  const glm::vec3 me = PlayerPosition();
  SceneObject* best = nullptr;
  float bestScore = 1e30f;
  world_.FindWithTag(tags::Find, tagged_);
  for (SceneObject* find : tagged_) {
    // Only finds that have landed in a tent: one in the air is not there yet.
    const Transform* parent = find->transform.Parent();
    bool inTent = false;
    for (const Ref<Excavation>& site : sites_)
      if (site && site->stack && parent == &site->stack->transform) inTent = true;
    const FindThing* thing = find->Get<FindThing>();
    if (!inTent || !thing) continue;
    ++countInTents;
    valueInTents += static_cast<float>(thing->price);
    // The nearest, and first of all one whose piece is still dark.
    const bool needed = PieceNeeded(thing->findsCategory, thing->roomType);
    neededInTents += needed;
    const float score = FlatDistance(me, find->transform.Position()) - (needed ? 100.0f : 0.0f);
    if (score < bestScore) {
      bestScore = score;
      best = find;
    }
  }
  tagged_.clear();
  return best;
}

Excavation* Autopilot::SiteAboutToPushFind() const {
  const glm::vec3 me = PlayerPosition();
  Excavation* best = nullptr;
  float soonest = kWaitForLanding;
  for (const Ref<Excavation>& site : sites_) {
    if (!site || !site->isOpen || !site->workerOnPlace || site->finds.empty() || site->pointsworkers <= 0) continue;
    if (!site->stack || FlatDistance(me, site->stack->transform.Position()) > kNearTent) continue;
    const FindThing& next = *site->finds[static_cast<size_t>(site->indexFind) % site->finds.size()];
    // A find in the air lands within its jump; otherwise count the ticks still to come.
    float eta = 0.0f;
    if (site->onWork || site->indexPoint < next.points) {
      const int left = std::max(next.points - site->indexPoint, 0);
      const int ticks = (left + site->pointsworkers - 1) / site->pointsworkers;
      eta = static_cast<float>(ticks) - site->time + site->jumpDuration;
    }
    if (eta <= soonest) {
      soonest = eta;
      best = site.Get();
    }
  }
  return best;
}

Stand* Autopilot::StandToDeliver() const {
  const std::vector<FindThing*>& carried = rig_->findsStack->findsInside;
  const glm::vec3 me = PlayerPosition();
  Stand* best = nullptr;
  float bestScore = 1e30f;
  for (const Ref<Stand>& stand : stands_) {
    if (!stand) continue;
    bool fits = false;
    for (const FindThing* find : carried)
      if (find && !find->Object().ActiveSelf() && find->roomType == stand->roomType &&
          stand->CheckCategories(find->findsCategory))
        fits = true;
    if (!fits) continue;
    // The stands whose arrows show come first.
    const bool arrow = stand->arrowObj && stand->arrowObj->ActiveSelf();
    const float score = FlatDistance(me, stand->GetTransform().Position()) + (arrow ? 0.0f : 1000.0f);
    if (score < bestScore) {
      bestScore = score;
      best = stand.Get();
    }
  }
  return best;
}

// --- acting -----------------------------------------------------------------------------

void Autopilot::Act(double seconds) {
  if (!goal_.target || !control_->canMove) {
    Stick({0.0f, 0.0f});
    return;
  }
  SceneObject& target = *goal_.target;
  FindsController& rig = *rig_;
  const bool stayed = insideSince_ >= 0.0 && seconds - insideSince_ > kTouchPatience;
  switch (goal_.task) {
    case Task::None:
      Stick({0.0f, 0.0f});
      return;
    case Task::PaySite:
    case Task::HireWorker:
      // The payment is instant on entry; stepping in again helps only if none went out.
      TouchTrigger(target, seconds, stayed && !PaidOnEntry(target));
      return;
    case Task::Dig:
      TouchTrigger(target, seconds, stayed && !target.Get<Excavation>()->playerWork);
      return;
    case Task::TakeFind:
    case Task::Drive:
      TouchTrigger(target, seconds, stayed);
      return;
    case Task::SendWorker:
      // One worker per entry: once one has gone (or none went), step out and in again.
      TouchTrigger(target, seconds,
                   insideSince_ >= 0.0 && (rig.workerStack->workers.size() < static_cast<size_t>(workersAtEntry_) ||
                                           seconds - insideSince_ > kTouchPatience));
      return;
    case Task::WaitForFind:
      return WaitBesideTent(*target.Get<Excavation>(), seconds);
    case Task::Deliver:
      return Deliver(target, seconds);
    case Task::CollectCash:
      BumpInto(target, seconds, pile_ && pile_->totalCash == 0);
      return;
  }
}

bool Autopilot::PaidOnEntry(const SceneObject& target) const {
  return rig_->moneyStack->moneyhave != moneyAtEntry_ || rig_->moneyStack->FlyingTo(target) > 0;
}

void Autopilot::WaitBesideTent(const Excavation& site, double seconds) {
  // Beside the tent place the next find lands on, not on it: a find caught in the air
  // would be taken mid-jump.
  if (site.tentFindsPosition.empty()) return Stick({0.0f, 0.0f});
  const size_t index = static_cast<size_t>(site.tentPosIndex) % site.tentFindsPosition.size();
  const glm::vec3 place = site.tentFindsPosition[index]->Position();
  glm::vec3 away = Flat(place - site.GetTransform().Position());
  away = glm::length(away) > 0.01f ? glm::normalize(away) : glm::vec3(1, 0, 0);
  SteerTo(place + away * 1.3f, kArrive, seconds);
}

void Autopilot::Deliver(SceneObject& stand, double seconds) {
  const size_t carried = rig_->findsStack->findsInside.size();
  if (carried < carriedAtPush_) lastDelivery_ = seconds;
  if (seconds - lastDelivery_ > kDeliverPatience) {
    Blocked(seconds, "bumping into " + stand.Path() + " delivers nothing");
    skipDeliverUntil_ = seconds + 60.0;
    lastDelivery_ = seconds;
  }
  BumpInto(stand, seconds, carried < carriedAtPush_);
  carriedAtPush_ = carried;
}

void Autopilot::TouchTrigger(SceneObject& target, double seconds, bool restart) {
  if (restart && touch_ == Touch::Enter) {
    touch_ = Touch::StepOut;
    insideSince_ = -1.0;
  }
  if (touch_ == Touch::StepOut) {
    if (Inside(target, 0.6f)) {
      SteerTo(StepOutPoint(target), kArrive, seconds);
      return;
    }
    touch_ = Touch::Enter;
  }
  const bool in = Inside(target, 0.0f);
  if (in && insideSince_ < 0.0) {
    insideSince_ = seconds;
    moneyAtEntry_ = rig_->moneyStack->moneyhave;
    workersAtEntry_ = static_cast<int>(rig_->workerStack->workers.size());
  } else if (!in) {
    insideSince_ = -1.0;
  }
  const Collider* volume = ColliderOf(target, true);
  glm::vec3 point = target.transform.Position();
  if (volume) {
    const Aabb bounds = volume->WorldBounds();
    point = (bounds.min + bounds.max) * 0.5f;
  }
  SteerTo(point, kArrive, seconds);
}

void Autopilot::ChooseApproach(const SceneObject& target, const Collider& solid) {
  // The side to stand at: one with walkable ground in front, the stand's front (its look
  // points) first, then the nearest.
  const Aabb bounds = solid.WorldBounds();
  const glm::vec3 centre = Flat((bounds.min + bounds.max) * 0.5f);
  const glm::vec3 half = Flat((bounds.max - bounds.min) * 0.5f);
  glm::vec3 front{0.0f};
  if (const Stand* stand = target.Get<Stand>(); stand && !stand->clientsPoints.empty() && stand->clientsPoints[0].point)
    front = Flat(stand->clientsPoints[0].point->Position() - centre);
  const glm::vec3 normals[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  const glm::vec3 me = PlayerPosition();
  float bestScore = 1e30f;
  for (const glm::vec3& n : normals) {
    const float reach = std::abs(n.x) * half.x + std::abs(n.z) * half.z + kBodyRadius + 0.5f;
    const glm::vec3 at = centre + n * reach;
    glm::vec3 ground;
    if (nav_ && !NearestWalkable(at, ground)) continue;
    float score = FlatDistance(me, at);
    if (glm::dot(n, front) > 0.5f * glm::length(front)) score -= 100.0f;
    if (score < bestScore) {
      bestScore = score;
      approach_ = at;
      pushDir_ = glm::vec2(-n.x, -n.z);
    }
  }
}

void Autopilot::BumpInto(SceneObject& target, double seconds, bool landed) {
  const Collider* solid = ColliderOf(target, false);
  if (!solid) return Stick({0.0f, 0.0f});
  if (!approachChosen_) {
    approachChosen_ = true;
    ChooseApproach(target, *solid);
  }
  const glm::vec3 me = PlayerPosition();
  if (bump_ == Bump::Approach) {
    if (!SteerTo(approach_, 0.25f, seconds)) return;
    bump_ = Bump::Push;
    bumpSince_ = seconds;
    pushedFrom_ = me;
  }
  if (bump_ == Bump::Push) {
    // A move that falls well short of a full stride has stopped against the solid: the
    // contact is reported at the coming step, before the stick's next move, so backing off
    // at once costs no bump and lets the next push land a frame sooner.
    const float moved = glm::dot(Flat(me - pushedFrom_), glm::vec3(pushDir_.x, 0.0f, pushDir_.y));
    const bool pressed = seconds > bumpSince_ && moved < 0.5f * Stride();
    if (!landed && !pressed && seconds - bumpSince_ <= kPushPatience) {
      pushedFrom_ = me;
      return Stick(pushDir_);
    }
    bump_ = Bump::BackOff;
    bumpSince_ = seconds;
  }
  if (seconds - bumpSince_ <= kBackOffSeconds) {
    // A short step back is enough to part; at long frames a full stride would cost a frame
    // more on the way in again.
    const float stride = Stride();
    return Stick(-pushDir_ * (stride > kBackOffDistance ? kBackOffDistance / stride : 1.0f));
  }
  // Too far off the side after a few tries: walk back to the approach point.
  bump_ = FlatDistance(me, approach_) > 1.0f ? Bump::Approach : Bump::Push;
  bumpSince_ = seconds;
  pushedFrom_ = me;
  if (bump_ == Bump::Push) Stick(pushDir_);
}

// --- steering ---------------------------------------------------------------------------

bool Autopilot::SteerTo(glm::vec3 point, float radius, double seconds) {
  const glm::vec3 me = PlayerPosition();
  if (FlatDistance(me, point) <= radius) {
    Stick({0.0f, 0.0f});
    progressAt_ = me;
    progressTime_ = seconds;
    return true;
  }
  if (escapeUntil_ >= 0.0) {
    if (seconds < escapeUntil_) {
      Stick(escapeDir_);
      return false;
    }
    // The step aside is over: headway counts from here.
    escapeUntil_ = -1.0;
    progressAt_ = me;
    progressTime_ = seconds;
  }
  // No headway for a while: step aside and plan again.
  if (FlatDistance(me, progressAt_) > kHeadway) {
    progressAt_ = me;
    progressTime_ = seconds;
  } else if (seconds - progressTime_ > kStuckSeconds) {
    StepAside(me, seconds);
    return false;
  }
  if (seconds - pathTime_ > 2.0 || FlatDistance(point, pathGoal_) > 0.5f) {
    Plan(me, point);
    pathTime_ = seconds;
    pathGoal_ = point;
  }
  glm::vec3 aim = point;
  while (pathIndex_ < path_.size()) {
    if (FlatDistance(me, path_[pathIndex_]) < 0.45f) {
      ++pathIndex_;
      continue;
    }
    aim = path_[pathIndex_];
    break;
  }
  // Near the aim the stick is held less, as a thumb eases off: at long frames a full
  // deflection would overshoot it by most of a frame's run, back and forth.
  const glm::vec3 to = Flat(aim - me);
  const float length = glm::length(to);
  const float stride = Stride();
  const float deflection = stride > length ? length / stride : 1.0f;
  Stick(length > 1e-4f ? glm::vec2(to.x, to.z) / length * deflection : glm::vec2(0.0f));
  return false;
}

void Autopilot::StepAside(glm::vec3 me, double seconds) {
  // The first steps slide along the obstacle, to one side and then the other, each longer
  // than the last; after that the direction is drawn at random.
  stuckStreak_ = seconds - lastStuck_ < 2.0 * kStuckSeconds + kEscapeSeconds * 4.0 ? stuckStreak_ + 1 : 0;
  lastStuck_ = seconds;
  const glm::vec2 wanted = glm::length(stick_) > 0.1f ? glm::normalize(stick_) : glm::vec2(0.0f, 1.0f);
  if (stuckStreak_ < 4) {
    const glm::vec2 side = (stuckStreak_ % 2 == 0 ? 1.0f : -1.0f) * glm::vec2(-wanted.y, wanted.x);
    escapeDir_ = glm::normalize(side - 0.3f * wanted);
  } else {
    random_ = random_ * 1664525u + 1013904223u;
    const float angle = static_cast<float>(random_ >> 8) / static_cast<float>(1u << 24) * 6.2831853f;
    escapeDir_ = {std::cos(angle), std::sin(angle)};
  }
  escapeUntil_ = seconds + kEscapeSeconds * static_cast<double>(1 + std::min(stuckStreak_, 3));
  pathTime_ = -100.0;
  if (++stuckTold_ <= kStuckReports) {
    char where[64];
    std::snprintf(where, sizeof where, "(%.1f, %.1f)", static_cast<double>(me.x), static_cast<double>(me.z));
    Say(seconds, std::string("stuck at ") + where + " on the way to " +
                     (goal_.target ? goal_.target->name : std::string("a point")) + ", stepping aside");
  }
  Stick(escapeDir_);
}

float Autopilot::Stride() const {
  return control_ ? control_->_playerSpeed * world_.clock.frameTime : 0.0f;
}

void Autopilot::Stick(glm::vec2 direction) {
  stick_ = direction;
  Input::SetScriptedStick(direction.x, direction.y);
}

bool Autopilot::Plan(glm::vec3 from, glm::vec3 to) {
  path_.clear();
  pathIndex_ = 0;
  if (!nav_) return false;
  glm::vec3 start, end;
  if (!NearestWalkable(from, start) || !NearestWalkable(to, end)) return false;
  if (!nav_->FindPath(start, end, path_)) return false;
  // The first cell is where the player stands (or the nearest free one): go there only
  // when the player is off it.
  if (path_.size() > 1 && FlatDistance(from, path_[0]) < 0.75f) pathIndex_ = 1;
  return true;
}

bool Autopilot::NearestWalkable(glm::vec3 point, glm::vec3& out) const {
  const NavGrid& grid = nav_->Grid();
  int cx = 0, cz = 0;
  if (!grid.CellOf(point, cx, cz)) return false;
  // The player's own body was an obstacle where it stood at the last refresh; look a few
  // cells around for the nearest free one.
  float best = 1e30f;
  for (int r = 0; r <= 3 && best > 1e29f; ++r)
    for (int z = cz - r; z <= cz + r; ++z)
      for (int x = cx - r; x <= cx + r; ++x) {
        if (std::max(std::abs(x - cx), std::abs(z - cz)) != r || !grid.IsWalkable(x, z)) continue;
        const glm::vec3 centre = grid.CellCentre(x, z);
        const float d = FlatDistance(centre, point);
        if (d < best) {
          best = d;
          out = centre;
        }
      }
  return best < 1e29f;
}

bool Autopilot::Inside(const SceneObject& target, float margin) const {
  const Collider* volume = ColliderOf(target, true);
  if (!volume) return false;
  const Aabb bounds = volume->WorldBounds().Grown(kBodyRadius + margin);
  const glm::vec3 me = PlayerPosition();
  return me.x >= bounds.min.x && me.x <= bounds.max.x && me.z >= bounds.min.z && me.z <= bounds.max.z;
}

glm::vec3 Autopilot::StepOutPoint(const SceneObject& target) const {
  const Collider* volume = ColliderOf(target, true);
  const glm::vec3 me = PlayerPosition();
  if (!volume) return me;
  const Aabb b = volume->WorldBounds().Grown(kBodyRadius + 1.2f);
  const glm::vec3 candidates[4] = {{b.min.x, 0, me.z}, {b.max.x, 0, me.z}, {me.x, 0, b.min.z}, {me.x, 0, b.max.z}};
  glm::vec3 best = candidates[0];
  float bestDistance = 1e30f;
  for (const glm::vec3& c : candidates) {
    glm::vec3 ground;
    const bool walkable = !nav_ || NearestWalkable(c, ground);
    const float d = FlatDistance(me, c) + (walkable ? 0.0f : 1000.0f);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

// --- the report -------------------------------------------------------------------------

std::string Autopilot::SummaryLine(double seconds) const {
  char line[256];
  const int money = rig_ ? rig_->moneyStack->moneyhave : 0;
  std::snprintf(line, sizeof line, "autopilot: pieces %d/%d, sites %d/%zu, workers %d, rooms %d/2, money %d, visitors %d, after %s s",
                PiecesLit(), piecesTotal_, SitesOpen(), sites_.size(), workersHired_, RoomsOpen(), money,
                visitorsSeen_, OneDecimal(seconds).c_str());
  return line;
}

std::string Autopilot::CountsLine() const {
  // Delivered finds stay on their stands, hidden, for the rest of the scene: counted apart,
  // so that whatever else piles up stands out.
  int kept = 0;
  size_t keptObjects = 0;
  for (const Ref<Stand>& stand : stands_) {
    if (!stand) continue;
    for (Transform* child : stand->GetTransform().Children()) {
      const FindThing* find = child->Object().Get<FindThing>();
      if (!find) continue;
      bool piece = false;
      for (const Ref<FindThing>& part : stand->standsParts) piece = piece || part.Get() == find;
      if (piece) continue;
      ++kept;
      child->Object().ForEachInTree([&](SceneObject&) { ++keptObjects; });
    }
  }
  return "autopilot: objects " + std::to_string(world_.ObjectCount()) + " (" + std::to_string(keptObjects) +
         " of them " + std::to_string(kept) + " delivered finds kept on the stands), tweens " +
         std::to_string(world_.tweens().AliveCount());
}

void Autopilot::Finish(double seconds) {
  if (rig_) Watch(seconds);
  std::fprintf(out_, "%s\n%s\n", SummaryLine(seconds).c_str(), CountsLine().c_str());
  std::fflush(out_);
}

}  // namespace relic
