/*
 * Runs a loader callback on raw bytes and aborts if it breaks a rule. The first FuzzWorld() call
 * loads the templates and records the object count, which CheckNothingLeft() compares against
 * after each input, whether the build returned or threw.
 */
#include "fuzz_world.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

namespace relic {
namespace {

// A function-local static, so the set-up in FuzzWorld() can write it and CheckNothingLeft() can
// read it.
size_t& SetUpObjects() {
  static size_t count = 0;
  return count;
}

}  // namespace

World& FuzzWorld() {
  static World* world = [] {
    Log::EchoTo(nullptr);
    auto* made = new World();  // lives as long as the process, like the game's world
    for (const auto& entry : std::filesystem::directory_iterator(made->AssetDir() / "templates"))
      if (entry.path().extension() == ".json") made->assets().Template(entry.path().stem().string());
    // Counted after the templates are loaded: counted earlier, whatever objects they hold would
    // look like leftovers.
    SetUpObjects() = made->ObjectCount();
    Log::ClearCapture();
    return made;
  }();
  return *world;
}

void FuzzCheck(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

void CheckNamesFile(std::string_view message, std::string_view fileLabel) {
  // substr() stops at the message's end, so a message shorter than the label compares unequal
  // instead of throwing.
  FuzzCheck(message.substr(0, fileLabel.size()) == fileLabel,
            "the error does not start with the file name: " + std::string(message));
}

void CheckNothingLeft() {
  const size_t now = FuzzWorld().ObjectCount();
  FuzzCheck(now == SetUpObjects(), "the loader left " + std::to_string(now) + " objects, " +
                                       std::to_string(SetUpObjects()) + " after set-up");
  Log::ClearCapture();
}

void FuzzLoaderInput(const uint8_t* data, size_t size, std::string_view fileLabel,
                     const std::function<void(World&, std::string_view text)>& build) {
  World& world = FuzzWorld();
  try {
    // Only SceneError is caught; any other exception leaves this function and skips the count
    // check.
    build(world, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const SceneError& e) {
    CheckNamesFile(e.what(), fileLabel);
  }
  CheckNothingLeft();
}

}  // namespace relic
