/*
 * Runs the cycle of offers and rebuilds stored workers. Each frame CheckFreeWorkers looks for a
 * waiting worker; when there is none, OnFrame lets the time run and then calls SpawnWorkers, which
 * gives the new worker the current price and power and raises both for the next.
 * CheckWorkerPlaceOpened takes a separate path, through MakeWorkerToPlaceOpened, with shares of a
 * site's stored power. Both paths raise indexWorker, which SpawnWorkers holds against the cap.
 */
#include "workers/workers_spawn.h"

#include <string>

#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "flow/stored_keys.h"
#include "platform/checked_math.h"
#include "platform/log.h"
#include "platform/world.h"
#include "workers/worker.h"

namespace relic {
namespace {

// Workers face away from the spawner's forward axis: half a turn about the vertical.
glm::quat HalfTurn() { return FromEuler({0.0f, 180.0f, 0.0f}); }

}  // namespace

void WorkersSpawn::Reflect(TypeBuilder<WorkersSpawn>& t) {
  t.Field("workerTemplate", &WorkersSpawn::workerTemplate)
      .Field("timer", &WorkersSpawn::timer)
      .Field("time", &WorkersSpawn::time)
      .Field("pointsUp", &WorkersSpawn::pointsUp)
      .Field("priceUp", &WorkersSpawn::priceUp)
      .Field("pointsPrev", &WorkersSpawn::pointsPrev)
      .Field("priceStart", &WorkersSpawn::priceStart)
      .Field("pricePrev", &WorkersSpawn::pricePrev)
      .Field("noWorkers", &WorkersSpawn::noWorkers)
      .Field("indexWorker", &WorkersSpawn::indexWorker);
}
static const RegisterType<WorkersSpawn> registered("WorkersSpawn");

int32_t WorkersSpawn::_PriceLast() const { return Storage().GetInt(keys::WorkersPriceLast); }
void WorkersSpawn::Set_PriceLast(int32_t price) { Storage().SetInt(keys::WorkersPriceLast, price); }
int32_t WorkersSpawn::_PointsLast() const { return Storage().GetInt(keys::WorkersPointsLast); }
void WorkersSpawn::Set_PointsLast(int32_t points) {
  Storage().SetInt(keys::WorkersPointsLast, points);
}

int32_t WorkersSpawn::_PriceLeft() const { return Storage().GetInt(keys::WorkersPriceLeft); }
void WorkersSpawn::Set_PriceLeft(int32_t price) { Storage().SetInt(keys::WorkersPriceLeft, price); }

void WorkersSpawn::OnCreate() { Instance = this; }

void WorkersSpawn::OnStart() {
  // The stored price replaces priceStart, whereas pointsPrev keeps its field value when nothing is
  // stored.
  pricePrev = priceStart;
  // A stored value of 0 or less counts as absent.
  if (_PriceLast() >= 1) pricePrev = _PriceLast();
  if (_PointsLast() >= 1) pointsPrev = _PointsLast();
}

void WorkersSpawn::OnFrame() {
  // While a worker waits, the time stands still at the 0 that SpawnWorkers left, so the full wait
  // begins only after the hiring.
  if (!CheckFreeWorkers()) return;
  if (time < timer) time += Clock().frameTime;
  if (time >= timer) SpawnWorkers();
}

bool WorkersSpawn::CheckFreeWorkers() {
  // The worker found waiting at the last check is asked first: while it still waits (active
  // and tagged), the scene's tagged objects need no look-up.
  const bool stillWaiting = waiting_ && waiting_->ActiveInHierarchy() && waiting_->CompareTag(tags::Worker);
  if (!stillWaiting) {
    SceneObject* found = GetWorld().FindWithTag(tags::Worker);
    waiting_ = found ? Ref<SceneObject>(*found) : Ref<SceneObject>();
  }
  if (waiting_) {
    noWorkers = false;
    return false;
  }
  noWorkers = true;
  // Stored before SpawnWorkers raises the fields, and not again while a worker waits, so the
  // storage keeps the terms of the worker on offer. With a price of 10 and a rise of 5, 10 stays
  // stored until that worker is hired, then 15 is, and a restart before the hiring offers 10
  // again.
  Set_PriceLast(pricePrev);
  Set_PointsLast(pointsPrev);
  return true;
}

int32_t WorkersSpawn::OpenWorkPlaces() {
  workPlaces_.clear();
  GetWorld().FindWithTag("WorkPlace", workPlaces_);
  const int32_t places = kWorkersPerWorkPlace * static_cast<int32_t>(workPlaces_.size());
  Log::Info(std::to_string(places) + " workplaces");
  return places;
}

void WorkersSpawn::SpawnWorkers() {
  if (OpenWorkPlaces() > indexWorker) {
    SceneObject& made = Copy(*workerTemplate, GetTransform().Position(), HalfTurn());
    Worker& worker = *Ref<Worker>(made.Get<Worker>());
    worker.pointsInSec = pointsPrev;
    // A part payment towards this offer, made before a restart, still counts.
    const int32_t left = _PriceLeft();
    // Only a remainder from 1 to just below the full price is used: at a price of 50, 20 left asks
    // 20, while 0 or 50 left asks 50.
    worker.price = left > 0 && left < pricePrev ? left : pricePrev;
    pointsPrev = SaturatingAdd(pointsPrev, pointsUp);
    pricePrev = SaturatingAdd(pricePrev, priceUp);
    ++indexWorker;
  }
  // Reset even when the cap refuses, so the search for work places runs once per wait and not on
  // each frame.
  time = 0.0f;
}

void WorkersSpawn::CheckWorkerPlaceOpened(Excavation& exc) {
  const int32_t count = exc._Workers();
  const int32_t total = exc._Points();
  // A total of 7 gives a single worker 7, and two workers 3 and then 7 - 3 = 4, so the shares add
  // up to the total.
  int32_t share = count == 2 ? total / 2 : total;
  for (int32_t place = 1; place <= count; ++place) {
    // The second worker takes the rest, so an odd total gives it the larger half.
    if (place == 2) share = exc._Points() - share;
    const Ref<Transform> free = exc.GetFreePlace();
    if (!free) break;
    MakeWorkerToPlaceOpened(free, Ref<Transform>(exc.GetTransform()), share, place);
  }
}

void WorkersSpawn::MakeWorkerToPlaceOpened(Ref<Transform> placefree, Ref<Transform> lookAtCenter,
                                           int32_t points, int32_t placesNum) {
  SceneObject& made = Copy(*workerTemplate, placefree->Position(), HalfTurn());
  Worker& worker = *Ref<Worker>(made.Get<Worker>());
  worker.pointsInSec = points;
  worker.price = 0;
  worker.GoToJobPlaceOnStart(placefree, lookAtCenter, placesNum);
  // Takes up room under the cap, but leaves pricePrev and pointsPrev alone, so restoring workers
  // does not make the next offer dearer.
  ++indexWorker;
}

}  // namespace relic
