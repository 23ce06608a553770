// Excavation sites: paying a site open, digging ticks, finds jumping into the tent, the
// tent's re-arranging, worker places, the stored state at start, the look and the bar.
#include <gtest/gtest.h>

#include <limits>

#include <glm/gtc/epsilon.hpp>

#include "digging/excavation.h"
#include "digging/excavation_variant.h"
#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "digging/points_bar.h"
#include "money/money_stack.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/animator_controller.h"
#include "player/character_status.h"
#include "player/costume_controller.h"
#include "support/world_fixture.h"
#include "workers/worker.h"
#include "workers/worker_animator.h"
#include "workers/worker_stack.h"
#include "workers/workers_spawn.h"

// Sections: paying a site open, digging, the tent, worker places and the stored state, the bar

namespace relic::testing {
namespace {

// Compares each axis on its own, so eps is the allowed error per axis and not a distance. With the
// default, positions 0.002 apart on one axis already differ.
bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

// Goes into the player's pointsInSec. The point tables below are written for 2 points per tick (2,
// 4, 6), so changing this value means working those numbers out again.
constexpr int kPlayerPower = 2;
// A quarter second per frame: a tick fires in the frame that gathers its second, every
// fourth frame, so ticks land on exact frames.
constexpr float kDt = 0.25f;

// What a test may vary about a site. Tests fill it with designated initializers, which must follow
// the declaration order here. The defaults give a closed site costing 50 with one find of 5
// points; with a price of 0 the site is open after its first frame.
struct SiteSetup {
  RoomType room = RoomType::FirstRoom;
  int price = 50;
  int tentPlaces = 3;
  int workerPlaces = 2;
  std::vector<int> points = {5};
  // Half a second is two frames of kDt. Tests that look at a find in mid-air raise it to 1.0,
  // which is four frames.
  float jumpDuration = 0.5f;
};

// A hub, a player rig with its parts, and sites built to order.
class ExcavationTest : public WorldTest {
 protected:
  ExcavationTest() {
    world.CreateObject("Hub").Add<CharacterStatus>();
    SceneObject& player = world.CreateObject("Player");
    player.SetTag("Player");
    // Sites are created at the origin and detect within a radius of 3, so the player starts well
    // out of reach. Digging then begins only when a test calls for it or moves the player.
    player.transform.SetLocalPosition({0.0f, 0.0f, -20.0f});
    player.Add<CapsuleCollider>();
    rig = &player.Add<FindsController>();
    MoneyStack& money = player.Add<MoneyStack>();
    player.Add<WorkerStack>();
    player.Add<CostumeController>();
    anim = &player.Add<AnimatorController>();
    money.moneyTxt = world.CreateObject("MoneyLabel", &player.transform).Add<Text>();
    SceneObject& anchor = world.CreateObject("Finds", &player.transform);
    anchor.transform.SetLocalPosition({0.0f, 1.0f, -0.5f});
    // The carried finds hang on a child object of the player, so a find that was taken has this
    // anchor as its parent and not the player itself.
    carried = &anchor.Add<FindsStack>();
    rig->findsStack = *carried;
    rig->findsPlace = anchor.transform;
    rig->moneyPlace = player.transform;
    rig->boxpref = world.NewDetachedObject("Box");
    rig->moneyTemplate = world.NewDetachedObject("Banknote");
    rig->pointsInSec = kPlayerPower;
    rig->jumpForce = 1.0f;
    // A taken find needs just one frame of kDt to reach the player, which is shorter than the
    // jumps into the tent used here.
    rig->jumpDuration = kDt;
    rig->heightBox = 0.5f;
  }

