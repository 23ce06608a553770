// A small headless world for tests: a memory store, a quiet log capture, a fixed seed,
// and helpers that step frames with a chosen frame time. `AssetWorldTest` is the same world
// reading its assets from a temporary folder the test writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/log.h"
#include "platform/world.h"

namespace relic::testing {

// Options for a world whose store is a memory backend the test can inspect.
struct TestWorldOptions {
  std::filesystem::path assetDir = RELIC_ASSET_DIR;
};

class WorldTest : public ::testing::Test {
 protected:
  explicit WorldTest(TestWorldOptions options = {});

  // Runs frames of `dt` real seconds each.
  void Step(int frames = 1, float dt = 1.0f / 60.0f);
  // Runs frames until `seconds` of real time have passed.
  void StepSeconds(float seconds, float dt = 1.0f / 60.0f);
  // Loads a scene now and fails the test when it does not load.
  void Load(const std::string& scene);
  // Fails the test once for every error line the log caught (fixtures call it in TearDown).
  static void ExpectNoErrorLines();

  MemoryStoreBackend* backend = nullptr;  // owned by the world's store
  std::unique_ptr<World> worldPtr;
  World& world;
};

// A folder of asset files written by a test, removed at its end.
class TempAssets {
 public:
  TempAssets();
  ~TempAssets();
  // Writes a file under the folder ("scenes/A.json").
  void Write(const std::string& relative, const std::string& text) const;
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// The temporary asset folder exists before the world that reads from it.
struct AssetFolder {
  TempAssets assets;
};

class AssetWorldTest : public AssetFolder, public WorldTest {
 protected:
  // A world over the empty temporary asset folder; the test writes what it plays.
  AssetWorldTest() : WorldTest(TestWorldOptions{assets.Dir()}) {}
};

}  // namespace relic::testing
