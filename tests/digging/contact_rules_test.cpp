// The player's contact rules: every row of the dispatch table, each tested against the
// player's state (digging, carrying finds, followers), and the sequences that only real
// physics contacts show: one worker per entry into a site, one delivery per bump into a
// stand, boarding only once the followers are sent off, a find not taken while digging, and
// the museum's entrance flipping each time the player leaves it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digging/excavation.h"
#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "money/cash_stack.h"
#include "money/money_stack.h"
#include "museum/museum.h"
#include "museum/stand.h"
#include "platform/animation.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "player/character_status.h"
#include "support/road_world.h"
#include "workers/worker.h"
#include "workers/worker_stack.h"

// Sections: the dispatch table, row by row, sequences through real contacts

namespace relic::testing {
namespace {

constexpr float kDt = 0.02f;  // one physics step per frame

// Everything else the rules reach, spread out along X (as the sites below are) so that
// nothing touches the player unless a test puts the player there.
constexpr const char* kSceneRest = R"(
  {"name": "Hireling", "tag": "Worker", "position": [60, 0, 0], "components": [
    {"type": "SphereCollider", "isTrigger": true},
    {"type": "Worker", "price": 30, "delayMove": 2, "pickAxe": "Hireling/PickAxe",
     "shovel": "Hireling/Shovel", "moneyPlace": "Hireling", "priceText": "Hireling/Canvas/Price",
     "canvas": "Hireling/Canvas"},
    {"type": "WorkerAnimator"}, {"type": "Animator", "controller": "Worker"}],
   "children": [
    {"name": "Canvas", "children": [{"name": "Price", "components": [{"type": "Text"}]}]},
    {"name": "Shovel"}, {"name": "PickAxe"}]},
  {"name": "Arrival", "position": [80, 0, -30]},
  {"name": "Stop", "tag": "Teleport", "position": [80, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "Animator"},
    {"type": "TeleportController", "arrivePosition": "Arrival", "animator": "Stop"}]},
  {"name": "Museum", "tag": "Museum", "position": [100, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]},
    {"type": "Museum", "sideWallLeft": "Museum/Wall", "racks": "Museum/Racks",
     "stopSign": "Museum/Sign", "boxes": "Museum/Boxes", "darkPlane": "Museum/Dark",
     "sideWall_part1": "Museum/W1", "sideWall_part2": "Museum/W2", "sideWall_part3": "Museum/W3",
     "frontWall_r2": "Museum/Front"}],
   "children": [{"name": "Wall"}, {"name": "Racks"}, {"name": "Sign"}, {"name": "Boxes"},
                {"name": "Dark"}, {"name": "W1"}, {"name": "W2"}, {"name": "W3"},
                {"name": "Front"}]},
  {"name": "Stand", "tag": "Stand", "position": [120, 0, 0], "components": [
    {"type": "BoxCollider", "size": [2, 2, 2]},
    {"type": "Stand", "roomType": "FirstRoom", "standsParts": ["Stand/Piece"],
     "arrowObj": "Stand/Arrow", "stayEffect": "Stand/Effect"}],
   "children": [
    {"name": "Piece", "active": false, "components": [
      {"type": "FindThing", "findsCategory": "Vase1", "roomType": "FirstRoom", "price": 20}]},
    {"name": "Arrow"},
    {"name": "Effect", "components": [{"type": "ParticleEffect", "playOnStart": false}]}]},
  {"name": "Cash", "tag": "Cash", "position": [140, 0, 0], "components": [
    {"type": "BoxCollider", "size": [2, 2, 2]}, {"type": "CashStack", "totalCash": 15}]},
  {"name": "TentFind", "tag": "Find", "position": [160, 0, 0], "components": [
    {"type": "SphereCollider", "isTrigger": true},
    {"type": "FindThing", "findsCategory": "Vase1", "roomType": "FirstRoom"}]}
]})";

// A site of the scene along X, digging finds of 1000 points: its volume centred on it, its
// tent place to the side and two worker places.
std::string Site(const std::string& name, const std::string& room, int price, float x) {
  SiteOptions site = CentredSite({x, 0, 0});
  site.name = name;
  site.room = room;
  site.price = price;
  site.tentPlace = {0, 0, 6};
  site.workerPlaces = {{3, 0, 0}, {-3, 0, 0}};
  site.jumpDuration = 0.2f;
  site.find = "@Deep";
  return SiteObject(site);
}

