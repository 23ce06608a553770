// Workers: hiring through the player's banknotes (and the player's contacts meanwhile),
// following the player in the physics step, being sent to a site and digging there with
// the tool of their place.
#include "workers/worker.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <string>
#include <vector>

#include "digging/excavation.h"
#include "money/money_stack.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "platform/ui.h"
#include "support/road_world.h"
#include "workers/worker_assets.h"
#include "workers/worker_animator.h"
#include "workers/worker_stack.h"

namespace relic::testing {
namespace {

// Takes workers through their whole life in a loaded scene: paid by the player, following the
// player, then sent to a dig site. MakeWorker copies the template with a price, and each landing
// banknote lowers that price until the worker joins the player's followers. From there
// SetWorkerToJob sends one to a free place, where it picks its tool on arrival. HiredWorker skips
// the banknotes for tests that begin with a follower. The fixture's pointers belong to the scene
// loaded in SetUp, so a test that loads the scene again has to fetch those it uses anew.
constexpr float kDt = 1.0f / 64.0f;

// The player with 100 to spend and a free site of three worker places.
std::string Scene() {
  SiteOptions site = CentredSite({10, 0, 10});
  site.price = 0;
  site.workerPlaces = {{2, 0, 0}, {-2, 0, 0}, {0, 0, 2}};
  return R"({"objects": [
  {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
  )" + WalletPlayerObject(100) + ",\n  " + SiteObject(site) + "\n]}";
}

class WorkerTest : public AssetWorldTest {
 protected:
  // The asset files are written here because SetUp loads the scene that depends on them.
  WorkerTest() {
    assets.Write("templates/Banknote.json", R"({"name": "Banknote"})");
    assets.Write("templates/Vase.json",
                 R"({"name": "Vase", "tag": "Find", "components": [{"type": "FindThing", "points": 1000}]})");
    assets.Write("templates/Worker.json", WorkerTemplate(true));
    assets.Write("animation/Worker.json", kWorkerController);
    assets.Write("scenes/Dig.json", Scene());
  }

  void SetUp() override {
    Load("Dig");
    Step(1, kDt);
    player = world.Find("Player");
    money = player->Get<MoneyStack>();
    followers = player->Get<WorkerStack>();
    capsule = player->Get<CapsuleCollider>();
    site = world.Find("Site")->Get<Excavation>();
  }
  void TearDown() override { ExpectNoErrorLines(); }

  // A worker waiting for hire, made from the template as the spawner makes one, and started.
  Worker& MakeWorker(int price, glm::vec3 position = {3, 0, 3}) {
    SceneObject& made = world.Copy(world.assets().Template("Worker"), position, glm::quat(1, 0, 0, 0));
    Worker& worker = *made.Get<Worker>();
    // Set before the first frame runs, so that the label seen after it already shows this price.
    worker.price = price;
    Step(1, kDt);
    return worker;
  }
  // A worker paid off and following the player.
  Worker& HiredWorker(glm::vec3 position = {3, 0, 3}) {
    // One payment of 10 covers a price of 10 exactly, so the worker is hired at once without
    // touching the player's balance.
    Worker& worker = MakeWorker(10, position);
    worker.StartWorking(10);
    return worker;
  }
  static const std::string& PriceLabel(const Worker& worker) { return worker.priceText->text; }
  static Animator& Anim(const Worker& worker) { return *worker.Object().Get<Animator>(); }

  SceneObject* player = nullptr;
  MoneyStack* money = nullptr;
  WorkerStack* followers = nullptr;
  CapsuleCollider* capsule = nullptr;
  Excavation* site = nullptr;
};

bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

TEST_F(WorkerTest, AWorkerPricedThirtyIsHiredOnTheThirdBanknoteWhileThePlayersContactsAreOff) {
  Worker& worker = MakeWorker(30);
  EXPECT_EQ(PriceLabel(worker), "30");
  EXPECT_FALSE(worker.shovel->ActiveSelf());
  EXPECT_FALSE(worker.pickAxe->ActiveSelf());

  money->GiveMoneyToWorker(worker.Object());
  // The whole 30 leaves the balance when the banknotes set off, while the worker's price drops
  // only as each one lands.
  EXPECT_EQ(money->moneyhave, 70);
  EXPECT_FALSE(capsule->enabled) << "no contact rule runs while the worker is being paid";

  // The extra 0.05 seconds puts each check midway between two landings 0.1 seconds apart, so the
  // label is read clearly after one and before the next: 20, then 10, then hired.
  StepSeconds(kWalletFirstFlight + 0.05f, kDt);
  EXPECT_EQ(PriceLabel(worker), "20");
  StepSeconds(0.1f, kDt);
  EXPECT_EQ(PriceLabel(worker), "10");
  EXPECT_EQ(worker.Object().Tag(), "Worker") << "still waiting for hire after the second";
  EXPECT_FALSE(capsule->enabled);
  EXPECT_TRUE(followers->workers.empty());

  StepSeconds(0.1f, kDt);
  EXPECT_EQ(worker.price, 0);
  EXPECT_EQ(worker.Object().Tag(), "Untagged");
  EXPECT_FALSE(worker.canvas->ActiveSelf());
  EXPECT_TRUE(worker.moveToGirl);
  EXPECT_EQ(worker.target.Get(), &world.Find("Player/WorkerPlace")->transform);
  ASSERT_EQ(followers->workers.size(), 1u);
  EXPECT_EQ(followers->workers[0].Get(), &worker.Object());
  EXPECT_TRUE(capsule->enabled) << "joining the followers gives the contacts back";
}

