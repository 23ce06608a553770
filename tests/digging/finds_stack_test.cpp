// The player rig and the carried finds stack: the rig's start, hiding the stack, taking
// finds onto the column of boxes, delivering them to stands, and the boxes' pop-in.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "digging/box.h"
#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "money/money_stack.h"
#include "museum/stand.h"
#include "platform/effects.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "player/animator_controller.h"
#include "player/character_status.h"
#include "player/costume_controller.h"
#include "support/world_fixture.h"
#include "workers/worker_stack.h"

// Sections: the rig, taking finds, delivering

namespace relic::testing {
namespace {

// Compares axis by axis, and each axis must lie within eps. Positions and scales here come out of
// stepped animation, so exact equality would be too strict.
bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

// One simulated frame. The rig's jump lasts two of these, so Step(2, kDt) is just long enough for
// a taken find to land.
constexpr float kDt = 0.1f;
constexpr float kBoxHeight = 0.5f;
// Offset of the stack from the player. With its height of 1 and boxes 0.5 high, the column's
// places are at 1.0, 1.5 and 2.0, and the fourth would be 2.5.
const glm::vec3 kAnchor{0.0f, 1.0f, -0.5f};

// Records the status events the stack raises, in order.
class StatusWatcher : public Component {
 public:
  std::vector<std::string> heard;
  // Subscribes at start through the status slot, so the hub has to be there by then. Events raised
  // before the first Step are not recorded.
  void OnStart() override {
    CharacterStatus& hub = *CharacterStatus::Instance;
    hub.HadFinds.Add(this, &StatusWatcher::Had);
    hub.IsEmpty.Add(this, &StatusWatcher::Empty);
    hub.InMuseum.Add(this, &StatusWatcher::Museum);
    hub.OpenFirstRoom.Add(this, &StatusWatcher::Room1);
  }
  void Had() { heard.push_back("HadFinds"); }
  void Empty() { heard.push_back("IsEmpty"); }
  // Writes down how many finds came with the event, so "InMuseum:0" means that nothing was left to
  // carry at that moment.
  void Museum(const std::vector<FindThing*>& finds) {
    heard.push_back("InMuseum:" + std::to_string(finds.size()));
  }
  void Room1() { heard.push_back("OpenFirstRoom"); }
  // Matches the whole string, so an InMuseum event is only counted when its number is given too.
  int Count(const std::string& what) const {
    return static_cast<int>(std::count(heard.begin(), heard.end(), what));
  }
};

// Reads the rig's slot at its own start.
class RigReader : public Component {
 public:
  FindsController* seen = nullptr;
  // Keeps what the slot held at this moment. It would stay null if the rig filled the slot only in
  // its own start and started later.
  void OnStart() override { seen = FindsController::Instance.Get(); }
};

// The constructor only builds the objects, and the first Step in a test starts them. Tests
// therefore set fields such as maxShown or add stands before that Step. The pointers are plain
// views of components that the world owns.
class FindsStackTest : public WorldTest {
 protected:
  FindsStackTest() {
    // Created before everything else so that it starts ahead of the rig, which the slot check in
    // the first test depends on.
    reader = &world.CreateObject("Reader").Add<RigReader>();
    world.CreateObject("Hub").Add<CharacterStatus>();
    watcher = &world.CreateObject("Watcher").Add<StatusWatcher>();
    player = &world.CreateObject("Player");
    // With the player at the origin, the local offset kAnchor is also the stack's world position,
    // and tests compare the two directly.
    player->transform.SetLocalPosition({0.0f, 0.0f, 0.0f});
    player->Add<CapsuleCollider>();
    rig = &player->Add<FindsController>();
    money = &player->Add<MoneyStack>();
    player->Add<WorkerStack>();
    player->Add<CostumeController>();
    anim = &player->Add<AnimatorController>();
    money->moneyTxt = world.CreateObject("MoneyLabel", &player->transform).Add<Text>();
    anchor = &world.CreateObject("Finds", &player->transform);
    anchor->transform.SetLocalPosition(kAnchor);
    carried = &anchor->Add<FindsStack>();
    rig->findsStack = *carried;
    rig->findsPlace = anchor->transform;
    rig->moneyPlace = player->transform;
    rig->boxpref = world.NewDetachedObject("Box");
    rig->moneyTemplate = world.NewDetachedObject("Banknote");
    // The opening balance that the delivery tests build on: with pieces priced 5, it goes from 70
    // to 75 and then 80.
    rig->moneyOnStart = 70;
    rig->jumpForce = 1.0f;
    rig->jumpDuration = 2 * kDt;
    rig->heightBox = kBoxHeight;
  }