// The whole scene: the hub, the player (kinematic, placed by the tests), the two sites and
// the rest.
std::string Scene() {
  const std::string player = PlayerRigObject({.z = -50,
                                              .moneyOnStart = 200,
                                              .pointsInSec = 2,
                                              .timerTeleport = 0.2f,
                                              .jumpDuration = 0.1f,
                                              .jumpDurationMoney = 0.2f,
                                              .rotationSpeed = 100,
                                              .kinematic = true,
                                              .capsuleOnGround = false,
                                              .feet = false});
  return R"({"objects": [
  {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
  )" + player + ",\n  " + Site("OpenSite", "FirstRoom", 0, 20) + ",\n  " +
         Site("ClosedSite", "SecondRoom", 50, 40) + "," + kSceneRest;
}

constexpr const char* kWorkerTemplate = R"({"name": "Follower", "tag": "Worker", "components": [
    {"type": "SphereCollider", "isTrigger": true, "radius": 0.3},
    {"type": "Worker", "delayMove": 2, "pickAxe": "PickAxe", "shovel": "Shovel",
     "moneyPlace": "MoneyPlace", "priceText": "Canvas/Price", "canvas": "Canvas"},
    {"type": "WorkerAnimator"}, {"type": "Animator", "controller": "Worker"}],
  "children": [
    {"name": "Canvas", "children": [{"name": "Price", "components": [{"type": "Text"}]}]},
    {"name": "MoneyPlace"}, {"name": "Shovel"}, {"name": "PickAxe"}]})";

constexpr const char* kWorkerController = R"({
  "parameters": [{"name": "IsRun", "type": "bool"}, {"name": "Idle", "type": "bool"},
                 {"name": "Working", "type": "bool"}, {"name": "workNum", "type": "int"}],
  "clips": [],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})";

class ContactRulesFixture : public AssetWorldTest {
 protected:
  ContactRulesFixture() {
    assets.Write("scenes/Contacts.json", Scene());
    assets.Write("templates/Box.json", R"({"name": "Box"})");
    assets.Write("templates/Banknote.json", R"({"name": "Banknote"})");
    assets.Write("templates/Deep.json", R"({"name": "Deep", "tag": "Find",
      "components": [{"type": "FindThing", "points": 1000}]})");
    assets.Write("templates/Vase.json", R"({"name": "Vase", "tag": "Find", "components": [
      {"type": "SphereCollider", "isTrigger": true, "radius": 0.3},
      {"type": "FindThing", "findsCategory": "Vase1", "roomType": "FirstRoom"}]})");
    assets.Write("templates/Follower.json", kWorkerTemplate);
    assets.Write("animation/Worker.json", kWorkerController);
    assets.Write("animation/player.json", ReadShippedAsset("animation/player.json"));
  }

  void SetUp() override {
    Load("Contacts");
    Step(1, kDt);
    player = world.Find("Player");
    rig = player->Get<FindsController>();
    anim = player->Get<AnimatorController>();
    control = player->Get<CharacterControl>();
    money = player->Get<MoneyStack>();
    followers = player->Get<WorkerStack>();
    carried = world.Find("Player/Finds")->Get<FindsStack>();
    openSite = world.Find("OpenSite")->Get<Excavation>();
    closedSite = world.Find("ClosedSite")->Get<Excavation>();
    museum = world.Find("Museum")->Get<Museum>();
    cash = world.Find("Cash")->Get<CashStack>();
  }
  // A call that throws is caught and logged by the frame loop; no test may hide one.
  void TearDown() override { ExpectNoErrorLines(); }

  // Finds of the stand's category, taken onto the carried stack and landed there.
  void Carry(int count) {
    for (int i = 0; i < count; ++i) {
      SceneObject& find =
          world.Copy(world.assets().Template("Vase"), {0.0f, -40.0f, 0.0f}, glm::quat(1, 0, 0, 0));
      carried->TakeFind(find);
    }
    Step(10, kDt);
    ASSERT_EQ(carried->findsInside.size(), static_cast<size_t>(count));
  }
  // Hired workers following the player, each made as the spawner makes one and paid off.
  std::vector<Worker*> Follow(int count) {
    std::vector<Worker*> hired;
    for (int i = 0; i < count; ++i) {
      const glm::vec3 at{-10.0f - 3.0f * static_cast<float>(i), 0.0f, -50.0f};
      SceneObject& made =
          world.Copy(world.assets().Template("Follower"), at, glm::quat(1, 0, 0, 0));
      made.Get<Worker>()->price = 10;
      made.Get<Worker>()->pointsInSec = i + 1;
      Step(1, kDt);
      made.Get<Worker>()->StartWorking(10);
      hired.push_back(made.Get<Worker>());
    }
    return hired;
  }
  // Puts the player somewhere; the physics sees it at the next step.
  void StandAt(glm::vec3 position) {
    player->transform.SetPosition(position);
    Step(1, kDt);
  }

  SceneObject* player = nullptr;
  FindsController* rig = nullptr;
  AnimatorController* anim = nullptr;
  CharacterControl* control = nullptr;
  MoneyStack* money = nullptr;
  WorkerStack* followers = nullptr;
  FindsStack* carried = nullptr;
  Excavation* openSite = nullptr;
  Excavation* closedSite = nullptr;
  Museum* museum = nullptr;
  CashStack* cash = nullptr;
};

