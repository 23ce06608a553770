#include "digging/excavation.h"

#include <stdexcept>

#include "digging/excavation_variant.h"
#include "digging/finds_controller.h"
#include "digging/points_bar.h"
#include "flow/sound_names.h"
#include "platform/checked_math.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "player/animator_controller.h"
#include "player/character_status.h"
#include "workers/workers_spawn.h"

namespace relic {

void Excavation::Reflect(TypeBuilder<Excavation>& t) {
  t.Field("roomType", &Excavation::roomType)
      .Field("price", &Excavation::price)
      .Field("workPlaceObj", &Excavation::workPlaceObj)
      .Field("fence", &Excavation::fence)
      .Field("stack", &Excavation::stack)
      .Field("plane", &Excavation::plane)
      .Field("tentFindsPosition", &Excavation::tentFindsPosition)
      .Field("jumpForce", &Excavation::jumpForce)
      .Field("jumpDuration", &Excavation::jumpDuration)
      .Field("pointsBar", &Excavation::pointsBar)
      .Field("workerPlaces", &Excavation::workerPlaces)
      .Field("priceText", &Excavation::priceText)
      .Field("finds", &Excavation::finds)
      .Field("radiusDetecting", &Excavation::radiusDetecting);
}
static const RegisterType<Excavation> registered("Excavation");

// --- stored values ----------------------------------------------------------------------

std::string Excavation::KeyBase() const { return "Excavation_" + std::string(EnumName(roomType)); }

bool Excavation::_IsOpen() const { return Storage().GetInt(KeyBase()) != 0; }
void Excavation::Set_IsOpen(bool open) { Storage().SetInt(KeyBase(), open ? 1 : 0); }
int32_t Excavation::_Workers() const { return Storage().GetInt(KeyBase() + "_workers"); }
void Excavation::Set_Workers(int32_t workers) { Storage().SetInt(KeyBase() + "_workers", workers); }
int32_t Excavation::_Points() const { return Storage().GetInt(KeyBase() + "_points"); }
void Excavation::Set_Points(int32_t points) { Storage().SetInt(KeyBase() + "_points", points); }
int32_t Excavation::_Price() const { return Storage().GetInt(KeyBase() + "_price"); }
void Excavation::Set_Price(int32_t left) { Storage().SetInt(KeyBase() + "_price", left); }

// --- opening ----------------------------------------------------------------------------

void Excavation::OnStart() {
  pointsBar->Object().SetActive(false);
  yPosThings = tentFindsPosition.at(0)->Position().y;
  tentPosIndex = 0;
  // A partly paid site asks only what is left; a stored value above the scene's price (or
  // not above 0) is not a partial payment of this site and is ignored.
  const int32_t left = _Price();
  if (left > 0 && left < price) price = left;
  priceText->text = std::to_string(price);
  CharacterStatus::Instance->HadFinds.Add(this, &Excavation::CheckIfEmptyTent);
  workPlaceObj->SetActive(false);
  fence->SetActive(false);
  stack->SetActive(false);
  plane->SetActive(true);
  Ref<ExcavationVariant>(Get<ExcavationVariant>())->SetType(roomType);
  if (_IsOpen()) {
    isOpen = true;
    price = 0;
  }
  // The stored workers take their places before the site opens.
  if (_Workers() >= 1) WorkersSpawn::Instance->CheckWorkerPlaceOpened(*this);
  if (price == 0) IsPaiedExcavation();
}

void Excavation::IsPaiedExcavation() {
  priceText->Object().SetActive(false);
  isOpen = true;
  Set_IsOpen(true);
  onWork = true;
  Ref<BoxCollider>(Get<BoxCollider>())->enabled = true;
  workPlaceObj->SetActive(true);
  fence->SetActive(true);
  stack->SetActive(true);
  plane->SetActive(false);
  pointsBar->SetMaxValus(static_cast<float>(finds.at(indexFind)->points));
  pointsBar->Object().SetActive(true);
  pointsForce = FindsController::Instance->pointsInSec;
}

void Excavation::StartExcavation(int32_t pay) {
  if (isOpen || workerOnPlace) return;
  price = SaturatingAdd(price, -pay);
  priceText->text = std::to_string(price);
  if (price > 0) {
    Set_Price(price);
    return;
  }
  // Off and on again: a player standing in the site gets a fresh contact and digs at once.
  Ref<BoxCollider>(Get<BoxCollider>())->enabled = false;
  IsPaiedExcavation();
  Audio().Play(sounds::SiteOpened);
  switch (roomType) {
    case RoomType::FirstRoom:
      return;  // the first room opens on the first delivery to a stand
    case RoomType::SecondRoom:
      CharacterStatus::Instance->OpenRoom(2);
      return;
    case RoomType::ThirdRoom:
      CharacterStatus::Instance->OpenRoom(3);
      return;
  }
  throw std::out_of_range("no room for value " + std::to_string(static_cast<int>(roomType)));
}

// --- diggers ----------------------------------------------------------------------------

void Excavation::ContinueExcavation() {
  const int32_t power = FindsController::Instance->pointsInSec;
  FindsController::Instance->anim->working = true;
  pointsBar->Object().SetActive(true);
  // A repeated start (the player's contact restarted without an end) adds no second share.
  const bool alreadyDigging = playerWork;
  playerWork = true;
  if (workerOnPlace) {
    if (!alreadyDigging) pointsForce = SaturatingAdd(pointsForce, power);
  } else {
    onWork = true;
    pointsForce = power;
  }
}

void Excavation::EndExcavation() {
  const bool wasDigging = playerWork;
  playerWork = false;
  FindsController::Instance->anim->working = false;
  if (workerOnPlace) {
    // Only a player who was digging here takes a share away.
    if (wasDigging) pointsForce = SaturatingAdd(pointsForce, -FindsController::Instance->pointsInSec);
  } else {
    onWork = false;
    pointsBar->Object().SetActive(false);
  }
}

Transform* Excavation::GetFreePlace() {
  if (indexPlaces >= static_cast<int32_t>(workerPlaces.size())) return nullptr;
  Transform& place = *workerPlaces[static_cast<size_t>(indexPlaces)];
  if (indexPlaces == 0) workerOnPlace = true;
  ++indexPlaces;
  if (_Workers() < indexPlaces) Set_Workers(indexPlaces);
  return &place;
}

int32_t Excavation::AddWorkerPoints(int32_t points) {
  pointsForce = SaturatingAdd(pointsForce, points);
  pointsworkers = SaturatingAdd(pointsworkers, points);
  Set_Points(pointsworkers);
  return indexPlaces;
}

// --- digging ----------------------------------------------------------------------------

void Excavation::OnFrame() {
  if (!isOpen) return;
  if (workerOnPlace) {
    if (onWork && SecondGathered()) WorkerOnExcavation();
    if (!playerWork) SearchPlayer();
  } else if (playerWork && onWork && SecondGathered()) {
    OpenExcavation();
  }
}

bool Excavation::SecondGathered() {
  // The frame counts before the test, and a tick takes only its own second away: what a
  // long frame gathers past the second goes towards the next tick, so the ticks come once a
  // second of game time whatever the frame time (a tick per frame at most).
  time += Clock().frameTime;
  if (time < 1.0f) return false;
  time -= 1.0f;
  return true;
}

void Excavation::OpenExcavation() {
  onWork = false;
  MakeOnePoint();
}

void Excavation::WorkerOnExcavation() {
  onWork = false;
  MakeOnePoint();
}

void Excavation::MakeOnePoint() {
  Audio().Play(sounds::DigTick);
  pointsBar->SetValues(static_cast<float>(pointsForce));
  indexPoint = SaturatingAdd(indexPoint, pointsForce);
  if (indexPoint >= finds.at(indexFind)->points) {
    // No tick while the find is in the air: onWork stays false until it lands.
    PushFind();
  } else {
    onWork = true;
  }
}

void Excavation::SearchPlayer() {
  const SphereSummary near = World::Current().physics().SummarizeSphere(
      GetTransform().Position(), radiusDetecting, tags::Player);
  // With nothing at all near, the bar stays as it is.
  if (near.any) pointsBar->Object().SetActive(near.tagged);
}

// --- the tent ---------------------------------------------------------------------------

glm::vec3 Excavation::TentPoint(int32_t index, float height) const {
  const glm::vec3 place = tentFindsPosition.at(static_cast<size_t>(index))->Position();
  return {place.x, height, place.z};
}

void Excavation::PushFind() {
  const FindThing& find = *finds.at(indexFind);
  yPosThings = find.heightInStack;
  const glm::quat noRotation(1.0f, 0.0f, 0.0f, 0.0f);
  SceneObject& copy = Copy(find.Object(), workPlaceObj->transform.Position(), noRotation);
  // The tent takes the find when it lands, in a frame that makes nothing: room for it now.
  stack->transform.MakeRoomForChildren(1);
  Ref<Excavation> self(this);
  Ref<SceneObject> flying(copy);
  Tweens()
      .Jump(copy.transform, TentPoint(tentPosIndex, yPosThings), jumpForce, 1, jumpDuration)
      .OnComplete([self, flying] { self->FindLanded(*flying); });
}

void Excavation::FindLanded(SceneObject& copy) {
  // The place and height are the ones the site holds now: a re-arranged tent may have
  // moved them while the find was in the air. A find the player caught in the air already
  // belongs to the player's stack and is left there; the landing still moves the tent
  // place on, as every landing does.
  if (copy.transform.Parent() == nullptr) {
    copy.transform.SetPosition(TentPoint(tentPosIndex, yPosThings));
    copy.transform.SetParent(&stack->transform);
    Audio().Play(sounds::FindLanded);
  }
  // No capacity limit: later finds are laid on the same places again.
  ++tentPosIndex;
  if (tentPosIndex >= static_cast<int32_t>(tentFindsPosition.size())) tentPosIndex = 0;
  onWork = true;
  indexPoint = 0;
  time = 0.0f;
  pointsBar->SetEmpty();
  // The site digs its finds in list order, over and over.
  ++indexFind;
  if (indexFind >= static_cast<int32_t>(finds.size())) indexFind = 0;
  pointsBar->SetMaxValus(static_cast<float>(finds.at(indexFind)->points));
  pointsBar->Object().SetActive(true);
}

void Excavation::CheckIfEmptyTent() {
  tentFinds_.clear();
  stack->GetAllInChildren<FindThing>(tentFinds_);
  // A single find left keeps its place; the next one lands on the first place.
  if (tentFinds_.size() >= 2) {
    RePositionFinds();
  } else {
    tentPosIndex = 0;
  }
}

void Excavation::RePositionFinds() {
  // In the order they landed; finds beyond the last place start over from the first, as
  // the pushing of finds does.
  const size_t places = tentFindsPosition.size();
  for (size_t i = 0; i < tentFinds_.size(); ++i) {
    FindThing& find = *tentFinds_[i];
    const auto place = static_cast<int32_t>(i % places);
    find.GetTransform().SetPosition(TentPoint(place, find.heightInStack));
    yPosThings = find.heightInStack;
  }
  tentPosIndex = static_cast<int32_t>(tentFinds_.size() % places);
}

}  // namespace relic
