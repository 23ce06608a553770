// The player's costumes: hiding the body for the car ride and swapping the costume set.
//
// The player wears one of two sets of costume objects, the explorer set in the dig area
// and the museum set in the museum, all kept under one holder object. While the player
// rides in the car the holder is hidden; when the player gets out it shows again and every
// costume object flips its active state, so the set that was shown is hidden and the other
// set shows. The scene starts with the explorer set active and the museum set inactive, so
// the first arrival (in the museum) shows the museum set.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/scene.h"

namespace relic {

class CostumeController : public Component {
 public:
  // The area a costume belongs to.
  enum class CostumeType : int32_t { explorer = 0, museum = 1 };

  // One costume object of the player, labelled with its area (nothing reads the label).
  struct Costume {
    Ref<SceneObject> costume;
    CostumeType type = CostumeType::explorer;

    static void Reflect(TypeBuilder<Costume>& t);
  };

  // The holder of the costume objects: the parent of the first costume's object, found by
  // OffCostumes.
  Ref<SceneObject> mainObject;
  // The costume objects of both sets.
  std::vector<Costume> costumes;

  // Hides the holder of the costumes: the player's body disappears.
  void OffCostumes();
  // Shows the holder again and flips every costume object, swapping the shown set.
  void ChangeCostume();

  static void Reflect(TypeBuilder<CostumeController>& t);
};

template <>
struct EnumNames<CostumeController::CostumeType> {
  static constexpr std::array<std::string_view, 2> names{"explorer", "museum"};
};

}  // namespace relic