  // A find lying in a tent, somewhere in the dig area.
  SceneObject& TentFind(FindsCategory category, RoomType room = RoomType::FirstRoom) {
    // Finds of one category share a name, so tests keep references to them instead of looking them
    // up.
    SceneObject& find = world.CreateObject(std::string(EnumName(category)));
    find.SetTag("Find");
    find.transform.SetLocalPosition({5.0f, 0.3f, 5.0f});
    FindThing& thing = find.Add<FindThing>();
    thing.findsCategory = category;
    thing.roomType = room;
    return find;
  }

  // A stand with one piece of a category, priced 5 (no banknotes fly for it).
  Stand& MakeStand(const std::string& name, FindsCategory category, RoomType room = RoomType::FirstRoom,
                   glm::vec3 where = {0.0f, 0.0f, 30.0f}) {
    SceneObject& object = world.CreateObject(name);
    object.SetTag("Stand");
    object.transform.SetLocalPosition(where);
    Stand& stand = object.Add<Stand>();
    stand.roomType = room;
    SceneObject& piece = world.CreateObject("Piece", &object.transform);
    // The piece starts hidden, as nothing has been delivered to the stand yet.
    piece.SetActive(false);
    FindThing& part = piece.Add<FindThing>();
    part.findsCategory = category;
    part.price = 5;
    stand.standsParts.push_back(part);
    stand.arrowObj = world.CreateObject("Arrow", &object.transform);
    stand.stayEffect = world.CreateObject("Effect", &object.transform).Add<ParticleEffect>();
    return stand;
  }

  // Takes finds one after another, each landing before the next is taken.
  void TakeAll(const std::vector<SceneObject*>& finds) {
    // A find joins findsInside only when it lands, so the list growing by one is the sign to take
    // the next. This also fixes the order of the list. A failed ASSERT leaves only this helper,
    // and the calling test carries on.
    for (SceneObject* find : finds) {
      const size_t before = carried->findsInside.size();
      carried->TakeFind(*find);
      ASSERT_TRUE(StepUntil([&] { return carried->findsInside.size() == before + 1; }));
    }
  }

  // Checks the condition before each frame, so one that already holds costs no time, and once more
  // after the last frame. Returns false if it never came true; the default 100 frames are 10
  // simulated seconds.
  template <class F>
  bool StepUntil(F done, int maxFrames = 100) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Step(1, kDt);
    }
    return done();
  }

  // Delivers to a stand and lets the find land.
  void Deliver(Stand& stand) {
    // Calls the stack directly, with no physics contact involved. One frame starts the jump and
    // two cover its 0.2 seconds, so four leave one to spare.
    carried->PutFind(stand.Object());
    Step(4, kDt);
  }

  RigReader* reader = nullptr;
  StatusWatcher* watcher = nullptr;
  SceneObject* player = nullptr;
  SceneObject* anchor = nullptr;
  FindsController* rig = nullptr;
  MoneyStack* money = nullptr;
  AnimatorController* anim = nullptr;
  FindsStack* carried = nullptr;
};

// --- the rig ----------------------------------------------------------------------------

