// Feeds arbitrary bytes to the scene-file loader as if they were a scene file: it either
// builds the objects (which are then deleted) or throws one SceneError naming the file; it
// never crashes, hangs, throws anything else or leaves objects behind. A scene that loads is
// then played for a few frames in a world of its own (the shipped templates, animations and
// data beside it), so faults of play with hostile values (overflows, huge pools, bad
// conversions) are reachable too, not only those of the loader.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "fuzz_world.h"
#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

namespace relic {
namespace {

namespace fs = std::filesystem;

// Frames each loaded scene is played for, at a 30 fps frame time.
constexpr int kPlayedFrames = 5;

// A world whose asset folder holds the input as scenes/Fuzz.json and an empty scene to
// unload it with; the shipped templates, animations and data are linked in. It is made before
// the loader's world, which stays the current one outside this world's frames.
World& PlayWorld() {
  static World* world = [] {
    const fs::path shipped = WorldOptions{}.assetDir;
    const fs::path dir = fs::temp_directory_path() / ("relic_fuzz_play_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    for (const char* folder : {"templates", "animation", "data"})
      fs::create_directory_symlink(fs::absolute(shipped / folder), dir / folder);
    std::ofstream(dir / "scenes" / "Empty.json") << "{\"objects\": []}";
    WorldOptions options;
    options.assetDir = dir;
    return new World(std::move(options));  // lives as long as the process
  }();
  return *world;
}

void Play(std::string_view text) {
  World& world = PlayWorld();
  std::ofstream(world.AssetDir() / "scenes" / "Fuzz.json", std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  // Loads go through frames, which make this world the current one while they run.
  world.LoadScene("Fuzz");
  for (int i = 0; i <= kPlayedFrames; ++i) world.Frame(1.0f / 30.0f);
  world.LoadScene("Empty");
  world.Frame(1.0f / 30.0f);
  Log::ClearCapture();
}

}  // namespace
}  // namespace relic

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace relic;
  PlayWorld();
  constexpr std::string_view label = "scenes/Fuzz.json";
  bool built = false;
  FuzzLoaderInput(data, size, label, [&](World& world, std::string_view text) {
    for (SceneObject* root : world.assets().BuildFromText(label, text)) world.DeleteDetached(*root);
    built = true;
  });
  if (built) Play(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
