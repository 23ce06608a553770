// The shipped world: every scene and template loads, the museum takes every find the sites
// dig, the prices can be paid in banknotes of 10, nothing strands a new player, and one
// find makes its whole road from a site to a stand in a real play of the game scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "digging/excavation.h"
#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "flow/canvas_control.h"
#include "money/cash_stack.h"
#include "money/money_stack.h"
#include "museum/museum.h"
#include "museum/stand.h"
#include "platform/input.h"
#include "platform/navmesh.h"
#include "platform/ui.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "platform/visual.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "support/world_fixture.h"
#include "travel/teleport_controller.h"
#include "visitors/client.h"
#include "workers/worker_stack.h"
#include "workers/workers_spawn.h"

// Sections: the files, playing the game scene

namespace relic::testing {
namespace {

// The file names (without ".json") in one asset folder.
std::vector<std::string> AssetNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

template <class T>
std::vector<T*> All(World& world) {
  std::vector<T*> out;
  world.ForEachObject([&](SceneObject& o) {
    for (const auto& c : o.Components())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  });
  return out;
}

std::vector<std::string> ErrorLines() {
  std::vector<std::string> errors;
  for (const LogLine& line : Log::Captured())
    if (line.level == LogLevel::Error) errors.push_back(line.text);
  return errors;
}

bool Inside(const Aabb& box, glm::vec3 p) {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
         p.z >= box.min.z && p.z <= box.max.z;
}

class WorldSceneTest : public WorldTest {
 protected:
  // The visual components register themselves in a file of the platform library that no
  // test code calls into; naming their types keeps that file linked in.
  WorldSceneTest() { TypeOf<Shape>(), TypeOf<Light>(), TypeOf<Figure>(); }
  ~WorldSceneTest() override { Input::Reset(); }

  Excavation& Site(RoomType room) {
    for (Excavation* site : All<Excavation>(world))
      if (site->roomType == room) return *site;
    ADD_FAILURE() << "no site of room " << EnumName(room);
    throw std::runtime_error("no site");
  }

  // The stand of a room that takes a category, or nullptr.
  Stand* StandFor(FindsCategory category, RoomType room) {
    for (Stand* stand : All<Stand>(world))
      if (stand->roomType == room)
        for (const Ref<FindThing>& piece : stand->standsParts)
          if (piece->findsCategory == category) return stand;
    return nullptr;
  }

  // Puts the player at a point and lets the physics see it.
  void Walk(glm::vec3 to, int frames = 3) {
    world.Find("Player")->Get<RigidBody>()->MoveTo(to);
    Step(frames);
  }

  // Steps until a condition holds, at most `seconds` of game time; false when it never did.
  template <class F>
  bool StepUntil(F&& done, float seconds) {
    for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame) {
      if (done()) return true;
      Step();
    }
    return done();
  }

  void LoadAndStartLevel() {
    Load("Level1");
    Step();
    CanvasControl::Instance->LevelStart();
    Step();
  }

  FindsController& Rig() { return *FindsController::Instance; }
  glm::vec3 PlayerAt() { return world.Find("Player")->transform.Position(); }
  static glm::vec3 Flat(glm::vec3 p) { return p * glm::vec3(1, 0, 1); }

  // Runs towards a point at the player's speed, as the joystick would, for at most
  // `seconds`; true when the player got there (walls and fences stop it).
  bool RunTo(glm::vec3 to, float seconds) {
    RigidBody& body = *world.Find("Player")->Get<RigidBody>();
    const float step = world.Find("Player")->Get<CharacterControl>()->_playerSpeed / 60.0f;
    return StepUntil([&] {
      const glm::vec3 left = Flat(to - PlayerAt());
      if (glm::length(left) < 0.3f) return true;
      body.MoveTo(PlayerAt() + left * std::min(1.0f, step / glm::length(left)));
      return false;
    }, seconds);
  }

  // Walks into a closed site, which takes the payment; true once it is open. The banknotes
  // land 0.1 s apart, so a dear site takes a while.
  bool OpenSite(Excavation& site) {
    Walk(Flat(site.GetTransform().Position()));
    return StepUntil([&] { return site.isOpen; }, 1.0f + 0.1f * static_cast<float>(site.price / 10));
  }

  // The next find to land in a site's tent, or nullptr when none comes in time.
  SceneObject* NextFindInTent(Excavation& site, float seconds) {
    SceneObject* find = nullptr;
    StepUntil([&] {
      for (Transform* child : site.stack->transform.Children())
        if (child->Object().Get<FindThing>() && child->Object().CompareTag("Find")) find = &child->Object();
      return find != nullptr;
    }, seconds);
    return find;
  }

