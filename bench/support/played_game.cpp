#include "support/played_game.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "autopilot/autopilot.h"
#include "app/runner.h"
#include "flow/stored_keys.h"
#include "platform/log.h"
#include "platform/tween.h"
#include "platform/visual.h"
#include "platform/world.h"
#include "support/alloc_counter.h"

namespace relic {
namespace {

// The autopilot opens the last room after about 1,500 simulated seconds at this frame time.
constexpr double kWholeGameSeconds = 1800.0;
constexpr float kWholeGameFrameTime = 1.0f / 30.0f;
// The random generator's seed in a freshly started game.
constexpr uint32_t kGameSeed = 12345u;

// This process's scratch folder, removed when the program ends.
struct Scratch {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("relic-bench-" + std::to_string(getpid()));
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::filesystem::path& ScratchDir() {
  static Scratch scratch;
  return scratch.dir;
}

}  // namespace

PlayedGame::PlayedGame(const std::filesystem::path& dataDir, float frameTime)
    : frameTime_(frameTime), discard_(std::fopen("/dev/null", "w")) {
  // The scene's visual kinds (Shape, Light, Figure) register themselves in visual.cpp,
  // which headless code never calls into; naming one of them keeps that file linked into
  // the benchmarks, as the renderer does for the game binary.
  void (*volatile keepVisualKinds)(TypeBuilder<Light>&) = &Light::Reflect;
  (void)keepVisualKinds;
  Log::EchoTo(nullptr);
  // The draws the game binary makes from its start, whatever ran before in this program,
  // so a benchmark's game does not depend on the ones before it.
  Random::Seed(kGameSeed);
  RunOptions options;
  options.headless = true;
  options.dt = frameTime;
  options.dataDir = dataDir;
  options.scene = "Level1";
  session_ = std::make_unique<Session>(options);
  if (!session_->Start()) {
    const std::vector<LogLine> lines = Log::Captured();
    std::fprintf(stderr, "the game scene Level1 does not load: %s\n",
                 lines.empty() ? "no log line" : lines.back().text.c_str());
    std::exit(2);
  }
  autopilot_ = std::make_unique<Autopilot>(session_->GetWorld(), discard_ ? discard_ : stderr);
}

PlayedGame::~PlayedGame() {
  session_->Finish();
  autopilot_.reset();
  session_.reset();
  if (discard_) std::fclose(discard_);
}

World& PlayedGame::GetWorld() { return session_->GetWorld(); }

void PlayedGame::Frame() {
  // The autopilot decides on this thread: what a worker allocates meanwhile is not its own.
  const long allocations = ThisThreadAllocationCount();
  const auto start = std::chrono::steady_clock::now();
  autopilot_->Update(session_->SimulatedSeconds());
  autopilotSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  autopilotAllocations_ = ThisThreadAllocationCount() - allocations;
  session_->Frame(frameTime_);
}

void PlayedGame::Play(double seconds) {
  const double until = Seconds() + seconds;
  while (Seconds() < until) Frame();
}

double PlayedGame::Seconds() const { return session_->SimulatedSeconds(); }

std::string PlayedGame::Summary() {
  std::string line = autopilot_->SummaryLine(Seconds());
  constexpr std::string_view kPrefix = "autopilot: ";
  if (line.starts_with(kPrefix)) line.erase(0, kPrefix.size());
  World& world = GetWorld();
  return line + ", objects " + std::to_string(world.ObjectCount()) + ", tweens " +
         std::to_string(world.tweens().AliveCount());
}

const std::filesystem::path& FinishedSave() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path made = FreshDataFolder("finished");
    PlayedGame game(made, kWholeGameFrameTime);
    game.Play(kWholeGameSeconds);
    Store& store = game.GetWorld().store();
    if (store.GetInt(keys::MuseumFirstRoom) != 1 || store.GetInt(keys::MuseumSecondRoom) != 1) {
      std::fprintf(stderr, "the autopilot did not open both museum rooms in %.0f simulated s\n",
                   kWholeGameSeconds);
      std::exit(2);
    }
    return made;
  }();
  return dir;
}

std::filesystem::path FreshDataFolder(std::string_view name) {
  const std::filesystem::path dir = ScratchDir() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path CopyOfFinishedSave(std::string_view name) {
  const std::filesystem::path& source = FinishedSave();
  const std::filesystem::path dir = FreshDataFolder(name);
  std::filesystem::copy(source, dir, std::filesystem::copy_options::recursive);
  return dir;
}

}  // namespace relic
