// Exhibit stands: the stored piece keys, lighting and paying every piece of a category,
// the arrow, the look points handed to visitors and the two store helpers.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "money/money_stack.h"
#include "museum/stand.h"
#include "platform/effects.h"
#include "platform/ui.h"
#include "player/animator_controller.h"
#include "player/character_status.h"
#include "player/costume_controller.h"
#include "support/world_fixture.h"
#include "workers/worker_stack.h"

namespace relic::testing {
namespace {

// The room is left out because MakeStand gives each piece the room of its stand, so a test cannot
// build a stand with pieces of mixed rooms.
struct PieceSetup {
  FindsCategory category;
  int price;
};

// A hub, a player rig whose balance the stands pay into, and stands built to order.
class StandTest : public WorldTest {
 protected:
  // The components are added first and wired afterwards. This works because their starts run only
  // in the first Step(), which each test calls after building its stands, so references set here
  // are in place by then. The box and banknote are detached objects that serve as templates.
  StandTest() {
    hub = &world.CreateObject("Hub").Add<CharacterStatus>();
    SceneObject& player = world.CreateObject("Player");
    FindsController& rig = player.Add<FindsController>();
    money = &player.Add<MoneyStack>();
    player.Add<WorkerStack>();
    player.Add<CostumeController>();
    player.Add<AnimatorController>();
    money->moneyTxt = world.CreateObject("MoneyLabel", &player.transform).Add<Text>();
    SceneObject& anchor = world.CreateObject("Finds", &player.transform);
    rig.findsStack = anchor.Add<FindsStack>();
    rig.findsPlace = anchor.transform;
    rig.moneyPlace = player.transform;
    rig.boxpref = world.NewDetachedObject("Box");
    rig.moneyTemplate = world.NewDetachedObject("Banknote");
  }

  // Builds the stand and wires it but does not start it: the caller runs Step() before relying on
  // anything the start sets up, such as the category list or the pieces shown from the store.
  // Stored flags therefore have to be written before that Step(). The pieces begin hidden and
  // tagged "Find", so a change made by the start is visible to the tests.
  Stand& MakeStand(const std::string& name, RoomType room, const std::vector<PieceSetup>& pieces,
                   int lookPoints = 3) {
    SceneObject& object = world.CreateObject(name);
    object.SetTag("Stand");
    Stand& stand = object.Add<Stand>();
    stand.roomType = room;
    for (size_t i = 0; i < pieces.size(); ++i) {
      SceneObject& piece = world.CreateObject("Piece" + std::to_string(i), &object.transform);
      // Pieces sit one unit apart along x, so a position tells them apart: piece 0 is at x = 0 and
      // piece 2 at x = 2. The check on where the effect ends depends on this.
      piece.transform.SetLocalPosition({static_cast<float>(i), 1.0f, 0.0f});
      piece.SetTag("Find");
      piece.SetActive(false);
      FindThing& part = piece.Add<FindThing>();
      part.findsCategory = pieces[i].category;
      part.roomType = room;
      part.price = pieces[i].price;
      stand.standsParts.push_back(part);
    }
    // All look points share one spot, so tests compare them by transform and not by position.
    // Passing 0 leaves the list empty.
    for (int i = 0; i < lookPoints; ++i)
      stand.clientsPoints.push_back({world.CreateObject("Look", &object.transform).transform, true});
    // The arrow is not hidden here; the start-up test expects the stand's own start to do it.
    stand.arrowObj = world.CreateObject("Arrow", &object.transform);
    stand.stayEffect = world.CreateObject("Effect", &object.transform).Add<ParticleEffect>();
    return stand;
  }

  // A carried find (only its record matters to the arrow).
  FindThing& Carried(FindsCategory category, RoomType room) {
    FindThing& find = world.CreateObject("Carried").Add<FindThing>();
    find.findsCategory = category;
    find.roomType = room;
    return find;
  }

  static bool Shown(const Stand& stand, size_t piece) {
    return stand.standsParts[piece]->Object().ActiveSelf();
  }

