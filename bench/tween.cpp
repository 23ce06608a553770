// What a frame of tweens costs: 64,000 float value tweens advanced by the pooled tween
// system, beside the naive way (one heap object and one indirect call per tween), in the
// same binary. Each reports its time per tween, the system its ratio to the naive way, and both
// the heap allocations per frame once warm (the system's must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "platform/tween.h"
#include "platform/world.h"

// Counts this binary's allocations. Bench programs do not link the tests' support code, so
// the one replacement of operator new for this executable lives here.
namespace {
std::atomic<long> allocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace relic {
namespace {

constexpr int kTweens = 64000;
constexpr float kFrame = 1.0f / 60.0f;
// Long enough that no tween finishes while the benchmark runs: every frame is the same work.
constexpr float kDuration = 100000.0f;

double naiveNsPerTween = 0.0;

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
double RunFrames(benchmark::State& state, Frame&& frame) {
  for (int warm = 0; warm < 3; ++warm) frame();
  // Allocations are counted around the frames only, not the benchmark library's own work.
  long frameAllocations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const long before = allocations.load(std::memory_order_relaxed);
    frame();
    frameAllocations += allocations.load(std::memory_order_relaxed) - before;
    benchmark::ClobberMemory();
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  const double frames = static_cast<double>(state.iterations());
  const double nsPerTween = ns / (frames * kTweens);
  state.counters["ns_per_tween"] = nsPerTween;
  state.counters["allocs_per_frame"] = static_cast<double>(frameAllocations) / frames;
  state.SetItemsProcessed(state.iterations() * kTweens);
  return nsPerTween;
}

void BM_NaiveTweens(benchmark::State& state) {
  std::vector<float> values(kTweens);
  std::vector<std::unique_ptr<NaiveValueTween>> tweens;
  tweens.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    float* out = &values[i];
    tweens.push_back(std::make_unique<NaiveValueTween>(0.0f, static_cast<float>(i), kDuration,
                                                       [out](float v) { *out = v; }));
  }
  naiveNsPerTween = RunFrames(state, [&] {
    for (const auto& tween : tweens) tween->Update(kFrame);
  });
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_NaiveTweens)->Unit(benchmark::kMicrosecond);

void BM_TweenSystem(benchmark::State& state) {
  World world;
  TweenSystem& tweens = world.tweens();
  std::vector<float> values(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    float* out = &values[i];
    tweens.Value(nullptr, 0.0f, static_cast<float>(i), kDuration, [out](float v) { *out = v; });
  }
  const double nsPerTween = RunFrames(state, [&] { tweens.Update(kFrame); });
  if (naiveNsPerTween > 0.0) state.counters["ratio_to_naive"] = nsPerTween / naiveNsPerTween;
  benchmark::DoNotOptimize(values.data());
}
BENCHMARK(BM_TweenSystem)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