  // Steps out of the site (a digging player takes nothing) and onto the find.
  bool TakeFromTent(Excavation& site, SceneObject& find) {
    const size_t carried = Rig().findsStack->findsInside.size();
    Walk(Flat(site.GetTransform().Position()) + glm::vec3(0, 0, -5));
    Walk(Flat(find.transform.Position()));
    return StepUntil([&] { return Rig().findsStack->findsInside.size() == carried + 1; }, 2.0f);
  }

  // Rides the car from a stop; true once the player may move again at the far end.
  bool Ride(const std::string& stopPath) {
    SceneObject& stop = *world.Find(stopPath);
    const glm::vec3 arrival = stop.Get<TeleportController>()->arrivePosition->Position();
    Walk(stop.transform.Position());
    if (CharacterControl::Instance->canMove) return false;
    if (!StepUntil([&] { return CharacterControl::Instance->canMove; }, 10.0f)) return false;
    return glm::distance(Flat(PlayerAt()), Flat(arrival)) < 0.5f;
  }

  // Passes through the museum's door into the first room.
  void EnterMuseum() {
    const glm::vec3 door = world.FindWithTag("Museum")->transform.Position();
    Walk(door + glm::vec3(2.5f, 0, 0));
    Walk(door);
    Walk(world.Find("MuseumArea/VisitorRoute/FirstRoomEnter")->transform.Position());
  }