  CharacterStatus* hub = nullptr;
  MoneyStack* money = nullptr;
};

TEST_F(StandTest, PieceKeysJoinObjectRoomAndCategoryNames) {
  // The last two rows have underscores inside the names themselves. The parts are joined as they
  // are, so a key cannot be split back into its parts by counting underscores.
  struct Case {
    const char* object;
    RoomType room;
    FindsCategory category;
    const char* key;
  } cases[] = {
      {"A", RoomType::FirstRoom, FindsCategory::Vase2, "Stand_A_FirstRoom_Vase2"},
      {"Dino_Stand", RoomType::SecondRoom, FindsCategory::DinoSkeleton_head,
       "Stand_Dino_Stand_SecondRoom_DinoSkeleton_head"},
      {"Bones", RoomType::ThirdRoom, FindsCategory::DinoSkeleton_leg1,
       "Stand_Bones_ThirdRoom_DinoSkeleton_leg1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Stand& stand = MakeStand(c.object, c.room, {{c.category, 5}});
    Step();
    EXPECT_EQ(stand.PieceKey(c.category), c.key);
    stand.SwitchOnStandPart(c.category);
    EXPECT_EQ(world.store().GetInt(c.key), 1);

    // The next scene's stand of that name and room shows the piece again.
    Stand& again = MakeStand(c.object, c.room, {{c.category, 5}});
    Step();
    EXPECT_TRUE(again.isOpen);
    EXPECT_TRUE(Shown(again, 0));
  }
}

TEST_F(StandTest, AtStartOnlyStoredPiecesShowAndNoPieceIsATentFindAnyMore) {
  // A single stored key covers both Vase1 pieces: in the "Stored" row pieces 0 and 2 show, while
  // the Crown between them stays hidden. One stored category is enough for the stand to count as
  // open.
  struct Case {
    const char* name;
    bool storeVase;
    bool open;
    std::vector<bool> shown;
  } cases[] = {{"Fresh", false, false, {false, false, false}},
               {"Stored", true, true, {true, false, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before Step(), since the start is what reads it.
    if (c.storeVase) world.store().SetInt(std::string("Stand_") + c.name + "_FirstRoom_Vase1", 1);
    Stand& stand = MakeStand(c.name, RoomType::FirstRoom,
                             {{FindsCategory::Vase1, 5}, {FindsCategory::Crown, 5}, {FindsCategory::Vase1, 5}});
    Step();
    EXPECT_EQ(stand.isOpen, c.open);
    // The list has one entry per piece in piece order and keeps duplicates, so Vase1 appears
    // twice.
    EXPECT_EQ(stand.findsCategory,
              (std::vector<FindsCategory>{FindsCategory::Vase1, FindsCategory::Crown, FindsCategory::Vase1}));
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Shown(stand, i), c.shown[i]) << i;
      EXPECT_EQ(stand.standsParts[i]->Object().Tag(), "Untagged");
    }
    EXPECT_FALSE(stand.arrowObj->ActiveSelf());
  }
}

TEST_F(StandTest, LightingACategoryLightsAndPaysEveryPieceOfItEachTime) {
  Stand& stand = MakeStand("Vases", RoomType::FirstRoom,
                           {{FindsCategory::Vase2, 5}, {FindsCategory::Crown, 7}, {FindsCategory::Vase2, 3}});
  Step();
  const int start = money->moneyhave;
  // Shown by hand because the start has hidden it; otherwise the later check that lighting a piece
  // hides the arrow would prove nothing.
  stand.arrowObj->SetActive(true);

  stand.SwitchOnStandPart(FindsCategory::Vase2);
  EXPECT_TRUE(Shown(stand, 0));
  EXPECT_FALSE(Shown(stand, 1));
  EXPECT_TRUE(Shown(stand, 2));
  // The two Vase2 pieces pay 5 + 3 = 8 and the Crown's 7 is left out. The second call below pays 8
  // more, which makes 16.
  EXPECT_EQ(money->moneyhave, start + 8);
  EXPECT_TRUE(stand.isOpen);
  EXPECT_FALSE(stand.arrowObj->ActiveSelf());
  EXPECT_EQ(world.store().GetInt("Stand_Vases_FirstRoom_Vase2"), 1);
  EXPECT_TRUE(stand.stayEffect->IsPlaying());
  EXPECT_TRUE(glm::all(glm::epsilonEqual(stand.stayEffect->GetTransform().Position(),
                                         stand.standsParts[2]->GetTransform().Position(), 1e-4f)))
      << "the effect ends at the last piece lit";

  stand.SwitchOnStandPart(FindsCategory::Vase2);
  EXPECT_EQ(money->moneyhave, start + 16) << "an already lit piece pays again";

  stand.SwitchOnStandPart(FindsCategory::Egg1);
  EXPECT_EQ(money->moneyhave, start + 16) << "no piece of that category: nothing";
  EXPECT_FALSE(Shown(stand, 1));
}

TEST_F(StandTest, TheArrowShowsOnlyForACarriedFindOfItsCategoryAndRoom) {
  Stand& stand = MakeStand("Crowns", RoomType::SecondRoom, {{FindsCategory::Crown, 5}});
  Step();
  FindThing& fits = Carried(FindsCategory::Crown, RoomType::SecondRoom);
  FindThing& otherRoom = Carried(FindsCategory::Crown, RoomType::FirstRoom);
  FindThing& otherCategory = Carried(FindsCategory::Egg1, RoomType::SecondRoom);
  // The cases run in order on one stand, so the result of one must not leak into the next: "Empty"
  // has to turn off the arrow that "Fits" turned on. "FitsLast" puts the match behind two
  // mismatches, so the search cannot stop at the first find.
  struct Case {
    const char* name;
    std::vector<FindThing*> finds;
    bool arrow;
  } cases[] = {{"Fits", {&fits}, true},
               {"Empty", {}, false},
               {"OtherRoom", {&otherRoom}, false},
               {"OtherCategory", {&otherCategory}, false},
               {"FitsLast", {&otherRoom, &otherCategory, &fits}, true}};
  for (const Case& c : cases) {
    hub->EnterInMuseum(c.finds);
    EXPECT_EQ(stand.arrowObj->ActiveSelf(), c.arrow) << c.name;
    EXPECT_EQ(stand.hadSameFind, c.arrow) << c.name;
  }
  // The last case left the arrow showing, so hiding it here is a real change.
  hub->PutAllFinds();
  EXPECT_FALSE(stand.arrowObj->ActiveSelf()) << "IsEmpty hides it";
  EXPECT_TRUE(stand.CheckCategories(FindsCategory::Crown)) << "the category check ignores rooms";
  EXPECT_FALSE(stand.CheckCategories(FindsCategory::Egg1));
}

TEST_F(StandTest, AnOpenStandHandsOutItsLowestFreeLookPoint) {
  Stand& stand = MakeStand("Open", RoomType::FirstRoom, {{FindsCategory::Vase1, 5}});
  Step();
  stand.SwitchOnStandPart(FindsCategory::Vase1);
  stand.clientsPoints[0].isFree = false;  // held by a visitor
  // With point 0 held, the calls hand out 1 and then 2, each reserved by the call that returns it.
  // The third finds none left and answers index 0 without a position, so a caller has to test the
  // position: the index alone looks like a valid point.
  struct Expect {
    int index;
    bool position;
  } answers[] = {{1, true}, {2, true}, {0, false}};
  for (const Expect& e : answers) {
    const NexPosition next = stand.GetFreePointToClient();
    EXPECT_TRUE(next.open);
    EXPECT_EQ(next.index, e.index);
    ASSERT_EQ(static_cast<bool>(next.position), e.position) << e.index;
    if (e.position) {
      EXPECT_EQ(next.position.Get(), stand.clientsPoints[e.index].point.Get());
    }
  }
  stand.SetFreePoint(0);
  stand.SetFreePoint(7);   // outside the list: nothing
  stand.SetFreePoint(-1);
  // Points 1 and 2 are still reserved, so only the release of point 0 can give this answer.
  EXPECT_EQ(stand.GetFreePointToClient().index, 0);
}

TEST_F(StandTest, AClosedStandPointsEveryoneToItsFirstPointAndReservesNothing) {
  Stand& closed = MakeStand("Closed", RoomType::FirstRoom, {{FindsCategory::Vase1, 5}});
  Stand& bare = MakeStand("Bare", RoomType::FirstRoom, {{FindsCategory::Vase1, 5}}, 0);
  Step();
  // Asking twice shows that the first answer reserved nothing; an open stand would have moved on
  // to point 1.
  for (int i = 0; i < 2; ++i) {
    const NexPosition next = closed.GetFreePointToClient();
    EXPECT_FALSE(next.open);
    EXPECT_EQ(next.index, 0);
    EXPECT_EQ(next.position.Get(), closed.clientsPoints[0].point.Get());
  }
  for (const PointToLook& point : closed.clientsPoints) EXPECT_TRUE(point.isFree);

  // With no look points the index is still 0, although the list has no such entry; the missing
  // position is the only sign.
  const NexPosition none = bare.GetFreePointToClient();
  EXPECT_FALSE(none.position);
  EXPECT_FALSE(none.open);
  EXPECT_EQ(none.index, 0);
}

TEST_F(StandTest, TheStoreHelpersWriteOneForOneAndReadAnyNonZero) {
  Stand& stand = MakeStand("Helpers", RoomType::FirstRoom, {});
  // Only exactly 1 is stored as 1; 2 and -1 become 0. Reading is looser, as a stored 5 counts as
  // true below, so a value such as 2 reads differently depending on whether it went through the
  // helper or straight into the store.
  const std::pair<int, int> writes[] = {{1, 1}, {2, 0}, {0, 0}, {-1, 0}};
  for (auto [value, stored] : writes) {
    stand.SetBoolOnStand("Key", value);
    EXPECT_EQ(world.store().GetInt("Key"), stored) << value;
  }
  EXPECT_FALSE(stand.GetBoolOnStand("Absent"));
  world.store().SetInt("Five", 5);
  EXPECT_TRUE(stand.GetBoolOnStand("Five"));
}

}  // namespace
}  // namespace relic::testing
