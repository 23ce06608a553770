// The column of boxes the player carries finds in.
//
// The component sits on the column's anchor object in the player's hierarchy. A find taken
// from a tent jumps onto the top of the column, is hidden under the anchor and replaced by a
// box; a carried find is never seen, a box stands for it. Bumping into an exhibit stand
// sends the earliest carried find the stand takes (same category and room) back out in a
// jump onto the stand; the top box vanishes as the jump begins, since boxes are
// interchangeable. A find already on its way to a stand is not sent again, and it leaves
// the lists by identity when its jump starts, so two stands bumped in one frame each get a
// find of their own. While at least one find is carried, the player's `haveFinds` flag is set,
// which keeps the player from digging, paying and hiring. The first delivery of each scene
// opens museum room 1. Nothing here is stored: carried finds end with the scene.
//
// A tall load would rise out of the picture, so the column shows at most `maxShown` boxes
// (0: all of them); the boxes beyond are kept, hidden at the top, and the count label
// `countText` above the column says how many are carried ("×25") while some are hidden.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene.h"

namespace relic {

class Text;

class FindThing;

class FindsStack : public Component {
 public:
  // The anchor: this component's own transform.
  Ref<Transform> findsPlace;
  // Jump height and duration of a find jumping onto the column or to a stand.
  float jumpForce = 0.0f;
  float jumpDuration = 0.0f;
  // The carried finds, earliest taken first. They are hidden children of the anchor.
  std::vector<FindThing*> findsInside;
  // The boxes of the column, bottom first.
  std::vector<Ref<SceneObject>> boxesInside;
  // World height of the top of the column: where the next box goes and a taken find aims.
  float yPosThings = 0.0f;
  // True until the first delivery of the scene.
  bool firstput = true;
  // The box template and the vertical distance between two boxes.
  Ref<SceneObject> box;
  float boxHeight = 0.0f;
  // The most boxes shown (0: no limit), and the label that counts a taller load.
  int32_t maxShown = 0;
  Ref<Text> countText;

  // Takes the settings from the player rig and anchors the column at this transform.
  void Init(float jumpF, float jumpDur, Ref<SceneObject> boxpref, float heightBox);
  // Takes a find lying in a tent: it jumps onto the column and becomes a box on landing.
  void TakeFind(SceneObject& find);
  // Sends the earliest carried find that the stand takes onto the stand; one per call.
  void PutFind(SceneObject& stand);

  // A taken find has landed: hides it, adds a box and lays out the column.
  void SwithONOneThing(SceneObject& thing);
  // Announces the taken find and stacks the boxes upwards from the anchor.
  void TakeOnPosition();
  // Jumps a carried find at `index` of findsInside onto the stand.
  void PushThing(SceneObject& thing, SceneObject& stand, int index);
  // Removes the top box and the carried find at `index`; nothing when none is carried.
  void DeleteOneBox(int index);

  static void Reflect(TypeBuilder<FindsStack>& t);

 private:
  // The box at `index` of the column is shown.
  bool Shows(size_t index) const;
  // Shows the count label while some boxes are hidden.
  void ShowCount();
};

}  // namespace relic
