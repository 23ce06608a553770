// Feeds arbitrary bytes to the scene-file loader as if they were a scene file: it either
// builds the objects (which are then deleted) or throws one SceneError naming the file; it
// never crashes, hangs, throws anything else or leaves objects behind.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace relic;
  constexpr std::string_view label = "scenes/Fuzz.json";
  FuzzLoaderInput(data, size, label, [&](World& world, std::string_view text) {
    for (SceneObject* root : world.assets().BuildFromText(label, text)) world.DeleteDetached(*root);
  });
  return 0;
}
