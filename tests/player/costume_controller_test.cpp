// The player's costumes: hiding the body for the ride and swapping the set on arrival.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene_loading.h"
#include "player/costume_controller.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

using CostumeType = CostumeController::CostumeType;

// A player whose costume holder carries two explorer pieces (shown at scene start) and two
// museum pieces (hidden), listed interleaved as a scene may list them.
class CostumeControllerTest : public WorldTest {
 protected:
  // Members are initialised in declaration order, so the player has to come before the holder
  // placed under it and the component added to it.
  SceneObject& player = world.CreateObject("Player");
  SceneObject& holder = world.CreateObject("Costumes", &player.transform);
  CostumeController& costumes = player.Add<CostumeController>();
  std::vector<SceneObject*> explorer, museum;

  void SetUp() override {
    // The list ends up as ExplorerHat, MuseumHat, ExplorerCoat, MuseumCoat, so a swap can't rely
    // on each set being contiguous.
    for (const char* piece : {"Hat", "Coat"}) {
      SceneObject& e = world.CreateObject(std::string("Explorer") + piece, &holder.transform);
      SceneObject& m = world.CreateObject(std::string("Museum") + piece, &holder.transform);
      // Only the museum pieces start switched off, which makes "explorer" the set shown before the
      // first trip.
      m.SetActive(false);
      explorer.push_back(&e);
      museum.push_back(&m);
      costumes.costumes.push_back({&e, CostumeType::explorer});
      costumes.costumes.push_back({&m, CostumeType::museum});
    }
    Step();
  }

  // "explorer", "museum", or "mixed" for the set shown when the holder is visible.
  std::string ShownSet() const {
    // Each flag holds until one piece disproves it: an active piece clears its set's hidden flag,
    // an inactive one its shown flag. With ExplorerHat on and ExplorerCoat off both explorer flags
    // fall, and the answer is "mixed". ActiveSelf reads a piece's own switch, so the result is the
    // same while the holder is off.
    bool explorerShown = true, museumShown = true, explorerHidden = true, museumHidden = true;
    for (SceneObject* o : explorer) (o->ActiveSelf() ? explorerHidden : explorerShown) = false;
    for (SceneObject* o : museum) (o->ActiveSelf() ? museumHidden : museumShown) = false;
    if (explorerShown && museumHidden) return "explorer";
    if (museumShown && explorerHidden) return "museum";
    return "mixed";
  }
};

TEST_F(CostumeControllerTest, EachTripHidesTheBodyAndArrivalShowsTheOtherSet) {
  EXPECT_FALSE(costumes.mainObject) << "unset until the first ride";
  // Three trips, because the third shows that the swap keeps alternating after returning to the
  // starting set.
  const char* arrivals[] = {"museum", "explorer", "museum"};
  for (const char* expected : arrivals) {
    const std::string before = ShownSet();
    // OffCostumes comes first in a trip: it fills mainObject with the holder that ChangeCostume is
    // expected to show again.
    costumes.OffCostumes();
    EXPECT_EQ(costumes.mainObject.Get(), &holder);
    EXPECT_FALSE(holder.ActiveSelf()) << "the body vanishes into the car";
    EXPECT_EQ(ShownSet(), before) << "hiding the holder leaves the pieces as they were";
    costumes.ChangeCostume();
    EXPECT_TRUE(holder.ActiveSelf());
    EXPECT_EQ(ShownSet(), expected);
  }
}

TEST_F(CostumeControllerTest, EveryPieceFlipsEvenWhenTheSetsAreMixed) {
  // A piece switched by hand flips with the rest: each object changes state on arrival.
  explorer[1]->SetActive(false);
  // Going in, only ExplorerHat is on. Coming out, it alone is off and the other three are on, so
  // the swap inverts each piece's own state instead of choosing a set by its type.
  costumes.OffCostumes();
  costumes.ChangeCostume();
  EXPECT_FALSE(explorer[0]->ActiveSelf());
  EXPECT_TRUE(explorer[1]->ActiveSelf());
  EXPECT_TRUE(museum[0]->ActiveSelf());
  EXPECT_TRUE(museum[1]->ActiveSelf());
}

TEST_F(CostumeControllerTest, AListWithoutAPlacedFirstPieceIsReportedNotACrash) {
  struct Case {
    const char* name;
    bool emptyList;
  } cases[] = {{"no costumes at all", true}, {"first costume at the scene root", false}};
  for (const Case& c : cases) {
    CostumeController& broken = world.CreateObject(c.name).Add<CostumeController>();
    // The piece is created without a parent, so there is no holder to be found through it.
    if (!c.emptyList) broken.costumes.push_back({&world.CreateObject("Loose"), CostumeType::explorer});
    // Guard runs the call and is expected to return false here, meaning that OffCostumes failed
    // inside it and the test carries on.
    EXPECT_FALSE(world.Guard(broken, "OffCostumes", [&] { broken.OffCostumes(); })) << c.name;
    // The failure must leave mainObject unset, not pointing at something half found.
    EXPECT_FALSE(broken.mainObject) << c.name;
  }
  EXPECT_TRUE(holder.ActiveSelf()) << "the real player's costumes are untouched";
}

class CostumeControllerSceneTest : public WorldTest {};

TEST_F(CostumeControllerSceneTest, SceneFilesSetTheCostumeList) {
  // The costume paths name children that appear later in the same text, so references have to
  // resolve against the whole scene, not just the objects read so far.
  auto roots = world.assets().BuildFromText("costumes", R"({"objects": [
    {"name": "Player", "components": [{"type": "CostumeController", "costumes": [
        {"costume": "Player/Costumes/Hat", "type": "explorer"},
        {"costume": "Player/Costumes/Cap", "type": "museum"}]}],
     "children": [{"name": "Costumes", "children": [{"name": "Hat"}, {"name": "Cap", "active": false}]}]}
  ]})");
  world.AdoptScene("costumes", roots);
  auto* costumes = world.Find("Player")->Get<CostumeController>();
  ASSERT_NE(costumes, nullptr);
  ASSERT_EQ(costumes->costumes.size(), 2u);
  // Compares object identity, which shows that the path led to the adopted scene's own Hat and not
  // to a copy.
  EXPECT_EQ(costumes->costumes[0].costume.Get(), world.Find("Player/Costumes/Hat"));
  EXPECT_EQ(costumes->costumes[1].type, CostumeType::museum);
  EXPECT_EQ(EnumName(CostumeType::museum), "museum");
  // Runs a whole trip on the loaded data: Cap starts inactive and Hat active, and both must have
  // changed over by the end.
  costumes->OffCostumes();
  costumes->ChangeCostume();
  EXPECT_TRUE(world.Find("Player/Costumes/Cap")->ActiveSelf());
  EXPECT_FALSE(world.Find("Player/Costumes/Hat")->ActiveSelf());
}

}  // namespace
}  // namespace relic::testing
