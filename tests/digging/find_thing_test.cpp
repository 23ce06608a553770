// The find record's enumerations: their declared names are part of stored keys.
#include <gtest/gtest.h>

#include "digging/find_thing.h"
#include "platform/scene_loading.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

TEST(FindThingNames, EveryValueHasItsDeclaredNameAndBack) {
  const std::pair<FindsCategory, const char*> categories[] = {
      {FindsCategory::Bracelet, "Bracelet"}, {FindsCategory::Vase5, "Vase5"},
      {FindsCategory::DinoTrace, "DinoTrace"}, {FindsCategory::DinoSkeleton_leg1, "DinoSkeleton_leg1"},
      {FindsCategory::DinoSkeleton_tail, "DinoSkeleton_tail"}};
  for (auto [value, name] : categories) {
    EXPECT_EQ(EnumName(value), name);
    // Starts as value zero, so a lookup that reported success without writing its result would
    // fail the comparison for a category with a nonzero number.
    FindsCategory back{};
    EXPECT_TRUE(EnumFromName(name, back));
    EXPECT_EQ(back, value);
  }
  // Walks numbers 0 to 17 through name and back. Two categories sharing one name would be caught
  // here, since the lookup gives a single number for that name and it cannot equal both.
  for (int i = 0; i < 18; ++i) {
    FindsCategory back{};
    EXPECT_TRUE(EnumFromName(EnumName(static_cast<FindsCategory>(i)), back));
    EXPECT_EQ(static_cast<int>(back), i);
  }
  EXPECT_EQ(EnumName(RoomType::FirstRoom), "FirstRoom");
  EXPECT_EQ(EnumName(RoomType::ThirdRoom), "ThirdRoom");
  // 18 is the first number past the last category and -1 lies below the first room. Both must
  // throw rather than give a name that could end up in a stored key.
  EXPECT_THROW(EnumName(static_cast<FindsCategory>(18)), std::out_of_range);
  EXPECT_THROW(EnumName(static_cast<RoomType>(-1)), std::out_of_range);
}

class FindThingFile : public WorldTest {};

TEST_F(FindThingFile, ASceneSetsEveryField) {
  // The enum fields are written by their declared names, so this follows the same names from scene
  // text into a live component.
  std::vector<SceneObject*> roots = world.assets().BuildFromText("scenes/Finds.json", R"({"objects": [
    {"name": "Head", "components": [{"type": "FindThing", "findsCategory": "DinoSkeleton_head",
      "roomType": "SecondRoom", "heightInStack": 0.4, "points": 12, "price": 30}]}]})");
  world.AdoptScene("Finds", roots);
  const FindThing& find = *world.Find("Head")->Get<FindThing>();
  EXPECT_EQ(find.findsCategory, FindsCategory::DinoSkeleton_head);
  EXPECT_EQ(find.roomType, RoomType::SecondRoom);
  EXPECT_FLOAT_EQ(find.heightInStack, 0.4f);
  EXPECT_EQ(find.points, 12);
  EXPECT_EQ(find.price, 30);
}

}  // namespace
}  // namespace relic::testing
