/*
 * Builds the world that test fixtures run in, and the temporary folders a test can fill with
 * assets. MakeWorld resets the log capture and the random seed before the world is created; Step
 * and StepSeconds then drive its frames, and ExpectNoErrorLines turns captured errors into test
 * failures.
 */
#include "support/world_fixture.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace relic::testing {
namespace {

std::unique_ptr<World> MakeWorld(const TestWorldOptions& options, MemoryStoreBackend*& backend) {
  Log::EchoTo(nullptr);
  Log::ClearCapture();
  Random::Seed(1234);
  WorldOptions w;
  w.assetDir = options.assetDir;
  auto memory = std::make_unique<MemoryStoreBackend>();
  // Taken before the move below, which leaves `memory` empty.
  backend = memory.get();
  w.storeBackend = std::move(memory);
  return std::make_unique<World>(std::move(w));
}

}  // namespace

WorldTest::WorldTest(TestWorldOptions options)
    : worldPtr(MakeWorld(options, backend)), world(*worldPtr) {}

void WorldTest::Step(int frames, float dt) {
  for (int i = 0; i < frames; ++i) world.Frame(dt);
}

void WorldTest::StepSeconds(float seconds, float dt) {
  // Adding 0.5 rounds to the nearest frame: 0.1 s at 0.02 s gives 5.5, cut to 5, even when the
  // division lands just under 5.
  const int frames = static_cast<int>(seconds / dt + 0.5f);
  Step(frames, dt);
}

void WorldTest::Load(const std::string& scene) {
  ASSERT_TRUE(world.LoadSceneNow(scene)) << "scene " << scene << " did not load";
}

void WorldTest::ExpectNoErrorLines() {
  for (const LogLine& line : Log::Captured())
    if (line.level == LogLevel::Error) ADD_FAILURE() << "error line logged: " << line.text;
}

TempAssets::TempAssets() {
  static std::atomic<int> counter{0};
  dir_ = std::filesystem::temp_directory_path() /
         ("relic-assets-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir_);
  for (const char* sub : {"scenes", "templates", "data", "animation"})
    std::filesystem::create_directories(dir_ / sub);
}

TempAssets::~TempAssets() {
  std::error_code ec;
  // A failed removal goes into `ec`; an exception leaving a destructor would end the program.
  std::filesystem::remove_all(dir_, ec);
}

void TempAssets::Write(const std::string& relative, const std::string& text) const {
  std::ofstream(dir_ / relative) << text;
}

}  // namespace relic::testing
