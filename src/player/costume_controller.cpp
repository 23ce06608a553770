#include "player/costume_controller.h"

namespace relic {

void CostumeController::Costume::Reflect(TypeBuilder<Costume>& t) {
  t.Field("costume", &Costume::costume).Field("type", &Costume::type);
}

void CostumeController::Reflect(TypeBuilder<CostumeController>& t) {
  t.Field("mainObject", &CostumeController::mainObject)
      .Field("costumes", &CostumeController::costumes)
      .Operation("OffCostumes", &CostumeController::OffCostumes)
      .Operation("ChangeCostume", &CostumeController::ChangeCostume);
}
static const RegisterType<CostumeController> registered("CostumeController");

void CostumeController::OffCostumes() {
  // The scene must give the first costume a parent; without one, mainObject stays empty
  // and the deactivation below reports the missing reference.
  Transform* holder = costumes.at(0).costume->transform.Parent();
  mainObject = holder ? &holder->Object() : nullptr;
  mainObject->SetActive(false);
}

void CostumeController::ChangeCostume() {
  mainObject->SetActive(true);
  for (const Costume& entry : costumes) {
    SceneObject& object = *entry.costume;
    object.SetActive(!object.ActiveInHierarchy());
  }
}

}  // namespace relic
