// The autopilot playing the shipped game in the headless binary, as `./play` runs it on a
// machine without a display: from an empty save it fills the museum, a second run goes on
// from the saved progress, and an hour of play leaves a bounded scene behind. In a world of
// the test's own, it finds its way round an obstacle the navigation grid does not know, and
// after a fall it taps the lost panel's button and plays the reloaded scene.
//
// The runs use a frame time of 1/30 s: the physics keeps its own fixed step and every timer
// of the game adds up frame times, so the game plays out as at 1/60 (the milestones come
// within a minute of each other) in half the frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "autopilot/autopilot.h"
#include "app/game_input.h"
#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "hud/nav_mesh_settings.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/visual.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

struct GameRun {
  int status = -1;
  std::string output;
};

GameRun Play(const std::string& args) {
  const char* binary = std::getenv("RELIC_BINARY");
  if (!binary) return {-1, "RELIC_BINARY is not set"};
  const std::string command = std::string(binary) + " " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {-1, "cannot start " + command};
  GameRun run;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) run.output.append(buffer.data(), n);
  run.status = WEXITSTATUS(pclose(pipe.release()));
  return run;
}

// The numbers of the summary line; `found` is false when the output has none.
struct Summary {
  bool found = false;
  int pieces = 0, piecesTotal = 0, sites = 0, sitesTotal = 0, workers = 0, rooms = 0, money = 0, visitors = 0;
  double seconds = 0.0;
};

Summary SummaryOf(const std::string& output) {
  static const std::regex line(
      R"(autopilot: pieces (\d+)/(\d+), sites (\d+)/(\d+), workers (\d+), rooms (\d+)/2, money (\d+), visitors (\d+), after ([0-9.]+) s\n)");
  std::smatch m;
  Summary s;
  if (!std::regex_search(output, m, line)) return s;
  s.found = true;
  s.pieces = std::stoi(m[1]);
  s.piecesTotal = std::stoi(m[2]);
  s.sites = std::stoi(m[3]);
  s.sitesTotal = std::stoi(m[4]);
  s.workers = std::stoi(m[5]);
  s.rooms = std::stoi(m[6]);
  s.money = std::stoi(m[7]);
  s.visitors = std::stoi(m[8]);
  s.seconds = std::stod(m[9]);
  return s;
}

// What the level started with, from the autopilot's start line.
struct Start {
  bool found = false;
  int pieces = 0, sites = 0, workersAtPlaces = 0, money = 0;
  size_t objects = 0;
};

Start StartOf(const std::string& output) {
  static const std::regex line(
      R"(autopilot: Level1 starts after [0-9.]+ s with pieces (\d+)/\d+ shown, sites (\d+)/\d+ open, workers (\d+) at their places, money (\d+), objects (\d+)\n)");
  std::smatch m;
  Start s;
  if (!std::regex_search(output, m, line)) return s;
  s.found = true;
  s.pieces = std::stoi(m[1]);
  s.sites = std::stoi(m[2]);
  s.workersAtPlaces = std::stoi(m[3]);
  s.money = std::stoi(m[4]);
  s.objects = std::stoul(m[5]);
  return s;
}

