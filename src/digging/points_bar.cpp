/*
 * Keeps a running total of points and animates the slider towards it, from whatever value it
 * currently shows.
 */
#include "digging/points_bar.h"

#include "platform/ui.h"

namespace relic {

void PointsBar::Reflect(TypeBuilder<PointsBar>& t) { t.Field("slider", &PointsBar::slider); }
static const RegisterType<PointsBar> registered("PointsBar");

void PointsBar::SetMaxValus(float maxValues) { slider->SetMaxValue(maxValues); }

void PointsBar::SetValues(float price) {
  valueProgress += price;
  Slider& bar = *slider;
  progress_ = Tweens().Value(Ref<Component>(&bar), bar.Value(), valueProgress, 0.5f,
                             [&bar](float value) { bar.SetValue(value); });
}

void PointsBar::SetEmpty() {
  progress_.Kill();
  // Left as it was, the old total would be added to the next amount.
  valueProgress = 0.0f;
  slider->SetValue(0.0f);
}

}  // namespace relic
