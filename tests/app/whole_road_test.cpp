// One find's whole road, played as the player plays it in a small world of both areas: the
// joystick walks the player into a closed site with the starting money, the player digs the
// find out, takes it from the tent, boards the car at the dig area's stop and rides to the
// museum area, walks in through the museum's entrance (the side wall hides, the arrow of the
// stand that takes the find shows), bumps into that stand (the piece lights and pays, the
// first room opens and the first visitor comes), the visitor throws its ticket onto the cash
// pile, and the player bumps into the pile and collects it. Only the level's start is
// called; everything else comes from the stick and real physics contacts. Any error line
// the frame loop logs on the way fails the test (the fixture's tear-down). The game's sounds
// are loaded, and the moments of the road are heard in their order on the null backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "digging/excavation.h"
#include "digging/finds_stack.h"
#include "flow/level_manager.h"
#include "money/cash_stack.h"
#include "money/money_stack.h"
#include "museum/museum.h"
#include "museum/stand.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "support/road_world.h"
#include "travel/car.h"
#include "visitors/client.h"

namespace relic::testing {
namespace {

// The dig area lies around the origin, the museum area around x = 100; the road between
// them is the car's. The car stops' arrival points lie outside every trigger volume, so the
// contacts switched on at arrival start nothing. The museum's entrance volume spans the way
// from the arrival point to the stands; behind it stand the left stand (crowns, which the
// player does not carry) and the right one (the vase), and the cash pile between them.
// The scene's objects before the site (the shared closed site of 50 at [0, 0, 10]) ...
constexpr const char* kSceneStart = R"(
  {"name": "GameManager", "components": [
    {"type": "LevelManager", "LevelLoader": "$LevelLoader"}, {"type": "CharacterStatus"}]},
  {"name": "Ground", "position": [50, -0.5, 10],
   "components": [{"type": "BoxCollider", "size": [200, 1, 100]}]},
)";

// ... and after it.
constexpr const char* kSceneRest = R"(
  {"name": "DigStop", "tag": "Teleport", "position": [10, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2]},
    {"type": "Animator", "controller": ""},
    {"type": "TeleportController", "arrivePosition": "MuseumArrival", "animator": "DigStop"}]},
  {"name": "DigArrival", "position": [10, 0, -4]},
  {"name": "MuseumStop", "tag": "Teleport", "position": [90, 0, 0], "components": [
    {"type": "BoxCollider", "isTrigger": true, "center": [0, 1, 0], "size": [2, 2, 2]},
    {"type": "Animator", "controller": ""},
    {"type": "TeleportController", "arrivePosition": "DigArrival", "animator": "MuseumStop"}]},
  {"name": "MuseumArrival", "position": [100, 0, 0]},

  {"name": "Car", "position": [20, 0, -10], "components": [
    {"type": "Car", "cars": [
      {"carStartPosition": "Road/ToDigStart", "carEndPosition": "Road/ToDigEnd",
       "type": "explorer"},
      {"carStartPosition": "Road/ToMuseumStart", "carEndPosition": "Road/ToMuseumEnd",
       "type": "museum"}],
     "smockEffect": "Car/Smoke", "moveDistance": 10, "moveDuration": 1},
    {"type": "Animator", "controller": ""}],
   "children": [
    {"name": "Smoke", "components": [{"type": "ParticleEffect", "playOnStart": false}]}]},
  {"name": "Road", "children": [
    {"name": "ToDigStart", "position": [130, 0, -10], "rotation": [0, -90, 0]},
    {"name": "ToDigEnd", "position": [25, 0, -10]},
    {"name": "ToMuseumStart", "position": [60, 0, -10], "rotation": [0, 90, 0]},
    {"name": "ToMuseumEnd", "position": [95, 0, -10]}]},

  {"name": "Museum", "components": [
    {"type": "Museum", "sideWallLeft": "Museum/Walls/Left", "racks": "Museum/Room2/Racks",
     "stopSign": "Museum/Room2/StopSign", "boxes": "Museum/Room2/Boxes",
     "darkPlane": "Museum/Room2/DarkPlane", "sideWall_part1": "Museum/Walls/Part1",
     "sideWall_part2": "Museum/Walls/Part2", "sideWall_part3": "Museum/Walls/Part3",
     "frontWall_r2": "Museum/Walls/Front2"}],
   "children": [
    {"name": "Walls", "children": [{"name": "Left", "position": [96, 0, 8]}, {"name": "Part1"},
      {"name": "Part2"}, {"name": "Part3"}, {"name": "Front2"}]},
    {"name": "Room2", "children": [{"name": "Racks"}, {"name": "StopSign"}, {"name": "Boxes"},
      {"name": "DarkPlane"}]},
    {"name": "Entrance", "tag": "Museum", "position": [100, 0, 5], "components": [
      {"type": "BoxCollider", "isTrigger": true, "center": [0, 1.5, 0], "size": [6, 3, 1]}]},
    {"name": "StandLeft", "tag": "Stand", "position": [96, 0, 12], "components": [
      {"type": "Stand", "roomType": "FirstRoom", "standsParts": ["Museum/StandLeft/Crown"],
       "clientsPoints": [{"point": "Museum/StandLeft/Look"}], "arrowObj": "Museum/StandLeft/Arrow",
       "stayEffect": "Museum/StandLeft/Sparkle"},
      {"type": "BoxCollider", "center": [0, 0.6, 0], "size": [2, 1.2, 1.6]}],
     "children": [
      {"name": "Crown", "active": false, "position": [0, 1.3, 0], "components": [
        {"type": "FindThing", "findsCategory": "Crown", "roomType": "FirstRoom", "price": 200}]},
      {"name": "Arrow", "position": [0, 2.7, 0]}, {"name": "Look", "position": [0, 0, -2]},
      {"name": "Sparkle", "components": [{"type": "ParticleEffect", "playOnStart": false}]}]},
    {"name": "StandRight", "tag": "Stand", "position": [104, 0, 12], "components": [
      {"type": "Stand", "roomType": "FirstRoom", "standsParts": ["Museum/StandRight/Vase"],
       "clientsPoints": [{"point": "Museum/StandRight/Look"}],
       "arrowObj": "Museum/StandRight/Arrow", "stayEffect": "Museum/StandRight/Sparkle"},
      {"type": "BoxCollider", "center": [0, 0.6, 0], "size": [2, 1.2, 1.6]}],
     "children": [
      {"name": "Vase", "active": false, "position": [0, 1.3, 0], "components": [
        {"type": "FindThing", "findsCategory": "Vase1", "roomType": "FirstRoom", "price": 40}]},
      {"name": "Arrow", "position": [0, 2.7, 0]}, {"name": "Look", "position": [0, 0, -2]},
      {"name": "Sparkle", "components": [{"type": "ParticleEffect", "playOnStart": false}]}]},
    {"name": "CashPile", "tag": "Cash", "position": [100, 0, 18], "components": [
      {"type": "CashStack", "moneyList": ["Museum/CashPile/N1", "Museum/CashPile/N2",
        "Museum/CashPile/N3", "Museum/CashPile/N4", "Museum/CashPile/N5", "Museum/CashPile/N6"]},
      {"type": "BoxCollider", "center": [0, 0.3, 0], "size": [1.3, 0.6, 1]}],
     "children": [{"name": "N1", "active": false}, {"name": "N2", "active": false},
      {"name": "N3", "active": false}, {"name": "N4", "active": false},
      {"name": "N5", "active": false}, {"name": "N6", "active": false}]},
    {"name": "Route", "children": [{"name": "Enter", "position": [108, 0, 4]},
      {"name": "TicketWindow", "position": [106, 0, 6]},
      {"name": "FirstRoomEnter", "position": [100, 0, 30]},
      {"name": "SecondRoomEnter", "position": [120, 0, 30]}]}]},

  {"name": "ClientSpawn", "position": [110, 0, 2], "components": [
    {"type": "ClientSpawn", "enter": "Museum/Route/Enter",
     "ticketWindow": "Museum/Route/TicketWindow",
     "cashStack": "Museum/CashPile", "firstRoomEnter": "Museum/Route/FirstRoomEnter",
     "secondRoomEnter": "Museum/Route/SecondRoomEnter",
     "standsFirstRoom": ["Museum/StandLeft", "Museum/StandRight"], "standsSecondRoom": [],
     "durationWalk": 1, "timerToGo": 1, "clients": ["@Visitor"], "timerGenerate": 60,
     "ticketPrice": 5, "jumpDurationMoney": 0.5, "jumpForceMoney": 1}]}
)";