// The key=value lines of --dump-store.
std::map<std::string, int> StoredKeys(const std::string& output) {
  static const std::regex line(R"((?:^|\n)([A-Za-z0-9_]+)=(-?\d+)(?=\n))");
  std::map<std::string, int> keys;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    keys[(*it)[1]] = std::stoi((*it)[2]);
  return keys;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AutopilotRun : public ::testing::Test {
 protected:
  AutopilotRun() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("relic-autopilot-" + std::string(test->name()) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
  }
  ~AutopilotRun() override { std::filesystem::remove_all(dir_); }

  GameRun PlayFor(int seconds, const std::string& more = "") {
    return Play("--headless --autopilot --dt 0.0333333 --seconds " + std::to_string(seconds) + " --data-dir " +
                dir_.string() + " " + more);
  }

  std::filesystem::path dir_;
};

TEST_F(AutopilotRun, FillsTheMuseumFromAnEmptySaveAndGoesOnFromThereAfterARestart) {
  const GameRun first = PlayFor(1500, "--dump-store");
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(Count(first.output, "ERROR"), 0) << first.output;
  const Start fresh = StartOf(first.output);
  ASSERT_TRUE(fresh.found) << first.output;
  EXPECT_EQ(fresh.pieces, 0);
  EXPECT_EQ(fresh.sites, 0);

  const Summary s = SummaryOf(first.output);
  ASSERT_TRUE(s.found) << first.output;
  EXPECT_EQ(s.piecesTotal, 18);
  EXPECT_EQ(s.pieces, 18) << first.output;
  EXPECT_EQ(s.sitesTotal, 3);
  EXPECT_EQ(s.sites, 3) << first.output;
  EXPECT_EQ(s.rooms, 2) << first.output;
  EXPECT_GE(s.workers, 4) << first.output;
  EXPECT_GT(s.visitors, 0);
  EXPECT_NEAR(s.seconds, 1500.0, 0.1);
  // Each opening is told once, when it happens.
  for (const char* room : {"FirstRoom", "SecondRoom", "ThirdRoom"})
    EXPECT_EQ(Count(first.output, std::string("autopilot: site ") + room + " open after"), 1) << room;
  EXPECT_EQ(Count(first.output, "autopilot: museum room 2 open"), 1);
  // Something new happens at least once a minute until the last piece is lit.
  {
    static const std::regex milestone(R"(autopilot: (.*) after ([0-9.]+) s\n)");
    double last = 0.0;
    for (auto it = std::sregex_iterator(first.output.begin(), first.output.end(), milestone);
         it != std::sregex_iterator(); ++it) {
      if ((*it)[1].str().rfind("pieces ", 0) == 0) break;  // the summary
      const double at = std::stod((*it)[2]);
      EXPECT_LE(at - last, 60.0) << "nothing new before " << (*it)[1] << ":\n" << first.output;
      last = at;
      if ((*it)[1].str().find("(18/18)") != std::string::npos) break;
    }
  }

  // The save holds what the summary says.
  const std::map<std::string, int> keys = StoredKeys(first.output);
  int lit = 0;
  for (const auto& [key, value] : keys) lit += key.rfind("Stand_", 0) == 0 && value == 1;
  EXPECT_EQ(lit, 18);
  int storedWorkers = 0;
  for (const char* room : {"FirstRoom", "SecondRoom", "ThirdRoom"}) {
    const std::string site = std::string("Excavation_") + room;
    EXPECT_EQ(keys.count(site) ? keys.at(site) : 0, 1) << site;
    storedWorkers += keys.count(site + "_workers") ? keys.at(site + "_workers") : 0;
  }
  EXPECT_GE(storedWorkers, 4);
  EXPECT_EQ(keys.count("Museum_firstRoom") ? keys.at("Museum_firstRoom") : 0, 1);
  EXPECT_EQ(keys.count("Museum_secondRoom") ? keys.at("Museum_secondRoom") : 0, 1);

  // A second run starts where the first one stopped, and the autopilot plays on.
  const GameRun second = PlayFor(150, "--dump-store");
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(Count(second.output, "ERROR"), 0) << second.output;
  const Start restored = StartOf(second.output);
  ASSERT_TRUE(restored.found) << second.output;
  EXPECT_EQ(restored.pieces, 18);
  EXPECT_EQ(restored.sites, 3);
  EXPECT_EQ(restored.workersAtPlaces, storedWorkers) << second.output;
  EXPECT_EQ(Count(second.output, "open after"), 0) << "nothing opens again:\n" << second.output;
  EXPECT_NE(second.output.find("autopilot: first ride to the museum"), std::string::npos) << second.output;
  const Summary after = SummaryOf(second.output);
  ASSERT_TRUE(after.found) << second.output;
  EXPECT_EQ(after.pieces, 18);
  EXPECT_EQ(after.sites, 3);
  EXPECT_EQ(after.rooms, 2);
  EXPECT_EQ(after.workers, storedWorkers);
  EXPECT_GT(after.money, restored.money) << "deliveries and tickets were paid:\n" << second.output;
  const std::map<std::string, int> keysAfter = StoredKeys(second.output);
  for (const auto& [key, value] : keys)
    if (key.rfind("Stand_", 0) == 0 || key.rfind("Excavation_", 0) == 0 || key.rfind("Museum_", 0) == 0) {
      EXPECT_EQ(keysAfter.count(key) ? keysAfter.at(key) : 0, value) << key;
    }
}

TEST_F(AutopilotRun, AnHourOfPlayLeavesABoundedSceneBehind) {
  const GameRun hour = PlayFor(3600);
  ASSERT_EQ(hour.status, 0) << hour.output;
  EXPECT_EQ(Count(hour.output, "ERROR"), 0) << hour.output;
  const Start start = StartOf(hour.output);
  ASSERT_TRUE(start.found) << hour.output;
  static const std::regex counts(
      R"(autopilot: objects (\d+) \((\d+) of them (\d+) delivered finds kept on the stands\), tweens (\d+)\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(hour.output, m, counts)) << hour.output;
  const size_t objects = std::stoul(m[1]);
  const size_t kept = std::stoul(m[2]);
  const size_t tweens = std::stoul(m[4]);
  // The scene at the start, the workers, the visitors under way and the banknotes left
  // under what was paid for (the prices are finite) all fit in this; what piles up with
  // every delivery or ticket would not. The delivered finds the stands keep are counted
  // apart.
  EXPECT_LT(objects - kept, 2 * start.objects + 2500) << hour.output;
  // The tweens alive at the last frame: ten or so most of the time, about a hundred while a
  // burst of banknotes is in flight (a cash pile taken, a site paid); tweens that pile up
  // would be thousands after an hour.
  EXPECT_LT(tweens, 250u) << hour.output;
  const Summary s = SummaryOf(hour.output);
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.pieces, 18);
}

// The autopilot in a test's world: the shipped scene, stepped at 1/30 s, the autopilot's
// lines caught in memory.
class AutopilotInWorld : public WorldTest {
 protected:
  static constexpr float kDt = 1.0f / 30.0f;

  AutopilotInWorld() {
    (void)&Shape::MeshToObject;  // keeps the scene's shape types linked in
    out_ = open_memstream(&text_, &size_);
    InstallGameInput(world);
    Load("Level1");
    pilot_ = std::make_unique<Autopilot>(world, out_);
  }
  ~AutopilotInWorld() override {
    pilot_.reset();
    std::fclose(out_);
    std::free(text_);
    Input::Reset();
  }

  // Plays until the condition holds, at most `limit` seconds; false when it never did.
  template <class F>
  bool PlayUntil(F&& done, double limit) {
    for (const double end = seconds_ + limit; seconds_ < end; seconds_ += kDt) {
      if (done()) return true;
      pilot_->Update(seconds_);
      Step(1, kDt);
    }
    return done();
  }

  std::string Said() {
    std::fflush(out_);
    return std::string(text_, size_);
  }

  Excavation& FirstSite() { return *world.Find("DigArea/Site_FirstRoom")->Get<Excavation>(); }

  std::unique_ptr<Autopilot> pilot_;
  double seconds_ = 0.0;

 private:
  std::FILE* out_ = nullptr;
  char* text_ = nullptr;
  size_t size_ = 0;
};

TEST_F(AutopilotInWorld, FindsItsWayRoundAWallTheNavigationGridDoesNotKnow) {
  // The grid stays as it was built at the start: the wall is news to it.
  for (Component* c : world.Components())
    if (auto* settings = dynamic_cast<NavMeshSettings*>(c)) settings->_isUpdate = false;
  ASSERT_TRUE(PlayUntil([&] { return world.clock.timeScale > 0.0f; }, 2.0)) << "the PLAY button was not tapped";
  // Across the straight way from the player's start to the first site, from the area's
  // south fence up to a few units short of the rope that closes the north.
  const glm::vec3 player = world.Find("Player")->transform.Position();
  const glm::vec3 site = FirstSite().GetTransform().Position();
  SceneObject& wall = world.CreateObject("Wall");
  wall.transform.SetLocalPosition({(player.x + site.x) * 0.5f, 0.0f, 48.0f});
  auto& box = wall.Add<BoxCollider>();
  box.SetSize({0.4f, 3.0f, 9.0f});
  box.SetCenter({0.0f, 1.5f, 0.0f});

  EXPECT_TRUE(PlayUntil([&] { return FirstSite().isOpen; }, 30.0)) << Said();
  EXPECT_NE(Said().find("stuck at"), std::string::npos) << Said();
}

TEST_F(AutopilotInWorld, AfterAFallItTapsTheLostPanelsButtonAndPlaysTheReloadedScene) {
  ASSERT_TRUE(PlayUntil([&] { return FirstSite().isOpen; }, 10.0)) << Said();
  // Put over the fence, onto the road, which has no ground (a move would stop at the fence).
  const FindsController* before = FindsController::Instance.Get();
  world.Find("Player")->transform.SetPosition({0.0f, 0.5f, 41.5f});
  ASSERT_TRUE(PlayUntil([&] { return Said().find("autopilot: scene Level1 loaded again") != std::string::npos; }, 10.0))
      << Said();
  EXPECT_NE(FindsController::Instance.Get(), before);
  // The reloaded level is started with its PLAY button, and the site, stored as open, is
  // dug again.
  EXPECT_TRUE(PlayUntil([&] { return FirstSite().playerWork; }, 15.0)) << Said();
  EXPECT_GT(world.clock.timeScale, 0.0f);
}

}  // namespace
}  // namespace relic::testing