  // Builds and wires a site without running a frame. The label, the look and the stored state are
  // only settled by the site's start, so most tests call Step once before they check or use it.
  // Settings that the start reads, such as store entries and the player's power, must be in place
  // before that step.
  Excavation& MakeSite(const SiteSetup& setup) {
    SceneObject& site = world.CreateObject("Site");
    BoxCollider& trigger = site.Add<BoxCollider>();
    trigger.SetIsTrigger(true);
    trigger.SetSize({4.0f, 2.0f, 4.0f});
    ExcavationVariant& looks = site.Add<ExcavationVariant>();
    // One look per room, each a child of the site, so a test can check that exactly the matching
    // one stays active.
    for (RoomType room : {RoomType::FirstRoom, RoomType::SecondRoom, RoomType::ThirdRoom})
      looks.variants.push_back(
          {room, world.CreateObject("Look" + std::string(EnumName(room)), &site.transform)});
    Excavation& exc = site.Add<Excavation>();
    exc.roomType = setup.room;
    exc.price = setup.price;
    exc.workPlaceObj = Child(site, "WorkPlace", {0.0f, 0.0f, 2.0f});
    exc.fence = Child(site, "Fence", {});
    exc.stack = Child(site, "Tent", {});
    exc.plane = Child(site, "Plane", {});
    for (int i = 0; i < setup.tentPlaces; ++i)
      exc.tentFindsPosition.push_back(Child(site, "TentPlace", TentPlace(i)).transform);
    for (int i = 0; i < setup.workerPlaces; ++i)
      exc.workerPlaces.push_back(
          Child(site, "WorkerPlace", {-3.0f, 0.0f, static_cast<float>(i)}).transform);
    exc.priceText = Child(site, "Price", {}).Add<Text>();
    SceneObject& bar = Child(site, "Bar", {});
    PointsBar& points = bar.Add<PointsBar>();
    points.slider = bar.Add<Slider>();
    exc.pointsBar = points;
    for (size_t i = 0; i < setup.points.size(); ++i) {
      // The find is a detached template: world.Find does not see it until digging puts a copy into
      // the scene under the same name. The tag set here has to come along with that copy.
      SceneObject& find = world.NewDetachedObject("Find" + std::to_string(i));
      find.SetTag("Find");
      FindThing& thing = find.Add<FindThing>();
      thing.points = setup.points[i];
      thing.heightInStack = kHeight;
      exc.finds.push_back(thing);
    }
    exc.jumpForce = 1.0f;
    exc.jumpDuration = setup.jumpDuration;
    exc.radiusDetecting = 3.0f;
    return exc;
  }

  // Places lie 2 units apart on x: place 0 is at (10, 0, 5) and place 2 at (14, 0, 5). That is far
  // more than the tolerance of Near, so a find on the wrong place cannot pass.
  static glm::vec3 TentPlace(int i) { return {10.0f + 2.0f * static_cast<float>(i), 0.0f, 5.0f}; }
  // A landed find sits its own heightInStack above the place, so on place 1 it rests at (12, 0.3,
  // 5).
  static glm::vec3 Resting(int place) { return TentPlace(place) + glm::vec3(0.0f, kHeight, 0.0f); }

  // The position is local to the parent. Sites stay at the origin, so for their direct children it
  // equals the world position, which is what the checks against Resting rely on.
  SceneObject& Child(SceneObject& parent, const std::string& name, glm::vec3 local) {
    SceneObject& child = world.CreateObject(name, &parent.transform);
    child.transform.SetLocalPosition(local);
    return child;
  }

  // Runs frames until `done` holds; false when it does not within the cap.
  template <class F>
  bool StepUntil(F done, int maxFrames = 400) {
    for (int i = 0; i < maxFrames; ++i) {
      // Tested before each step, so no frame runs when the condition already holds. The default
      // cap of 400 frames is 100 seconds of game time at kDt.
      if (done()) return true;
      Step(1, kDt);
    }
    // The loop ends with a step, so the state after the last frame still needs its own check.
    return done();
  }

  // Counts landed finds only: a find in the air is still at the scene root and becomes a child of
  // the tent when it lands.
  static int TentCount(const Excavation& exc) { return exc.stack->transform.ChildCount(); }

  // The player digs until the tent holds `count` finds, then steps out.
  void DigUntil(Excavation& exc, int count) {
    // The count must be reached exactly, so it has to be above the present one, or equal to it. A
    // failed ASSERT here returns from this helper only; the calling test carries on with the
    // player still digging.
    exc.ContinueExcavation();
    ASSERT_TRUE(StepUntil([&] { return TentCount(exc) == count; }));
    // Without this, the player would go on digging during the caller's later steps and change the
    // number of finds in the tent.
    exc.EndExcavation();
  }