  // Bumps into a stand until it lights the piece of a category; true when it did.
  bool Deliver(Stand& stand, FindsCategory category) {
    FindThing* piece = nullptr;
    for (const Ref<FindThing>& p : stand.standsParts)
      if (p->findsCategory == category) piece = p.Get();
    if (!piece) return false;
    const glm::vec3 look = stand.clientsPoints.front().point->Position();
    Walk(look);
    const glm::vec3 towards = glm::normalize(Flat(stand.GetTransform().Position() - look));
    return StepUntil([&] {
      Walk(PlayerAt() + towards * 0.1f, 1);
      return piece->Object().ActiveSelf();
    }, 4.0f);
  }
};

// --- the files --------------------------------------------------------------------------

TEST_F(WorldSceneTest, EverySceneAndTemplateLoads) {
  // A missing or wrong reference, an unknown field or a bad value fails the load.
  for (const std::string& name : AssetNames(world.AssetDir() / "templates")) {
    try {
      world.assets().Template(name);
    } catch (const SceneError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  for (const std::string& name : AssetNames(world.AssetDir() / "scenes")) {
    Log::ClearCapture();
    EXPECT_TRUE(world.LoadSceneNow(name)) << name;
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{}) << name;
  }
}

TEST_F(WorldSceneTest, EveryFindHasExactlyOneStandAndEveryPieceIsDugSomewhere) {
  Load("Level1");
  // Stand names are part of the stored piece keys: unique within a room.
  std::set<std::pair<RoomType, std::string>> names;
  std::map<std::pair<FindsCategory, RoomType>, int> standsTaking;
  for (Stand* stand : All<Stand>(world)) {
    EXPECT_TRUE(names.insert({stand->roomType, stand->Object().name}).second)
        << "two stands named " << stand->Object().name << " in " << EnumName(stand->roomType);
    EXPECT_FALSE(stand->clientsPoints.empty()) << stand->Object().name << " has no look point";
    std::set<FindsCategory> own;
    for (const Ref<FindThing>& piece : stand->standsParts) own.insert(piece->findsCategory);
    for (FindsCategory category : own) ++standsTaking[{category, stand->roomType}];
  }
  // Every find a site digs goes to exactly one stand of its room, or it could never be put
  // down, and a player carrying it could no longer dig or pay.
  std::set<std::pair<FindsCategory, RoomType>> dug;
  for (Excavation* site : All<Excavation>(world))
    for (const Ref<FindThing>& find : site->finds) {
      dug.insert({find->findsCategory, find->roomType});
      const std::pair<FindsCategory, RoomType> key{find->findsCategory, find->roomType};
      EXPECT_EQ(standsTaking[key], 1)
          << EnumName(find->findsCategory) << " of " << EnumName(find->roomType) << " at the site of "
          << EnumName(site->roomType);
    }
  // Every piece of every stand can be lit, and every category is on show somewhere.
  for (const auto& [key, count] : standsTaking)
    EXPECT_TRUE(dug.count(key)) << "no site digs " << EnumName(key.first) << " of " << EnumName(key.second);
  std::set<FindsCategory> shown;
  for (const auto& [key, count] : standsTaking) shown.insert(key.first);
  EXPECT_EQ(shown.size(), EnumNames<FindsCategory>::names.size());
}

TEST_F(WorldSceneTest, EveryPriceIsPaidInBanknotesOfTen) {
  Load("Level1");
  std::vector<std::pair<std::string, int>> prices;
  for (Excavation* site : All<Excavation>(world)) {
    prices.push_back({site->Object().Path() + " price", site->price});
    EXPECT_GT(site->price, 0) << site->Object().Path();
  }
  for (WorkersSpawn* spawn : All<WorkersSpawn>(world)) {
    prices.push_back({"worker priceStart", spawn->priceStart});
    prices.push_back({"worker priceUp", spawn->priceUp});
  }
  for (FindThing* piece : All<FindThing>(world)) prices.push_back({piece->Object().Path(), piece->price});
  for (const std::string& name : AssetNames(world.AssetDir() / "templates"))
    if (FindThing* find = world.assets().Template(name).Get<FindThing>()) prices.push_back({name, find->price});
  EXPECT_GT(prices.size(), 40u);
  for (const auto& [what, price] : prices) EXPECT_EQ(price % 10, 0) << what << " costs " << price;
}

TEST_F(WorldSceneTest, NothingStrandsANewPlayer) {
  Load("Level1");
  FindsController& rig = *All<FindsController>(world).at(0);
  Excavation& first = Site(RoomType::FirstRoom);
  EXPECT_LE(first.price, rig.moneyOnStart) << "the first site is paid with the starting money";
  for (Excavation* site : All<Excavation>(world)) {
    if (site != &first) {
      EXPECT_GT(site->price, first.price) << "the first site is the cheapest";
    }
    // Two places per work place: the workers offered always find a place, so the car can
    // always be boarded again.
    EXPECT_EQ(site->workerPlaces.size(), 2u) << site->Object().Path();
    EXPECT_EQ(site->workPlaceObj->Tag(), "WorkPlace") << site->Object().Path();
    // A second-room find is dug only where paying opens the second room.
    for (const Ref<FindThing>& find : site->finds)
      if (find->roomType == RoomType::SecondRoom) {
        EXPECT_EQ(site->roomType, RoomType::SecondRoom) << EnumName(find->findsCategory);
      }
  }
  // The player comes out of the car outside every stop and outside the museum's entrance,
  // or the contacts switched on at arrival would start the next trip or flip the museum.
  std::vector<Aabb> volumes;
  for (TeleportController* stop : All<TeleportController>(world))
    volumes.push_back(stop->Get<BoxCollider>()->WorldBounds().Grown(0.5f));
  volumes.push_back(world.FindWithTag("Museum")->Get<BoxCollider>()->WorldBounds().Grown(0.5f));
  for (TeleportController* stop : All<TeleportController>(world))
    for (const Aabb& volume : volumes)
      EXPECT_FALSE(Inside(volume, stop->arrivePosition->Position() + glm::vec3(0, 0.5f, 0)))
          << stop->Object().Path() << " lets the player out inside a volume";
  // Only the first site is open to a new player: its closed look fences off the rest.
  std::vector<Collider*> hit;
  world.physics().QuerySphere({Site(RoomType::SecondRoom).GetTransform().Position().x, 1.0f,
                               first.GetTransform().Position().z + 6.0f},
                              0.3f, hit);
  EXPECT_TRUE(std::any_of(hit.begin(), hit.end(), [&](Collider* c) { return c->Object().transform.IsChildOf(first.plane->transform); }));
}

// --- playing the game scene -------------------------------------------------------------

TEST_F(WorldSceneTest, TheGameStartsAndPlaysWithoutErrors) {
  Load("Start");
  Step();
  ASSERT_EQ(world.ActiveSceneName(), "Level1");
  ASSERT_TRUE(world.CallOperation(*CanvasControl::Instance, "LevelStart"));
  // The navigation surface covers the ground of both areas and not the road between them.
  EXPECT_TRUE(NavigationSystem::IsWalkable(world.Find("Player")->transform.Position() + glm::vec3(3, 0, 0)));
  EXPECT_TRUE(NavigationSystem::IsWalkable(world.Find("MuseumArea/VisitorRoute/Enter")->transform.Position()));
  EXPECT_FALSE(NavigationSystem::IsWalkable(world.Find("Car")->transform.Position()));
  Input::SetScriptedStick(1.0f, 0.3f);
  StepSeconds(12.0f);
  Input::SetScriptedStick(-0.6f, 1.0f);
  StepSeconds(12.0f);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
  EXPECT_EQ(Clock().timeScale, 1.0f) << "the level is still being played";
}

TEST_F(WorldSceneTest, ThePanelsButtonsStartAdvanceAndRestartTheLevel) {
  // Each check sees the world after the click, the canvas before it and the level before it.
  struct Case {
    const char* button;
    void (*check)(World& world, const CanvasControl* before, int level);
  } cases[] = {
      {"Canvas/PanelMenu/StartButton",
       [](World& w, const CanvasControl*, int) {
         EXPECT_EQ(w.clock.timeScale, 1.0f);
         EXPECT_TRUE(w.Find("Canvas/PanelInGame")->ActiveSelf());
       }},
      {"Canvas/PanelWin/Button",
       [](World& w, const CanvasControl* before, int level) {
         EXPECT_EQ(w.store().GetInt("NumLevel"), level + 1) << "the next level was asked for";
         EXPECT_NE(CanvasControl::Instance.Get(), before) << "a fresh scene was loaded";
       }},
      {"Canvas/PanelLost/Button",
       [](World& w, const CanvasControl* before, int level) {
         EXPECT_EQ(w.store().GetInt("NumLevel"), level) << "a restart leaves the level alone";
         EXPECT_NE(CanvasControl::Instance.Get(), before) << "the scene was loaded again";
       }},
      {"Canvas/PanelInGame/HelpButton",
       [](World& w, const CanvasControl*, int) {
         EXPECT_TRUE(w.Find("Canvas/PanelInGame/Tutorial/Hint1")->ActiveSelf());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Load("Level1");
    Step();
    Log::ClearCapture();
    const CanvasControl* before = CanvasControl::Instance.Get();
    const int level = world.store().GetInt("NumLevel");
    world.Find(c.button)->Get<Button>()->Click();
    Step();
    ASSERT_EQ(world.ActiveSceneName(), "Level1");
    c.check(world, before, level);
    EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
  }
}

TEST_F(WorldSceneTest, OneFindGoesFromTheFirstSiteToItsStandAndVisitorsPayForTickets) {
  LoadAndStartLevel();
  MoneyStack& money = *Rig().moneyStack;
  Excavation& site = Site(RoomType::FirstRoom);
  const int start = money.moneyhave;
  const int price = site.price;

  // The rest of the dig area stays closed until the first site is open...
  const glm::vec3 north = PlayerAt() + glm::vec3(0, 0, 12);
  EXPECT_FALSE(RunTo(north, 4.0f));
  EXPECT_EQ(money.moneyhave, start);

  // ...which the starting money pays at once; the player then digs.
  ASSERT_TRUE(OpenSite(site));
  EXPECT_EQ(money.moneyhave, start - price);
  ASSERT_TRUE(StepUntil([&] { return Rig().anim->working; }, 1.0f));
  SceneObject* find = NextFindInTent(site, 15.0f);
  ASSERT_NE(find, nullptr);
  const FindThing found = *find->Get<FindThing>();
  ASSERT_TRUE(TakeFromTent(site, *find));
  EXPECT_TRUE(Rig().anim->haveFinds);
  Walk(north - glm::vec3(0, 0, 12));
  EXPECT_TRUE(RunTo(north, 4.0f)) << "the way north is open";

  // The car takes the player to the museum area, in the museum costume.
  ASSERT_TRUE(Ride("DigArea/CarStop"));
  EXPECT_TRUE(world.Find("Player/Costume/Museum")->ActiveInHierarchy());
  EXPECT_TRUE(world.Find("Player/body/MuseumOutfit")->ActiveInHierarchy());
  EXPECT_FALSE(world.Find("Player/body/ExplorerOutfit")->ActiveInHierarchy());
  EXPECT_TRUE(Rig().anim->walk);
  EXPECT_EQ(Rig().findsStack->findsInside.size(), 1u);

  // Through the door: the player is inside and the stand for the find shows its arrow.
  Stand* stand = StandFor(found.findsCategory, found.roomType);
  ASSERT_NE(stand, nullptr);
  EnterMuseum();
  EXPECT_TRUE(Museum::Instance->enter);
  EXPECT_FALSE(Museum::Instance->sideWallLeft->ActiveSelf());
  EXPECT_TRUE(stand->arrowObj->ActiveSelf());

  // Bumping into the stand puts the find there, lights its piece and pays for it.
  const int before = money.moneyhave;
  ASSERT_TRUE(Deliver(*stand, found.findsCategory));
  ASSERT_TRUE(StepUntil([&] { return Rig().findsStack->findsInside.empty(); }, 2.0f));
  int paid = 0;
  for (const Ref<FindThing>& piece : stand->standsParts)
    if (piece->findsCategory == found.findsCategory) paid += piece->price;
  EXPECT_EQ(money.moneyhave, before + paid);
  EXPECT_EQ(world.store().GetInt("Stand_" + stand->Object().name + "_FirstRoom_" +
                                 std::string(EnumName(found.findsCategory))),
            1);
  EXPECT_EQ(world.store().GetInt("Museum_firstRoom"), 1);

  // The first delivery opens room 1: a visitor comes, pays at the ticket window, and the
  // player collects the pile.
  ASSERT_FALSE(All<Client>(world).empty());
  CashStack& pile = *world.FindWithTag("Cash")->Get<CashStack>();
  ASSERT_TRUE(StepUntil([&] { return pile.totalCash > 0; }, 12.0f));
  StepSeconds(1.5f);
  const int cash = pile.totalCash;
  const int beforeCash = money.moneyhave;
  Walk(pile.GetTransform().Position() + glm::vec3(0, 0, -2.0f));
  ASSERT_TRUE(StepUntil([&] {
    Walk(PlayerAt() + glm::vec3(0, 0, 0.1f), 1);
    return pile.totalCash == 0;
  }, 4.0f));
  EXPECT_EQ(money.moneyhave, beforeCash + cash);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

TEST_F(WorldSceneTest, AHiredWorkerDigsAtTheSecondSiteWhoseFindsGoToTheSecondRoom) {
  LoadAndStartLevel();
  MoneyStack& money = *Rig().moneyStack;
  ASSERT_TRUE(OpenSite(Site(RoomType::FirstRoom)));
  money.moneyhave = 10000;

  // An open site's work place brings a worker for hire; walking into it hires it.
  SceneObject* worker = nullptr;
  ASSERT_TRUE(StepUntil([&] { return (worker = world.FindWithTag("Worker")) != nullptr; }, 6.0f));
  Walk(Flat(worker->transform.Position()));
  ASSERT_TRUE(StepUntil([&] { return Rig().workerStack->workers.size() == 1; }, 3.0f));

  // Room 2 is closed: the stop sign bars its doorway.
  Excavation& site = Site(RoomType::SecondRoom);
  const glm::vec3 room1 = world.Find("MuseumArea/VisitorRoute/FirstRoomEnter")->transform.Position();
  const glm::vec3 room2 = world.Find("MuseumArea/VisitorRoute/SecondRoomEnter")->transform.Position();

  // Paying the second site opens room 2; the follower goes to dig there.
  ASSERT_TRUE(OpenSite(site));
  EXPECT_EQ(world.store().GetInt("Museum_secondRoom"), 1);
  EXPECT_FALSE(Museum::Instance->stopSign->ActiveSelf());
  EXPECT_TRUE(Museum::Instance->racks->ActiveSelf());
  ASSERT_TRUE(StepUntil([&] { return site.pointsworkers > 0; }, 3.0f));
  EXPECT_TRUE(Rig().workerStack->workers.empty());
  SceneObject* find = NextFindInTent(site, 15.0f);
  ASSERT_NE(find, nullptr);
  const FindThing found = *find->Get<FindThing>();
  EXPECT_EQ(found.roomType, RoomType::SecondRoom);
  ASSERT_TRUE(TakeFromTent(site, *find));

  // In the museum the player walks through the open doorway to the find's stand.
  ASSERT_TRUE(Ride("DigArea/CarStop"));
  EnterMuseum();
  Walk(room1);
  EXPECT_TRUE(RunTo(room2, 4.0f)) << "the doorway to room 2 is open";
  Stand* stand = StandFor(found.findsCategory, RoomType::SecondRoom);
  ASSERT_NE(stand, nullptr);
  EXPECT_TRUE(stand->arrowObj->ActiveSelf());
  ASSERT_TRUE(Deliver(*stand, found.findsCategory));

  // Visitors of both rooms come and go without a fault.
  StepSeconds(90.0f);
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
}

TEST_F(WorldSceneTest, TheSecondRoomsDoorwayIsBarredUntilTheRoomOpens) {
  LoadAndStartLevel();
  Walk(world.Find("MuseumArea/VisitorRoute/FirstRoomEnter")->transform.Position());
  EXPECT_FALSE(RunTo(world.Find("MuseumArea/VisitorRoute/SecondRoomEnter")->transform.Position(), 4.0f));
  EXPECT_GT(PlayerAt().x, Museum::Instance->stopSign->transform.Position().x);
}

}  // namespace
}  // namespace relic::testing
