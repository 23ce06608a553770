// The game killed with SIGKILL at random moments while the autopilot plays and saves: after
// every kill the save folder loads without an error, the save file is whole, it holds the
// last write that reached it before the kill, and no temporary file survives the next load.
//
// What reached the disk before the kill is seen through inotify: every completed write ends
// with the rename of save.json.tmp onto save.json. Just before the kill the test reads
// save.json; when no rename onto it happened between that read and the end of the game, the
// folder must load exactly those values. When a rename raced the kill, the file holds a newer
// write, so no value the game only ever raises may be lower than in the read. Runs of one
// folder follow each other like the starts of the game on a phone, so every run goes on from
// the save the last one left, and progress may never go back between kills. Every kill
// comes up to half a second after the game's first write; half of them at a random moment,
// the other half the moment the game next creates save.json.tmp, so those land inside a
// write.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_process.h"
#include "platform/log.h"
#include "save_folder.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kLanes = 4;
constexpr int kGamesPerLane = 5;
constexpr int kKillsPerGame = 10;

// Values the game never lowers: the flags, the workers reached, the stand pieces, the level
// counters. A site's "_points" is rewritten with a running sum as its workers come back
// after a start, so it may drop for a moment; the money and the remaining prices go down with
// every payment.
bool OnlyRises(const std::string& key) {
  return !key.ends_with("_points") && !key.ends_with("_price") && !key.ends_with("_left") &&
         key != "Money";
}

// The first key whose value went down from `before` to `after`, or an empty string.
std::string LoweredKey(const StoreValues& before, const StoreValues& after) {
  for (const auto& [key, value] : before) {
    if (!OnlyRises(key)) continue;
    const auto it = after.find(key);
    if (it == after.end() || it->second < value) return key;
  }
  return {};
}

// A watch on a save folder: the creations of save.json.tmp (a write begins) and the renames
// onto save.json (a write is complete), in the order they happened.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~FolderWatch() { ::close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The writes completed since the last call.
  int Renames() {
    Read();
    int renames = 0;
    for (; !events_.empty(); events_.pop_front()) renames += events_.front().renamed ? 1 : 0;
    return renames;
  }

  // Waits until a write begins, at most `timeout`; the writes completed on the way are added
  // to `renames`, those after it are left for the next Renames(). False when none began.
  bool WaitForWriteStart(std::chrono::milliseconds timeout, int& renames) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (; !events_.empty(); events_.pop_front()) {
        if (!events_.front().renamed) {
          events_.pop_front();
          return true;
        }
        ++renames;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd ready{fd_, POLLIN, 0};
      ::poll(&ready, 1, 1);
      Read();
    }
  }

 private:
  struct Event {
    bool renamed;  // a rename onto save.json; otherwise the temporary was created
  };
  void Read() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        if ((event->mask & IN_MOVED_TO) && name == "save.json") events_.push_back({true});
        if ((event->mask & IN_CREATE) && name == "save.json.tmp") events_.push_back({false});
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  std::deque<Event> events_;
};

struct LaneCounts {
  int kills = 0;
  int killsAfterAWrite = 0;  // the folder held a save when the kill came
  int exact = 0;             // no write raced the kill: the exact values were checked
  int raced = 0;             // a write landed between the read and the kill
  int atAWriteStart = 0;     // the kill was sent as a write began
  int midWrite = 0;          // a temporary file was left behind
  int writes = 0;            // renames onto save.json seen
  std::vector<std::string> failures;
};