// --- the dispatch table, row by row -----------------------------------------------------

enum class Contact { TriggerStart, TriggerStay, TriggerEnd, CollisionStart };

// What a contact did; every field false means it did nothing.
struct Outcome {
  bool tookFind = false;       // the find in the tent joined the carried stack
  bool digs = false;           // the player digs at the touched site (or still does)
  bool working = false;        // the animation driver's working flag
  bool paidSite = false;       // banknotes fly to the closed site
  bool paidWorker = false;     // banknotes fly to the worker waiting for hire
  bool sentWorker = false;     // a follower left for the touched site
  bool boarded = false;        // the car trip began
  bool walkFlipped = false;    // the walk flag changed
  bool museumFlipped = false;  // the museum's inside flag changed
  bool delivered = false;      // a carried find left for the stand
  bool collected = false;      // the cash pile was handed over
};

struct Rule {
  const char* name;
  Contact contact;
  const char* target;  // the touched object
  bool carrying = false;
  bool working = false;  // the player digs at the touched site before the contact
  int followers = 0;
  Outcome expected;
};

using enum Contact;

const Rule kRules[] = {
    {.name = "FindTaken", .contact = TriggerStart, .target = "TentFind",
     .expected = {.tookFind = true}},
    {.name = "FindNotTakenWhileDigging", .contact = TriggerStart, .target = "TentFind",
     .working = true, .expected = {.digs = true, .working = true}},
    {.name = "OpenSiteWhileCarryingSendsAFollowerButNoDigging", .contact = TriggerStart,
     .target = "OpenSite", .carrying = true, .followers = 1, .expected = {.sentWorker = true}},
    {.name = "ClosedSiteWhileCarryingDoesNothing", .contact = TriggerStart,
     .target = "ClosedSite", .carrying = true, .followers = 1, .expected = {}},
    {.name = "OpenSiteDigsAndSendsAFollower", .contact = TriggerStart, .target = "OpenSite",
     .followers = 1, .expected = {.digs = true, .working = true, .sentWorker = true}},
    {.name = "OpenSiteDigsWithoutFollowers", .contact = TriggerStart, .target = "OpenSite",
     .expected = {.digs = true, .working = true}},
    {.name = "ClosedSitePaysAndGetsNoWorker", .contact = TriggerStart, .target = "ClosedSite",
     .followers = 1, .expected = {.paidSite = true}},
    {.name = "WorkerPaid", .contact = TriggerStart, .target = "Hireling",
     .expected = {.paidWorker = true}},
    {.name = "WorkerNotPaidWhileCarrying", .contact = TriggerStart, .target = "Hireling",
     .carrying = true, .expected = {}},
    {.name = "StopBoards", .contact = TriggerStart, .target = "Stop",
     .expected = {.boarded = true, .walkFlipped = true}},
    {.name = "StopBoardsWithFinds", .contact = TriggerStart, .target = "Stop", .carrying = true,
     .expected = {.boarded = true, .walkFlipped = true}},
    {.name = "StopWithAFollowerDoesNothing", .contact = TriggerStart, .target = "Stop",
     .followers = 1, .expected = {}},
    {.name = "MuseumIgnoresTheStartOfTheContact", .contact = TriggerStart, .target = "Museum",
     .expected = {}},
    {.name = "StayAtAnOpenSiteDigs", .contact = TriggerStay, .target = "OpenSite",
     .expected = {.working = true}},
    {.name = "StayAtAnOpenSiteWhileCarryingDoesNothing", .contact = TriggerStay,
     .target = "OpenSite", .carrying = true, .expected = {}},
    {.name = "StayAtAClosedSiteDoesNothing", .contact = TriggerStay, .target = "ClosedSite",
     .expected = {}},
    {.name = "StayAtAStopDoesNothing", .contact = TriggerStay, .target = "Stop", .expected = {}},
    {.name = "LeavingAnOpenSiteStopsDigging", .contact = TriggerEnd, .target = "OpenSite",
     .working = true, .expected = {}},
    {.name = "LeavingAClosedSiteEndsDiggingThereToo", .contact = TriggerEnd,
     .target = "ClosedSite", .working = true, .expected = {}},
    {.name = "LeavingASiteWhileCarryingChangesNothing", .contact = TriggerEnd,
     .target = "OpenSite", .carrying = true, .working = true,
     .expected = {.digs = true, .working = true}},
    {.name = "LeavingTheMuseumFlipsIt", .contact = TriggerEnd, .target = "Museum",
     .expected = {.museumFlipped = true}},
    {.name = "LeavingTheMuseumWithFindsFlipsIt", .contact = TriggerEnd, .target = "Museum",
     .carrying = true, .expected = {.museumFlipped = true}},
    {.name = "LeavingAFindDoesNothing", .contact = TriggerEnd, .target = "TentFind",
     .expected = {}},
    {.name = "StandTakesACarriedFind", .contact = CollisionStart, .target = "Stand",
     .carrying = true, .expected = {.delivered = true}},
    {.name = "StandWithNothingCarried", .contact = CollisionStart, .target = "Stand",
     .expected = {}},
    {.name = "CashCollected", .contact = CollisionStart, .target = "Cash",
     .expected = {.collected = true}},
    {.name = "CashCollectedWhileCarrying", .contact = CollisionStart, .target = "Cash",
     .carrying = true, .expected = {.collected = true}},
};

