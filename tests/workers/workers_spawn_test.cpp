// The worker spawner: offers at rising prices that carry across restarts, the cap of two
// workers per open work place, and the workers a site gets back from its stored values.
#include "workers/workers_spawn.h"

#include <gtest/gtest.h>

#include <limits>

#include <glm/gtc/epsilon.hpp>
#include <string>
#include <vector>

#include "digging/excavation.h"
#include "platform/animation.h"
#include "support/alloc_counter.h"
#include "support/road_world.h"
#include "workers/worker_assets.h"
#include "workers/worker.h"

namespace relic::testing {
namespace {

constexpr float kDt = 1.0f / 64.0f;

// A site of a room with a number of worker places, closed unless the store says otherwise.
std::string Site(const std::string& name, const std::string& room, int places, float x) {
  SiteOptions site = CentredSite({x, 0, 10});
  site.name = name;
  site.room = room;
  site.price = 100;
  site.workerPlaces.clear();
  for (int i = 1; i <= places; ++i) site.workerPlaces.push_back({static_cast<float>(i), 0, 2});
  return SiteObject(site);
}

std::string SpawnScene() {
  return R"({"objects": [
    {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
    {"name": "Player", "components": [
      {"type": "CapsuleCollider"},
      {"type": "FindsController", "moneyPlace": "Player", "moneyTemplate": "@Vase",
       "findsStack": "Player/Stack", "workerPlace": "Player", "pointsInSec": 1},
      {"type": "MoneyStack", "moneyTxt": "Player/Label"}, {"type": "WorkerStack"}],
     "children": [{"name": "Stack", "components": [{"type": "FindsStack"}]},
                  {"name": "Label", "components": [{"type": "Text"}]}]},
    {"name": "Spawner", "position": [0, 0, 5], "components": [
      {"type": "WorkersSpawn", "workerTemplate": "@Worker", "timer": 1, "priceStart": 50,
       "priceUp": 20, "pointsUp": 1}]},
    {"name": "Yard1", "tag": "WorkPlace", "active": false},
    {"name": "Yard2", "tag": "WorkPlace", "active": false},
    )" + Site("SiteA", "FirstRoom", 3, 10) + ",\n" + Site("SiteB", "SecondRoom", 2, -10) + "]}";
}

class WorkersSpawnTest : public AssetWorldTest {
 protected:
  WorkersSpawnTest() {
    assets.Write("templates/Vase.json",
                 R"({"name": "Vase", "tag": "Find", "components": [{"type": "FindThing", "points": 1000}]})");
    assets.Write("templates/Worker.json", WorkerTemplate(false));
    assets.Write("animation/Worker.json", kWorkerController);
    assets.Write("scenes/Spawn.json", SpawnScene());
  }
  void TearDown() override { ExpectNoErrorLines(); }

  // Loads the scene with some of the yards' work places open and runs its starts.
  void Start(World& w, int yards) {
    ASSERT_TRUE(w.LoadSceneNow("Spawn"));
    for (int i = 1; i <= yards; ++i) w.Find("Yard" + std::to_string(i))->SetActive(true);
    w.Frame(kDt);
  }
  static void Run(World& w, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kDt + 0.5f); ++i) w.Frame(kDt);
  }
  // Every worker offered for hire, in the order they were made.
  static std::vector<Worker*> Offers(World& w) {
    std::vector<SceneObject*> waiting;
    w.FindWithTag("Worker", waiting);
    std::vector<Worker*> offers;
    for (SceneObject* o : waiting) offers.push_back(o->Get<Worker>());
    return offers;
  }
  // Every worker of the scene, in the order they were made.
  static std::vector<Worker*> AllWorkers(World& w) {
    std::vector<Worker*> all;
    for (Transform* root : w.Roots())
      if (Worker* worker = root->Object().Get<Worker>()) all.push_back(worker);
    return all;
  }
  // Waits for the next offer and hires it; returns its price and power.
  static std::pair<int, int> HireNextOffer(World& w) {
    Run(w, 1.1f);
    const std::vector<Worker*> offers = Offers(w);
    if (offers.size() != 1) return {-1, -1};
    Worker& offer = *offers[0];
    const std::pair<int, int> terms{offer.price, offer.pointsInSec};
    offer.StartWorking(offer.price);
    return terms;
  }
};