TEST_F(FindsStackTest, TheRigIsSetAtCreationAndHandsItsTuningOutAtStart) {
  Step(1, kDt);
  EXPECT_EQ(reader->seen, rig) << "a component starting before the rig finds it already";
  EXPECT_EQ(rig->moneyStack.Get(), money);
  EXPECT_EQ(rig->workerStack.Get(), player->Get<WorkerStack>());
  EXPECT_EQ(rig->costumeController.Get(), player->Get<CostumeController>());
  EXPECT_EQ(rig->anim.Get(), anim);

  // These values were set on the rig alone. Finding them on the stack and the money shows that the
  // first Step passed them on.
  EXPECT_EQ(carried->findsPlace.Get(), &anchor->transform);
  EXPECT_EQ(carried->jumpForce, 1.0f);
  EXPECT_EQ(carried->jumpDuration, 2 * kDt);
  EXPECT_EQ(carried->box, rig->boxpref);
  EXPECT_EQ(carried->boxHeight, kBoxHeight);
  EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y);
  EXPECT_EQ(money->moneyhave, 70);
  EXPECT_EQ(money->moneyTxt->text, "70");

  // Comes last in the test because it takes the shared slot away from the fixture's rig.
  FindsController& later = world.CreateObject("Player2").Add<FindsController>();
  EXPECT_EQ(FindsController::Instance.Get(), &later) << "the last rig created takes the slot";
}

TEST_F(FindsStackTest, SwitchFindsReadsTheHierarchyAndWritesTheOwnFlag) {
  // afterOne is the opposite of whether the stack was active in the hierarchy. In the third case
  // the stack's own flag is on but the player is off, so the stack counts as hidden and the switch
  // writes true.
  struct Case {
    bool playerActive, stackActive;
    bool afterOne;
  } cases[] = {
      {true, true, false},
      {true, false, true},
      {false, true, true},  // hidden only by the player: its own flag stays active
      {false, false, true},
  };
  Step(1, kDt);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.playerActive) + std::to_string(c.stackActive));
    anchor->SetActive(c.stackActive);
    player->SetActive(c.playerActive);
    rig->SwitchFinds();
    EXPECT_EQ(anchor->ActiveSelf(), c.afterOne);
    // Two switches cancel out only under an active player. Under an inactive one the stack stays
    // hidden in the hierarchy, so each call writes true again.
    if (c.playerActive) {
      rig->SwitchFinds();
      EXPECT_EQ(anchor->ActiveSelf(), c.stackActive) << "twice leaves it as it was";
    }
    // Undone for the next case; the stack's own flag is set afresh at the top of the loop.
    player->SetActive(true);
  }
}

// --- taking finds -----------------------------------------------------------------------

TEST_F(FindsStackTest, ThreeTakenFindsStackTheirBoxesUpwardsFromTheAnchor) {
  Step(1, kDt);
  std::vector<SceneObject*> finds = {&TentFind(FindsCategory::Vase1), &TentFind(FindsCategory::Crown),
                                     &TentFind(FindsCategory::Egg1)};
  for (size_t k = 0; k < finds.size(); ++k) {
    SCOPED_TRACE(k);
    // The aims are 1.0, 1.5 and 2.0 for the three finds, checked before each is taken.
    EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y + kBoxHeight * static_cast<float>(k))
        << "the find aims at the top of the column";
    SceneObject& find = *finds[k];
    carried->TakeFind(find);
    // In the air: already under the stack, no longer a tent find, in neither list.
    EXPECT_EQ(find.transform.Parent(), &anchor->transform);
    EXPECT_EQ(find.Tag(), "Untagged");
    EXPECT_TRUE(find.ActiveSelf());
    EXPECT_EQ(carried->findsInside.size(), k);
    // False during the first jump, as nothing has landed yet. During the later jumps it is still
    // true from the finds already carried.
    EXPECT_EQ(anim->haveFinds, k > 0);
    // Two frames of 0.1 seconds equal the jump's duration, so the find has landed exactly now.
    Step(2, kDt);
    ASSERT_EQ(carried->findsInside.size(), k + 1);
    EXPECT_EQ(carried->findsInside.back(), find.Get<FindThing>());
    EXPECT_FALSE(find.ActiveSelf()) << "a carried find is hidden";
    // The hidden find rests at the anchor itself, whatever height it aimed at. Only the boxes are
    // spread up the column.
    EXPECT_TRUE(Near(find.transform.Position(), kAnchor));
    EXPECT_TRUE(anim->haveFinds);
  }
  ASSERT_EQ(carried->boxesInside.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Transform& box = carried->boxesInside[i]->transform;
    EXPECT_EQ(box.Parent(), &anchor->transform);
    EXPECT_TRUE(Near(box.Position(), kAnchor + glm::vec3(0.0f, kBoxHeight * static_cast<float>(i), 0.0f)))
        << "box " << i;
  }
  EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y + 3 * kBoxHeight);
  // Raised for every landed find, not just for the one that ends the empty state.
  EXPECT_EQ(watcher->Count("HadFinds"), 3);
}

