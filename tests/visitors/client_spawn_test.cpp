// The visitor spawner: the stream starts with the first room (at start-up or on its
// opening), one visitor per interval afterwards, every spawn restarting the interval, and
// either room with equal chance once the second room is open.
#include "visitors/client_spawn.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "money/cash_stack.h"
#include "museum/stand.h"
#include "platform/animation.h"
#include "player/character_status.h"
#include "support/world_fixture.h"
#include "visitors/client.h"
#include "visitors/client_animator.h"

namespace relic::testing {
namespace {

// A power of two, so float sums of it are exact: 64 steps make exactly 1 s, and the tests can name
// the very frame in which a spawn falls due.
constexpr float kDt = 1.0f / 64.0f;

// A hub with the stored room flags chosen by each test, the route points, one stand per room
// and two visitor templates; the spawner is added by `MakeSpawner` so a test can set the
// stored flags first.
class ClientSpawnTest : public WorldTest {
 protected:
  // The templates are detached objects. The tests that expect a count of zero rely on their Client
  // components not turning up in `world.Components()`, which Visitors scans.
  ClientSpawnTest() {
    hub = &world.CreateObject("Hub").Add<CharacterStatus>();
    enter = &Point("Enter", {0, 0, 10});
    ticketWindow = &Point("TicketWindow", {6, 0, 10});
    firstRoomEnter = &Point("FirstRoom", {0, 0, 20});
    secondRoomEnter = &Point("SecondRoom", {12, 0, 20});
    cash = &world.CreateObject("Cash");
    cash->Add<CashStack>();
    firstStand = &MakeStand("StandA", {0, 0, 30});
    secondStand = &MakeStand("StandB", {12, 0, 30});
    banknote = &world.NewDetachedObject("Banknote");
    for (const char* name : {"VisitorA", "VisitorB"}) {
      SceneObject& model = world.NewDetachedObject(name);
      Client& client = model.Add<Client>();
      client.moneyTemplate = *banknote;
      client.moneyPlace = model.transform;
      model.Add<ClientAnimator>();
      model.Add<Animator>("visitor");
      templates.push_back(&client);
    }
  }

  void TearDown() override { ExpectNoErrorLines(); }

  Transform& Point(const std::string& name, glm::vec3 at) {
    SceneObject& object = world.CreateObject(name);
    object.transform.SetPosition(at);
    return object.transform;
  }

  Stand& MakeStand(const std::string& name, glm::vec3 at) {
    SceneObject& object = world.CreateObject(name);
    object.transform.SetPosition(at);
    Stand& stand = object.Add<Stand>();
    stand.arrowObj = world.CreateObject("Arrow", &object.transform);
    stand.isOpen = true;
    SceneObject& point = world.CreateObject("Look", &object.transform);
    stand.clientsPoints.push_back({Ref<Transform>(point.transform), true});
    return stand;
  }

  // The tuning values all differ, so a value passed on to the wrong field shows up in the route
  // test. The spawner also stands away from the route points and the origin, which makes its
  // position recognisable. Stored room flags have to be set before the spawner's start runs, not
  // merely before a later frame.
  ClientSpawn& MakeSpawner(float timerGenerate) {
    SceneObject& object = world.CreateObject("Spawner");
    object.transform.SetPosition({-4, 0, 0});
    ClientSpawn& spawner = object.Add<ClientSpawn>();
    spawner.enter = *enter;
    spawner.ticketWindow = *ticketWindow;
    spawner.cashStack = *cash;
    spawner.firstRoomEnter = *firstRoomEnter;
    spawner.secondRoomEnter = *secondRoomEnter;
    spawner.standsFirstRoom = {*firstStand};
    spawner.standsSecondRoom = {*secondStand};
    spawner.durationWalk = 1.5f;
    spawner.timerToGo = 2.5f;
    spawner.timerGenerate = timerGenerate;
    spawner.ticketPrice = 4;
    spawner.jumpDurationMoney = 0.75f;
    spawner.jumpForceMoney = 1.25f;
    for (Client* model : templates) spawner.clients.push_back(*model);
    return spawner;
  }

  // Returns a fresh list of pointers, so a caller can destroy visitors while looping over it.
  // Entries in the component list may be null, hence the check before the cast.
  std::vector<Client*> Visitors() const {
    std::vector<Client*> visitors;
    for (Component* c : world.Components())
      if (auto* client = c ? dynamic_cast<Client*>(c) : nullptr) visitors.push_back(client);
    return visitors;
  }
  int VisitorCount() const { return static_cast<int>(Visitors().size()); }

