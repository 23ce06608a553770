// The progress bar of an excavation site: a slider that shows the current find's points
// as they grow.
//
// Each added amount moves the slider smoothly to the new total in half a second; the
// slider itself caps what it shows at its maximum, the current find's points. Emptying
// the bar also ends a move still under way, so the bar does not fill up again after it.
#pragma once

#include "platform/scene.h"
#include "platform/tween.h"

namespace relic {

class Slider;

class PointsBar : public Component {
 public:
  // The slider of the bar.
  Ref<Slider> slider;
  // The value the slider is moving to.
  float valueProgress = 0.0f;

  // Sets the slider's maximum.
  void SetMaxValus(float maxValues);
  // Adds an amount and moves the slider to the new total over 0.5 seconds.
  void SetValues(float price);
  // Empties the bar at once.
  void SetEmpty();

  static void Reflect(TypeBuilder<PointsBar>& t);

 private:
  // The running move of the slider, ended when the bar is emptied.
  Tween progress_;
};

}  // namespace relic