// A column capped at two boxes: the third find's box is kept hidden at the top, the next
// find aims no higher, the count label says three; the first delivery takes the hidden box
// and leaves the shown ones and the column's top where they were.
TEST_F(FindsStackTest, ATallLoadShowsAtMostMaxShownBoxesAndCountsTheRest) {
  Stand& stand = MakeStand("VaseStand", FindsCategory::Vase1);
  SceneObject& label = world.CreateObject("Count", &anchor->transform);
  // Set before the first Step, so the label is already hidden when the empty column is checked
  // after it.
  carried->countText = label.Add<Text>();
  carried->maxShown = 2;
  Step(1, kDt);
  EXPECT_FALSE(label.ActiveSelf()) << "no count for an empty column";
  TakeAll({&TentFind(FindsCategory::Vase1), &TentFind(FindsCategory::Vase1), &TentFind(FindsCategory::Vase1)});
  ASSERT_EQ(carried->boxesInside.size(), 3u);
  EXPECT_TRUE(carried->boxesInside[1]->ActiveSelf());
  EXPECT_FALSE(carried->boxesInside[2]->ActiveSelf());
  // Two shown boxes put the top at 1.0 + 2 * 0.5 = 2.0. The hidden third box adds no height.
  EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y + 2 * kBoxHeight);
  EXPECT_TRUE(label.ActiveSelf());
  EXPECT_EQ(carried->countText->text, "\u00d73");

  Deliver(stand);
  ASSERT_EQ(carried->boxesInside.size(), 2u);
  EXPECT_TRUE(carried->boxesInside[0]->ActiveSelf() && carried->boxesInside[1]->ActiveSelf());
  // Three boxes became two and both are shown, so the top stays at 2.0. With nothing hidden any
  // more, the count label goes away.
  EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y + 2 * kBoxHeight);
  EXPECT_FALSE(label.ActiveSelf());
  Deliver(stand);
  // From here a delivery removes a shown box, so the top drops by one box height to 1.5.
  EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y + kBoxHeight);
}

TEST_F(FindsStackTest, BoxesPopInSmallAndGrowToFullSize) {
  SceneObject& object = world.CreateObject("Box");
  Box& box = object.Add<Box>();
  box.startScale = 0.2f;
  box.endScale = 1.0f;
  box.timeScale = 0.5f;
  // A short first frame: the box has just started and must still have its start scale.
  Step(1, 0.02f);
  EXPECT_TRUE(Near(object.transform.LocalScale(), glm::vec3(0.2f)));
  Step(1, 0.25f);
  // Halfway through the 0.5 seconds only the bounds are checked, so the test does not depend on
  // the shape of the growth curve.
  EXPECT_GT(object.transform.LocalScale().x, 0.2f);
  EXPECT_LT(object.transform.LocalScale().x, 1.0f);
  Step(1, 0.25f);
  EXPECT_TRUE(Near(object.transform.LocalScale(), glm::vec3(1.0f)));
}

// --- delivering -------------------------------------------------------------------------

