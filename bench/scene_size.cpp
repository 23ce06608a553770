// How scene building grows with the size of the scene file: flat scenes of 20,000 up to
// 320,000 objects, each with a name, a position and one collider, built from their text and
// deleted again. The time per object should stay flat (linear building): the nesting limit
// is checked in one pass before the parse, not by a callback inside it.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

namespace relic {
namespace {

std::string FlatScene(int64_t objects) {
  std::string text = "{\"objects\": [";
  for (int64_t i = 0; i < objects; ++i) {
    if (i > 0) text += ",";
    text += "{\"name\": \"O" + std::to_string(i) + "\", \"position\": [" + std::to_string(i % 100) +
            ", 0, 1], \"components\": [{\"type\": \"BoxCollider\"}]}";
  }
  return text + "]}";
}

void BM_BuildFlatScene(benchmark::State& state) {
  Log::EchoTo(nullptr);
  World world;
  const std::string text = FlatScene(state.range(0));
  for (auto _ : state) {
    std::vector<SceneObject*> roots = world.assets().BuildFromText("flat.json", text);
    for (SceneObject* root : roots) world.DeleteDetached(*root);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildFlatScene)->RangeMultiplier(4)->Range(20000, 320000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