TEST_F(WorkersSpawnTest, OffersRiseInPriceAndPowerAndTheRiseSurvivesARestart) {
  Start(world, 2);
  Run(world, 0.9f);
  EXPECT_TRUE(Offers(world).empty()) << "the first offer waits for the timer";
  EXPECT_EQ(HireNextOffer(world), std::make_pair(50, 1));
  Run(world, 1.1f);
  const std::vector<Worker*> waiting = Offers(world);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0]->price, 70);
  EXPECT_EQ(waiting[0]->GetTransform().Position(), glm::vec3(0, 0, 5));
  EXPECT_TRUE(glm::all(glm::epsilonEqual(waiting[0]->GetTransform().Forward(), glm::vec3(0, 0, -1), 1e-5f)))
      << "turned half a circle";

  // Quit while the offer of 70 waits for hire, and start again over the same store.
  auto store = std::make_unique<MemoryStoreBackend>();
  store->values = world.store().Values();
  WorldOptions options;
  options.assetDir = assets.Dir();
  options.storeBackend = std::move(store);
  World restarted(std::move(options));
  Start(restarted, 2);
  EXPECT_EQ(HireNextOffer(restarted), std::make_pair(70, 2)) << "the offer that waited comes again";
  EXPECT_EQ(HireNextOffer(restarted), std::make_pair(90, 3));
  restarted.Frame(kDt);  // the next offer is stored in the first frame without one waiting
  EXPECT_EQ(restarted.store().GetInt("WorkerSpawn_workersPrice_last"), 110);
  EXPECT_EQ(restarted.store().GetInt("WorkerSpawn_workersPoints_last"), 4);
}

TEST_F(WorkersSpawnTest, StoredValuesOfZeroOrLessCountAsAbsent) {
  world.store().SetInt("WorkerSpawn_workersPrice_last", -5);
  world.store().SetInt("WorkerSpawn_workersPoints_last", 0);
  Start(world, 1);
  EXPECT_EQ(HireNextOffer(world), std::make_pair(50, 1));
}

// A worker partly paid before a quit asks only the rest at the next start; a stored value
// that is not a part payment of this offer (above its price) is ignored.
TEST_F(WorkersSpawnTest, APartPaymentTowardsAnOfferOutlivesARestart) {
  const std::pair<int, int> cases[] = {{20, 20}, {0, 50}, {60, 50}, {-3, 50}};
  for (const auto& [left, asks] : cases) {
    SCOPED_TRACE("stored left " + std::to_string(left));
    WorldOptions options;
    options.assetDir = assets.Dir();
    auto store = std::make_unique<MemoryStoreBackend>();
    store->values["WorkerSpawn_workersPrice_left"] = left;
    options.storeBackend = std::move(store);
    World w(std::move(options));
    Start(w, 1);
    Run(w, 1.1f);
    ASSERT_EQ(Offers(w).size(), 1u);
    EXPECT_EQ(Offers(w)[0]->price, asks);
  }
}

// Stored and scene values at the ends of the 32-bit range saturate instead of overflowing.
TEST_F(WorkersSpawnTest, RisesSaturateAtTheLargestPriceAndPower) {
  world.store().SetInt("WorkerSpawn_workersPrice_last", std::numeric_limits<int32_t>::max() - 5);
  world.store().SetInt("WorkerSpawn_workersPoints_last", std::numeric_limits<int32_t>::max());
  Start(world, 2);
  EXPECT_EQ(HireNextOffer(world).first, std::numeric_limits<int32_t>::max() - 5);
  EXPECT_EQ(HireNextOffer(world), std::make_pair(std::numeric_limits<int32_t>::max(),
                                                 std::numeric_limits<int32_t>::max()));
}

TEST_F(WorkersSpawnTest, EachOpenWorkPlaceAllowsTwoWorkers) {
  Start(world, 1);
  EXPECT_EQ(HireNextOffer(world), std::make_pair(50, 1));
  EXPECT_EQ(HireNextOffer(world), std::make_pair(70, 2));
  Log::ClearCapture();
  Run(world, 3.0f);
  EXPECT_TRUE(Offers(world).empty()) << "two per work place";
  EXPECT_EQ(Log::Count("2 workplaces"), 3) << "a spawn is still tried every timer seconds";

  world.Find("Yard2")->SetActive(true);
  EXPECT_EQ(HireNextOffer(world), std::make_pair(90, 3));
  EXPECT_TRUE(Log::Contains("4 workplaces"));
}

TEST_F(WorkersSpawnTest, WithoutAWorkPlaceNothingIsOfferedButTheCountIsLogged) {
  Start(world, 0);
  Run(world, 3.1f);
  EXPECT_TRUE(Offers(world).empty());
  EXPECT_EQ(Log::Count("0 workplaces"), 3);
  EXPECT_EQ(world.store().GetInt("WorkerSpawn_workersPrice_last"), 50) << "stored while none waits";
}