TEST_F(FindsStackTest, AStandGetsTheEarliestFittingFindOnePerBump) {
  Stand& stand = MakeStand("VaseStand", FindsCategory::Vase2);
  Step(1, kDt);
  SceneObject& a1 = TentFind(FindsCategory::Vase2);
  SceneObject& b = TentFind(FindsCategory::Crown);
  SceneObject& a2 = TentFind(FindsCategory::Vase2);
  // Taken in this order, the list reads A1, B, A2, which puts the find that fits nothing between
  // the two that fit.
  TakeAll({&a1, &b, &a2});
  // A find that lands on its stand is destroyed; only a Ref may look at it afterwards.
  const Ref<SceneObject> landed1(a1), landed2(a2);

  Deliver(stand);
  EXPECT_FALSE(landed1) << "A1 landed on the stand";
  EXPECT_TRUE(landed2);
  EXPECT_EQ(carried->findsInside, (std::vector<FindThing*>{b.Get<FindThing>(), a2.Get<FindThing>()}));
  EXPECT_EQ(carried->boxesInside.size(), 2u);
  EXPECT_TRUE(stand.isOpen);
  EXPECT_EQ(money->moneyhave, 75) << "the piece's price is paid on landing";

  // B is now first in the list but does not fit, so it is passed over for A2. The stand takes A2
  // although its only piece is already open, and pays again.
  Deliver(stand);
  EXPECT_FALSE(landed2) << "A2 landed on the stand";
  EXPECT_EQ(carried->findsInside, std::vector<FindThing*>{b.Get<FindThing>()});

  // Nothing carried fits now, so the list, B's parent and the balance of 80 stay as they were.
  Deliver(stand);
  EXPECT_EQ(carried->findsInside.size(), 1u) << "B fits no piece of the stand";
  EXPECT_EQ(b.transform.Parent(), &anchor->transform);
  EXPECT_EQ(money->moneyhave, 80);
}

TEST_F(FindsStackTest, AStandOfAnotherCategoryOrRoomGetsNothing) {
  // Each case differs from the find in one respect only, so both the category and the room must
  // match on their own.
  struct Case {
    const char* name;
    FindsCategory category;
    RoomType room;
  } cases[] = {{"OtherCategory", FindsCategory::Crown, RoomType::FirstRoom},
               {"OtherRoom", FindsCategory::Vase2, RoomType::SecondRoom}};
  Step(1, kDt);
  SceneObject& find = TentFind(FindsCategory::Vase2, RoomType::FirstRoom);
  TakeAll({&find});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stand& stand = MakeStand(c.name, c.category, c.room);
    // Lets the new stand start before anything is brought to it.
    Step(1, kDt);
    Deliver(stand);
    EXPECT_EQ(carried->findsInside.size(), 1u);
    EXPECT_EQ(carried->boxesInside.size(), 1u);
    EXPECT_FALSE(find.ActiveSelf());
    EXPECT_FALSE(stand.isOpen);
    // A refused find must not count as the first delivery, or the room would open with nothing put
    // in the museum.
    EXPECT_EQ(watcher->Count("OpenFirstRoom"), 0);
  }
}

