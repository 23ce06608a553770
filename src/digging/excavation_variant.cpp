/*
 * Switches a site's looks by room, from a list filled through the reflected fields.
 */
#include "digging/excavation_variant.h"

namespace relic {

void ExcavationVariant::Variant::Reflect(TypeBuilder<Variant>& t) {
  t.Field("roomType", &Variant::roomType).Field("excavationType", &Variant::excavationType);
}

void ExcavationVariant::Reflect(TypeBuilder<ExcavationVariant>& t) {
  t.Field("variants", &ExcavationVariant::variants);
}
static const RegisterType<ExcavationVariant> registered("ExcavationVariant");

void ExcavationVariant::SetType(RoomType type) {
  // An object listed twice ends with its last entry's state, so a later non-matching room hides
  // it.
  for (const Variant& variant : variants)
    variant.excavationType->SetActive(variant.roomType == type);
}

}  // namespace relic
