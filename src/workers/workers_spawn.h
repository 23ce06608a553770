// Offering workers for hire, their rising prices, and the restoring of stored workers.
//
// `WorkersSpawn` is one component in the dig area with one global instance. Whenever no
// worker waits for hire it stores the price and digging power of the next offer, waits
// `timer` seconds and then offers a new worker at its own position, each offer dearer by
// `priceUp` and stronger by `pointsUp` than the one before. The stored values carry the rise
// across restarts, and what the offered worker still asks after a part payment is stored as
// well (0 when nothing was paid), so the worker offered after a restart asks only that. The
// rise saturates at the largest 32-bit value. The workers of a scene, offered and restored together, are capped at two
// per active object tagged "WorkPlace" (an open site's work place), and each spawning attempt
// logs that cap as "<n> workplaces".
//
// At a site's start, a site that stored workers hands itself to `CheckWorkerPlaceOpened`,
// which recreates its workers at the site's worker places, already hired and walking into
// place, splitting the stored digging power: half to the first of two workers (the larger
// half to the second), everything to the first worker otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene.h"

namespace relic {

class Excavation;

class WorkersSpawn : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<WorkersSpawn> Instance;
  // Workers offered per active work place.
  static constexpr int32_t kWorkersPerWorkPlace = 2;

  // The worker that is created.
  Ref<SceneObject> workerTemplate;
  // Wait before a new worker is offered, and the wait so far, in seconds.
  float timer = 0.0f;
  float time = 0.0f;
  // Digging power and price added for each further worker.
  int32_t pointsUp = 0;
  int32_t priceUp = 0;
  // Digging power of the next worker offered.
  int32_t pointsPrev = 1;
  // Price of the first worker ever offered, and of the next one.
  int32_t priceStart = 0;
  int32_t pricePrev = 0;
  // True when the last check found no worker waiting for hire.
  bool noWorkers = false;
  // Workers created in this scene, offered and restored together.
  int32_t indexWorker = 0;

  // The price of the next worker to offer (stored "WorkerSpawn_workersPrice_last").
  int32_t _PriceLast() const;
  void Set_PriceLast(int32_t price);
  // The digging power of the next worker to offer (stored "WorkerSpawn_workersPoints_last").
  int32_t _PointsLast() const;
  void Set_PointsLast(int32_t points);
  // What the offered worker still asks after a part payment, 0 when nothing was paid
  // (stored "WorkerSpawn_workersPrice_left").
  int32_t _PriceLeft() const;
  void Set_PriceLeft(int32_t price);

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  // Recreates the workers the site `exc` stored, at its worker places.
  void CheckWorkerPlaceOpened(Excavation& exc);
  // Offers a new worker when the cap allows; the wait starts again either way.
  void SpawnWorkers();
  // True (and the next offer is stored) when no worker waits for hire.
  bool CheckFreeWorkers();
  // The cap on workers: two per active work place; logged as "<n> workplaces".
  int32_t OpenWorkPlaces();
  // Creates one restored worker at `placefree`, facing `lookAtCenter`.
  void MakeWorkerToPlaceOpened(Ref<Transform> placefree, Ref<Transform> lookAtCenter,
                               int32_t points, int32_t placesNum);

  static void Reflect(TypeBuilder<WorkersSpawn>& t);

 private:
  std::vector<SceneObject*> workPlaces_;  // reused by OpenWorkPlaces
  Ref<SceneObject> waiting_;  // the worker waiting for hire at the last check, if any
};

}  // namespace relic
