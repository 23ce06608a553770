// What a frame of tweens costs: float value tweens advanced by the pooled tween system,
// beside the naive way (one heap object and one indirect call per tween, visited in an
// order shuffled against the order they were allocated in, as objects made over a game's
// life are) and beside the limit (a plain loop over arrays of the same numbers, writing the
// same values), in the same binary, for 256 tweens (more than the game has alive at once;
// all in cache) and 64,000 (a stress count, whose slots no longer fit the cache). The
// system's float tweens are timed as plain floats written in place (BM_TweenSystem, what an
// image's fade is) and through a setter each (BM_TweenSetters). Each reports its time per
// tween, the system its ratios to the naive way and to the limit at the same count, and the
// heap allocations per frame once warm (the system's must be 0).
//
// The game's own tweens are timed too (BM_GameTweens): paths on transforms, as visitors
// walk them (three waypoints, 3D facing, the game's resolution), and look-along turns,
// each on 1,000 objects under one parent, as the museum's visitors are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/tween.h"
#include "platform/world.h"
#include "support/alloc_counter.h"

namespace relic {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Long enough that no tween finishes while the benchmark runs: every frame is the same work.
constexpr float kDuration = 100000.0f;

// The naive way's and the limit loop's time per tween, by count, for the ratios.
std::map<int64_t, double> naiveNsPerTween;
std::map<int64_t, double> limitNsPerTween;

// The naive way: each tween its own heap object, writing through its own setter (one
// indirect call per tween; a virtual Update would be devirtualized here, the setter is not).
class NaiveValueTween {
 public:
  NaiveValueTween(float from, float to, float duration, std::function<void(float)> set)
      : from_(from), to_(to), duration_(duration), set_(std::move(set)) {}
  void Update(float dt) {
    elapsed_ += dt;
    const float t = elapsed_ < duration_ ? elapsed_ / duration_ : 1.0f;
    set_(from_ + (to_ - from_) * t * (2.0f - t));
  }

 private:
  float from_, to_, duration_;
  float elapsed_ = 0.0f;
  std::function<void(float)> set_;
};

// Times the frames, then reports the time per tween and the allocations per frame.
template <class Frame>
double RunFrames(benchmark::State& state, int tweens, Frame&& frame) {
  for (int warm = 0; warm < 3; ++warm) frame();
  // Allocations are counted around the frames only, not the benchmark library's own work.
  long frameAllocations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const long before = AllocationCount();
    frame();
    frameAllocations += AllocationCount() - before;
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double frames = static_cast<double>(state.iterations());
  const double nsPerTween = ns / (frames * tweens);
  state.counters["ns_per_tween"] = nsPerTween;
  state.counters["allocs_per_frame"] = static_cast<double>(frameAllocations) / frames;
  state.SetItemsProcessed(state.iterations() * tweens);
  return nsPerTween;
}

void BM_NaiveTweens(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<float> values(static_cast<size_t>(count));
  std::vector<std::unique_ptr<NaiveValueTween>> tweens;
  tweens.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float* out = &values[i];
    tweens.push_back(std::make_unique<NaiveValueTween>(0.0f, static_cast<float>(i), kDuration,
                                                       [out](float v) { *out = v; }));
  }
  std::shuffle(tweens.begin(), tweens.end(), std::mt19937(7));
  naiveNsPerTween[state.range(0)] = RunFrames(state, count, [&] {
    for (const auto& tween : tweens) tween->Update(kFrame);
  });
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_NaiveTweens)->Arg(256)->Arg(64000)->Unit(benchmark::kMicrosecond);

// The limit: the same value tweens as arrays of numbers, one loop that eases and writes.
void BM_LimitTweens(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<float> values(count), from(count, 0.0f), to(count), elapsed(count, 0.0f), duration(count, kDuration);
  for (size_t i = 0; i < count; ++i) to[i] = static_cast<float>(i);
  limitNsPerTween[state.range(0)] = RunFrames(state, static_cast<int>(count), [&] {
    for (size_t i = 0; i < count; ++i) {
      elapsed[i] += kFrame;
      const float t = elapsed[i] < duration[i] ? elapsed[i] / duration[i] : 1.0f;
      values[i] = from[i] + (to[i] - from[i]) * t * (2.0f - t);
    }
  });
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_LimitTweens)->Arg(256)->Arg(64000)->Unit(benchmark::kMicrosecond);

// The float tweens made by the system, plain floats written in place (`setters` false) or
// through a setter each (true), with their ratios to the naive way and to the limit.
void RunTweenSystem(benchmark::State& state, bool setters) {
  World world;
  TweenSystem& tweens = world.tweens();
  const int count = static_cast<int>(state.range(0));
  std::vector<float> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float* out = &values[static_cast<size_t>(i)];
    if (setters)
      tweens.Value(nullptr, 0.0f, static_cast<float>(i), kDuration, [out](float v) { *out = v; });
    else
      tweens.Value(nullptr, out, 0.0f, static_cast<float>(i), kDuration);
  }
  const double nsPerTween = RunFrames(state, count, [&] { tweens.Update(kFrame); });
  if (const auto naive = naiveNsPerTween.find(state.range(0)); naive != naiveNsPerTween.end())
    state.counters["ratio_to_naive"] = nsPerTween / naive->second;
  if (const auto limit = limitNsPerTween.find(state.range(0)); limit != limitNsPerTween.end())
    state.counters["ratio_to_limit"] = nsPerTween / limit->second;
  benchmark::DoNotOptimize(values.data());
}

void BM_TweenSystem(benchmark::State& state) { RunTweenSystem(state, false); }
BENCHMARK(BM_TweenSystem)->Arg(256)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_TweenSetters(benchmark::State& state) { RunTweenSystem(state, true); }
BENCHMARK(BM_TweenSetters)->Arg(256)->Arg(64000)->Unit(benchmark::kMicrosecond);

enum GameTweenKind : int64_t { kPathTweens, kLookAlongTweens };

// The game's tweens on 1,000 objects under one parent: paths (argument 0) or look-along
// turns (argument 1). Long enough that none finishes while timed.
void BM_GameTweens(benchmark::State& state) {
  constexpr int kObjects = 1000;
  World world;
  TweenSystem& tweens = world.tweens();
  SceneObject& crowd = world.CreateObject("Crowd");
  crowd.transform.SetLocalPosition({3.0f, 0.0f, -2.0f});
  for (int i = 0; i < kObjects; ++i) {
    SceneObject& o = world.CreateObject("Visitor", &crowd.transform);
    const glm::vec3 at(static_cast<float>(i % 40), 0.0f, static_cast<float>(i / 40));
    o.transform.SetLocalPosition(at);
    if (state.range(0) == kPathTweens) {
      const glm::vec3 points[] = {at + glm::vec3(4, 0, 0), at + glm::vec3(4, 0, 6), at + glm::vec3(-2, 0, 6)};
      PathOptions options;
      options.full3D = true;
      options.lookAhead = 0.001f;
      options.resolution = 10;
      tweens.Path(o.transform, points, kDuration, options);
    } else {
      tweens.LookAlong(o.transform, glm::vec3(1.0f, 0.0f, static_cast<float>(i % 7) - 3.0f), kDuration);
    }
  }
  RunFrames(state, kObjects, [&] { tweens.Update(kFrame); });
}
BENCHMARK(BM_GameTweens)->ArgName("kind")->Arg(kPathTweens)->Arg(kLookAlongTweens)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
