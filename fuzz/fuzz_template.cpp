// Feeds arbitrary bytes to the template loader as if they were a template file (one object,
// references relative to its root, "@Name" naming the shipped templates): it either builds
// the template (which is then deleted) or throws one SceneError naming the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace relic;
  constexpr std::string_view label = "templates/Fuzz.json";
  FuzzLoaderInput(data, size, label, [&](World& world, std::string_view text) {
    world.DeleteDetached(world.assets().BuildTemplateFromText(label, text));
  });
  return 0;
}
