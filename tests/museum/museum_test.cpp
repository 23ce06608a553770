// The museum's look: the inside/outside flip on each exit from the entrance volume with the
// stand events it raises, and the second room's look from the stored flag and on opening,
// with its wall pieces following the inside flag once the room is open.
#include "museum/museum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digging/find_thing.h"
#include "player/character_status.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Records the two stand events the museum raises, in order.
class StandEvents : public Component {
 public:
  std::vector<std::string> raised;
  std::vector<std::vector<FindThing*>> carried;

  void OnStart() override {
    CharacterStatus::Instance->InMuseum.Add(this, &StandEvents::OnInMuseum);
    CharacterStatus::Instance->IsEmpty.Add(this, &StandEvents::OnIsEmpty);
  }
  void OnInMuseum(const std::vector<FindThing*>& finds) {
    raised.push_back("InMuseum");
    carried.push_back(finds);
  }
  void OnIsEmpty() { raised.push_back("IsEmpty"); }
};

class MuseumTest : public WorldTest {
 protected:
  MuseumTest() {
    SceneObject& hubObject = world.CreateObject("Hub");
    hub = &hubObject.Add<CharacterStatus>();
    events = &hubObject.Add<StandEvents>();
  }

  // The museum with its nine pieces, each set to the opposite of its start-up look so that
  // the start-up pass shows in every one.
  Museum& MakeMuseum() {
    SceneObject& building = world.CreateObject("Museum");
    Museum& museum = building.Add<Museum>();
    auto piece = [&](const char* name, bool active) {
      SceneObject& object = world.CreateObject(name, &building.transform);
      object.SetActive(active);
      return Ref<SceneObject>(object);
    };
    museum.sideWallLeft = piece("SideWallLeft", false);
    museum.racks = piece("Racks", true);
    museum.stopSign = piece("StopSign", false);
    museum.boxes = piece("Boxes", false);
    museum.darkPlane = piece("DarkPlane", false);
    museum.sideWall_part1 = piece("SideWall1", false);
    museum.sideWall_part2 = piece("SideWall2", false);
    museum.sideWall_part3 = piece("SideWall3", false);
    museum.frontWall_r2 = piece("FrontWall2", false);
    Step();
    return museum;
  }

  // The second room's four wall pieces: all shown, all hidden, or mixed (a fault).
  static std::string WallPieces(const Museum& m) {
    const int shown = m.sideWall_part1->ActiveSelf() + m.sideWall_part2->ActiveSelf() +
                      m.sideWall_part3->ActiveSelf() + m.frontWall_r2->ActiveSelf();
    return shown == 4 ? "shown" : shown == 0 ? "hidden" : "mixed";
  }
  // The rest of the second room: its closed look or its open look (or a mix, a fault).
  static std::string RoomLook(const Museum& m) {
    const bool closed = !m.racks->ActiveSelf() && m.stopSign->ActiveSelf() && m.boxes->ActiveSelf() &&
                        m.darkPlane->ActiveSelf();
    const bool open = m.racks->ActiveSelf() && !m.stopSign->ActiveSelf() && !m.boxes->ActiveSelf() &&
                      !m.darkPlane->ActiveSelf();
    return closed ? "closed" : open ? "open" : "mixed";
  }

  CharacterStatus* hub = nullptr;
  StandEvents* events = nullptr;
};

TEST_F(MuseumTest, EachExitFlipsBetweenInsideAndOutside) {
  Museum& museum = MakeMuseum();
  EXPECT_FALSE(museum.enter);
  EXPECT_TRUE(museum.sideWallLeft->ActiveSelf()) << "the outside look at start-up";

  SceneObject& vase = world.CreateObject("Vase");
  FindThing& find = vase.Add<FindThing>();
  const std::vector<FindThing*> carrying{&find};
  const std::vector<FindThing*> nothing;
  struct Exit {
    const std::vector<FindThing*>* carried;
    bool inside;
    const char* event;
  };
  const Exit exits[] = {
      {&carrying, true, "InMuseum"}, {&carrying, false, "IsEmpty"},
      {&nothing, true, "InMuseum"},  {&nothing, false, "IsEmpty"},
      {&carrying, true, "InMuseum"},
  };
  for (size_t i = 0; i < std::size(exits); ++i) {
    SCOPED_TRACE("exit " + std::to_string(i + 1));
    const Exit& exit = exits[i];
    events->raised.clear();
    events->carried.clear();
    museum.ChangeDisplayWall(*exit.carried);
    EXPECT_EQ(museum.enter, exit.inside);
    EXPECT_EQ(museum.sideWallLeft->ActiveSelf(), !exit.inside) << "the left wall hides inside";
    EXPECT_EQ(events->raised, std::vector<std::string>{exit.event});
    if (exit.inside) {
      ASSERT_EQ(events->carried.size(), 1u);
      EXPECT_EQ(events->carried[0], *exit.carried) << "the carried finds go to the stands";
    }
    EXPECT_EQ(WallPieces(museum), "shown") << "a closed second room keeps its walls";
    EXPECT_EQ(RoomLook(museum), "closed");
  }
}

TEST_F(MuseumTest, TheSecondRoomsLookComesFromTheStoredFlagAndFromItsOpening) {
  struct Case {
    const char* what;
    bool stored;
    int openAfterExit;  // raise OpenSecondRoom after this many exits; -1 never
    // After start-up and after exits 1 to 4: the room's look and its wall pieces.
    std::vector<std::string> looks;
    std::vector<std::string> walls;
  };
  const Case cases[] = {
      {"closed throughout", false, -1,
       {"closed", "closed", "closed", "closed", "closed"}, {"shown", "shown", "shown", "shown", "shown"}},
      {"open at load", true, -1,
       {"open", "open", "open", "open", "open"}, {"shown", "hidden", "shown", "hidden", "shown"}},
      {"opened while outside", false, 0,
       {"open", "open", "open", "open", "open"}, {"shown", "hidden", "shown", "hidden", "shown"}},
      {"opened while inside: the walls wait for the next flips", false, 1,
       {"closed", "open", "open", "open", "open"}, {"shown", "shown", "shown", "hidden", "shown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub->Set_SecondRoomOpen(c.stored);
    Museum& museum = MakeMuseum();
    EXPECT_EQ(museum.secondRoomisOpen, c.stored);
    const std::vector<FindThing*> nothing;
    for (int exits = 0; exits <= 4; ++exits) {
      SCOPED_TRACE("after exit " + std::to_string(exits));
      if (exits > 0) museum.ChangeDisplayWall(nothing);
      if (exits == c.openAfterExit) {
        hub->OpenSecondRoom.Raise();
        EXPECT_TRUE(museum.secondRoomisOpen);
      }
      EXPECT_EQ(RoomLook(museum), c.looks[static_cast<size_t>(exits)]);
      EXPECT_EQ(WallPieces(museum), c.walls[static_cast<size_t>(exits)]);
    }
    world.Destroy(museum.Object());
    Step();
  }
}

TEST_F(MuseumTest, TheLastMuseumCreatedIsTheOneTheContactRulesReach) {
  Museum& first = MakeMuseum();
  EXPECT_EQ(Museum::Instance.Get(), &first);
  Museum& second = MakeMuseum();
  EXPECT_EQ(Museum::Instance.Get(), &second);
}

}  // namespace
}  // namespace relic::testing