TEST_F(WorkersSpawnTest, AnOpenSiteGetsItsStoredWorkersBackAtItsPlaces) {
  struct Case {
    const char* site;
    const char* room;
    int stored;
    int points;
    std::vector<int> shares;
    int offers;  // made afterwards under the cap of the site's own work place
  };
  const Case cases[] = {
      {"SiteA", "FirstRoom", 2, 7, {3, 4}, 0},
      {"SiteA", "FirstRoom", 1, 5, {5}, 1},
      {"SiteA", "FirstRoom", 3, 9, {9, 0, 0}, 0},
      {"SiteB", "SecondRoom", 3, 9, {9, 0}, 0},  // more stored than places: as many as fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.site) + " " + std::to_string(c.stored));
    world.store().EraseAll();
    const std::string key = std::string("Excavation_") + c.room;
    world.store().SetInt(key, 1);
    world.store().SetInt(key + "_workers", c.stored);
    world.store().SetInt(key + "_points", c.points);
    Start(world, 0);

    Excavation& site = *world.Find(c.site)->Get<Excavation>();
    const std::vector<Worker*> restored = AllWorkers(world);
    ASSERT_EQ(restored.size(), c.shares.size());
    EXPECT_EQ(WorkersSpawn::Instance->indexWorker, static_cast<int>(c.shares.size()));
    EXPECT_EQ(site.indexPlaces, static_cast<int>(c.shares.size())) << "their places are taken";
    for (size_t k = 0; k < restored.size(); ++k) {
      const Worker& worker = *restored[k];
      EXPECT_EQ(worker.pointsInSec, c.shares[k]) << k;
      EXPECT_EQ(worker.price, 0);
      EXPECT_EQ(worker.Object().Tag(), "Untagged");
      EXPECT_FALSE(worker.canvas->ActiveSelf()) << "the label never shows";
      EXPECT_EQ(worker.GetTransform().Position(), site.workerPlaces[k]->Position()) << "made at its place";
    }
    Run(world, 1.4f);
    EXPECT_FALSE(restored[0]->shovel->ActiveSelf()) << "the move to the place still takes its time";
    EXPECT_EQ(site.pointsForce, 1) << "only the player's power until the workers arrive";
    Run(world, 0.2f);
    EXPECT_EQ(site.pointsForce, 1 + c.points) << "the player's power and the workers'";
    for (size_t k = 0; k < restored.size(); ++k) {
      const Worker& worker = *restored[k];
      const int place = static_cast<int>(k) + 1;
      EXPECT_EQ(worker.Object().Get<Animator>()->GetInteger("workNum"), place);
      EXPECT_EQ(worker.shovel->ActiveSelf(), place == 1) << k;
      EXPECT_EQ(worker.pickAxe->ActiveSelf(), place == 2) << k;
      const glm::vec3 toSite = site.GetTransform().Position() - worker.GetTransform().Position();
      EXPECT_GT(glm::dot(worker.GetTransform().Forward(), glm::normalize(toSite)), 0.999f);
    }
    Run(world, 1.0f);
    EXPECT_EQ(static_cast<int>(Offers(world).size()), c.offers) << "restored workers count towards the cap";
  }
}

TEST_F(WorkersSpawnTest, WarmFramesOfFollowingAndWaitingAllocateNothing) {
  Start(world, 1);
  EXPECT_EQ(HireNextOffer(world), std::make_pair(50, 1));
  Worker& follower = *AllWorkers(world)[0];
  follower.delayMove = 0.05f;  // slow, so it is still running after the warm-up
  Run(world, 1.1f);  // the second offer stands; the hired worker runs after the player
  ASSERT_EQ(Offers(world).size(), 1u);
  {
    const AllocationScope allocations;
    Run(world, 0.5f);
    EXPECT_EQ(allocations.Count(), 0) << "an offer standing, a worker running";
  }
  EXPECT_TRUE(follower.Object().Get<Animator>()->GetBool("IsRun"));

  WorkersSpawn::Instance->timer = 1000.0f;
  follower.delayMove = 2.0f;
  Offers(world)[0]->StartWorking(1000);
  Run(world, 5.0f);  // both followers gather at the player
  {
    const AllocationScope allocations;
    Run(world, 0.5f);
    EXPECT_EQ(allocations.Count(), 0) << "waiting to offer, workers standing";
  }
  EXPECT_TRUE(follower.Object().Get<Animator>()->GetBool("Idle"));
}

}  // namespace
}  // namespace relic::testing