// Failure messages name the row.
void PrintTo(const Rule& rule, std::ostream* out) { *out << rule.name; }

class ContactRulesTest : public ContactRulesFixture, public ::testing::WithParamInterface<Rule> {};

TEST_P(ContactRulesTest, TheRuleForTheTagAndStateDoesItsWorkAndNoOther) {
  const Rule& rule = GetParam();
  SceneObject& target = *world.Find(rule.target);
  Excavation* site = target.Get<Excavation>();
  if (rule.carrying) Carry(1);
  Follow(rule.followers);
  if (rule.working) (site ? *site : *openSite).ContinueExcavation();
  Step(1, kDt);

  const bool walkBefore = anim->walk;
  const bool enterBefore = museum->enter;
  const size_t followersBefore = followers->workers.size();
  const size_t carriedBefore = carried->findsInside.size();
  Collider& collider = *target.Get<Collider>();
  switch (rule.contact) {
    case TriggerStart: rig->OnTriggerStart(collider); break;
    case TriggerStay: rig->OnTriggerStay(collider); break;
    case TriggerEnd: rig->OnTriggerEnd(collider); break;
    case CollisionStart: {
      Collision bump{&collider, &target, player->Get<CapsuleCollider>(), {}, {}};
      rig->OnCollisionStart(bump);
      break;
    }
  }
  Step(1, kDt);  // a delivery leaves the stack when its jump starts

  const Outcome& e = rule.expected;
  EXPECT_EQ(target.transform.Parent() == &carried->GetTransform(), e.tookFind) << "tookFind";
  EXPECT_EQ((site ? site : openSite)->playerWork, e.digs) << "digs";
  EXPECT_EQ(anim->working, e.working) << "working";
  EXPECT_EQ(money->FlyingTo(closedSite->Object()) > 0, e.paidSite) << "paidSite";
  EXPECT_EQ(money->FlyingTo(*world.Find("Hireling")) > 0, e.paidWorker) << "paidWorker";
  EXPECT_EQ(followers->workers.size() < followersBefore, e.sentWorker) << "sentWorker";
  EXPECT_EQ(!control->canMove, e.boarded) << "boarded";
  EXPECT_EQ(anim->walk != walkBefore, e.walkFlipped) << "walkFlipped";
  EXPECT_EQ(museum->enter != enterBefore, e.museumFlipped) << "museumFlipped";
  EXPECT_EQ(carried->findsInside.size() < carriedBefore, e.delivered) << "delivered";
  EXPECT_EQ(cash->totalCash == 0, e.collected) << "collected";
  if (site) {
    EXPECT_EQ(site->indexPlaces, e.sentWorker ? 1 : 0) << "worker places taken from the site";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ContactRulesTest, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& row) { return row.param.name; });

