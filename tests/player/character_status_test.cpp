// The status hub: the room openings, their stored flags and their log lines.
#include <gtest/gtest.h>

#include "digging/find_thing.h"
#include "player/character_status.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Checks how CharacterStatus announces room openings and keeps their flags in the world's store.
// The watcher subscribes to the hub's events and reads the flags back through
// CharacterStatus::Instance while an event is still being raised. Its recorded strings therefore
// show what a listener sees at that moment, and the tests compare them with the store after the
// call returns.
class RoomWatcher : public Component {
 public:
  std::vector<std::string> heard;
  // Starts at a count no test passes in, so a 0 proves that the handler ran with an empty list.
  size_t findsSeen = 99;
  void First() { heard.push_back("first:" + std::to_string(CharacterStatus::Instance->_FirstRoomOpen())); }
  void Second() { heard.push_back("second:" + std::to_string(CharacterStatus::Instance->_SecondRoomOpen())); }
  void Third() { heard.push_back("third"); }
  void Museum(const std::vector<FindThing*>& finds) { findsSeen = finds.size(); }
};

class CharacterStatusTest : public WorldTest {
 protected:
  CharacterStatus& hub = world.CreateObject("Hub").Add<CharacterStatus>();
  RoomWatcher& watcher = world.CreateObject("Watcher").Add<RoomWatcher>();
  void SetUp() override {
    hub.OpenFirstRoom.Add(&watcher, &RoomWatcher::First);
    hub.OpenSecondRoom.Add(&watcher, &RoomWatcher::Second);
    hub.OpenThirdRoom.Add(&watcher, &RoomWatcher::Third);
    hub.InMuseum.Add(&watcher, &RoomWatcher::Museum);
  }
};

TEST_F(CharacterStatusTest, OpenRoomRaisesBeforeStoringAndLogs) {
  // The rows share one hub and one store, so their order matters: flags set by earlier rows are
  // still expected in later ones. In the first row the listener hears 0 while the store holds 1
  // afterwards, which pins raising before storing.
  struct Case {
    int room;
    std::vector<std::string> heard;
    const char* log;
    int firstFlag, secondFlag;
  } cases[] = {
      {1, {"first:0"}, "Open 1 room", 1, 0},
      {1, {"first:1"}, "Open 1 room", 1, 0},  // again: raised and logged again, flag stays
      {2, {"second:0"}, "Open 2 room", 1, 1},
      {3, {"third"}, "Open 3 room", 1, 1},
      {0, {}, nullptr, 1, 1},
      {4, {}, nullptr, 1, 1},
  };
  for (const Case& c : cases) {
    watcher.heard.clear();
    // Emptied for each row so that the count of 1 below belongs to this call alone.
    Log::ClearCapture();
    const size_t keysBefore = world.store().Values().size();
    hub.OpenRoom(c.room);
    EXPECT_EQ(watcher.heard, c.heard) << c.room;
    EXPECT_EQ(world.store().GetInt("Museum_firstRoom"), c.firstFlag) << c.room;
    EXPECT_EQ(world.store().GetInt("Museum_secondRoom"), c.secondFlag) << c.room;
    if (c.log) {
      EXPECT_EQ(Log::Count(c.log), 1) << c.room;
    } else {
      // Room numbers outside 1 to 3 leave no log line of any kind.
      EXPECT_TRUE(Log::Captured().empty()) << c.room;
    }
    if (c.room == 3) {
      EXPECT_EQ(world.store().Values().size(), keysBefore) << "room 3 stores nothing";
    }
  }
}

TEST_F(CharacterStatusTest, FlagsReadAnyNonZeroAsTrueAndTheLastHubWins) {
  EXPECT_FALSE(hub._FirstRoomOpen());
  // Written straight to the store, bypassing OpenRoom, to show that the getter reads the stored
  // value and accepts more than 1.
  world.store().SetInt("Museum_secondRoom", 7);
  EXPECT_TRUE(hub._SecondRoomOpen());
  // Instance moves to the new hub as soon as the component is added, without a Step.
  CharacterStatus& second = world.CreateObject("Hub2").Add<CharacterStatus>();
  EXPECT_EQ(CharacterStatus::Instance.Get(), &second);
}

TEST_F(CharacterStatusTest, EnterInMuseumWithNoFindsStillCallsTheHandlers) {
  hub.EnterInMuseum({});
  EXPECT_EQ(watcher.findsSeen, 0u);
}

}  // namespace
}  // namespace relic::testing