  static constexpr float kHeight = 0.3f;
  FindsController* rig = nullptr;
  AnimatorController* anim = nullptr;
  FindsStack* carried = nullptr;
};

// --- paying a site open -----------------------------------------------------------------

TEST_F(ExcavationTest, APriceOf50OpensOnTheFifthBanknoteAndOpensTheRoomOfItsSite) {
  struct Case {
    RoomType room;
    const char* roomLog;  // nullptr: no room opens
  } cases[] = {{RoomType::FirstRoom, nullptr},
               {RoomType::SecondRoom, "Open 2 room"},
               {RoomType::ThirdRoom, "Open 3 room"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(EnumName(c.room));
    // Each case uses another room and therefore other store keys, so the earlier sites can stay in
    // the world and the store needs no clearing.
    Excavation& exc = MakeSite({.room = c.room});
    Step(1, kDt);
    EXPECT_EQ(exc.priceText->text, "50");
    // Drops what earlier cases logged, so the counts below belong to this site's payments alone.
    Log::ClearCapture();
    // Four payments of 10 bring 50 down to 10. The site has to stay closed through all of them,
    // with the plane shown and the fence hidden.
    for (const char* label : {"40", "30", "20", "10"}) {
      exc.StartExcavation(10);
      EXPECT_EQ(exc.priceText->text, label);
      EXPECT_FALSE(exc.isOpen);
    }
    EXPECT_TRUE(exc.plane->ActiveSelf());
    EXPECT_FALSE(exc.fence->ActiveSelf());
    // The counter keeps growing over the collider's life, so the opening is measured as a
    // difference from this value.
    const uint32_t switchOffs = exc.Get<BoxCollider>()->SwitchOffCount();

    // The fifth payment reaches 0 and the site opens within this very call: everything below is
    // checked without stepping a frame.
    exc.StartExcavation(10);
    EXPECT_TRUE(exc.isOpen);
    EXPECT_EQ(exc.price, 0);
    EXPECT_EQ(world.store().GetInt("Excavation_" + std::string(EnumName(c.room))), 1);
    EXPECT_FALSE(exc.priceText->Object().ActiveSelf());
    EXPECT_TRUE(exc.fence->ActiveSelf() && exc.stack->ActiveSelf() && exc.workPlaceObj->ActiveSelf());
    EXPECT_FALSE(exc.plane->ActiveSelf());
    EXPECT_TRUE(exc.pointsBar->Object().ActiveSelf());
    EXPECT_EQ(exc.pointsBar->slider->MaxValue(), 5.0f);
    EXPECT_EQ(exc.pointsForce, kPlayerPower);
    // Switched off and on again, so a player standing in it gets a new contact.
    EXPECT_EQ(exc.Get<BoxCollider>()->SwitchOffCount(), switchOffs + 1);
    EXPECT_TRUE(exc.Get<BoxCollider>()->enabled);
    // All three messages are counted, so a wrong room opening fails as well as the right one
    // staying shut. The null test must come first, because comparing a std::string with a null
    // pointer is undefined.
    for (const char* log : {"Open 1 room", "Open 2 room", "Open 3 room"})
      EXPECT_EQ(Log::Count(log), c.roomLog && std::string(log) == c.roomLog ? 1 : 0) << log;

    exc.StartExcavation(10);
    EXPECT_EQ(exc.price, 0) << "an open site ignores payments";
  }
}

TEST_F(ExcavationTest, AClosedSiteWithAWorkerPlaceHandedOutIgnoresPayments) {
  // Two payments of 10 would cover a price of 20 exactly, so a payment that slipped through would
  // show in the price or open the site.
  Excavation& exc = MakeSite({.price = 20});
  Step(1, kDt);
  ASSERT_NE(exc.GetFreePlace(), nullptr);
  exc.StartExcavation(10);
  exc.StartExcavation(10);
  EXPECT_EQ(exc.price, 20);
  EXPECT_FALSE(exc.isOpen);
}

TEST_F(ExcavationTest, AStartShowsTheLookOfTheSitesRoomOnly) {
  Excavation& exc = MakeSite({.room = RoomType::SecondRoom});
  Step(1, kDt);
  for (const ExcavationVariant::Variant& v : exc.Get<ExcavationVariant>()->variants)
    EXPECT_EQ(v.excavationType->ActiveSelf(), v.roomType == RoomType::SecondRoom)
        << EnumName(v.roomType);
}

// --- digging ----------------------------------------------------------------------------

TEST_F(ExcavationTest, AFivePointFindDugWithPowerTwoJumpsIntoTheTentOnTheThirdTick) {
  // The second find's 3 points differ from the first's 5, so the bar's new maximum shows that
  // digging moved on. A one-second jump lasts four frames, which leaves room to look at the find
  // on its way.
  Excavation& exc = MakeSite({.price = 0, .points = {5, 3}, .jumpDuration = 1.0f});
  Step(1, kDt);
  ASSERT_TRUE(exc.isOpen);
  exc.ContinueExcavation();
  EXPECT_TRUE(anim->working);

  // Frames 4, 8 and 12 tick: 2, 4, then 6 >= 5 and the find leaves the work place.
  const std::pair<int, int> ticks[] = {{3, 0}, {4, 2}, {7, 2}, {8, 4}, {11, 4}};
  int frames = 0;
  for (auto [frame, points] : ticks) {
    // The table holds frame numbers counted from the start of digging, while Step wants a number
    // of frames. The differences run 3, 1, 3, 1, 3, ending at frame 11, one before the third tick.
    Step(frame - frames, kDt);
    frames = frame;
    EXPECT_EQ(exc.indexPoint, points) << "after frame " << frame;
  }
  EXPECT_EQ(world.Find("Find0"), nullptr);
  Step(1, kDt);
  // The points are not cut down to the find's 5; they stay at 6 for the whole flight.
  EXPECT_EQ(exc.indexPoint, 6);
  EXPECT_FALSE(exc.onWork) << "no tick while the find is in the air";
  SceneObject* flying = world.Find("Find0");
  ASSERT_NE(flying, nullptr) << "the copy starts at the root, on its way";
  EXPECT_EQ(flying->Tag(), "Find");

  Step(2, kDt);  // half way through the one-second jump: still no tick
  EXPECT_EQ(exc.indexPoint, 6);
  EXPECT_EQ(TentCount(exc), 0);
  // Frame 16: the jump that began in frame 12 has had its four frames.
  Step(2, kDt);
  ASSERT_EQ(TentCount(exc), 1);
  // The object that flew is itself moved under the tent, not replaced by another copy.
  EXPECT_EQ(&exc.stack->transform.Child(0)->Object(), flying);
  EXPECT_TRUE(Near(flying->transform.Position(), Resting(0)));
  // The surplus point of the finished find (6 against 5) is dropped; the next find starts from 0.
  EXPECT_EQ(exc.indexPoint, 0);
  EXPECT_EQ(exc.tentPosIndex, 1);
  EXPECT_EQ(exc.indexFind, 1);
  EXPECT_EQ(exc.pointsBar->slider->MaxValue(), 3.0f) << "the bar moves on to the next find";
  EXPECT_EQ(exc.pointsBar->valueProgress, 0.0f);
  EXPECT_TRUE(exc.onWork);
}

// A tick comes once a second of game time, however long the frames: what a long frame
// gathers past the second counts towards the next tick.
TEST_F(ExcavationTest, TicksComeOnceASecondAtAnyFrameTime) {
  // 0.15 does not divide a second. If the rest were thrown away, a tick would need 7 frames or
  // 1.05 seconds, and the 200 frames of 30 seconds would give 28 ticks, or 56 points, below the
  // lower bound of 58.
  for (const float dt : {1.0f / 30.0f, 0.15f, 0.25f, 1.0f / 3.0f}) {
    SCOPED_TRACE(dt);
    // Every site in this loop belongs to FirstRoom and uses the same store keys, so the next one
    // must not start from what the last one stored.
    world.store().EraseAll();
    // At most 60 points are dug in 30 seconds, so the find is never finished and no jump
    // interrupts the count.
    Excavation& exc = MakeSite({.price = 0, .points = {1000}});
    Step(1, dt);
    exc.ContinueExcavation();
    StepSeconds(30.0f, dt);
    EXPECT_GE(exc.indexPoint, 29 * kPlayerPower);
    EXPECT_LE(exc.indexPoint, 30 * kPlayerPower);
    world.Destroy(exc.Object());
    Step(1, dt);
  }
}

TEST_F(ExcavationTest, LeavingStopsTheTicksUnlessWorkersDigThere) {
  struct Case {
    int workerPower;  // 0: no worker
    int pointsAfterLeaving;
  } cases[] = {{0, 0}, {3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workerPower);
    world.store().EraseAll();
    Excavation& exc = MakeSite({.price = 0, .points = {100}});
    Step(1, kDt);
    exc.ContinueExcavation();
    if (c.workerPower > 0) {
      // Two separate steps make a working worker: taking a place marks the site as having one, and
      // AddWorkerPoints adds the digging power.
      ASSERT_NE(exc.GetFreePlace(), nullptr);
      exc.AddWorkerPoints(c.workerPower);
      EXPECT_EQ(exc.pointsForce, kPlayerPower + c.workerPower);
    }
    exc.EndExcavation();
    EXPECT_FALSE(anim->working);
    // With a worker the player's share goes, 5 - 2 = 3. Without one the force keeps the player's
    // 2, although nobody digs any more.
    EXPECT_EQ(exc.pointsForce, c.workerPower > 0 ? c.workerPower : kPlayerPower);
    EXPECT_EQ(exc.pointsBar->Object().ActiveSelf(), c.workerPower > 0);
    // Five frames are 1.25 seconds, enough for exactly one tick: 3 points from the worker, or
    // none.
    Step(5, kDt);
    EXPECT_EQ(exc.indexPoint, c.pointsAfterLeaving);
    world.Destroy(exc.Object());
    Step(1, kDt);
  }
}

TEST_F(ExcavationTest, ARestartedContactDoesNotCountThePlayerTwice) {
  Excavation& exc = MakeSite({.price = 0, .points = {100}});
  Step(1, kDt);
  ASSERT_NE(exc.GetFreePlace(), nullptr);
  exc.AddWorkerPoints(3);
  exc.ContinueExcavation();
  // Read here rather than spelled out, so the checks below depend only on how the force changes.
  const int digging = exc.pointsForce;
  exc.ContinueExcavation();  // the player's contact started again without an end
  EXPECT_EQ(exc.pointsForce, digging);
  exc.EndExcavation();
  EXPECT_EQ(exc.pointsForce, digging - kPlayerPower);
  // A second end without a start between them must leave the force alone, or the workers' 3 would
  // be eaten up too.
  exc.EndExcavation();
  EXPECT_EQ(exc.pointsForce, digging - kPlayerPower) << "only a digging player takes a share away";
}

TEST_F(ExcavationTest, WithWorkersTheBarShowsOnlyWhileThePlayerIsNear) {
  Excavation& exc = MakeSite({.price = 0, .points = {100}});
  Step(1, kDt);
  ASSERT_NE(exc.GetFreePlace(), nullptr);
  exc.AddWorkerPoints(1);
  Transform& player = rig->GetTransform();
  // Far away, one unit from the site's centre, and far away again. Going back shows that the bar
  // is hidden again and not merely shown once.
  const std::pair<glm::vec3, bool> moves[] = {
      {{0.0f, 0.0f, -20.0f}, false}, {{1.0f, 0.0f, 0.0f}, true}, {{0.0f, 0.0f, -20.0f}, false}};
  for (auto [where, shown] : moves) {
    player.SetPosition(where);
    Step(2, kDt);
    EXPECT_EQ(exc.pointsBar->Object().ActiveSelf(), shown) << where.x << "," << where.z;
  }
}

// --- the tent ---------------------------------------------------------------------------

TEST_F(ExcavationTest, WithThreePlacesTheFourthFindLandsOnTheFirstPlaceAgain) {
  Excavation& exc = MakeSite({.price = 0, .tentPlaces = 3, .points = {1}});
  Step(1, kDt);
  // One point against a power of 2 means every tick digs out a find. The list has a single entry,
  // so the same find is dug four times over and landing goes 0, 1, 2, 0.
  DigUntil(exc, 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Near(exc.stack->transform.Child(i)->Position(), Resting(i % 3))) << i;
  EXPECT_EQ(exc.tentPosIndex, 1);
}

struct TentCase {
  // Also becomes the suffix of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  int dug;                      // finds lying in the tent
  int taken;                    // which of them (in landing order) the player takes
  std::vector<int> placesLeft;  // the tent places of those left, in landing order
  int nextPlace;                // where the next find lands
};

// GoogleTest finds this through argument-dependent lookup and prints the name in its messages
// instead of the struct's raw bytes.
void PrintTo(const TentCase& c, std::ostream* os) { *os << c.name; }

// The fixture does not derive from TestWithParam, so the parameter interface has to be mixed in
// for TEST_P.
class TentRearrangeTest : public ExcavationTest, public ::testing::WithParamInterface<TentCase> {};

TEST_P(TentRearrangeTest, TakingAFindLaysTheOthersOutAgain) {
  const TentCase& c = GetParam();
  Excavation& exc = MakeSite({.price = 0, .tentPlaces = 3, .points = {1}});
  Step(1, kDt);
  DigUntil(exc, c.dug);
  // The objects are noted before the take, because the indices of the tent's children shift once
  // one of them leaves.
  SceneObject& taken = exc.stack->transform.Child(c.taken)->Object();
  std::vector<SceneObject*> left;
  for (int i = 0; i < c.dug; ++i)
    if (i != c.taken) left.push_back(&exc.stack->transform.Child(i)->Object());

  carried->TakeFind(taken);
  ASSERT_TRUE(StepUntil([&] { return carried->findsInside.size() == 1; }));
  ASSERT_EQ(TentCount(exc), c.dug - 1);
  for (size_t i = 0; i < left.size(); ++i)
    EXPECT_TRUE(Near(left[i]->transform.Position(), Resting(c.placesLeft[i]))) << "find " << i;
  EXPECT_EQ(exc.tentPosIndex, c.nextPlace);

  // One find is missing from the tent, so this digs exactly one more. It becomes the last child
  // and must lie on the place that tentPosIndex announced.
  DigUntil(exc, c.dug);
  const Transform& next = *exc.stack->transform.Child(c.dug - 1);
  EXPECT_TRUE(Near(next.Position(), Resting(c.nextPlace)));
}

// The finds left are laid out from place 0 and the next find goes after them: four left on three
// places lie on 0, 1, 2, 0 and the next goes to 1. The exception is a single find left of two,
// which keeps place 1 while the next lands on the free place 0.
INSTANTIATE_TEST_SUITE_P(
    Tent, TentRearrangeTest,
    ::testing::Values(TentCase{"OneOfThree", 3, 0, {0, 1}, 2},
                      TentCase{"OneOfTwoLeavesTheOtherInPlace", 2, 0, {1}, 0},
                      // More finds than places: those beyond the last start from the first.
                      TentCase{"OneOfFour", 4, 1, {0, 1, 2}, 0},
                      TentCase{"OneOfFive", 5, 4, {0, 1, 2, 0}, 1}),
    [](const ::testing::TestParamInfo<TentCase>& param) { return std::string(param.param.name); });

TEST_F(ExcavationTest, AFindCaughtInTheAirStaysWithThePlayerAndTheTentPlaceMovesOn) {
  Excavation& exc = MakeSite({.price = 0, .points = {1, 1}, .jumpDuration = 1.0f});
  Step(1, kDt);
  exc.ContinueExcavation();
  ASSERT_TRUE(StepUntil([&] { return world.Find("Find0") != nullptr; }));
  // The player stops digging while the find is still in the air; that must not cancel the landing.
  exc.EndExcavation();
  ASSERT_NE(exc.GetFreePlace(), nullptr);  // a worker keeps the site digging
  SceneObject& flying = *world.Find("Find0");
  carried->TakeFind(flying);
  // Six frames are 1.5 seconds, longer than both the one-second jump to the tent and the one-frame
  // jump to the player. The tent's landing comes last and must not pull the find away from the
  // player.
  Step(6, kDt);  // both jumps are over
  EXPECT_EQ(flying.transform.Parent(), &carried->GetTransform());
  EXPECT_EQ(carried->findsInside.size(), 1u);
  EXPECT_EQ(TentCount(exc), 0);
  EXPECT_EQ(exc.tentPosIndex, 1) << "the landing moves the tent place on, as every landing does";
  EXPECT_EQ(exc.indexFind, 1);
  EXPECT_TRUE(exc.onWork);
}

// --- worker places and the stored state -------------------------------------------------

TEST_F(ExcavationTest, WorkerPlacesAreHandedOutOnceAndTheHighestCountIsStored) {
  world.store().SetInt("Excavation_FirstRoom_workers", 2);
  // No frame is run in this test, so handing out places has to work before the site's start and
  // while it is closed.
  Excavation& exc = MakeSite({.price = 30, .workerPlaces = 3});
  // The stored count is raised only beyond 2.
  exc.GetFreePlace();
  EXPECT_TRUE(exc.workerOnPlace) << "at once, before any worker arrives";
  EXPECT_EQ(world.store().GetInt("Excavation_FirstRoom_workers"), 2);
  exc.GetFreePlace();
  Transform* third = exc.GetFreePlace();
  EXPECT_EQ(third, exc.workerPlaces[2].Get());
  EXPECT_EQ(world.store().GetInt("Excavation_FirstRoom_workers"), 3);
  EXPECT_EQ(exc.GetFreePlace(), nullptr);
  EXPECT_EQ(exc.indexPlaces, 3);

  // Both calls return 3, the number of places handed out, whatever power is passed. The powers add
  // up to 4 + 5 = 9 in the site and in the store.
  EXPECT_EQ(exc.AddWorkerPoints(4), 3);
  EXPECT_EQ(exc.AddWorkerPoints(5), 3);
  EXPECT_EQ(exc.pointsworkers, 9);
  EXPECT_EQ(world.store().GetInt("Excavation_FirstRoom_points"), 9);
}

TEST_F(ExcavationTest, AStoredOpenSiteOpensAtStartAndGetsItsStoredWorkersBack) {
  struct Case {
    int storedWorkers, storedPoints, places;
    int placesOut;       // handed out at start
    // The stored points are shared evenly among the stored workers. Two restored workers bring
    // back all 7, while one alone brings 7 / 2 = 3, rounded down.
    int workersPower;    // what the restored workers add once in place
    int storedWorkersAfter;
  } cases[] = {
      {0, 0, 2, 0, 0, 0},
      {2, 7, 2, 2, 7, 2},
      {2, 7, 1, 1, 3, 2},  // fewer places than stored workers: the count stays 2
  };
  // A spawner with a bare worker to restore; its offers never come within these tests.
  SceneObject& worker = world.NewDetachedObject("Worker");
  Worker& w = worker.Add<Worker>();
  worker.Add<WorkerAnimator>();
  // The canvas hangs under the worker template, so it belongs to the worker's own hierarchy. No
  // check here looks at the tools, so the same object also fills the two tool fields.
  SceneObject& canvas = world.NewDetachedObject("Canvas");
  canvas.transform.SetParent(&worker.transform);
  w.canvas = canvas;
  w.priceText = canvas.Add<Text>();
  w.pickAxe = canvas;
  w.shovel = canvas;
  WorkersSpawn& spawn = world.CreateObject("Spawn").Add<WorkersSpawn>();
  spawn.workerTemplate = worker;
  // The three cases together take less than 10 seconds of game time.
  spawn.timer = 1000.0f;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedWorkers * 10 + c.places);
    // All three entries are written anew in each round, so nothing stored by the previous case
    // survives and the store needs no clearing.
    world.store().SetInt("Excavation_FirstRoom", 1);
    world.store().SetInt("Excavation_FirstRoom_workers", c.storedWorkers);
    world.store().SetInt("Excavation_FirstRoom_points", c.storedPoints);
    Excavation& exc = MakeSite({.price = 50, .workerPlaces = c.places, .points = {1000}});
    Step(1, kDt);
    EXPECT_TRUE(exc.isOpen);
    EXPECT_EQ(exc.price, 0);
    EXPECT_FALSE(exc.priceText->Object().ActiveSelf());
    // The places are taken in the very first frame, but the power follows only when the workers
    // have arrived. That is why the force is still 2 here and is checked again after two seconds.
    EXPECT_EQ(exc.indexPlaces, c.placesOut);
    EXPECT_EQ(exc.pointsForce, kPlayerPower) << "the opening sets the player's power";
    StepSeconds(2.0f, kDt);
    EXPECT_EQ(exc.pointsForce, kPlayerPower + c.workersPower);
    EXPECT_EQ(world.store().GetInt("Excavation_FirstRoom_workers"), c.storedWorkersAfter);
    // Asked only where the restored workers fill the site. In the first case both places are free,
    // and the call would rightly hand one out.
    if (c.places == c.placesOut) {
      EXPECT_EQ(exc.GetFreePlace(), nullptr) << "no place for a follower";
    }
    world.Destroy(exc.Object());
    Step(1, kDt);
  }
}

// --- the bar ----------------------------------------------------------------------------

TEST_F(ExcavationTest, TheBarMovesToItsTotalInHalfASecondAndEmptiesAtOnce) {
  SceneObject& object = world.CreateObject("Bar");
  PointsBar& bar = object.Add<PointsBar>();
  Slider& slider = object.Add<Slider>();
  bar.slider = slider;
  bar.SetMaxValus(5.0f);
  // The values are amounts to add, not totals: two calls with 2 make a progress of 4, even before
  // a frame has moved the slider.
  bar.SetValues(2.0f);
  bar.SetValues(2.0f);
  EXPECT_EQ(bar.valueProgress, 4.0f);
  // Halfway through the move only the range is checked, so the test does not depend on the shape
  // of the easing.
  Step(1, kDt);
  EXPECT_GT(slider.Value(), 0.0f);
  EXPECT_LT(slider.Value(), 4.0f);
  Step(1, kDt);
  EXPECT_FLOAT_EQ(slider.Value(), 4.0f);
  // The progress would reach 6, beyond the maximum of 5 set above.
  bar.SetValues(2.0f);
  Step(2, kDt);
  EXPECT_FLOAT_EQ(slider.Value(), 5.0f) << "the slider caps the shown value";

  bar.SetValues(2.0f);
  // Only 0.1 of the move's 0.5 seconds has passed when the bar is emptied. The three frames
  // afterwards, 0.75 seconds, outlast the remaining 0.4, so a move that was still running would
  // show.
  Step(1, 0.1f);
  bar.SetEmpty();
  EXPECT_EQ(slider.Value(), 0.0f);
  EXPECT_EQ(bar.valueProgress, 0.0f);
  Step(3, kDt);
  EXPECT_EQ(slider.Value(), 0.0f) << "a move under way does not fill the bar again";
}

// Digging power and points at the top of the 32-bit range saturate: the find is dug out and
// nothing overflows (the sanitized build aborts on a signed overflow).
TEST_F(ExcavationTest, HugeDiggingPowerSaturatesAndStillDigsTheFindOut) {
  // Set before the site's first frame, because the opening copies the player's power into the
  // site.
  rig->pointsInSec = std::numeric_limits<int32_t>::max();
  Excavation& exc = MakeSite({.price = 0, .points = {std::numeric_limits<int32_t>::max()}});
  Step(1, kDt);
  exc.AddWorkerPoints(std::numeric_limits<int32_t>::max());
  exc.ContinueExcavation();
  EXPECT_EQ(exc.pointsForce, std::numeric_limits<int32_t>::max());
  // One tick at the maximum power is enough for a find of the same size. A sum that wrapped to a
  // negative number would never reach it, and the wait would run out.
  ASSERT_TRUE(StepUntil([&] { return TentCount(exc) == 1; }));
  exc.EndExcavation();
  EXPECT_EQ(exc.pointsworkers, std::numeric_limits<int32_t>::max());
}

// What a partly paid site still asks is stored with every landed banknote and asked again at
// the next start; a stored value that is not a part payment of this site is ignored.
TEST_F(ExcavationTest, APartlyPaidSiteAsksOnlyTheRestAtTheNextStart) {
  // Each pair is the stored rest and the price asked at the start. Only 30 lies between 0 and the
  // full price of 50; zero, a negative value and 80 fall back to 50.
  const std::pair<int, int> cases[] = {{30, 30}, {0, 50}, {-10, 50}, {80, 50}};
  for (const auto& [stored, asks] : cases) {
    SCOPED_TRACE("stored " + std::to_string(stored));
    world.store().EraseAll();
    world.store().SetInt("Excavation_SecondRoom_price", stored);
    Excavation& exc = MakeSite({.room = RoomType::SecondRoom});
    Step(1, kDt);
    EXPECT_EQ(exc.price, asks);
    EXPECT_EQ(exc.priceText->text, std::to_string(asks));
    // A payment writes the new rest at once: 20 after a start at 30, and 40 after a start at 50,
    // which also replaces the ignored value.
    exc.StartExcavation(10);
    EXPECT_EQ(world.store().GetInt("Excavation_SecondRoom_price"), asks - 10);
    Destroy(exc.Object());
    Step(1, kDt);
  }
}

}  // namespace
}  // namespace relic::testing