void RunLane(int lane, uint32_t seed, LaneCounts& counts) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMillis(0, 500);
  const fs::path folder = fs::path(::testing::TempDir()) /
                          ("relic_kill_" + std::to_string(::getpid()) + "_" + std::to_string(lane));
  const auto fail = [&](int kill, const std::string& what) {
    std::ostringstream line;
    line << "lane " << lane << ", kill " << kill << ": " << what;
    counts.failures.push_back(line.str());
  };
  for (int game = 0; game < kGamesPerLane && counts.failures.empty(); ++game) {
    // A new game: an empty folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    FolderWatch watch(folder);
    StoreValues progress;
    bool written = false;
    for (int kill = 0; kill < kKillsPerGame && counts.failures.empty(); ++kill) {
      GameProcess run({.args = {"--headless", "--autopilot", "--dt", "0.0333", "--seconds",
                                "100000", "--data-dir", folder.string()},
                       .captureOutput = false});
      // The random moment is counted from the game's first write, when it plays and saves,
      // however long its start takes on this machine.
      int renames = 0;
      if (!watch.WaitForWriteStart(std::chrono::seconds(60), renames)) {
        fail(kill, "the game wrote no save within a minute");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMillis(random)));
      renames += watch.Renames();
      // Every other kill comes the moment the game begins its next write, while it writes.
      if (kill % 2 == 1 && watch.WaitForWriteStart(std::chrono::seconds(2), renames))
        ++counts.atAWriteStart;
      const std::string before = ReadText(folder / "save.json");
      run.Signal(SIGKILL);
      const int status = run.Wait();
      if (!WIFSIGNALED(status)) fail(kill, "the game ended on its own");
      const int racing = watch.Renames();
      renames += racing;
      counts.writes += renames;
      written = written || renames > 0;
      ++counts.kills;
      counts.killsAfterAWrite += written ? 1 : 0;
      if (fs::exists(folder / "save.json.tmp") || fs::exists(folder / "save.json.bak.tmp"))
        ++counts.midWrite;

      const std::string text = ReadText(folder / "save.json");
      const std::optional<StoreValues> onDisk = ParseSave(text);
      if (written && !onDisk) fail(kill, "save.json is torn or empty: '" + text + "'");
      const LoadResult loaded = LoadFolder(folder);
      for (const std::string& error : loaded.errors) fail(kill, "the load reported: " + error);
      if (written && onDisk && loaded.values != *onDisk)
        fail(kill, "the load did not give save.json's values");

      const std::optional<StoreValues> parsedBefore = ParseSave(before);
      if (!before.empty() && !parsedBefore)
        fail(kill, "save.json read before the kill is torn: '" + before + "'");
      const StoreValues read = parsedBefore.value_or(StoreValues{});
      if (racing == 0) {
        ++counts.exact;
        if (!before.empty() && loaded.values != read)
          fail(kill, "the values differ from the last write before the kill");
      } else {
        ++counts.raced;
        if (const std::string key = LoweredKey(read, loaded.values); !key.empty())
          fail(kill, key + " is older than the last write before the kill");
      }
      if (const std::string key = LoweredKey(progress, loaded.values); !key.empty())
        fail(kill, key + " went back since the last kill");
      progress = loaded.values;

      for (const std::string& name : FileNames(folder))
        if (name != "save.json" && name != "save.json.bak" && name != "analytics.jsonl")
          fail(kill, "a stray file is left after the load: " + name);
    }
  }
  fs::remove_all(folder);
}

TEST(KillTest, TwoHundredKillsNeverLoseOrTearTheSave) {
  Log::EchoTo(nullptr);
  std::vector<LaneCounts> lanes(kLanes);
  std::vector<std::thread> threads;
  for (int lane = 0; lane < kLanes; ++lane)
    threads.emplace_back(RunLane, lane, 20261223u + static_cast<uint32_t>(lane),
                         std::ref(lanes[static_cast<size_t>(lane)]));
  for (std::thread& thread : threads) thread.join();

  LaneCounts total;
  for (const LaneCounts& lane : lanes) {
    total.kills += lane.kills;
    total.killsAfterAWrite += lane.killsAfterAWrite;
    total.exact += lane.exact;
    total.raced += lane.raced;
    total.midWrite += lane.midWrite;
    total.atAWriteStart += lane.atAWriteStart;
    total.writes += lane.writes;
    for (const std::string& failure : lane.failures) ADD_FAILURE() << failure;
  }
  std::printf("kills %d (%d sent as a write began), with a save on disk %d, checked exactly %d, "
              "raced by a write %d, mid-write %d, writes seen %d\n",
              total.kills, total.atAWriteStart, total.killsAfterAWrite, total.exact, total.raced,
              total.midWrite, total.writes);
  EXPECT_EQ(total.kills, kLanes * kGamesPerLane * kKillsPerGame);
  // The kills must land while the game saves, many of them inside a write, or they show
  // nothing. How many land inside one depends on the machine's speed (about half in a
  // release build, a quarter under the sanitizers on a busy machine), so the floor is low.
  EXPECT_GT(total.killsAfterAWrite, total.kills / 2);
  EXPECT_GT(total.midWrite, total.kills / 10);
  RecordProperty("kills", total.kills);
  RecordProperty("midWrite", total.midWrite);
  RecordProperty("raced", total.raced);
  RecordProperty("atAWriteStart", total.atAWriteStart);
}

}  // namespace
}  // namespace relic::testing
