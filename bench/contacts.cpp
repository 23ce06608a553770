// The cost of a physics step in a scene the size of a full museum and dig area: one moving
// body (the player's capsule, walking a loop through the aisles) among 2,000 static
// colliders (stands, walls and trigger volumes), against a brute-force check of every pair
// of the same colliders' world bounds. Reports both, their ratio, the contacts the step
// keeps, and the allocations per step once the scene has settled (expected: none).
// BM_PhysicsStepLongMove sends the player 4 units at once before each step, the move of a
// very slow frame, swept through the stands on its way.
//
// BM_PhysicsStep runs steps back to back, so the colliders stay in the caches: the step's
// best case. BM_StepVersusAllPairs runs each step right after a brute-force pass, which
// pushes them out again, much as a frame's rendering and game code do: closer to the cost
// inside a real frame. A step after no change of the scene reads no static collider (its
// fields and transforms signal their changes), so its cold cost is the moving body's own
// and the colliders near it.
//
// BM_StepVersusGridQuery puts the step beside the work it cannot do without: one query of
// the broad phase's grid for the colliders near the moving body (a sphere round the
// player's capsule, as the step's own contact search needs), both timed warm (back to
// back) and cold (after a pass over a buffer larger than the caches), for the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "support/alloc_counter.h"

namespace relic {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 50;  // 2,000 static colliders
constexpr float kSpacing = 3.0f;

// The scene: a ground slab, a field of stands (every seventh one a trigger volume, every
// eleventh a sphere), and the player walking around the middle.
struct Yard {
  World world;
  RigidBody* player = nullptr;
  std::vector<Collider*> colliders;
  int step = 0;

  Yard() {
    Log::EchoTo(nullptr);
    SceneObject& ground = world.CreateObject("Ground");
    ground.transform.SetLocalPosition({0.0f, -0.5f, 0.0f});
    ground.transform.SetLocalScale({kColumns * kSpacing, 1.0f, kRows * kSpacing});
    colliders.push_back(&ground.Add<BoxCollider>());
    for (int i = 0; i < kColumns * kRows - 1; ++i) {
      const int column = i % kColumns;
      const int row = i / kColumns;
      SceneObject& o = world.CreateObject("Stand");
      o.transform.SetLocalPosition({(static_cast<float>(column) - kColumns * 0.5f) * kSpacing, 1.0f,
                                    (static_cast<float>(row) - kRows * 0.5f) * kSpacing});
      o.transform.SetLocalEulerAngles({0.0f, static_cast<float>(i % 4) * 22.5f, 0.0f});
      if (i % 11 == 0) {
        colliders.push_back(&o.Add<SphereCollider>());
      } else {
        BoxCollider& box = o.Add<BoxCollider>();
        box.SetSize({1.0f, 2.0f, 1.0f});
        box.SetIsTrigger(i % 7 == 0);
        if (box.IsTrigger()) box.SetSize({2.5f, 2.0f, 2.5f});
        colliders.push_back(&box);
      }
    }
    SceneObject& p = world.CreateObject("Player");
    p.transform.SetLocalPosition({1.5f, 1.0f, 1.5f});
    player = &p.Add<RigidBody>();
    colliders.push_back(&p.Add<CapsuleCollider>());
    // Settle: land, build the broad phase, and walk one whole loop so every list has
    // reached the size it needs.
    for (int i = 0; i < 700; ++i) Step();
  }