// --- sequences through real contacts ----------------------------------------------------

using ContactSequenceTest = ContactRulesFixture;

TEST_F(ContactSequenceTest, EachEntryIntoASiteSendsTheMostRecentFollowerAndOnlyOne) {
  const std::vector<Worker*> hired = Follow(2);
  const glm::vec3 inside = openSite->GetTransform().Position();
  StandAt(inside);
  EXPECT_TRUE(openSite->playerWork) << "the player digs";
  ASSERT_EQ(followers->workers.size(), 1u);
  EXPECT_EQ(followers->workers[0].Get(), &hired[0]->Object()) << "the second-hired one left";
  EXPECT_FALSE(hired[1]->moveToGirl);
  Step(30, kDt);  // staying in the site sends nobody else
  EXPECT_EQ(followers->workers.size(), 1u);
  EXPECT_EQ(openSite->indexPlaces, 1);

  StandAt({0.0f, 0.0f, -50.0f});
  EXPECT_FALSE(openSite->playerWork) << "leaving stops the digging";
  EXPECT_FALSE(anim->working);
  StandAt(inside);
  EXPECT_TRUE(followers->workers.empty()) << "the next entry sends the next one";
  EXPECT_EQ(openSite->indexPlaces, 2);
  StepSeconds(2.0f, kDt);
  EXPECT_EQ(openSite->pointsworkers, hired[0]->pointsInSec + hired[1]->pointsInSec);
  EXPECT_EQ(world.store().GetInt("Excavation_FirstRoom_workers"), 2);
}

TEST_F(ContactSequenceTest, AClosedSiteGetsNoWorkerAndOpensUnderThePlayerWhoPaidIt) {
  const std::vector<Worker*> hired = Follow(1);
  const glm::vec3 inside = closedSite->GetTransform().Position();
  const glm::vec3 away{0.0f, 0.0f, -50.0f};
  Carry(1);
  StandAt(inside);
  EXPECT_EQ(money->moneyhave, 200) << "no payment while carrying";
  EXPECT_EQ(followers->workers.size(), 1u) << "and no worker";
  StandAt(away);
  // Rid of the find at the stand, the player pays instead; still no worker for a closed site.
  StandAt(world.Find("Stand")->transform.Position() + glm::vec3(0.0f, 0.0f, -1.49f));
  Step(10, kDt);
  ASSERT_FALSE(anim->haveFinds);
  StandAt(away);
  const int32_t balance = money->moneyhave;
  StandAt(inside);
  EXPECT_EQ(money->moneyhave, balance - 50) << "the player pays the site's price";
  EXPECT_EQ(followers->workers.size(), 1u);
  EXPECT_EQ(closedSite->indexPlaces, 0);
  EXPECT_FALSE(closedSite->playerWork);

  // The last banknote opens the site; its collider restarts the contact of the player
  // standing in it, who now digs there and sends the follower.
  StepSeconds(1.0f, kDt);
  EXPECT_TRUE(closedSite->isOpen);
  EXPECT_TRUE(closedSite->playerWork);
  EXPECT_TRUE(followers->workers.empty());
  EXPECT_EQ(closedSite->indexPlaces, 1);
  EXPECT_FALSE(hired[0]->moveToGirl);
  EXPECT_EQ(world.store().GetInt("Excavation_SecondRoom_workers"), 1);
}