constexpr const char* kVisitorTemplate = R"({"name": "Visitor", "components": [
    {"type": "Client", "moneyTemplate": "@Banknote", "moneyPlace": "MoneyPlace"},
    {"type": "ClientAnimator"}, {"type": "Animator", "controller": "visitor"}],
  "children": [{"name": "MoneyPlace", "position": [0, 1.2, 0.3]}]})";

// The money of the road, as the scene text sets it: the player's starting money, the
// site's price, the price of the vase's stand piece and the banknotes of one ticket.
constexpr int kStartMoney = 100;
constexpr int kSitePrice = 50;
constexpr int kPiecePrice = 40;
constexpr int kTicket = 5;

class WholeRoadTest : public RoadWorldTest {
 protected:
  WholeRoadTest() {
    const std::string player =
        PlayerRigObject({.moneyOnStart = kStartMoney, .pointsInSec = 5, .timerTeleport = 0.5f});
    assets.Write("scenes/Road.json", R"({"objects": [)" + player + "," + kSceneStart +
                                         SiteObject() + "," + kSceneRest + "]}");
    assets.Write("templates/Vase.json", R"({"name": "Vase", "tag": "Find", "components": [
      {"type": "SphereCollider", "isTrigger": true, "radius": 0.4},
      {"type": "FindThing", "findsCategory": "Vase1", "roomType": "FirstRoom",
       "heightInStack": 0.5, "points": 10}]})");
    assets.Write("templates/Visitor.json", kVisitorTemplate);
    assets.Write("animation/visitor.json", ReadShippedAsset("animation/visitor.json"));
    assets.Write("data/LevelLoader.json", R"({"type": "LevelLoader", "NameScene": ["Road"]})");
  }

  template <class T>
  T& On(const char* path) {
    return *world.Find(path)->Get<T>();
  }
  int Visitors() {
    int count = 0;
    for (Component* c : world.Components())
      if (c && dynamic_cast<Client*>(c)) ++count;
    return count;
  }
};

