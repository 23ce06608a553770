// Reaction pop-ups: which one shows, for how long, and what a new call does to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hud/wow.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Checks which pop-up ShoveWow shows for a word, how long it stays and what the next call does to
// it. The fixture makes three small, three big and one fixed pop-up, all hidden and all recorded
// in `all`, so that Showing() can tell at any time which ones are visible. A call hides the
// current pop-up, chooses one into CurWow, shows it and starts a wait of TimeWaitWow seconds that
// replaces the last wait. The fixture fills the lists before its first step, in which the
// component starts.
class WowTest : public WorldTest {
 protected:
  WowTest() {
    wow.TimeWaitWow = 2.0f;
    for (int i = 0; i < 3; ++i) {
      wow.ListSmallWow.push_back(PopUp("Small" + std::to_string(i)));
      wow.ListBigWow.push_back(PopUp("Big" + std::to_string(i)));
    }
    wow.ObjWow = PopUp("Fixed");
    Step();
  }

  SceneObject& PopUp(const std::string& name) {
    SceneObject& object = world.CreateObject(name);
    // Created hidden, so a pop-up found active later was shown by the component under test.
    object.SetActive(false);
    all.push_back(object);
    return object;
  }
  // The pop-ups showing now.
  std::vector<SceneObject*> Showing() const {
    std::vector<SceneObject*> shown;
    // The reference is tested first because one test destroys a pop-up that stays listed in `all`.
    for (const Ref<SceneObject>& object : all)
      if (object && object->ActiveSelf()) shown.push_back(object.Get());
    return shown;
  }
  static bool Contains(const std::vector<Ref<SceneObject>>& list, const SceneObject* object) {
    // Ref is built from a non-const pointer, hence the cast; the object is only compared, not
    // changed.
    return std::find(list.begin(), list.end(), Ref<SceneObject>(const_cast<SceneObject*>(object))) !=
           list.end();
  }

  std::vector<Ref<SceneObject>> all;
  Wow& wow = world.CreateObject("Wow").Add<Wow>();
};

TEST_F(WowTest, EachKindShowsOnePopUpOfItsOwn) {
  struct Case {
    const char* type;
    const std::vector<Ref<SceneObject>>* from;  // nullptr: the fixed pop-up
  } cases[] = {{"big", &wow.ListBigWow}, {"small", &wow.ListSmallWow}, {"obj", nullptr}};
  for (const Case& c : cases) {
    for (int call = 0; call < 20; ++call) {
      // No frame runs between the 20 calls, so no wait can end. Exactly one visible pop-up
      // therefore means that each call hid the one before it.
      ASSERT_TRUE(world.CallOperation(wow, "ShoveWow", std::string(c.type)));
      const std::vector<SceneObject*> shown = Showing();
      ASSERT_EQ(shown.size(), 1u) << c.type;
      EXPECT_EQ(wow.CurWow.Get(), shown[0]) << c.type;
      if (c.from)
        EXPECT_TRUE(Contains(*c.from, shown[0])) << c.type << " showed " << shown[0]->name;
      else
        EXPECT_EQ(shown[0], wow.ObjWow.Get());
    }
  }
}

TEST_F(WowTest, RandomPicksReachEveryEntryOfTheList) {
  std::vector<int> seen(3, 0);
  for (int call = 0; call < 60; ++call) {
    wow.ShoveWow("big");
    for (size_t i = 0; i < 3; ++i)
      if (wow.CurWow == wow.ListBigWow[i]) ++seen[i];
  }
  // 60 picks over 3 entries average 20 each. The bound of more than 5 is kept far below that, so
  // an uneven random run still passes.
  for (size_t i = 0; i < 3; ++i) EXPECT_GT(seen[i], 5) << "entry " << i;
}

TEST_F(WowTest, APopUpStaysForTimeWaitWowSeconds) {
  wow.ShoveWow("obj");
  StepSeconds(1.9f);
  EXPECT_TRUE(wow.ObjWow->ActiveSelf());
  StepSeconds(0.2f);
  EXPECT_FALSE(wow.ObjWow->ActiveSelf());
}

