/*
 * Exposes the find record's fields by name, so templates can carry the points and resting height
 * that the digging code reads.
 */
#include "digging/find_thing.h"

namespace relic {

void FindThing::Reflect(TypeBuilder<FindThing>& t) {
  t.Field("findsCategory", &FindThing::findsCategory)
      .Field("roomType", &FindThing::roomType)
      .Field("heightInStack", &FindThing::heightInStack)
      .Field("points", &FindThing::points)
      .Field("price", &FindThing::price);
}
static const RegisterType<FindThing> registered("FindThing");

}  // namespace relic