TEST_F(WholeRoadTest, OneFindGoesFromTheSiteToTheStandAndTheTicketMoneyToThePlayer) {
  Load("Road");
  Frames(1);
  MoneyStack& money = On<MoneyStack>("Player");
  AnimatorController& anim = On<AnimatorController>("Player");
  CharacterControl& control = On<CharacterControl>("Player");
  FindsStack& carried = On<FindsStack>("Player/Finds");
  Excavation& site = On<Excavation>("Site");
  Car& car = On<Car>("Car");
  Museum& museum = On<Museum>("Museum");
  Stand& left = On<Stand>("Museum/StandLeft");
  Stand& right = On<Stand>("Museum/StandRight");
  CashStack& pile = On<CashStack>("Museum/CashPile");
  ASSERT_EQ(money.moneyhave, kStartMoney);
  ASSERT_TRUE(world.audio.LoadSounds(std::filesystem::path(RELIC_ASSET_DIR) / "data" / "sounds.json"));

  // The level waits behind its menu: the held stick moves nobody until the level starts.
  Input::SetScriptedStick(0.0f, 1.0f);
  Frames(10);
  EXPECT_LT(glm::length(PlayerAtFlat()), 1e-4f) << "the player moved before the level started";
  LevelManager::Instance->LevelStart();

  // 1. Into the closed site with money: the balance drops at once, the banknotes open the
  //    site as they land, and the player standing in it digs.
  ASSERT_TRUE(WalkTo(0.0f, 10.0f)) << "the player did not reach the site";
  EXPECT_EQ(money.moneyhave, kStartMoney - kSitePrice) << "the site's price is paid at once";
  ASSERT_TRUE(FramesUntil([&] { return site.isOpen; })) << "the banknotes did not open the site";
  ASSERT_TRUE(FramesUntil([&] { return anim.working && site.playerWork; }, 10))
      << "the reopened site's contact did not set the player digging";

  // 2. The digging ticks dig the find out; it jumps into the tent.
  ASSERT_TRUE(FramesUntil([&] { return site.stack->transform.ChildCount() == 1; }, 200))
      << "no find reached the tent";
  SceneObject& find = site.stack->transform.Child(0)->Object();
  ASSERT_TRUE(find.CompareTag("Find")) << "the tent holds something that is not a find";

  // 3. Out of the site (the digging stops) and onto the find: it jumps onto the carried
  //    stack, hidden, and a box shows for it.
  ASSERT_TRUE(WalkTo(5.0f, 10.0f)) << "the player did not reach the tent";
  EXPECT_FALSE(anim.working) << "leaving the site stops the digging";
  ASSERT_TRUE(FramesUntil([&] { return anim.haveFinds; }, 100)) << "the find was not taken";
  ASSERT_EQ(carried.findsInside.size(), 1u) << "the find is not on the carried list";
  EXPECT_EQ(carried.boxesInside.size(), 1u) << "no box shows for the carried find";
  EXPECT_FALSE(find.ActiveSelf()) << "a carried find is hidden; its box stands for it";

  // 4. Into the dig area's stop: the player walks onto it, waits, vanishes, and the car
  //    brings the player out at the museum area's arrival point in the museum costume.
  const bool walkBefore = anim.walk;
  ASSERT_TRUE(SteerUntil(10.0f, 0.0f, [&] { return !control.canMove; }))
      << "touching the stop did not start the trip";
  ASSERT_TRUE(FramesUntil([&] { return control.canMove; }, 400)) << "the car never arrived";
  EXPECT_LT(glm::distance(PlayerAtFlat(), glm::vec2(100.0f, 0.0f)), 0.5f)
      << "the player got out away from the museum area's arrival point";
  EXPECT_TRUE(car.toMuseum) << "the car does not know it went to the museum";
  EXPECT_NEAR(car.GetTransform().Position().x, 95.0f, 1e-3f)
      << "the car did not take the leg to the museum";
  EXPECT_NE(anim.walk, walkBefore) << "boarding flips the walk flag";
  EXPECT_TRUE(world.Find("Player/Body/Suit")->ActiveInHierarchy()) << "not in the museum costume";
  EXPECT_FALSE(world.Find("Player/Body/Explorer")->ActiveInHierarchy())
      << "the explorer costume is still on";
  EXPECT_TRUE(carried.Object().ActiveInHierarchy()) << "the carried stack came back";
  EXPECT_EQ(carried.findsInside.size(), 1u) << "the find rode along";
  EXPECT_TRUE(On<CapsuleCollider>("Player").enabled) << "the contacts are back";

  // 5. Through the museum's entrance: leaving its volume on the inside hides the left wall
  //    and shows the arrow of the stand that takes the carried find, not the other one's.
  ASSERT_FALSE(museum.enter) << "the museum counts the player inside before the entrance";
  ASSERT_TRUE(WalkTo(100.0f, 8.0f)) << "the player did not get through the entrance";
  EXPECT_TRUE(museum.enter) << "passing the entrance did not bring the player inside";
  EXPECT_FALSE(museum.sideWallLeft->ActiveSelf()) << "the left wall still hides the rooms";
  EXPECT_TRUE(right.arrowObj->ActiveSelf()) << "the vase stand's arrow is not shown";
  EXPECT_FALSE(left.arrowObj->ActiveSelf()) << "the crown stand shows an arrow for a vase";

  // 6. Bumping into the vase stand: the find goes to it, its piece lights and pays, the
  //    first room opens and the first visitor sets off.
  const int beforeStand = money.moneyhave;
  ASSERT_TRUE(WalkTo(104.0f, 9.5f)) << "the player did not reach the front of the vase stand";
  SceneObject& piece = *world.Find("Museum/StandRight/Vase");
  ASSERT_TRUE(SteerUntil(104.0f, 12.0f, [&] { return carried.boxesInside.empty(); }, 100))
      << "bumping into the stand took no find";
  EXPECT_FALSE(anim.haveFinds) << "the player still counts as carrying finds";
  EXPECT_EQ(world.store().GetInt("Museum_firstRoom"), 1) << "the first delivery opens room 1";
  EXPECT_EQ(Visitors(), 1) << "the first room's opening sends one visitor";
  ASSERT_TRUE(FramesUntil([&] { return piece.ActiveSelf(); }, 100)) << "the piece never lit";
  EXPECT_EQ(money.moneyhave, beforeStand + kPiecePrice) << "the lit piece pays its price";
  EXPECT_TRUE(right.isOpen) << "a stand with a lit piece is open to visitors";
  EXPECT_EQ(world.store().GetInt("Stand_StandRight_FirstRoom_Vase1"), 1)
      << "the lit piece is not stored";
  EXPECT_FALSE(right.arrowObj->ActiveSelf()) << "the arrow goes once the stand has the find";
  EXPECT_TRUE(carried.findsInside.empty()) << "the delivered find is still carried";

  // 7. The visitor throws its ticket onto the pile: one banknote model per unit.
  ASSERT_TRUE(WalkTo(100.0f, 10.0f)) << "the player could not step back from the stand";
  ASSERT_TRUE(WalkTo(100.0f, 16.0f)) << "the player did not reach the cash pile";
  ASSERT_TRUE(FramesUntil([&] { return pile.totalCash == kTicket; }, 400))
      << "the ticket did not land on the pile; it holds " << pile.totalCash;
  EXPECT_EQ(pile.indexList, kTicket) << "one banknote model shows per landed banknote";
  EXPECT_TRUE(world.Find("Museum/CashPile/N5")->ActiveSelf()) << "the fifth model is not shown";
  EXPECT_FALSE(world.Find("Museum/CashPile/N6")->ActiveSelf()) << "more models than banknotes";

  // 8. Bumping into the pile moves its money to the player's balance.
  const int beforePile = money.moneyhave;
  ASSERT_TRUE(SteerUntil(100.0f, 18.0f, [&] { return pile.totalCash == 0; }, 100))
      << "bumping into the pile collected nothing";
  EXPECT_EQ(money.moneyhave, beforePile + kTicket) << "the ticket money did not reach the balance";
  EXPECT_EQ(money.moneyhave, kStartMoney - kSitePrice + kPiecePrice + kTicket)
      << "the balance at the end of the road";
  EXPECT_EQ(pile.indexList, 0) << "the emptied pile still counts shown models";
  EXPECT_FALSE(world.Find("Museum/CashPile/N1")->ActiveSelf())
      << "the emptied pile still shows money";
  // The money label counts up to the new balance.
  const Text& label = On<Text>("Player/Label");
  ASSERT_TRUE(FramesUntil([&] { return label.text == std::to_string(money.moneyhave); }, 150))
      << "the label shows " << label.text;

  // What was heard: the road's moments in their order, each repeat folded into one.
  std::vector<std::string> heard;
  std::vector<float> paidPitches;
  for (const NullAudioBackend::Event& e : world.audio.Recorder()->Events()) {
    if (e.kind != NullAudioBackend::Kind::Start) continue;
    const std::string& name = world.audio.SoundName(e.sound);
    if (name == "BanknotePaid") paidPitches.push_back(e.pitch);
    if (heard.empty() || heard.back() != name) heard.push_back(name);
  }
  const std::vector<std::string> road = {
      "BanknotePaid", "SiteOpened", "DigTick",       "FindLanded",      "FindPickedUp",
      "CarLeaving",   "CarArriving", "StandDelivery", "PieceLit",        "BanknoteReceived",
      "TicketPaid",   "CashCollected", "BanknoteReceived"};
  EXPECT_EQ(heard, road);
  EXPECT_EQ(paidPitches.size(), static_cast<size_t>(kSitePrice / 10)) << "one tick per banknote to the site";
  EXPECT_TRUE(std::is_sorted(paidPitches.begin(), paidPitches.end())) << "the ticks rise";
}

}  // namespace
}  // namespace relic::testing