TEST_F(WowTest, ANewCallHidesTheLastAtOnceAndTheNewOneStaysItsFullTime) {
  // One big pop-up only: the same object is shown twice, so a wait of the first call left
  // running would hide it too early.
  wow.ListBigWow.resize(1);
  wow.ShoveWow("big");
  StepSeconds(1.0f);
  wow.ShoveWow("big");
  // This is 2.9 s after the first call and 1.9 s after the second. The first wait would have ended
  // at 2 s, the second ends at 3 s, and the next step goes to 3.1 s.
  StepSeconds(1.9f);
  EXPECT_TRUE(wow.ListBigWow[0]->ActiveSelf()) << "the first call's wait was ended";
  StepSeconds(0.2f);
  EXPECT_FALSE(wow.ListBigWow[0]->ActiveSelf());

  wow.ShoveWow("small");
  // Kept in a pointer of its own because the next call changes CurWow.
  SceneObject* first = wow.CurWow.Get();
  StepSeconds(0.5f);
  wow.ShoveWow("obj");
  EXPECT_FALSE(first->ActiveSelf()) << "hidden at the second call";
  EXPECT_TRUE(wow.ObjWow->ActiveSelf());
}

TEST_F(WowTest, AnyOtherWordShowsTheLastPopUpAgain) {
  wow.ShoveWow("small");
  SceneObject* last = wow.CurWow.Get();
  // Longer than the 2 s wait: the pop-up is hidden by now, but CurWow still refers to it, and that
  // is what an unknown word shows again.
  StepSeconds(2.5f);
  ASSERT_FALSE(last->ActiveSelf());
  // The words are compared with their case, so "Big" is as unknown as the empty string.
  for (const char* type : {"", "Big", "wow"}) {
    wow.ShoveWow(type);
    EXPECT_EQ(wow.CurWow.Get(), last) << '"' << type << '"';
    EXPECT_EQ(Showing(), std::vector<SceneObject*>{last}) << '"' << type << '"';
  }
  ASSERT_TRUE(world.CallOperation(wow, "ShoveWow"));  // bound without an argument
  EXPECT_EQ(Showing(), std::vector<SceneObject*>{last});
}

TEST_F(WowTest, NothingToShowShowsNothingWithoutAnError) {
  struct Case {
    const char* name;
    const char* type;
    void (*setUp)(Wow&);
  } cases[] = {
      {"no pop-up yet and an unknown word", "again", [](Wow&) {}},
      {"an empty list", "small", [](Wow& w) { w.ListSmallWow.clear(); }},
      {"a destroyed entry", "big",
       [](Wow& w) {
         // With a single entry left, the random pick is bound to land on the destroyed one.
         w.ListBigWow.resize(1);
         // The lists share their pop-ups with the fixture, so this one is gone for the rest of the
         // test. The later steps use only the small and fixed ones.
         Destroy(*w.ListBigWow[0]);
       }},
      {"no fixed pop-up", "obj", [](Wow& w) { w.ObjWow.Reset(); }},
  };
  for (const Case& c : cases) {
    SceneObject& object = world.CreateObject(std::string("Wow ") + c.name);
    // A new component for each case has no CurWow yet, so there is no earlier pop-up it could show
    // again.
    Wow& fresh = object.Add<Wow>();
    fresh.TimeWaitWow = 1.0f;
    fresh.ListSmallWow = wow.ListSmallWow;
    fresh.ListBigWow = wow.ListBigWow;
    fresh.ObjWow = wow.ObjWow;
    c.setUp(fresh);
    Step();  // started; a destroyed entry is gone
    // Cleared after the start, so that only lines logged by the call and its wait are counted.
    Log::ClearCapture();
    fresh.ShoveWow(c.type);
    EXPECT_TRUE(Showing().empty()) << c.name;
    // Goes past the 1 s wait, so an error raised when the wait ends would be caught as well.
    StepSeconds(1.5f);
    EXPECT_TRUE(Log::Captured().empty()) << c.name;
  }

  // An empty list does not fall back to the pop-up shown before.
  wow.ShoveWow("obj");
  wow.ListSmallWow.clear();
  wow.ShoveWow("small");
  EXPECT_TRUE(Showing().empty());
}

}  // namespace
}  // namespace relic::testing
