// Same seed, same game: the shipped game played by the autopilot in one process, from the
// same seed, gives the same summary whatever ran before it there: worlds that made and
// destroyed many objects (so a process-wide handle count would have moved on), another game
// played and ended midway (its scene pool blocks given back in another order, the input
// left as its last frame set it), or another game still alive beside it (whose global
// instances were registered first).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/autopilot.h"
#include "app/game_input.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/visual.h"
#include "platform/world.h"

namespace relic::testing {
namespace {

constexpr float kDt = 1.0f / 30.0f;

// The shipped game from an empty save, the autopilot playing at 1/30 s a frame. The input is
// left as the game leaves it, as a later game in the process would find it.
class Game {
 public:
  explicit Game(uint32_t seed) {
    (void)&Shape::MeshToObject;  // keeps the scene's shape types linked in
    Log::EchoTo(nullptr);
    Random::Seed(seed);
    InstallGameInput(world_);
    EXPECT_TRUE(world_.LoadSceneNow("Level1"));
    out_ = open_memstream(&text_, &size_);
    pilot_ = std::make_unique<Autopilot>(world_, out_);
  }
  ~Game() {
    pilot_.reset();
    std::fclose(out_);
    std::free(text_);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  void Play(double seconds) {
    for (const double until = seconds_ + seconds; seconds_ < until; seconds_ += kDt) {
      pilot_->Update(seconds_);
      world_.Frame(kDt);
    }
  }
  // The autopilot's summary, and the objects and tweens in play.
  std::string Summary() {
    return pilot_->SummaryLine(seconds_) + ", objects " + std::to_string(world_.ObjectCount()) + ", tweens " +
           std::to_string(world_.tweens().AliveCount());
  }

 private:
  World world_;
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* out_ = nullptr;
  std::unique_ptr<Autopilot> pilot_;
  double seconds_ = 0.0;
};

// The summary of a game from this seed played for this long.
std::string Played(uint32_t seed, double seconds) {
  Game game(seed);
  game.Play(seconds);
  return game.Summary();
}

// A world that makes and destroys a few thousand objects with colliders and bodies.
void Churn() {
  Log::EchoTo(nullptr);
  World world;
  for (int round = 0; round < 5; ++round) {
    std::vector<SceneObject*> made;
    for (int i = 0; i < 700; ++i) {
      SceneObject& o = world.CreateObject("Churn");
      o.Add<BoxCollider>();
      if (i % 3 == 0) o.Add<RigidBody>();
      made.push_back(&o);
    }
    world.Frame(0.02f);
    for (size_t i = 0; i < made.size(); i += 2) world.Destroy(*made[i]);
    world.Frame(0.02f);
  }
}

TEST(SameSeedTest, TwoWorldsFromOneSeedPlayTheSameGameWhateverRanBefore) {
  Input::Reset();
  Churn();
  const std::string first = Played(77, 300.0);
  Churn();
  const std::string second = Played(77, 300.0);
  Input::Reset();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// A minute of the game from one seed, after each history, against the same minute played
// first in the process.
TEST(SameSeedTest, AGamePlaysTheSameAfterAnotherGameOrBesideOne) {
  constexpr double kMinute = 60.0;
  Input::Reset();
  const std::string alone = Played(77, kMinute);
  struct History {
    const char* name;
    std::function<std::unique_ptr<Game>()> run;  // returns the game kept alive, if any
  };
  const History histories[] = {
      {"another game played and ended midway",
       [] {
         Played(5, 41.3);
         return std::unique_ptr<Game>();
       }},
      {"another game still alive beside it",
       [] {
         auto beside = std::make_unique<Game>(5);
         beside->Play(20.0);
         return beside;
       }},
  };
  for (const History& history : histories) {
    std::unique_ptr<Game> beside = history.run();
    EXPECT_EQ(Played(77, kMinute), alone) << history.name;
  }
  Input::Reset();
  // The minute has the level started, a site paid for and the first visitors.
  EXPECT_NE(alone.find("sites 1/3"), std::string::npos) << alone;
}

}  // namespace
}  // namespace relic::testing
