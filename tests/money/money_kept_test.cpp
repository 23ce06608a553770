// The player's money and a part payment towards a site survive the end of a run: the player
// earns, pays half of a closed site and earns again; then the run ends by a quit, by RESTART,
// or by SIGKILL right after the next write reached the disk. The next start shows the same
// balance and the site's reduced price. Clearing the progress brings the scene's starting
// money and the site's full price back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "digging/excavation.h"
#include "flow/restart.h"
#include "money/cash_stack.h"
#include "money/money_stack.h"
#include "platform/file_store.h"
#include "platform/ui.h"
#include "support/road_world.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

// The player (100 to start with) at the origin, a closed site of 300 ahead of it, a ticket
// cash pile and a RESTART button.
std::string Scene() {
  return R"({"objects": [
  {"name": "Hub", "components": [{"type": "CharacterStatus"}, {"type": "Economics"}]},
  {"name": "Ground", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
  )" + PlayerRigObject() + R"(,
  {"name": "Site", "tag": "Excavation", "position": [0, 0, 10], "components": [
    {"type": "BoxCollider", "isTrigger": true, "center": [0, 1, 0], "size": [4, 2, 4]},
    {"type": "Excavation", "roomType": "SecondRoom", "price": 300, "workPlaceObj": "Site/WorkPlace",
     "fence": "Site/Fence", "stack": "Site/Tent", "plane": "Site/Plane",
     "tentFindsPosition": ["Site/TentPlace"], "jumpForce": 1, "jumpDuration": 0.5,
     "pointsBar": "Site/Bar", "workerPlaces": ["Site/P1"], "priceText": "Site/Price",
     "finds": ["@Vase"], "radiusDetecting": 4},
    {"type": "ExcavationVariant"}],
   "children": [
    {"name": "WorkPlace", "position": [0, 0, 1]}, {"name": "Fence"},
    {"name": "Plane"}, {"name": "Tent"}, {"name": "TentPlace", "position": [5, 0, 0]},
    {"name": "Bar",
     "components": [{"type": "Slider"}, {"type": "PointsBar", "slider": "Site/Bar"}]},
    {"name": "P1", "position": [-3, 0, 0]},
    {"name": "Price", "components": [{"type": "Text"}]}]},
  {"name": "Pile", "position": [-20, 0, -20], "components": [{"type": "CashStack"}]},
  {"name": "Buttons", "components": [{"type": "Restart"}]}
]})";
}

enum class Ending { Quit, Restart, Kill };

class MoneyKeptTest : public RoadWorldTest, public ::testing::WithParamInterface<Ending> {
 protected:
  MoneyKeptTest() : folder_(fs::temp_directory_path() / ("relic_money_" + std::to_string(::getpid()))) {
    fs::remove_all(folder_);
    assets.Write("scenes/Road.json", Scene());
    assets.Write("templates/Vase.json", R"({"name": "Vase", "tag": "Find", "components": [
      {"type": "FindThing", "findsCategory": "Vase1", "roomType": "SecondRoom", "points": 10}]})");
  }
  ~MoneyKeptTest() override {
    game_.reset();
    fs::remove_all(folder_);
  }

  World& Playing() override { return *game_; }

  // Starts the game over the save folder, as the next start of the app does.
  void StartGame() {
    game_.reset();
    WorldOptions options;
    options.assetDir = assets.Dir();
    options.storeBackend = std::make_unique<FileStoreBackend>(folder_);
    game_ = std::make_unique<World>(std::move(options));
    ASSERT_TRUE(game_->LoadSceneNow("Road"));
    Frames(1);
  }

  MoneyStack& Money() { return *Player().Get<MoneyStack>(); }
  Excavation& Site() { return *Playing().Find("Site")->Get<Excavation>(); }

  void Earn(int32_t cash) {
    Playing().Find("Pile")->Get<CashStack>()->totalCash = cash;
    Playing().Find("Pile")->Get<CashStack>()->GiveMoneyToPlayer();
  }

  // Earns 50, pays 150 of the site's 300 and keeps 0, waits for the banknotes, walks away
  // and earns 70. True when every step went as planned.
  bool PlayToAPartPayment() {
    Earn(50);
    if (Money().moneyhave != 150) return false;
    if (!WalkTo(0.0f, 10.0f)) return false;
    if (!FramesUntil([&] { return Site().price == 150; })) return false;
    if (!WalkTo(0.0f, 0.0f)) return false;
    Earn(70);
    Frames(100);  // the counter and the incoming banknotes settle
    return Money().moneyhave == 70 && Site().price == 150 && !Site().isOpen;
  }

  // Ends the run the way the parameter says.
  void EndTheRun(Ending ending) {
    switch (ending) {
      case Ending::Quit:
        game_.reset();  // the store flushes and waits on the way out
        return;
      case Ending::Restart:
        Playing().Find("Buttons")->Get<Restart>()->RestartScene();
        Frames(2);
        return;
      case Ending::Kill:
        return;  // played in a child process, below
    }
  }

  fs::path folder_;
  std::unique_ptr<World> game_;
};

TEST_P(MoneyKeptTest, TheBalanceAndAPartPaymentOutliveTheRunUntilTheProgressIsCleared) {
  const Ending ending = GetParam();
  if (ending == Ending::Kill) {
    // The child plays, waits for its write to reach the disk and is killed outright.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StartGame();
      const bool played = PlayToAPartPayment();
      Playing().store().FlushAndWait();
      if (!played) ::_exit(3);
      ::raise(SIGKILL);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child's play did not go as planned (status " << status << ")";
  } else {
    StartGame();
    ASSERT_EQ(Money().moneyhave, 100) << "a first start holds the scene's starting money";
    ASSERT_TRUE(PlayToAPartPayment());
    EndTheRun(ending);
  }

  if (ending != Ending::Restart) StartGame();
  EXPECT_EQ(Money().moneyhave, 70);
  EXPECT_EQ(Site().price, 150);
  EXPECT_FALSE(Site().isOpen);
  EXPECT_EQ(Playing().Find("Site/Price")->Get<Text>()->text, "150");

  // The rest of the price opens the site.
  Earn(150);
  ASSERT_TRUE(WalkTo(0.0f, 10.0f));
  ASSERT_TRUE(FramesUntil([&] { return Site().isOpen; }));
  EXPECT_EQ(Money().moneyhave, 70);

  Playing().Find("Buttons")->Get<Restart>()->ClearPrefs();
  Frames(2);
  EXPECT_EQ(Money().moneyhave, 100) << "no stored balance: the scene's starting money";
  EXPECT_EQ(Site().price, 300);
  EXPECT_FALSE(Site().isOpen);
}

INSTANTIATE_TEST_SUITE_P(Endings, MoneyKeptTest,
                         ::testing::Values(Ending::Quit, Ending::Restart, Ending::Kill),
                         [](const auto& param) {
                           switch (param.param) {
                             case Ending::Quit: return std::string("Quit");
                             case Ending::Restart: return std::string("Restart");
                             case Ending::Kill: return std::string("Kill");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace relic::testing