TEST_F(FindsStackTest, DeliveringTheOnlyFindEmptiesTheStackThenReportsTheRest) {
  Stand& stand = MakeStand("VaseStand", FindsCategory::Vase2);
  Step(1, kDt);
  SceneObject& find = TentFind(FindsCategory::Vase2);
  TakeAll({&find});
  // Drops the HadFinds event from taking the find, so the lists below hold only what the delivery
  // raises.
  watcher->heard.clear();
  const Ref<SceneObject> delivered(find);

  // Called without Deliver, so the states between the call, the start of the jump and the landing
  // can be checked one by one.
  carried->PutFind(stand.Object());
  EXPECT_TRUE(find.ActiveSelf()) << "shown for its jump";
  EXPECT_EQ(watcher->heard, std::vector<std::string>{"OpenFirstRoom"});
  EXPECT_EQ(carried->findsInside.size(), 1u) << "it leaves the lists when the jump starts";
  // The first frame starts the jump: the find and its box leave the lists, the column falls back
  // to the anchor's height and IsEmpty is raised.
  Step(1, kDt);
  EXPECT_FALSE(anim->haveFinds);
  EXPECT_TRUE(carried->findsInside.empty());
  EXPECT_TRUE(carried->boxesInside.empty());
  EXPECT_FLOAT_EQ(carried->yPosThings, kAnchor.y);
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"OpenFirstRoom", "IsEmpty"}));
  // InMuseum comes with the landing, after IsEmpty, and carries the finds still held, here none.
  Step(3, kDt);
  EXPECT_EQ(watcher->heard, (std::vector<std::string>{"OpenFirstRoom", "IsEmpty", "InMuseum:0"}));
  EXPECT_FALSE(delivered) << "a delivered find is gone once it has landed; the stand's piece shows it";
}

TEST_F(FindsStackTest, OnlyTheFirstDeliveryOfASceneOpensRoomOne) {
  // The stored room does not silence the event. The stack's own firstput decides, and it is still
  // true until this scene's first delivery.
  world.store().SetInt("Museum_firstRoom", 1);  // opened in an earlier scene
  Stand& stand = MakeStand("VaseStand", FindsCategory::Vase2);
  Step(1, kDt);
  SceneObject& a1 = TentFind(FindsCategory::Vase2);
  SceneObject& a2 = TentFind(FindsCategory::Vase2);
  TakeAll({&a1, &a2});
  Deliver(stand);
  EXPECT_EQ(watcher->Count("OpenFirstRoom"), 1);
  EXPECT_FALSE(carried->firstput);
  Deliver(stand);
  EXPECT_EQ(watcher->Count("OpenFirstRoom"), 1);
  EXPECT_TRUE(carried->findsInside.empty());
}

// With two finds each stand gets its own. With one find the second stand must go without, rather
// than be served by the find already on its way to the first.
TEST_F(FindsStackTest, TwoStandsBumpedInOneFrameNeverShareOneFind) {
  struct Case {
    int carriedFinds;
    int standsServed;
  } cases[] = {{2, 2}, {1, 1}};
  Step(1, kDt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carriedFinds);
    // Named per case: a stand's lit pieces are stored under its name.
    const std::string suffix = std::to_string(c.carriedFinds);
    Stand& first = MakeStand("First" + suffix, FindsCategory::Egg2, RoomType::FirstRoom, {0.0f, 0.0f, 30.0f});
    Stand& second = MakeStand("Second" + suffix, FindsCategory::Egg2, RoomType::FirstRoom, {3.0f, 0.0f, 30.0f});
    // Starts both stands before anything is delivered to them.
    Step(1, kDt);
    std::vector<SceneObject*> finds;
    for (int i = 0; i < c.carriedFinds; ++i) finds.push_back(&TentFind(FindsCategory::Egg2));
    TakeAll(finds);
    // The balance carries over between the cases, 70 to 80 and then 85, so each case measures its
    // own gain.
    const int moneyBefore = money->moneyhave;

    // No frame passes between the two calls, so the find chosen for the first stand is still in
    // findsInside when the second call searches the list.
    carried->PutFind(first.Object());
    carried->PutFind(second.Object());
    Step(4, kDt);
    EXPECT_TRUE(carried->findsInside.empty());
    EXPECT_TRUE(carried->boxesInside.empty());
    EXPECT_FALSE(anim->haveFinds);
    // Each landed find is destroyed; which stand got one shows in its isOpen and the pay.
    EXPECT_TRUE(first.isOpen);
    EXPECT_EQ(second.isOpen, c.standsServed == 2);
    EXPECT_EQ(money->moneyhave, moneyBefore + 5 * c.standsServed) << "each find pays once";
    world.Destroy(first.Object());
    world.Destroy(second.Object());
  }
}

}  // namespace
}  // namespace relic::testing
