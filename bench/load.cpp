// What starting the game and playing it for long cost: the time from process start to the
// first frame of the game scene (the game binary run for one frame, headless and in a
// window), the time to load the game scene inside a running game (from a fresh save and
// from a finished game's), and the peak resident memory of one simulated hour of the
// autopilot playing from a fresh save.
//
// The first-frame figures time the whole run of `relicroad --scene Level1 --frames 1`,
// from the spawn to the exit: start-up, the scene load, one frame, the save written on the
// way out. They are an upper bound of the time to the first frame. The window run needs a
// display: without one the program starts its own Xvfb (Mesa's software GL draws the
// frame, so it says more about Mesa than about a phone) and skips the figure when it
// cannot.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/world.h"
#include "support/played_game.h"

extern char** environ;

namespace relic {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFirstFrameBudgetMs = 200.0;
constexpr double kPeakMemoryBudgetMb = 64.0;

// A child process started from an argument list (found on PATH), its output sent to
// /dev/null; it inherits the descriptors that are not close-on-exec.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Finished {
  bool ok = false;  // exited with status 0
  double seconds = 0.0;
  double peakMb = 0.0;  // the child's peak resident set
};

// Waits for a child started at `start`.
Finished Wait(pid_t pid, Clock::time_point start) {
  Finished f;
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    f.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  }
  return f;
}

// Runs the game binary with the arguments over a fresh data folder.
Finished RunGame(std::vector<std::string> args) {
  args.insert(args.begin(), RELIC_GAME_BINARY);
  args.push_back("--data-dir");
  args.push_back(FreshDataFolder("run").string());
  const auto start = Clock::now();
  return Wait(Spawn(args), start);
}

// An X server for the window run: the one of $DISPLAY, or an Xvfb of our own, stopped at
// exit. False when neither is there.
bool HaveDisplay() {
  struct OwnServer {
    pid_t pid = -1;
    ~OwnServer() {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
    }
  };
  static OwnServer server;
  static const bool ready = [] {
    if (const char* display = std::getenv("DISPLAY"); display && *display) return true;
    int ends[2];
    if (pipe(ends) != 0) return false;
    // Xvfb picks a free display and writes its number to the descriptor when ready.
    server.pid = Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp"});
    close(ends[1]);
    std::string number;
    pollfd written{ends[0], POLLIN, 0};
    char c = 0;
    while (server.pid > 0 && poll(&written, 1, 15000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (number.empty()) return false;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }();
  return ready;
}

void ReportFirstFrame(benchmark::State& state, const std::vector<std::string>& args) {
  double total = 0.0;
  for (auto _ : state) {
    const Finished run = RunGame(args);
    if (!run.ok) {
      state.SkipWithError("the game binary failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    total += run.seconds;
  }
  const double ms = total / static_cast<double>(state.iterations()) * 1e3;
  state.counters["first_frame_ms"] = ms;
  state.counters["budget_pct"] = ms / kFirstFrameBudgetMs * 100.0;
}

void BM_FirstFrameHeadless(benchmark::State& state) {
  ReportFirstFrame(state, {"--headless", "--scene", "Level1", "--frames", "1"});
}
BENCHMARK(BM_FirstFrameHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstFrameWindow(benchmark::State& state) {
  if (!HaveDisplay()) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  ReportFirstFrame(state, {"--scene", "Level1", "--frames", "1", "--size", "540x960"});
}
BENCHMARK(BM_FirstFrameWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Loading the game scene again inside a running game: Arg 0 over a fresh save, 1 over a
// finished game's (more workers, every stand piece shown).
void BM_SceneLoad(benchmark::State& state) {
  const bool finished = state.range(0) == 1;
  PlayedGame game(finished ? CopyOfFinishedSave("load") : FreshDataFolder("load"));
  World& world = game.GetWorld();
  for (auto _ : state) {
    if (!world.LoadSceneNow("Level1")) {
      state.SkipWithError("Level1 does not load");
      return;
    }
  }
  state.counters["objects"] = static_cast<double>(world.ObjectCount());
}
BENCHMARK(BM_SceneLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One simulated hour of the autopilot at 30 frames a second, headless, from a fresh save.
void BM_HourOfAutopilot(benchmark::State& state) {
  Finished run;
  for (auto _ : state) {
    run = RunGame({"--headless", "--autopilot", "--seconds", "3600", "--dt", "0.0333"});
    if (!run.ok) {
      state.SkipWithError("the game binary failed");
      return;
    }
    state.SetIterationTime(run.seconds);
  }
  state.counters["peak_rss_mb"] = run.peakMb;
  state.counters["budget_pct"] = run.peakMb / kPeakMemoryBudgetMb * 100.0;
}
BENCHMARK(BM_HourOfAutopilot)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace
}  // namespace relic

BENCHMARK_MAIN();
