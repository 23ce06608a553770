// One find's road on the dig side, played as the player plays it: the joystick walks the
// player (a body with gravity on the ground, moved by the movement component) into a closed
// site with money, the player pays it open and digs a find out, hires the worker the spawner
// offers, takes the find from the tent (a box appears) and walks into the site again, which
// sends the following worker to dig there. Every step goes through real physics contacts.
// Then the app is started again over the saved values: the site opens by itself and gets
// its worker back, and the stored keys read the same.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "digging/excavation.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "money/money_stack.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "player/animator_controller.h"
#include "support/road_world.h"
#include "workers/worker.h"
#include "workers/worker_assets.h"
#include "workers/worker_stack.h"
#include "workers/workers_spawn.h"

namespace relic::testing {
namespace {

// The player (the shared rig: 100 to start with, 5 points a second) at the origin, a closed
// site ahead of it and a worker spawner to the side.
std::string Scene() {
  return R"({"objects": [
  {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
  {"name": "Ground", "position": [0, -0.5, 0],
   "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
  )" + PlayerRigObject() + R"(,
  )" + SiteObject() + R"(,
  {"name": "Spawner", "position": [-10, 0, 0], "components": [
    {"type": "WorkersSpawn", "workerTemplate": "@Worker", "timer": 1, "priceStart": 30,
     "priceUp": 20, "pointsUp": 1}]}
]})";
}

class FindRoadTest : public RoadWorldTest {
 protected:
  FindRoadTest() {
    assets.Write("scenes/Road.json", Scene());
    assets.Write("templates/Vase.json", R"({"name": "Vase", "tag": "Find", "components": [
      {"type": "SphereCollider", "isTrigger": true, "radius": 0.4},
      {"type": "FindThing", "findsCategory": "Vase1", "roomType": "FirstRoom",
       "heightInStack": 0.5, "points": 10}]})");
    assets.Write("templates/Worker.json", WorkerTemplate(true));
    assets.Write("animation/Worker.json", kWorkerController);
  }

  World& Playing() override { return restarted ? *restarted : world; }
  Excavation& Site() { return *Playing().Find("Site")->Get<Excavation>(); }

  std::unique_ptr<World> restarted;
};

