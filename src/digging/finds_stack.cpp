#include "digging/finds_stack.h"

#include <string>

#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "flow/sound_names.h"
#include "museum/stand.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "player/animator_controller.h"
#include "player/character_status.h"

namespace relic {

void FindsStack::Reflect(TypeBuilder<FindsStack>& t) {
  t.Field("maxShown", &FindsStack::maxShown).Field("countText", &FindsStack::countText);
}
static const RegisterType<FindsStack> registered("FindsStack");

void FindsStack::Init(float jumpF, float jumpDur, Ref<SceneObject> boxpref, float heightBox) {
  findsPlace = GetTransform();
  jumpForce = jumpF;
  jumpDuration = jumpDur;
  yPosThings = findsPlace->Position().y;
  box = boxpref;
  boxHeight = heightBox;
  ShowCount();
}

void FindsStack::TakeFind(SceneObject& find) {
  find.transform.SetParent(&GetTransform());
  // No contact rule may treat it as a find in a tent again.
  find.SetTag("Untagged");
  const glm::vec3 anchor = findsPlace->Position();
  Ref<FindsStack> self(this);
  Ref<SceneObject> thing(find);
  Tweens()
      .Jump(find.transform, {anchor.x, yPosThings, anchor.z}, jumpForce, 1, jumpDuration)
      .OnComplete([self, thing] {
        thing->transform.SetPosition(self->findsPlace->Position());
        self->SwithONOneThing(*thing);
      });
}

void FindsStack::SwithONOneThing(SceneObject& thing) {
  Audio().Play(sounds::FindPickedUp);
  FindsController::Instance->anim->haveFinds = true;
  findsInside.push_back(thing.Get<FindThing>());
  thing.SetActive(false);
  SceneObject& newBox = Copy(*box, findsPlace->Position(), glm::quat(1, 0, 0, 0), &*findsPlace);
  boxesInside.push_back(newBox);
  TakeOnPosition();
}

void FindsStack::TakeOnPosition() {
  CharacterStatus::Instance->HadTakenFinds();
  const glm::vec3 anchor = findsPlace->Position();
  yPosThings = anchor.y;
  for (size_t i = 0; i < boxesInside.size(); ++i) {
    SceneObject& each = *boxesInside[i];
    const bool shown = Shows(i);
    each.SetActive(shown);
    each.transform.SetPosition({anchor.x, yPosThings, anchor.z});
    if (shown) yPosThings += boxHeight;
  }
  ShowCount();
}

bool FindsStack::Shows(size_t index) const { return maxShown <= 0 || index < static_cast<size_t>(maxShown); }

void FindsStack::ShowCount() {
  Text* label = countText.Get();
  if (!label) return;
  const bool tall = !Shows(boxesInside.size() > 0 ? boxesInside.size() - 1 : 0);
  label->Object().SetActive(tall);
  if (tall) label->text = "\u00d7" + std::to_string(boxesInside.size());
}

void FindsStack::PutFind(SceneObject& stand) {
  const Ref<Stand> target(stand.Get<Stand>());
  for (size_t i = 0; i < findsInside.size(); ++i) {
    FindThing& find = *findsInside[i];
    // A carried find is hidden; a shown one is already on its way to a stand.
    if (find.Object().ActiveSelf()) continue;
    if (!target->CheckCategories(find.findsCategory) || target->roomType != find.roomType) continue;
    find.Object().SetActive(true);
    PushThing(find.Object(), stand, static_cast<int>(i));
    if (firstput) {
      CharacterStatus::Instance->OpenRoom(1);
      firstput = false;
    }
    return;
  }
}

void FindsStack::PushThing(SceneObject& thing, SceneObject& stand, int index) {
  Ref<FindsStack> self(this);
  Ref<SceneObject> find(thing);
  Ref<SceneObject> to(stand);
  const FindThing* leaving = findsInside.at(static_cast<size_t>(index));
  Tweens()
      .Jump(thing.transform, stand.transform.Position(), jumpForce, 1, jumpDuration)
      .OnStart([self, leaving] {
        // Another delivery may have left the list between the send and the jump's start,
        // so the find's place is looked up again.
        const auto& carried = self->findsInside;
        for (size_t i = 0; i < carried.size(); ++i)
          if (carried[i] == leaving) return self->DeleteOneBox(static_cast<int>(i));
      })
      .OnComplete([self, find, to, leaving] {
        find->transform.SetParent(&to->transform);
        find->transform.SetPosition(to->transform.Position());
        find->SetActive(false);
        Audio().Play(sounds::StandDelivery);
        Ref<Stand>(to->Get<Stand>())->SwitchOnStandPart(leaving->findsCategory);
        CharacterStatus::Instance->EnterInMuseum(self->findsInside);
        // The delivered find is never shown or read again (the stand's own piece shows it),
        // so it goes at the end of the frame instead of piling up hidden under the stand:
        // kept, a long game would gather thousands of dead objects that every frame walks.
        Destroy(*find);
      });
}

void FindsStack::DeleteOneBox(int index) {
  if (findsInside.empty()) return;
  // The top of the column comes down only when a shown box goes.
  if (Shows(boxesInside.size() - 1)) yPosThings -= boxHeight;
  if (findsInside.size() == 1) {
    // The last carried find is leaving.
    FindsController::Instance->anim->haveFinds = false;
    CharacterStatus::Instance->PutAllFinds();
    yPosThings = findsPlace->Position().y;
  }
  Destroy(*boxesInside.back());
  boxesInside.pop_back();
  findsInside.erase(findsInside.begin() + index);
  ShowCount();
}

}  // namespace relic
