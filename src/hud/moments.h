// The moments of play worth a reaction, counted as they happen.
//
// `Moments` watches the world the player changes: the sites it was given (how many are
// open), the museum's stands (how many pieces are lit), the player's worker stack (a worker
// joining it has been hired), the ticket cash pile (emptied by the player: a collection)
// and the status hub's car arrivals (trips). It keeps a running count of each, which the
// guidance reads to see a step done, and when one rises it runs the calls bound to that
// moment in the scene (the reaction pop-ups). The counts are of this scene only: what the
// level starts with (sites opened in an earlier run, lit pieces coming back from the
// store) is taken as the baseline in the first frame, so a reloaded level cheers for
// nothing it did not do.
//
// The car trip's two moments run their calls too: `onTripDeparts` as the player boards
// (the status hub's InCar) and `onTripCrosses` as the trip moves the player to the other
// area (OutCar); the scene binds the screen fade to them.
//
// Income shows as a "+N" floater: a HUD text that moves by `floaterRise` (up when positive)
// and fades over `floaterSeconds` whenever the player's balance grows; money arriving in
// the first half of its life adds to it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"

namespace relic {

class Excavation;
class Stand;
class CashStack;

class Moments : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<Moments> Instance;

  std::vector<Ref<Excavation>> sites;
  std::vector<Ref<Stand>> stands;
  Ref<CashStack> cashPile;
  // A collection from the pile of at least this much is a large one.
  int32_t largeCollection = 0;
  // Run when a site opens, a stand piece lights, a worker is hired, a large sum is collected.
  std::vector<ButtonCall> onSiteOpened;
  std::vector<ButtonCall> onPieceLit;
  std::vector<ButtonCall> onWorkerHired;
  std::vector<ButtonCall> onLargeCollection;
  // Run as the player boards the car, and as the trip moves the player across.
  std::vector<ButtonCall> onTripDeparts;
  std::vector<ButtonCall> onTripCrosses;
  // The income floater: a text on the HUD, its move in canvas units (up when positive) and
  // its life in seconds.
  Ref<Text> floater;
  float floaterRise = 0.0f;
  float floaterSeconds = 1.0f;

  // Counts since the scene started.
  int32_t SitesOpened() const { return sitesOpened_; }
  int32_t PiecesLit() const { return piecesLit_; }
  int32_t WorkersHired() const { return workersHired_; }
  int32_t Collections() const { return collections_; }
  int32_t Trips() const { return trips_; }

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;

  static void Reflect(TypeBuilder<Moments>& t);

 private:
  // The car has arrived at the end of a trip.
  void Arrived() { ++trips_; }
  void Departs() { RunCalls(*this, "InCar", "onTripDeparts", onTripDeparts); }
  void Crosses() { RunCalls(*this, "OutCar", "onTripCrosses", onTripCrosses); }
  // What the watched things show now.
  int32_t OpenSites() const;
  int32_t LitPieces() const;
  // Shows `amount` more on the floater.
  void Float(int32_t amount);
  // Moves and fades the floater.
  void AnimateFloater(float dt);

  bool baseline_ = false;
  int32_t openSites_ = 0;
  int32_t litPieces_ = 0;
  size_t following_ = 0;
  int32_t pileCash_ = 0;
  int32_t money_ = 0;
  int32_t sitesOpened_ = 0;
  int32_t piecesLit_ = 0;
  int32_t workersHired_ = 0;
  int32_t collections_ = 0;
  int32_t trips_ = 0;
  // The floater: its rest position, its age (negative while hidden) and the sum it shows.
  glm::vec2 floaterHome_{0.0f};
  float floaterAge_ = -1.0f;
  int32_t floated_ = 0;
};

}  // namespace relic