TEST_F(WorkerTest, ThePlayersContactsAreNeverLeftOffByAWorkerPayment) {
  struct Case {
    const char* what;
    int balance;
    int price;
    int balanceAfter;
    bool offWhileFlying;
    int switchOffs;
    bool hired;
  };
  // Only whole banknotes of 10 are paid, and no more than the balance allows. A price of 35 takes
  // three, leaving 70 of 100 and a worker still owed 5, so it is not hired. When the balance
  // reaches 0 the contacts are back on before the call returns.
  const Case cases[] = {
      {"the full price", 100, 30, 70, true, 1, true},
      {"the whole balance, exactly the price", 30, 30, 0, false, 1, true},
      {"less than the price", 20, 30, 0, false, 1, false},
      {"a price that is not a multiple of 10", 100, 35, 70, true, 1, false},
      {"too little for one banknote", 5, 30, 5, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Worker& worker = MakeWorker(c.price);
    money->moneyhave = c.balance;
    // The enabled flag alone cannot tell contacts switched off and on again within the call from
    // contacts never touched. The counter can: it rises by 1 for a balance of 30 and by 0 for a
    // balance of 5.
    const uint32_t offsBefore = capsule->SwitchOffCount();
    money->GiveMoneyToWorker(worker.Object());
    EXPECT_EQ(money->moneyhave, c.balanceAfter);
    EXPECT_EQ(!capsule->enabled, c.offWhileFlying);
    EXPECT_EQ(capsule->SwitchOffCount() - offsBefore, static_cast<uint32_t>(c.switchOffs));
    StepSeconds(1.0f, kDt);
    EXPECT_EQ(worker.moveToGirl, c.hired);
    EXPECT_TRUE(capsule->enabled) << "on again once the banknotes have landed";
    // Hired workers would otherwise stay in the list and carry over into the next case.
    followers->workers.clear();
  }
}

TEST_F(WorkerTest, PayingAgainWhileBanknotesFlyPaysOnlyTheRestAndNothingTwice) {
  Worker& worker = MakeWorker(30);
  // Pays two banknotes and empties the balance. Neither has landed when the second call comes, so
  // the price still reads 30 and the 20 in the air have to be taken into account.
  money->moneyhave = 20;
  money->GiveMoneyToWorker(worker.Object());  // 20 of 30: the contacts come back at once
  EXPECT_TRUE(capsule->enabled);
  money->moneyhave = 100;
  money->GiveMoneyToWorker(worker.Object());
  EXPECT_EQ(money->moneyhave, 90) << "only the 10 not yet in the air";
  EXPECT_FALSE(capsule->enabled);

  ParticleEffect& effect = *world.Find("Player/Effect")->Get<ParticleEffect>();
  // Stopped by hand, so that the effect playing again would reveal that the third call had started
  // a payment.
  effect.Stop();
  const uint32_t offs = capsule->SwitchOffCount();
  money->GiveMoneyToWorker(worker.Object());
  EXPECT_EQ(money->moneyhave, 90);
  EXPECT_FALSE(effect.IsPlaying()) << "nothing left to pay";
  EXPECT_EQ(capsule->SwitchOffCount(), offs);

  StepSeconds(1.0f, kDt);
  EXPECT_EQ(worker.price, 0);
  EXPECT_TRUE(worker.moveToGirl);
  EXPECT_EQ(followers->workers.size(), 1u);
  EXPECT_TRUE(capsule->enabled);
}

TEST_F(WorkerTest, APaymentOnAWorkerAlreadyPaidOnlySetsItFollowing) {
  Worker& worker = MakeWorker(5);
  worker.StartWorking(10);
  EXPECT_EQ(worker.price, -5) << "a remaining 5 is paid off by one banknote";
  EXPECT_EQ(followers->workers.size(), 1u);
  // Cleared by hand to make the effect of the second payment visible: it sets the flag again but
  // neither lowers the price nor adds a second entry.
  worker.moveToGirl = false;
  worker.StartWorking(10);
  EXPECT_EQ(worker.price, -5);
  EXPECT_TRUE(worker.moveToGirl);
  EXPECT_EQ(followers->workers.size(), 1u) << "not hired twice";
}

TEST_F(WorkerTest, AFollowerStandsStillWithinTheStopDistanceAndRunsBeyondIt) {
  const glm::vec3 target = world.Find("Player/WorkerPlace")->transform.Position();
  struct Case {
    float distance;
    bool runs;
  };
  // sqrt(1.2247449) is about 1.1067.
  const Case cases[] = {{0.0f, false}, {1.10f, false}, {1.11f, true}, {5.0f, true}};
  // The distances lie just on either side of the limit: 1.10 squared is 1.21 and 1.11 squared is
  // 1.2321, around 1.2247.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Worker& worker = HiredWorker(target + glm::vec3(c.distance, 0, 0));
    const glm::quat facing = worker.GetTransform().Rotation();
    const glm::vec3 start = worker.GetTransform().Position();
    // Called directly and not through a frame, so exactly one step of following is measured.
    worker.OnPhysicsStep();
    EXPECT_EQ(Anim(worker).GetBool("IsRun"), c.runs);
    EXPECT_EQ(Anim(worker).GetBool("Idle"), !c.runs);
    if (c.runs) {
      // The share of the way covered in one step. The template sets delayMove to 2, so a step of
      // 0.02 seconds would cover 0.04 of it.
      const float f = Clock().physicsStep * worker.delayMove;
      EXPECT_TRUE(Near(worker.GetTransform().Position(), SlerpPoints(start, target, f)));
      EXPECT_GT(glm::dot(worker.GetTransform().Forward(), glm::normalize(target - worker.GetTransform().Position())),
                0.999f)
          << "it turns to the target";
    } else {
      // Exact equality on purpose: within the stop distance the worker must not move at all, not
      // even slightly.
      EXPECT_EQ(worker.GetTransform().Position(), start);
      EXPECT_EQ(worker.GetTransform().Rotation(), facing) << "it keeps its facing";
    }
    world.Destroy(worker.Object());
    followers->workers.clear();
    Step(1, kDt);
  }
}

