// What a frame of tweens costs: float value tweens advanced by the pooled tween system,
// beside the naive way (one heap object and one indirect call per tween), in the same
// binary, for 256 tweens (more than the game has alive at once; all in cache) and 64,000
// (a stress count, whose slots no longer fit the cache). Each reports its time per tween,
// the system its ratio to the naive way at the same count, and both the heap allocations
// per frame once warm (the system's must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/tween.h"
#include "platform/world.h"
#include "support/alloc_counter.h"

namespace relic {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Long enough that no tween finishes while the benchmark runs: every frame is the same work.
constexpr float kDuration = 100000.0f;

// The naive way's time per tween, by count, for the ratio.
std::map<int64_t, double> naiveNsPerTween;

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
  naiveNsPerTween[state.range(0)] = RunFrames(state, count, [&] {
    for (const auto& tween : tweens) tween->Update(kFrame);
  });
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_NaiveTweens)->Arg(256)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_TweenSystem(benchmark::State& state) {
  World world;
  TweenSystem& tweens = world.tweens();
  const int count = static_cast<int>(state.range(0));
  std::vector<float> values(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    float* out = &values[i];
    tweens.Value(nullptr, 0.0f, static_cast<float>(i), kDuration, [out](float v) { *out = v; });
  }
  const double nsPerTween = RunFrames(state, count, [&] { tweens.Update(kFrame); });
  if (const auto naive = naiveNsPerTween.find(state.range(0)); naive != naiveNsPerTween.end())
    state.counters["ratio_to_naive"] = nsPerTween / naive->second;
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_TweenSystem)->Arg(256)->Arg(64000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
