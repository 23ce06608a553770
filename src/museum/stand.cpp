/*
 * Turns delivered finds into lit pieces, money and stored flags, and hands out places to visitors.
 * OnStart subscribes to the museum events and restores lit pieces from the store, which also sets
 * isOpen. SwitchOnStandPart writes the same keys that the restore reads, and isOpen then decides
 * whether GetFreePointToClient reserves a place, which stays held until SetFreePoint gets its
 * index.
 */
#include "museum/stand.h"

#include "digging/finds_controller.h"
#include "flow/sound_names.h"
#include "platform/effects.h"
#include "platform/world.h"
#include "player/character_status.h"

namespace relic {

void PointToLook::Reflect(TypeBuilder<PointToLook>& t) {
  t.Field("point", &PointToLook::point).Field("isFree", &PointToLook::isFree);
}

void Stand::Reflect(TypeBuilder<Stand>& t) {
  t.Field("roomType", &Stand::roomType)
      .Field("standsParts", &Stand::standsParts)
      .Field("clientsPoints", &Stand::clientsPoints)
      .Field("arrowObj", &Stand::arrowObj)
      .Field("stayEffect", &Stand::stayEffect);
}
static const RegisterType<Stand> registered("Stand");

void Stand::OnStart() {
  arrowObj->SetActive(false);
  CharacterStatus::Instance->InMuseum.Add(this, &Stand::CheckPlayersFinds);
  CharacterStatus::Instance->IsEmpty.Add(this, &Stand::SwitchOffArrow);
  FindsWriteCategory();
}

void Stand::FindsWriteCategory() {
  for (const Ref<FindThing>& part : standsParts) {
    // A piece is never picked up as a loose find.
    part->Object().SetTag("Untagged");
    findsCategory.push_back(part->findsCategory);
    // A restored piece is only shown: it pays nothing and plays no effect, since that happened
    // when it was first lit.
    if (Storage().GetInt(PieceKey(part->findsCategory)) != 0) {
      isOpen = true;
      part->Object().SetActive(true);
    }
  }
}

// The key is built from the object and enum names, so renaming one of them loses the stored
// pieces. Two stands with the same name and room would share their keys.
std::string Stand::PieceKey(FindsCategory category) const {
  std::string key = "Stand_";
  key += Object().name;
  key += '_';
  key += EnumName(roomType);
  key += '_';
  key += EnumName(category);
  return key;
}

bool Stand::CheckCategories(FindsCategory category) const {
  for (FindsCategory own : findsCategory)
    if (own == category) return true;
  return false;
}

void Stand::SwitchOnStandPart(FindsCategory categ) {
  for (const Ref<FindThing>& part : standsParts) {
    if (part->findsCategory != categ) continue;
    SceneObject& piece = part->Object();
    stayEffect->GetTransform().SetPosition(piece.transform.Position());
    stayEffect->Play();
    // Checked before the piece is activated, so the sound plays only for a piece that was still
    // hidden.
    if (!piece.ActiveSelf()) Audio().Play(sounds::PieceLit);
    piece.SetActive(true);
    // Every find put on a stand pays, even for a piece already lit.
    FindsController::Instance->TakeMoney(piece);
    arrowObj->SetActive(false);
    Storage().SetInt(PieceKey(categ), 1);
    isOpen = true;
  }
}

NexPosition Stand::GetFreePointToClient() {
  NexPosition next;
  next.open = isOpen;
  if (!isOpen) {
    // A closed stand reserves nothing: every visitor gets its first point and moves on.
    if (!clientsPoints.empty()) next.position = clientsPoints.front().point;
    return next;
  }
  for (size_t i = 0; i < clientsPoints.size(); ++i) {
    if (!clientsPoints[i].isFree) continue;
    clientsPoints[i].isFree = false;
    next.position = clientsPoints[i].point;
    next.index = static_cast<int>(i);
    return next;
  }
  // The index of 0 returned here is not a reservation; giving it to SetFreePoint would release the
  // first point while another visitor holds it.
  return next;
}

void Stand::SetFreePoint(int pointIndx) {
  if (pointIndx < 0 || static_cast<size_t>(pointIndx) >= clientsPoints.size()) return;
  clientsPoints[static_cast<size_t>(pointIndx)].isFree = true;
}

void Stand::CheckPlayersFinds(const std::vector<FindThing*>& finds) {
  // Cleared first, so a match from an earlier visit does not keep the arrow on. One matching find
  // is enough, but its room and category must both fit.
  hadSameFind = false;
  for (const FindThing* find : finds)
    if (find->roomType == roomType && CheckCategories(find->findsCategory)) hadSameFind = true;
  arrowObj->SetActive(hadSameFind);
}

void Stand::SwitchOffArrow() { arrowObj->SetActive(false); }

void Stand::SetBoolOnStand(const std::string& KeyName, int Value) {
  Storage().SetInt(KeyName, Value == 1 ? 1 : 0);
}

bool Stand::GetBoolOnStand(const std::string& KeyName) const {
  return Storage().GetInt(KeyName) != 0;
}

}  // namespace relic