TEST_F(ContactSequenceTest, EachBumpIntoAStandDeliversOneFind) {
  Carry(2);
  Stand& stand = *world.Find("Stand")->Get<Stand>();
  const glm::vec3 touching = stand.GetTransform().Position() + glm::vec3(0.0f, 0.0f, -1.49f);
  StandAt(touching);
  Step(20, kDt);  // still touching: no second delivery
  EXPECT_EQ(carried->findsInside.size(), 1u);
  EXPECT_EQ(money->moneyhave, 220) << "the piece's price, paid once";
  StandAt({0.0f, 0.0f, -50.0f});
  StandAt(touching);
  Step(20, kDt);
  EXPECT_TRUE(carried->findsInside.empty()) << "the second bump delivers the other find";
  EXPECT_FALSE(anim->haveFinds);
  EXPECT_EQ(money->moneyhave, 240);
}

TEST_F(ContactSequenceTest, TheCarWaitsUntilEveryFollowerIsSentToASite) {
  Follow(1);
  const glm::vec3 stop = world.Find("Stop")->transform.Position();
  StandAt(stop);
  EXPECT_TRUE(control->canMove) << "no trip with a follower";
  EXPECT_FALSE(anim->walk);
  StandAt({0.0f, 0.0f, -50.0f});
  StandAt(openSite->GetTransform().Position());
  ASSERT_TRUE(followers->workers.empty());
  StandAt({0.0f, 0.0f, -50.0f});
  StandAt(stop);
  EXPECT_FALSE(control->canMove) << "the trip begins";
  EXPECT_TRUE(anim->walk);
}

TEST_F(ContactSequenceTest, AFindIsNotTakenWhileDiggingButOnceThePlayerLeftTheSite) {
  // A find lying at the edge of the open site, reachable from inside it.
  SceneObject& find = *world.Find("TentFind");
  find.transform.SetPosition(openSite->GetTransform().Position() + glm::vec3(0.0f, 0.0f, 2.5f));
  const glm::vec3 inSite = openSite->GetTransform().Position();
  StandAt(inSite);
  ASSERT_TRUE(anim->working);
  StandAt(inSite + glm::vec3(0.0f, 0.0f, 1.6f));  // in the site and at the find
  EXPECT_NE(find.transform.Parent(), &carried->GetTransform()) << "not while digging";
  StandAt(inSite + glm::vec3(0.0f, 0.0f, 3.0f));  // out of the site, still at the find
  EXPECT_FALSE(anim->working);
  EXPECT_NE(find.transform.Parent(), &carried->GetTransform()) << "the touch has to start anew";
  StandAt(inSite + glm::vec3(0.0f, 0.0f, 8.0f));
  StandAt(inSite + glm::vec3(0.0f, 0.0f, 3.0f));
  EXPECT_EQ(find.transform.Parent(), &carried->GetTransform());
}

// Notes the finds InMuseum is raised with, and each IsEmpty.
class MuseumWatch : public Component {
 public:
  std::vector<size_t> entries;
  int exits = 0;
  void OnStart() override {
    CharacterStatus::Instance->InMuseum.Add(this, &MuseumWatch::In);
    CharacterStatus::Instance->IsEmpty.Add(this, &MuseumWatch::Out);
  }
  void In(const std::vector<FindThing*>& finds) { entries.push_back(finds.size()); }
  void Out() { ++exits; }
};

TEST_F(ContactSequenceTest, EveryPassThroughTheMuseumEntranceFlipsItWithTheCarriedFinds) {
  Carry(2);
  MuseumWatch& watch = world.CreateObject("Watch").Add<MuseumWatch>();
  Step(1, kDt);
  const int exitsBefore = watch.exits;
  const glm::vec3 entrance = museum->GetTransform().Position();
  const bool expectedInside[] = {true, false, true};
  for (bool inside : expectedInside) {
    StandAt(entrance);
    EXPECT_EQ(museum->enter, !inside) << "entering the volume changes nothing";
    StandAt(entrance + glm::vec3(0.0f, 0.0f, inside ? 5.0f : -5.0f));
    EXPECT_EQ(museum->enter, inside);
  }
  EXPECT_EQ(watch.entries, (std::vector<size_t>{2, 2})) << "raised with the carried finds";
  EXPECT_EQ(watch.exits - exitsBefore, 1);
}

}  // namespace
}  // namespace relic::testing
