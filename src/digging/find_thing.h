// The find record: what a find is, which museum room it belongs to, where it rests in a
// tent, how many digging points it needs and what its stand piece pays.
//
// The same record sits on find templates, tent copies, carried finds and stand pieces.
// It has no behaviour; the scene sets its values and nothing changes them at run time.
// The declared names of `FindsCategory` and `RoomType` are part of stored keys, so they
// are listed once here and converted only through `EnumName`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/scene.h"

namespace relic {

enum class FindsCategory : int32_t {
  Bracelet = 0,
  Bracelet2 = 1,
  Crown = 2,
  Crown2 = 3,
  Vase1 = 4,
  Vase2 = 5,
  Vase3 = 6,
  Vase4 = 7,
  Vase5 = 8,
  DinoSkull = 9,
  DinoTrace = 10,
  Egg1 = 11,
  Egg2 = 12,
  DinoSkeleton_body = 13,
  DinoSkeleton_head = 14,
  DinoSkeleton_leg1 = 15,
  DinoSkeleton_leg2 = 16,
  DinoSkeleton_tail = 17,
};

template <>
struct EnumNames<FindsCategory> {
  static constexpr std::array<std::string_view, 18> names{
      "Bracelet",          "Bracelet2",         "Crown",             "Crown2",
      "Vase1",             "Vase2",             "Vase3",             "Vase4",
      "Vase5",             "DinoSkull",         "DinoTrace",         "Egg1",
      "Egg2",              "DinoSkeleton_body", "DinoSkeleton_head", "DinoSkeleton_leg1",
      "DinoSkeleton_leg2", "DinoSkeleton_tail"};
};

enum class RoomType : int32_t { FirstRoom = 0, SecondRoom = 1, ThirdRoom = 2 };

template <>
struct EnumNames<RoomType> {
  static constexpr std::array<std::string_view, 3> names{"FirstRoom", "SecondRoom", "ThirdRoom"};
};

class FindThing : public Component {
 public:
  FindsCategory findsCategory = FindsCategory::Bracelet;
  RoomType roomType = RoomType::FirstRoom;
  float heightInStack = 0.0f;
  int32_t points = 0;
  int32_t price = 0;

  static void Reflect(TypeBuilder<FindThing>& t);
};

}  // namespace relic
