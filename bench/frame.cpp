// What one frame of the real game costs: the game scene (logic, physics, tweens,
// animation; no drawing) headless at 60 fps, from the save of a finished game with the
// autopilot playing on, with the normal population and with crowds of 200, 1,000, 5,000
// and 10,000 visitors in the museum at once. Each reports the microseconds per frame and
// their share of the 16.7 ms a 60 fps frame has, and the heap allocations per frame.
//
// The time is the session's frame alone; the autopilot's decisions before it are timed
// apart (autopilot_us), since a player's thumb costs the phone nothing.
//
// A crowd is held at its size the way a museum full of visitors is: visitors come and go
// (each walks in, pays, looks at the stands that have a free place and walks out), and each
// one that leaves is replaced through the game's own spawner (ClientSpawn::SpawnClient),
// so the frames include the arrivals and their ticket banknotes. The crowd is filled over
// about one visitor's stay, so arrivals spread over the frames as they do in a steady
// stream, rather than all leaving and coming back in one frame.
//
// The game's own cost changes as it is played: in the finished game the workers keep
// digging and the finds pile up in the tents, each with its collider. So every crowd run
// starts a new game from the same save and times the same stretch of it (kCrowdFrames
// frames after the same warm-up), and before it the same game without the crowd is timed
// over the same frames (us_without_crowd). What a visitor costs is the difference:
// us_per_visitor = (us_per_frame - us_without_crowd) / visitors, and the same without the
// tweens phase in either (us_per_visitor_without_tweens).
//
// Each game plays the same whatever ran before it in the program: a crowd of each size is
// one game, alone or after the other benchmarks. What was played is shown beside the
// figures: the label gives the autopilot's summary at the end of the timed frames (money,
// visitors seen arriving, ...) with the objects and tweens then in play, so two runs can
// be seen to have timed the same game. (The normal game's label says how far it went: the
// library chooses how many of its frames to time.)
//
// BM_FrameAllocations plays ten minutes of the normal game, the only game in the process,
// and sorts the last five minutes' frames into those that create scene objects (a visitor,
// a banknote, a find ...) and those that create none; the latter must allocate nothing on
// the game's thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tween.h"
#include "platform/world.h"
#include "support/alloc_counter.h"
#include "support/played_game.h"
#include "visitors/client.h"
#include "visitors/client_spawn.h"

namespace relic {
namespace {

using Clock = std::chrono::steady_clock;

// Played before timing, so the autopilot is into its round and every pool has grown.
constexpr double kWarmSeconds = 30.0;
// About one visitor's stay when every look point is taken: in, pay, out again.
constexpr double kStaySeconds = 16.0;
// The frames each crowd run times: 20 simulated seconds.
constexpr int kCrowdFrames = 1200;

// Visitors alive in the world.
int CountVisitors(const World& world) {
  int count = 0;
  for (const Component* c : world.Components())
    if (dynamic_cast<const Client*>(c)) ++count;
  return count;
}

// A finished game with a crowd of visitors held at its size.
class Crowd {
 public:
  // Size 0 is the same game with only the visitors the game makes itself.
  Crowd(int size, std::string_view name) : game_(CopyOfFinishedSave(name)), size_(size) {
    spawn_ = game_.GetWorld().Find("MuseumArea/ClientSpawn")->Get<ClientSpawn>();
    crowd_.reserve(static_cast<size_t>(size));
    // Fill over one stay, at the rate the crowd will be replaced, then let a whole stay pass.
    perFrame_ = std::max(1, static_cast<int>(std::ceil(size * static_cast<double>(kFrameTime) / kStaySeconds)));
    while (game_.Seconds() < 2.0 * kStaySeconds + kWarmSeconds) {
      Frame();
      Alive();
    }
  }

  PlayedGame& Game() { return game_; }

  // Replaces the visitors who left (at most perFrame_ at a time, so arrivals stay spread),
  // then runs the frame. Returns the visitors that arrived.
  int Frame() {
    int arrived = 0;
    World& world = game_.GetWorld();
    while (static_cast<int>(crowd_.size()) < size_ && arrived < perFrame_) {
      spawn_->SpawnClient();
      // The new visitor's components are the newest; its Client comes first among them.
      const auto& all = world.Components();
      for (size_t i = all.Slots(); i-- > 0;)
        if (Client* client = dynamic_cast<Client*>(all.Slot(i))) {
          crowd_.emplace_back(client);
          break;
        }
      ++arrived;
    }
    game_.Frame();
    return arrived;
  }

  // Forgets the visitors who left and returns how many are still in the museum. Called
  // after each frame, outside its timing: looking up every visitor is the benchmark's own
  // bookkeeping, not the game's (at 10,000 a few percent of the frame).
  int Alive() {
    std::erase_if(crowd_, [](const Ref<Client>& c) { return !c; });
    return static_cast<int>(crowd_.size());
  }

