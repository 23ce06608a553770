// An exhibit stand: one place in a museum room where delivered finds turn into money.
//
// A stand holds a fixed set of pieces, each a find model of one category, hidden until a
// find of that category is put on the stand. Lighting a piece plays the stand's effect at
// it, pays the piece's price to the player and records it in the store under
// "Stand_" + object name + "_" + room name + "_" + category name, so lit pieces come back
// after a restart. A stand with a lit piece is open, and only open stands hand their look
// points to visitors, one visitor per point. An arrow above the stand shows, when the
// player enters the museum, whether the player carries a find that fits the stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "digging/find_thing.h"
#include "platform/scene.h"

namespace relic {

class ParticleEffect;

// A place at a stand for one visitor.
struct PointToLook {
  // Where a visitor stands to look at the stand.
  Ref<Transform> point;
  // No visitor holds the point.
  bool isFree = true;

  static void Reflect(TypeBuilder<PointToLook>& t);
};

// The answer of a stand to a visitor asking for a place; the visitor owns it.
struct NexPosition {
  // The look point to walk to; empty when the stand is open and every point is held.
  Ref<Transform> position;
  // The stand was open at the moment of the request.
  bool open = false;
  // The index of the handed-out point in clientsPoints; 0 when none was reserved.
  int index = 0;
};

class Stand : public Component {
 public:
  // The categories of the pieces, one per piece in the order of standsParts; filled at start.
  std::vector<FindsCategory> findsCategory;
  // The museum room of the stand.
  RoomType roomType = RoomType::FirstRoom;
  // The stand pieces.
  std::vector<Ref<FindThing>> standsParts;
  // A piece of the stand is lit; never false again in the scene.
  bool isOpen = false;
  // The look points for visitors, in a fixed order.
  std::vector<PointToLook> clientsPoints;
  // The arrow shown above the stand.
  Ref<SceneObject> arrowObj;
  // The last arrow check found a carried find that fits.
  bool hadSameFind = false;
  // Played at a piece each time it is lit.
  Ref<ParticleEffect> stayEffect;

  void OnStart() override;

  // True when a piece of the stand has this category (the room is not looked at).
  bool CheckCategories(FindsCategory category) const;
  // Lights, pays for and records every piece of the category, in list order.
  void SwitchOnStandPart(FindsCategory categ);
  // Reserves the lowest free look point of an open stand; see NexPosition.
  NexPosition GetFreePointToClient();
  // Frees the look point at an index; nothing for an index outside the list.
  void SetFreePoint(int pointIndx);
  // Shows the arrow when a carried find has a category and room of this stand.
  void CheckPlayersFinds(const std::vector<FindThing*>& finds);
  // Hides the arrow.
  void SwitchOffArrow();
  // Stores 1 under the key when Value is 1, else 0.
  void SetBoolOnStand(const std::string& KeyName, int Value);
  // True when the integer stored under the key is not 0.
  bool GetBoolOnStand(const std::string& KeyName) const;
  // The stored key of this stand's piece of a category.
  std::string PieceKey(FindsCategory category) const;

  static void Reflect(TypeBuilder<Stand>& t);

 private:
  // Reads the pieces at start: untags them, lists their categories, lights the stored ones.
  void FindsWriteCategory();
};

}  // namespace relic
