// The look of an excavation site, chosen by the site's museum room.
//
// The component on the site's object lists one look object per room; `SetType` shows the
// looks of the given room and hides the others.
#pragma once

#include <vector>

#include "digging/find_thing.h"
#include "platform/scene.h"

namespace relic {

class ExcavationVariant : public Component {
 public:
  // One look of a site and the room it belongs to.
  struct Variant {
    RoomType roomType = RoomType::FirstRoom;
    Ref<SceneObject> excavationType;

    static void Reflect(TypeBuilder<Variant>& t);
  };

  std::vector<Variant> variants;

  // Shows every look of room `type` and hides every other one, in list order.
  void SetType(RoomType type);

  static void Reflect(TypeBuilder<ExcavationVariant>& t);
};

}  // namespace relic