TEST_F(FindRoadTest, PayDigHireTakeAndSendAWorkerThenTheSiteComesBackAfterARestart) {
  Load("Road");
  Frames(1);
  MoneyStack& money = *Player().Get<MoneyStack>();
  AnimatorController& anim = *Player().Get<AnimatorController>();
  FindsStack& carried = *Playing().Find("Player/Finds")->Get<FindsStack>();
  WorkerStack& followers = *Player().Get<WorkerStack>();
  Excavation& site = Site();
  ASSERT_FALSE(site.isOpen);
  EXPECT_EQ(money.moneyhave, 100);

  // 1. Into the closed site with money: the balance drops at once, five banknotes fly and
  //    open the site; the player standing in it gets a fresh contact and digs.
  ASSERT_TRUE(WalkTo(0.0f, 10.0f));
  EXPECT_EQ(money.moneyhave, 50);
  EXPECT_FALSE(site.isOpen) << "the banknotes are still in the air";
  ASSERT_TRUE(FramesUntil([&] { return site.isOpen; }));
  EXPECT_EQ(site.price, 0);
  EXPECT_EQ(world.store().GetInt("Excavation_FirstRoom"), 1);
  Frames(2);
  EXPECT_TRUE(site.playerWork);
  EXPECT_TRUE(anim.working);

  // 2. Two ticks of the player's 5 points dig the 10-point find out; it jumps into the tent.
  ASSERT_TRUE(FramesUntil([&] { return site.stack->transform.ChildCount() == 1; }));
  SceneObject& find = site.stack->transform.Child(0)->Object();
  EXPECT_TRUE(find.CompareTag("Find"));

  // 3. The spawner offers a worker once the site's work place is open; walking out of the
  //    site stops the digging, walking into the worker hires it.
  ASSERT_TRUE(FramesUntil([&] { return Playing().FindWithTag("Worker") != nullptr; }));
  SceneObject& hire = *Playing().FindWithTag("Worker");
  Worker& worker = *hire.Get<Worker>();
  EXPECT_EQ(worker.price, 30);
  ASSERT_TRUE(WalkTo(-9.2f, 0.0f));
  EXPECT_FALSE(site.playerWork);
  EXPECT_FALSE(anim.working);
  EXPECT_EQ(money.moneyhave, 20);
  EXPECT_FALSE(Player().Get<CapsuleCollider>()->enabled) << "no contacts while paying a worker";
  ASSERT_TRUE(FramesUntil([&] { return followers.workers.size() == 1; }));
  EXPECT_TRUE(Player().Get<CapsuleCollider>()->enabled);
  EXPECT_TRUE(worker.moveToGirl);
  EXPECT_NEAR(Player().transform.Position().y, 0.0f, 0.05f) << "standing on its feet meanwhile";

  // 4. Around the site to the tent: the find jumps onto the carried stack and a box appears.
  ASSERT_TRUE(WalkTo(5.0f, 4.0f));
  ASSERT_TRUE(WalkTo(5.0f, 10.0f));
  ASSERT_TRUE(FramesUntil([&] { return anim.haveFinds; }));
  EXPECT_EQ(carried.findsInside.size(), 1u);
  ASSERT_EQ(carried.boxesInside.size(), 1u);
  EXPECT_TRUE(carried.boxesInside[0]->transform.IsChildOf(carried.GetTransform()));
  EXPECT_FALSE(find.ActiveSelf()) << "carried hidden, a box stands for it";

  // 5. Into the open site carrying the find: no digging, but the follower goes to work.
  ASSERT_TRUE(WalkTo(1.0f, 10.0f));
  EXPECT_FALSE(site.playerWork);
  EXPECT_TRUE(followers.workers.empty());
  EXPECT_FALSE(worker.moveToGirl);
  ASSERT_TRUE(FramesUntil([&] { return site.pointsworkers == 1; }));
  EXPECT_TRUE(worker.shovel->ActiveSelf()) << "the first place digs with the shovel";

  // What the site and the spawner have stored.
  const std::pair<const char*, int> stored[] = {
      {"Excavation_FirstRoom", 1},
      {"Excavation_FirstRoom_workers", 1},
      {"Excavation_FirstRoom_points", 1},
      {"WorkerSpawn_workersPrice_last", 50},
      {"WorkerSpawn_workersPoints_last", 2},
  };
  for (const auto& [key, value] : stored) EXPECT_EQ(world.store().GetInt(key), value) << key;

  // The app starts again over what reached the store's medium.
  const int32_t balance = Player().Get<MoneyStack>()->moneyhave;
  world.store().FlushAndWait();
  auto medium = std::make_unique<MemoryStoreBackend>();
  medium->values = backend->values;
  WorldOptions options;
  options.assetDir = assets.Dir();
  options.storeBackend = std::move(medium);
  worldPtr.reset();
  restarted = std::make_unique<World>(std::move(options));
  ASSERT_TRUE(restarted->LoadSceneNow("Road"));
  Frames(1);

  Excavation& again = Site();
  EXPECT_TRUE(again.isOpen) << "open from the store, without a payment";
  EXPECT_EQ(again.price, 0);
  EXPECT_TRUE(again.workPlaceObj->ActiveSelf());
  EXPECT_FALSE(again.plane->ActiveSelf());
  EXPECT_EQ(again.indexPlaces, 1) << "the stored worker took the first place";
  EXPECT_EQ(Player().Get<MoneyStack>()->moneyhave, balance) << "the money left is kept";
  EXPECT_FALSE(Player().Get<AnimatorController>()->haveFinds);
  FramesUntil([&] { return again.pointsworkers == 1; }, 200);
  EXPECT_EQ(again.pointsworkers, 1) << "the restored worker digs with the stored points";
  EXPECT_EQ(again.pointsForce, 5 + 1) << "the player's power from the opening, plus the worker's";
  for (const auto& [key, value] : stored) EXPECT_EQ(restarted->store().GetInt(key), value) << key;
  ASSERT_TRUE(FramesUntil([&] { return Playing().FindWithTag("Worker") != nullptr; }));
  EXPECT_EQ(Playing().FindWithTag("Worker")->Get<Worker>()->price, 50)
      << "the next offer is the dearer one, at the stored price";
}

}  // namespace
}  // namespace relic::testing