  // One step, with the player pushed along a loop that brushes stands and crosses volumes.
  void Step() {
    const float angle = static_cast<float>(step++) * 0.01f;
    const glm::vec3 at = player->GetTransform().Position();
    const glm::vec3 goal(6.0f * std::cos(angle) + 1.5f, at.y, 6.0f * std::sin(angle) + 1.5f);
    player->MoveTo(at + (goal - at) * 0.2f);
    world.physics().Step(0.02f);
  }
  // One step after a long move: the player sent 4 units at once (a third of a second at
  // twice its speed), back and forth across the field, swept through the stands on its way.
  void LongStep() {
    const glm::vec3 at = player->GetTransform().Position();
    const float way = (step++ / 20) % 2 == 0 ? 4.0f : -4.0f;
    player->MoveTo(at + glm::vec3(way, 0.0f, way * 0.3f));
    world.physics().Step(0.02f);
  }
};

// The naive way: the world bounds of every collider, then every pair of them.
int AllPairsOverlaps(const std::vector<Collider*>& colliders, std::vector<Aabb>& bounds) {
  bounds.clear();
  for (const Collider* c : colliders) bounds.push_back(c->WorldBounds());
  int overlaps = 0;
  for (size_t i = 0; i < bounds.size(); ++i)
    for (size_t j = i + 1; j < bounds.size(); ++j)
      if (bounds[i].Overlaps(bounds[j])) ++overlaps;
  return overlaps;
}

void BM_PhysicsStep(benchmark::State& state) {
  Yard yard;
  // Counted over steps of our own, outside the benchmark's loop and its bookkeeping.
  constexpr int counted = 1000;
  const long before = AllocationCount();
  for (int i = 0; i < counted; ++i) yard.Step();
  const long allocations = AllocationCount() - before;
  for (auto _ : state) yard.Step();
  state.counters["colliders"] = static_cast<double>(yard.world.physics().ColliderCount());
  state.counters["contacts"] = static_cast<double>(yard.world.physics().ContactCount());
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / counted;
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepLongMove(benchmark::State& state) {
  Yard yard;
  for (auto _ : state) yard.LongStep();
  state.counters["contacts"] = static_cast<double>(yard.world.physics().ContactCount());
}
BENCHMARK(BM_PhysicsStepLongMove)->Unit(benchmark::kMicrosecond);

void BM_AllPairs(benchmark::State& state) {
  Yard yard;
  std::vector<Aabb> bounds;
  for (auto _ : state) benchmark::DoNotOptimize(AllPairsOverlaps(yard.colliders, bounds));
  state.counters["colliders"] = static_cast<double>(yard.colliders.size());
}
BENCHMARK(BM_AllPairs)->Unit(benchmark::kMicrosecond);

// Both in one loop on the same scene, timed apart, for the ratio.
void BM_StepVersusAllPairs(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Yard yard;
  std::vector<Aabb> bounds;
  double stepSeconds = 0.0;
  double pairsSeconds = 0.0;
  int64_t rounds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    yard.Step();
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(AllPairsOverlaps(yard.colliders, bounds));
    const auto t2 = Clock::now();
    stepSeconds += std::chrono::duration<double>(t1 - t0).count();
    pairsSeconds += std::chrono::duration<double>(t2 - t1).count();
    ++rounds;
  }
  const double n = static_cast<double>(std::max<int64_t>(rounds, 1));
  state.counters["step_us"] = stepSeconds / n * 1e6;
  state.counters["allpairs_us"] = pairsSeconds / n * 1e6;
  state.counters["allpairs_over_step"] = stepSeconds > 0.0 ? pairsSeconds / stepSeconds : 0.0;
}
BENCHMARK(BM_StepVersusAllPairs)->Unit(benchmark::kMicrosecond);

void BM_StepVersusGridQuery(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Yard yard;
  std::vector<Collider*> near;
  near.reserve(64);
  std::vector<char> evict(64u << 20, 1);  // more than the caches hold
  long evictSum = 0;
  double seconds[2][2] = {};  // [cold][step, query]
  int64_t rounds = 0;
  auto query = [&] {
    yard.world.physics().QuerySphere(yard.player->GetTransform().Position(), 2.0f, near);
    benchmark::DoNotOptimize(near.data());
  };
  for (auto _ : state) {
    // Warm: after an untimed step and query, which bring the scene back into the caches.
    yard.Step();
    query();
    for (int cold = 0; cold < 2; ++cold) {
      if (cold)
        for (size_t i = 0; i < evict.size(); i += 64) evictSum += evict[i]++;
      const auto t0 = Clock::now();
      yard.Step();
      const auto t1 = Clock::now();
      if (cold)
        for (size_t i = 0; i < evict.size(); i += 64) evictSum += evict[i]++;
      const auto t2 = Clock::now();
      near.clear();
      query();
      const auto t3 = Clock::now();
      seconds[cold][0] += std::chrono::duration<double>(t1 - t0).count();
      seconds[cold][1] += std::chrono::duration<double>(t3 - t2).count();
    }
    ++rounds;
  }
  benchmark::DoNotOptimize(evictSum);
  const double n = static_cast<double>(std::max<int64_t>(rounds, 1));
  const char* names[2] = {"warm", "cold"};
  for (int cold = 0; cold < 2; ++cold) {
    const std::string name = names[cold];
    state.counters[name + "_step_us"] = seconds[cold][0] / n * 1e6;
    state.counters[name + "_query_us"] = seconds[cold][1] / n * 1e6;
    state.counters[name + "_step_over_query"] = seconds[cold][1] > 0.0 ? seconds[cold][0] / seconds[cold][1] : 0.0;
  }
  state.counters["near_colliders"] = static_cast<double>(near.size());
}
BENCHMARK(BM_StepVersusGridQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