  CharacterStatus* hub = nullptr;
  Transform* enter = nullptr;
  Transform* ticketWindow = nullptr;
  Transform* firstRoomEnter = nullptr;
  Transform* secondRoomEnter = nullptr;
  SceneObject* cash = nullptr;
  Stand* firstStand = nullptr;
  Stand* secondStand = nullptr;
  SceneObject* banknote = nullptr;
  std::vector<Client*> templates;
};

TEST_F(ClientSpawnTest, ANewGameHasNoVisitorUntilTheFirstRoomOpens) {
  MakeSpawner(1.0f);
  // 200 frames are 3.125 s, more than three intervals, so a stream that ran without an open room
  // would show here.
  Step(200, kDt);
  EXPECT_EQ(VisitorCount(), 0);
  hub->OpenFirstRoom.Raise();
  EXPECT_EQ(VisitorCount(), 1) << "at once";
  // The interval: 64 frames bring the time to 1 s, the frame after spawns.
  Step(64, kDt);
  EXPECT_EQ(VisitorCount(), 1);
  Step(1, kDt);
  EXPECT_EQ(VisitorCount(), 2);
  // The second gap is 65 frames as well, so a spawn has to put the count back to zero.
  Step(64, kDt);
  EXPECT_EQ(VisitorCount(), 2);
  Step(1, kDt);
  EXPECT_EQ(VisitorCount(), 3);
}

TEST_F(ClientSpawnTest, AVisitorGetsTheSpawnersRouteAndTuningInOrder) {
  ClientSpawn& spawner = MakeSpawner(1.0f);
  // One frame first, so that the spawner has started before the room opens.
  Step(1, kDt);
  hub->OpenFirstRoom.Raise();
  const std::vector<Client*> visitors = Visitors();
  ASSERT_EQ(visitors.size(), 1u);
  const Client& client = *visitors[0];
  EXPECT_EQ(client.target_A.Get(), enter);
  EXPECT_EQ(client.target_B.Get(), ticketWindow);
  EXPECT_EQ(client.cashStack.Get(), cash);
  EXPECT_EQ(client.roomEnter.Get(), firstRoomEnter);
  ASSERT_EQ(client.targets.size(), 1u);
  EXPECT_EQ(client.targets[0].Get(), firstStand);
  EXPECT_FLOAT_EQ(client.durationWalk, 1.5f);
  EXPECT_FLOAT_EQ(client.timerToGo, 2.5f);
  EXPECT_FLOAT_EQ(client.jumpDurationMoney, 0.75f);
  EXPECT_FLOAT_EQ(client.jumpForceMoney, 1.25f);
  EXPECT_EQ(client.ticketPrice, 4);
  EXPECT_EQ(client.room, "first");
  EXPECT_TRUE(glm::all(glm::equal(client.target_C, spawner.GetTransform().Position())))
      << "made at the spawner and set off from there";
  // No frame has run since the event, so both values are just as the spawn left them.
  EXPECT_FALSE(spawner.makeClient);
  EXPECT_FLOAT_EQ(spawner.time, 0.0f);
}

TEST_F(ClientSpawnTest, AStoredFirstRoomSpawnsBeforeTheFirstFrameAlwaysForTheFirstRoom) {
  hub->Set_FirstRoomOpen(true);
  hub->Set_SecondRoomOpen(true);
  // With both rooms stored as open, an even draw between them would give the first room twelve
  // times running in only 1 of 4096 cases, so this loop tells a fixed choice from a random one.
  for (uint32_t seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    Random::Seed(seed);
    ClientSpawn& spawner = MakeSpawner(1.0f);
    // Runs the starts alone, without a frame, so the visitor found next can only come from the
    // start-up itself.
    world.RunPendingStarts();
    const std::vector<Client*> visitors = Visitors();
    ASSERT_EQ(visitors.size(), 1u);
    EXPECT_EQ(visitors[0]->room, "first");
    EXPECT_EQ(visitors[0]->roomEnter.Get(), firstRoomEnter);
    EXPECT_TRUE(spawner.secondRoom) << "read after the start-up visitor";
    world.Destroy(visitors[0]->Object());
    world.Destroy(spawner.Object());
    // Lets the destroyed visitor and spawner go before the next seed, which again expects exactly
    // one visitor.
    Step(1, kDt);
  }
}

TEST_F(ClientSpawnTest, OpeningTheFirstRoomAgainAddsAVisitorAndRestartsTheInterval) {
  hub->Set_FirstRoomOpen(true);
  MakeSpawner(1.0f);
  // Half an interval. Without a restart at the event below, the next visitor would come 33 frames
  // after it, well inside the 64 frames that expect none.
  Step(32, kDt);
  EXPECT_EQ(VisitorCount(), 1);
  hub->OpenFirstRoom.Raise();
  EXPECT_EQ(VisitorCount(), 2);
  Step(64, kDt);
  EXPECT_EQ(VisitorCount(), 2) << "the interval began again at the extra visitor";
  Step(1, kDt);
  EXPECT_EQ(VisitorCount(), 3);
}

TEST_F(ClientSpawnTest, ATimerOfZeroOrLessSpawnsInEveryFrame) {
  for (const float timer : {0.0f, -1.0f}) {
    SCOPED_TRACE(timer);
    ClientSpawn& spawner = MakeSpawner(timer);
    Step(1, kDt);
    // Visitors of the first pass are not destroyed, so the second pass has to measure from the
    // count it finds.
    const int before = VisitorCount();
    // A direct call sets the stream going with no room event: this visitor plus one in each of the
    // 5 frames makes the 6 expected below.
    spawner.SpawnClient();
    Step(5, kDt);
    EXPECT_EQ(VisitorCount() - before, 6);
    // A spawner left alive would go on adding visitors in the second pass and spoil its count.
    world.Destroy(spawner.Object());
    Step(1, kDt);
  }
}

TEST_F(ClientSpawnTest, WithoutTemplatesNothingIsEverSpawned) {
  ClientSpawn& spawner = MakeSpawner(0.0f);
  // Emptied before the first frame, so the spawner has no template from its start on. The zero
  // timer then makes a spawn due in each of the frames that follow.
  spawner.clients.clear();
  Step(1, kDt);
  hub->OpenFirstRoom.Raise();
  Step(10, kDt);
  EXPECT_EQ(VisitorCount(), 0);
}

TEST_F(ClientSpawnTest, OnceTheSecondRoomOpensAboutHalfTheVisitorsGoThere) {
  Random::Seed(77);
  // An interval of 1000 s keeps the timer out of this test, which runs only two frames; the
  // visitors come from the direct calls.
  ClientSpawn& spawner = MakeSpawner(1000.0f);
  Step(1, kDt);
  for (int i = 0; i < 50; ++i) spawner.SpawnClient();
  // The second room is still closed. Were it already in the draw, 50 visitors in a row for the
  // first room would be next to impossible.
  for (const Client* client : Visitors()) EXPECT_EQ(client->room, "first");
  for (Client* client : Visitors()) world.Destroy(client->Object());
  // Clears the first batch out of the component list, so that the totals below count the 400 new
  // visitors alone.
  Step(1, kDt);

  hub->OpenSecondRoom.Raise();
  constexpr int kVisitors = 400;
  for (int i = 0; i < kVisitors; ++i) spawner.SpawnClient();
  std::map<std::string, int> rooms;
  std::map<std::string, int> models;
  for (const Client* client : Visitors()) {
    ++rooms[client->room];
    // Counting by name works because a spawned visitor carries the name of its template.
    ++models[client->Object().name];
    ASSERT_EQ(client->targets.size(), 1u);
    if (client->room == "second") {
      EXPECT_EQ(client->roomEnter.Get(), secondRoomEnter);
      EXPECT_EQ(client->targets[0].Get(), secondStand);
    } else {
      EXPECT_EQ(client->room, "first");
      EXPECT_EQ(client->roomEnter.Get(), firstRoomEnter);
      EXPECT_EQ(client->targets[0].Get(), firstStand);
    }
  }
  EXPECT_EQ(rooms["first"] + rooms["second"], kVisitors);
  // The margin is 200 plus or minus 40. An even draw of 400 has a standard deviation of 10, so
  // this allows four of them, and the fixed seed keeps the result the same from run to run. A
  // change in how many random numbers a spawn draws, or in their order, shifts the counts but
  // should stay within the margin.
  EXPECT_NEAR(rooms["second"], kVisitors / 2, kVisitors / 10);
  EXPECT_NEAR(models["VisitorA"], kVisitors / 2, kVisitors / 10) << "templates are picked evenly";
}

}  // namespace
}  // namespace relic::testing