// A follower moves only on physics steps, but it is drawn between them: at any frame rate
// every drawn frame shows it further on its way, none repeats the frame before.
TEST_F(WorkerTest, AFollowerIsDrawnFurtherOnInEveryFrameAtAnyFrameRate) {
  for (float fps : {60.0f, 50.0f, 144.0f}) {
    SCOPED_TRACE(fps);
    // Starts far away, because each step covers a share of the remaining way and the movement per
    // frame shrinks as the worker gets closer.
    Worker& worker = HiredWorker({30, 0, 30});
    std::vector<glm::vec3> drawn;
    world.render = [&] { drawn.push_back(worker.GetTransform().Position()); };
    Step(static_cast<int>(fps), 1.0f / fps);
    // The callback holds references to the worker and the local list, so it has to be removed
    // before either goes away.
    world.render = nullptr;
    ASSERT_EQ(drawn.size(), static_cast<size_t>(fps));
    for (size_t i = 1; i < drawn.size(); ++i)
      ASSERT_GT(glm::distance(drawn[i], drawn[i - 1]), 1e-4f) << "frame " << i;
    world.Destroy(worker.Object());
    followers->workers.clear();
    Step(1, kDt);
  }
}

TEST_F(WorkerTest, FollowingTurnsThePositionAboutTheOriginRatherThanAlongALine) {
  struct Case {
    glm::vec3 from;
    glm::vec3 to;
    float t;
    glm::vec3 expected;
  };
  // Halfway between lengths 2 and 4 the length is 3, and halfway through a quarter turn the angle
  // is 45 degrees, so x and z are both 3 * sqrt(0.5), about 2.12.
  const float h = 3.0f * std::sqrt(0.5f);
  const Case cases[] = {
      {{2, 0, 0}, {0, 0, 4}, 0.5f, {h, 0, h}},  // a straight line would give (1, 0, 2)
      {{2, 0, 0}, {0, 0, 4}, 0.0f, {2, 0, 0}},
      {{2, 0, 0}, {0, 0, 4}, 1.0f, {0, 0, 4}},
      {{1, 0, 0}, {3, 0, 0}, 0.5f, {2, 0, 0}},
      {{0, 0, 0}, {0, 0, 4}, 0.25f, {0, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(SlerpPoints(c.from, c.to, c.t), c.expected, 1e-4f)) << c.t;
  // Opposite directions have no single plane to turn in, so the test fixes only the length and x =
  // 0 and leaves open to which side the turn goes.
  const glm::vec3 across = SlerpPoints({1, 0, 0}, {-1, 0, 0}, 0.5f);
  EXPECT_NEAR(glm::length(across), 1.0f, 1e-4f);
  EXPECT_NEAR(across.x, 0.0f, 1e-4f) << "opposite points turn through a quarter at half-way";
}

TEST_F(WorkerTest, ASiteTakesTheMostRecentlyHiredFollowerWhichDigsWithTheToolOfItsPlace) {
  Worker& first = HiredWorker({3, 0, 3});
  Worker& second = HiredWorker({4, 0, 3});
  ASSERT_EQ(followers->workers.size(), 2u);
  Transform& place = *site->GetFreePlace();
  followers->SetWorkerToJob(&place, &site->GetTransform());
  EXPECT_FALSE(second.moveToGirl);
  EXPECT_TRUE(first.moveToGirl) << "the other keeps following";
  ASSERT_EQ(followers->workers.size(), 1u);
  EXPECT_EQ(followers->workers[0].Get(), &first.Object());

  const int forceBefore = site->pointsForce;
  // The two waits bracket the arrival: still walking at 1.4 seconds, at the place by 1.6.
  StepSeconds(1.4f, kDt);
  EXPECT_FALSE(second.shovel->ActiveSelf()) << "still walking";
  StepSeconds(0.2f, kDt);
  EXPECT_TRUE(Near(second.GetTransform().Position(), place.Position()));
  const glm::vec3 toSite = site->GetTransform().Position() - second.GetTransform().Position();
  EXPECT_GT(glm::dot(second.GetTransform().Forward(), glm::normalize(toSite)), 0.999f);
  EXPECT_EQ(site->pointsForce, forceBefore + second.pointsInSec);
  EXPECT_TRUE(second.shovel->ActiveSelf());
  EXPECT_FALSE(second.pickAxe->ActiveSelf());
  EXPECT_TRUE(Anim(second).GetBool("Working"));
  EXPECT_FALSE(Anim(second).GetBool("IsRun"));
  EXPECT_EQ(Anim(second).GetInteger("workNum"), 1);
}

TEST_F(WorkerTest, NoPlaceOrNoFollowerSendsNobody) {
  Worker& worker = HiredWorker();
  followers->SetWorkerToJob(nullptr, &site->GetTransform());
  EXPECT_TRUE(worker.moveToGirl);
  EXPECT_EQ(followers->workers.size(), 1u);
  // Empties the list while the worker itself still exists, so the next call has a valid place but
  // nobody to send.
  followers->workers.clear();
  followers->SetWorkerToJob(site->GetFreePlace(), &site->GetTransform());
  StepSeconds(2.0f, kDt);
  EXPECT_EQ(site->pointsworkers, 0);
}

TEST_F(WorkerTest, ThePlaceCountAtArrivalPicksTheTool) {
  struct Case {
    int count;
    float gapSeconds;  // between sending one worker and the next
    int workNum[3];
    bool shovel[3];
    bool pickAxe[3];
  };
  // A gap of 2 seconds is longer than the walk, so each worker arrives before the next is sent and
  // they count 1, 2, 3; the third holds neither tool. With 0.5 seconds both places are given out
  // before the first arrival, so both workers count 2.
  const Case cases[] = {
      {3, 2.0f, {1, 2, 3}, {true, false, false}, {false, true, false}},
      // Both arrive once both places are out: both count 2 and hold the pick-axe.
      {2, 0.5f, {2, 2}, {false, false}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    world.store().EraseAll();  // a fresh site: no stored workers to restore
    Load("Dig");
    Step(1, kDt);
    // The scene has just been loaded again, so the site and the followers are looked up anew. The
    // other fixture pointers are not refreshed, and nothing in this test uses them.
    site = world.Find("Site")->Get<Excavation>();
    followers = world.Find("Player")->Get<WorkerStack>();
    Worker* sent[3] = {};
    for (int i = 0; i < c.count; ++i) {
      sent[i] = &HiredWorker({3.0f + static_cast<float>(i), 0, 3});
      followers->SetWorkerToJob(site->GetFreePlace(), &site->GetTransform());
      StepSeconds(c.gapSeconds, kDt);
    }
    StepSeconds(2.0f, kDt);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(Anim(*sent[i]).GetInteger("workNum"), c.workNum[i]) << i;
      EXPECT_EQ(sent[i]->shovel->ActiveSelf(), c.shovel[i]) << i;
      EXPECT_EQ(sent[i]->pickAxe->ActiveSelf(), c.pickAxe[i]) << i;
    }
  }
}

}  // namespace
}  // namespace relic::testing