 private:
  PlayedGame game_;
  int size_;
  int perFrame_ = 1;
  ClientSpawn* spawn_ = nullptr;
  std::vector<Ref<Client>> crowd_;
};

// Sums of the timed frames, turned into the counters every frame benchmark reports.
struct FrameTally {
  double worstUs = 0.0;
  double autopilotSeconds = 0.0;
  long allocations = 0;
  long arrivals = 0;
  double visitors = 0.0;

  void Report(benchmark::State& state, double seconds) const {
    const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    const double us = seconds / frames * 1e6;
    state.counters["us_per_frame"] = us;
    state.counters["budget_pct"] = us / kFrameBudgetUs * 100.0;
    state.counters["worst_frame_us"] = worstUs;
    state.counters["autopilot_us"] = autopilotSeconds / frames * 1e6;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["arrivals_per_frame"] = static_cast<double>(arrivals) / frames;
    state.counters["visitors"] = visitors / frames;
    if (arrivals > 0) state.counters["allocs_per_arrival"] = static_cast<double>(allocations) / static_cast<double>(arrivals);
  }
};

// The counter names of the frame's parts, in World::Phase order.
constexpr std::array<const char*, World::kPhaseCount> kPhaseNames{
    "us_input", "us_starts", "us_physics_calls", "us_simulation", "us_frame_calls", "us_scheduled",
    "us_tweens", "us_animation", "us_late_frame_calls", "us_render", "us_end_of_frame"};

// Times `frame` once per iteration; it returns the visitors that arrived in the frame. The
// world times its parts meanwhile, reported as µs per frame each.
template <class Frame, class Visitors>
void TimeFrames(benchmark::State& state, PlayedGame& game, Frame&& frame, Visitors&& visitors) {
  FrameTally tally;
  double total = 0.0;
  World& world = game.GetWorld();
  world.phaseSeconds.fill(0.0);
  world.timePhases = true;
  for (auto _ : state) {
    const long before = AllocationCount();
    const auto start = Clock::now();
    const int arrived = frame();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count() - game.AutopilotSeconds();
    tally.allocations += AllocationCount() - before - game.AutopilotAllocations();
    state.SetIterationTime(seconds);
    total += seconds;
    tally.worstUs = std::max(tally.worstUs, seconds * 1e6);
    tally.autopilotSeconds += game.AutopilotSeconds();
    tally.arrivals += arrived;
    tally.visitors += visitors();
  }
  world.timePhases = false;
  tally.Report(state, total);
  const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  for (size_t p = 0; p < kPhaseNames.size(); ++p) state.counters[kPhaseNames[p]] = world.phaseSeconds[p] / frames * 1e6;
}

// The normal game the frame benchmark plays on: the library runs it more than once, and
// each run goes on with the same game. Ended in main, before the end of the program
// destroys what it still uses.
// The game's global instances (FindsController::Instance, Museum::Instance ...) are the
// process's: a later game takes them over, and this one could not go on after it. So the
// other benchmarks end it first and play alone, as in the game binary; it starts afresh if
// its benchmark runs again.
std::unique_ptr<PlayedGame> normalGame;

void BM_GameFrame(benchmark::State& state) {
  std::unique_ptr<PlayedGame>& game = normalGame;
  if (!game) {
    game = std::make_unique<PlayedGame>(CopyOfFinishedSave("normal"));
    game->Play(kWarmSeconds);
  }
  World& world = game->GetWorld();
  TimeFrames(
      state, *game,
      [&] {
        const size_t before = world.ObjectCount();
        game->Frame();
        return world.ObjectCount() > before ? 1 : 0;
      },
      [&] { return CountVisitors(world); });
  state.counters.erase("arrivals_per_frame");
  state.counters.erase("allocs_per_arrival");
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
  state.counters["tweens"] = static_cast<double>(world.tweens().AliveCount());
  state.SetLabel(game->Summary());
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The µs per frame of a crowd's game over kCrowdFrames frames, its autopilot left out, and
// of its tweens phase.
struct MeanFrame {
  double us = 0.0;
  double tweensUs = 0.0;
};
MeanFrame MeanFrameUs(Crowd& crowd) {
  World& world = crowd.Game().GetWorld();
  world.phaseSeconds.fill(0.0);
  world.timePhases = true;
  double seconds = 0.0;
  for (int i = 0; i < kCrowdFrames; ++i) {
    const auto start = Clock::now();
    crowd.Frame();
    seconds += std::chrono::duration<double>(Clock::now() - start).count() - crowd.Game().AutopilotSeconds();
  }
  world.timePhases = false;
  return {seconds / kCrowdFrames * 1e6, world.phaseSeconds[World::kTweens] / kCrowdFrames * 1e6};
}

void BM_CrowdFrame(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  normalGame.reset();  // plays alone (see normalGame)
  MeanFrame without;
  {
    Crowd none(0, "crowd0-" + std::to_string(size));
    without = MeanFrameUs(none);
  }
  Crowd crowd(size, "crowd" + std::to_string(size));
  TimeFrames(
      state, crowd.Game(), [&] { return crowd.Frame(); }, [&] { return crowd.Alive(); });
  World& world = crowd.Game().GetWorld();
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
  state.counters["tweens"] = static_cast<double>(world.tweens().AliveCount());
  state.SetLabel(crowd.Game().Summary());
  state.counters["us_without_crowd"] = without.us;
  const double visitors = std::max(static_cast<double>(state.counters["visitors"]), 1.0);
  state.counters["us_per_visitor"] = (state.counters["us_per_frame"] - without.us) / visitors;
  // The same with the tweens phase left out of both (the crowd's walks and banknotes).
  state.counters["us_per_visitor_without_tweens"] =
      (state.counters["us_per_frame"] - state.counters["us_tweens"] - (without.us - without.tweensUs)) / visitors;
}
BENCHMARK(BM_CrowdFrame)
    ->Arg(200)->Arg(1000)->Arg(5000)->Arg(10000)
    ->Iterations(kCrowdFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The handles of every object in play, sorted: what a frame created is what is new here.
void ObjectsInPlay(const World& world, std::vector<uint64_t>& out) {
  out.clear();
  world.ForEachObject([&out](SceneObject& o) {
    const HandleId id = o.Handle();
    out.push_back(static_cast<uint64_t>(id.index) << 32 | id.generation);
  });
  std::sort(out.begin(), out.end());
}

void BM_FrameAllocations(benchmark::State& state) {
  // Long enough for every buffer to reach the most the game needs of it: the museum's
  // crowd and the contacts it makes peak only after a few minutes.
  constexpr double kAllocationWarmSeconds = 300.0;
  constexpr double kCountedSeconds = 300.0;
  normalGame.reset();  // plays alone (see normalGame)
  for (auto _ : state) {
    PlayedGame game(CopyOfFinishedSave("allocations"));
    game.Play(kAllocationWarmSeconds);
    World& world = game.GetWorld();
    std::vector<uint64_t> before, after, created;
    before.reserve(8192);
    after.reserve(8192);
    created.reserve(8192);
    long quietFrames = 0, quietAllocations = 0, creatingFrames = 0, creatingAllocations = 0;
    long objectsCreated = 0, autopilotAllocations = 0, worstQuiet = 0, workerAllocations = 0;
    long frames = 0;
    ObjectsInPlay(world, before);
    const double until = game.Seconds() + kCountedSeconds;
    while (game.Seconds() < until) {
      // The game's frame alone, on this thread: the autopilot's input before it, and what the
      // workers (the save writer) allocate meanwhile, are counted apart.
      const long start = ThisThreadAllocationCount(), startAll = AllocationCount();
      game.Frame();
      const long mine = ThisThreadAllocationCount() - start;
      const long total = mine - game.AutopilotAllocations();
      workerAllocations += AllocationCount() - startAll - mine;
      autopilotAllocations += game.AutopilotAllocations();
      ++frames;
      ObjectsInPlay(world, after);
      created.clear();
      std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                          std::back_inserter(created));
      if (created.empty()) {
        ++quietFrames;
        quietAllocations += total;
        worstQuiet = std::max(worstQuiet, total);
      } else {
        ++creatingFrames;
        creatingAllocations += total;
        objectsCreated += static_cast<long>(created.size());
      }
      std::swap(before, after);
    }
    state.counters["quiet_frames"] = static_cast<double>(quietFrames);
    state.counters["allocs_per_quiet_frame"] =
        quietFrames ? static_cast<double>(quietAllocations) / static_cast<double>(quietFrames) : 0.0;
    state.counters["worst_quiet_frame_allocs"] = static_cast<double>(worstQuiet);
    state.counters["creating_frames"] = static_cast<double>(creatingFrames);
    state.counters["allocs_per_creating_frame"] =
        creatingFrames ? static_cast<double>(creatingAllocations) / static_cast<double>(creatingFrames) : 0.0;
    state.counters["allocs_per_created_object"] =
        objectsCreated ? static_cast<double>(creatingAllocations) / static_cast<double>(objectsCreated) : 0.0;
    state.counters["autopilot_allocs_per_frame"] =
        static_cast<double>(autopilotAllocations) / static_cast<double>(std::max(frames, 1L));
    state.counters["worker_allocs_per_frame"] =
        static_cast<double>(workerAllocations) / static_cast<double>(std::max(frames, 1L));
  }
}
BENCHMARK(BM_FrameAllocations)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace relic

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  relic::normalGame.reset();
  return 0;
}
