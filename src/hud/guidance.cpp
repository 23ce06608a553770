#include "hud/guidance.h"

#include <algorithm>
#include <cmath>

#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "flow/stored_keys.h"
#include "hud/moments.h"
#include "money/cash_stack.h"
#include "museum/museum.h"
#include "museum/stand.h"
#include "platform/camera.h"
#include "platform/screen.h"
#include "platform/world.h"
#include "workers/worker.h"

namespace relic {

namespace {

float FlatDistance2(glm::vec3 a, glm::vec3 b) {
  const glm::vec2 d(a.x - b.x, a.z - b.z);
  return glm::dot(d, d);
}

// A point on the screen's margin or beyond counts as off the screen; with no camera, every
// point is on it.
bool OnScreen(const Camera* camera, glm::vec3 point) {
  if (!camera) return true;
  const glm::vec3 at = camera->WorldToScreenPoint(point);
  const glm::vec2 size = Screen().Size();
  const float margin = 0.06f * std::min(size.x, size.y);
  return at.z > 0.0f && at.x > margin && at.x < size.x - margin && at.y > margin && at.y < size.y - margin;
}

}  // namespace

void GuideStep::Reflect(TypeBuilder<GuideStep>& t) {
  t.Field("goal", &GuideStep::goal).Field("hint", &GuideStep::hint);
}

void Guidance::Reflect(TypeBuilder<Guidance>& t) {
  t.Field("steps", &Guidance::steps)
      .Field("repeatFrom", &Guidance::repeatFrom)
      .Field("moments", &Guidance::moments)
      .Field("player", &Guidance::player)
      .Field("sites", &Guidance::sites)
      .Field("stands", &Guidance::stands)
      .Field("cashPile", &Guidance::cashPile)
      .Field("stops", &Guidance::stops)
      .Field("museumWay", &Guidance::museumWay)
      .Field("marker", &Guidance::marker)
      .Field("markerHeight", &Guidance::markerHeight)
      .Field("bounceHeight", &Guidance::bounceHeight)
      .Field("bounceRate", &Guidance::bounceRate)
      .Field("arrow", &Guidance::arrow)
      .Field("arrowDistance", &Guidance::arrowDistance)
      .Field("hintSeconds", &Guidance::hintSeconds)
      .Operation("ShowHint", &Guidance::ShowHint)
      .Operation("HideHints", &Guidance::HideHints);
}
static const RegisterType<Guidance> registered("Guidance");

void Guidance::OnCreate() { Instance = this; }

void Guidance::OnStart() {
  stopsAt_.reserve(stops.size());
  HideHints();
  if (marker) marker->Object().SetActive(false);
  if (arrow) arrow->Object().SetActive(false);
}

void Guidance::Begin(int32_t index) {
  step_ = index;
  begun_ = false;
}

void Guidance::OnLateFrame() {
  const int32_t count = static_cast<int32_t>(steps.size());
  Moments* seen = moments.Get();
  if (!seen || !player || count == 0) return;
  // Where the player and the car stops stand is read once for the frame: the guidance moves
  // only its marker and arrow, and every goal is measured from these.
  me_ = player->Position();
  stopsAt_.clear();
  for (const Ref<Transform>& stop : stops)
    if (Transform* at = stop.Get()) stopsAt_.push_back({at, at->Position()});
  // A step begins in a frame of play, so its hint is seen and its counts start there.
  if (!begun_ && step_ < count && Clock().timeScale > 0.0f) {
    begun_ = true;
    sitesAt_ = seen->SitesOpened();
    tripsAt_ = seen->Trips();
    piecesAt_ = seen->PiecesLit();
    collectionsAt_ = seen->Collections();
    hiredAt_ = seen->WorkersHired();
    const uint32_t bit = 1u << (static_cast<uint32_t>(step_) & 31u);
    const uint32_t shown = static_cast<uint32_t>(Storage().GetInt(keys::GuideHints));
    if (steps[static_cast<size_t>(step_)].hint && !(shown & bit)) {
      Storage().SetInt(keys::GuideHints, static_cast<int32_t>(shown | bit));
      ShowHint();
    }
  }
  // Done steps give way to the next; on later rounds a step with nothing to point at is
  // passed over. At most one round of steps is passed in a frame.
  // Whether everything is done cannot change within the frame. The goal found for the step
  // the loop stops at is the frame's goal, so it is not looked for twice; once everything is
  // done no goal shows, and any goal tells that a step has one.
  const bool allDone = Complete();
  SceneObject* goal = nullptr;
  bool goalFound = false;  // `goal` is the current step's
  for (int32_t passed = 0; passed < count && step_ < count; ++passed) {
    const bool done = begun_ && StepDone();
    goalFound = round2_;
    goal = round2_ ? FindTarget(allDone) : nullptr;
    const bool nothing = round2_ && !goal;
    if (!done && !nothing) break;
    goalFound = false;
    int32_t next = step_ + 1;
    if (next >= count) {
      next = std::clamp(repeatFrom, 0, count - 1);
      round2_ = true;
    }
    Begin(next);
    if (nothing && !done) begun_ = true;  // a passed-over step shows no hint
  }
  // A goal that is briefly gone within its step (the find flying onto its stand) stays
  // marked until the step is done.
  const bool complete = round2_ && allDone;
  SceneObject* found = complete ? nullptr : goalFound ? goal : FindTarget();
  if (found || complete || targetStep_ != step_) target_ = found;
  targetStep_ = step_;
  Show(Clock().frameTime);
}

bool Guidance::StepDone() const {
  const Moments& seen = *moments;
  switch (steps[static_cast<size_t>(step_)].goal) {
    case GuideGoal::FirstSite: return seen.SitesOpened() > sitesAt_ || !CheapestClosedSite() ||
                                      std::any_of(sites.begin(), sites.end(),
                                                  [](const Ref<Excavation>& s) { return s && s->isOpen; });
    case GuideGoal::Find: {
      const FindsController* rig = FindsController::Instance.Get();
      return rig && rig->findsStack && !rig->findsStack->findsInside.empty();
    }
    case GuideGoal::CarStop: return seen.Trips() > tripsAt_;
    case GuideGoal::Stand: return seen.PiecesLit() > piecesAt_;
    case GuideGoal::CashPile: return seen.Collections() > collectionsAt_;
    case GuideGoal::Worker: return seen.WorkersHired() > hiredAt_;
    case GuideGoal::NextSite: return seen.SitesOpened() > sitesAt_;
  }
  return false;
}

SceneObject* Guidance::FindTarget(bool anyWillDo) const {
  if (step_ >= static_cast<int32_t>(steps.size())) return nullptr;
  SceneObject* goal = nullptr;
  switch (steps[static_cast<size_t>(step_)].goal) {
    case GuideGoal::FirstSite:
    case GuideGoal::NextSite: goal = CheapestClosedSite(); break;
    case GuideGoal::Find:
      goal = Nearest(tags::Find, anyWillDo);
      if (!goal) goal = SiteToDig();
      break;
    case GuideGoal::CarStop: {
      Transform* stop = StopNear(me_);
      return stop ? &stop->Object() : nullptr;
    }
    case GuideGoal::Stand: goal = StandToFill(); break;
    case GuideGoal::CashPile: goal = cashPile ? &cashPile->Object() : nullptr; break;
    case GuideGoal::Worker:
      goal = Nearest(tags::Worker, anyWillDo);
      break;
  }
  if (!goal || anyWillDo) return goal;
  // A goal in the other area is reached by car: the player's own stop comes first.
  Transform* here = StopNear(me_);
  if (here && StopNear(goal->transform.Position()) != here) return &here->Object();
  return goal;
}

bool Guidance::Complete() const {
  if (CheapestClosedSite()) return false;
  for (const Ref<Stand>& stand : stands)
    if (stand)
      for (const Ref<FindThing>& piece : stand->standsParts)
        if (piece && !piece->Object().ActiveSelf()) return false;
  return true;
}

SceneObject* Guidance::CheapestClosedSite() const {
  Excavation* best = nullptr;
  for (const Ref<Excavation>& site : sites)
    if (site && !site->isOpen && (!best || site->price < best->price)) best = site.Get();
  return best ? &best->Object() : nullptr;
}

SceneObject* Guidance::SiteToDig() const {
  for (const Ref<Excavation>& site : sites)
    if (site && site->isOpen) return &site->Object();
  return nullptr;
}

SceneObject* Guidance::StandToFill() const {
  for (const Ref<Stand>& stand : stands)
    if (stand && stand->arrowObj && stand->arrowObj->ActiveSelf()) return &stand->Object();
  const FindsController* rig = FindsController::Instance.Get();
  if (!rig || !rig->findsStack) return nullptr;
  // The arrows show once the player walks into the museum: until then, the way in.
  if (!museumWay.empty() && Museum::Instance && !Museum::Instance->enter && !rig->findsStack->findsInside.empty())
    return WayPoint(museumWay);
  for (const FindThing* find : rig->findsStack->findsInside)
    for (const Ref<Stand>& stand : stands)
      if (stand && stand->roomType == find->roomType && stand->CheckCategories(find->findsCategory))
        return &stand->Object();
  return nullptr;
}

SceneObject* Guidance::WayPoint(const std::vector<Ref<Transform>>& way) const {
  const Transform* end = way.back().Get();
  if (!end) return nullptr;
  const float left = FlatDistance2(me_, end->Position());
  for (const Ref<Transform>& point : way)
    if (point && FlatDistance2(point->Position(), end->Position()) < left) return &point->Object();
  return &way.back()->Object();
}

Transform* Guidance::StopNear(glm::vec3 p) const {
  const StopAt* best = nullptr;
  for (const StopAt& stop : stopsAt_)
    if (!best || FlatDistance2(stop.position, p) < FlatDistance2(best->position, p)) best = &stop;
  return best ? best->stop : nullptr;
}

SceneObject* Guidance::Nearest(std::string_view tag, bool anyWillDo) const {
  if (anyWillDo) return GetWorld().FindWithTag(tag);
  std::vector<SceneObject*>& objects = tagged_;
  GetWorld().FindWithTag(tag, objects);
  SceneObject* best = nullptr;
  float bestDistance = 0.0f;
  const glm::vec3 from = me_;
  for (SceneObject* o : objects) {
    const float d = FlatDistance2(o->transform.Position(), from);
    if (!best || d < bestDistance) {
      best = o;
      bestDistance = d;
    }
  }
  objects.clear();
  return best;
}

const Camera* Guidance::ViewCamera() {
  // The camera found last is kept while it is still the main one (tagged, enabled and
  // active; the scene has one): finding it asks the scene's tags and the object's types.
  const bool kept = camera_ && camera_->enabled && camera_->Object().ActiveInHierarchy() &&
                    camera_->Object().CompareTag(kMainCameraTag);
  if (!kept) {
    Camera* found = MainCamera(GetWorld());
    camera_ = found ? Ref<Camera>(*found) : Ref<Camera>();
  }
  return camera_.Get();
}

void Guidance::Show(float dt) {
  SceneObject* goal = target_.Get();
  const glm::vec3 goalAt = goal ? goal->transform.Position() : glm::vec3(0.0f);
  bounce_ += dt * bounceRate;
  if (bounce_ > 1.0f) bounce_ -= std::floor(bounce_);
  if (marker) {
    marker->Object().SetActive(goal != nullptr);
    if (goal) {
      const float hop = bounceHeight * std::abs(std::sin(bounce_ * 3.14159265f));
      marker->SetPosition(goalAt + glm::vec3(0.0f, markerHeight + hop, 0.0f));
    }
  }
  if (!arrow) return;
  const glm::vec3 from = me_;
  glm::vec3 way = goal ? goalAt - from : glm::vec3(0.0f);
  way.y = 0.0f;
  const float length = glm::length(way);
  const bool show = goal && length > arrowDistance * 1.5f && !OnScreen(ViewCamera(), goalAt);
  arrow->Object().SetActive(show);
  if (!show) return;
  const glm::vec3 dir = way / length;
  arrow->SetPosition(from + dir * arrowDistance + glm::vec3(0.0f, 0.06f, 0.0f));
  arrow->SetEulerAngles(glm::vec3(0.0f, glm::degrees(std::atan2(dir.x, dir.z)), 0.0f));
}

void Guidance::ShowHint() {
  HideHints();
  if (step_ >= static_cast<int32_t>(steps.size())) return;
  SceneObject* hint = steps[static_cast<size_t>(step_)].hint.Get();
  if (!hint) return;
  hint->SetActive(true);
  StopRoutines("HideLater");
  StartRoutine("HideLater", HideLater());
}

void Guidance::HideHints() {
  for (const GuideStep& step : steps)
    if (SceneObject* hint = step.hint.Get()) hint->SetActive(false);
}

Routine Guidance::HideLater() {
  co_await Seconds{hintSeconds};
  HideHints();
}

}  // namespace relic
