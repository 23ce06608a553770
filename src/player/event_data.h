// A reader of the drag and press input on a screen element.
//
// The element registers as the input's drag target when it is created, so it hears the
// presses on its own screen rectangle (its UiTransform on a screen canvas), from whichever
// finger, and the drags that began there; a press elsewhere never reaches it. Each event leaves the pointer's movement, scaled by
// `Speed`, in `DataDelta` and its direction in `DataNormal`; the frame update clears both
// once they have stood unchanged for a frame, so a value lasts one frame update after the
// input that set it. Nothing in the game reads the outputs; the element offers them to
// whoever wants a swipe.
#pragma once

#include <glm/vec2.hpp>

#include "platform/input.h"
#include "platform/scene.h"

namespace relic {

class EventData : public Component, public PointerHandler {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<EventData> McThis;

  // The last pointer movement, scaled by Speed.
  glm::vec2 DataDelta{0.0f};
  // The direction of the last pointer movement: unit length, or zero.
  glm::vec2 DataNormal{0.0f};
  // The last pointer event.
  PointerEvent Data;
  // The scale of DataDelta.
  float Speed = 0.2f;

  // Takes the global slot and the input's drag target.
  void OnCreate() override;
  // True on the element's own rectangle, while it is active and enabled.
  bool ContainsScreenPoint(glm::vec2 screenPoint) const override;
  // Clears the outputs once they have stood unchanged for a frame update.
  void OnFrame() override;
  // A pointer went down on the element: only the direction of its (zero) delta is kept.
  void OnPointerDown(const PointerEvent& event) override;
  // A pointer dragged over the element: its movement since the previous event is kept.
  void OnDrag(const PointerEvent& event) override;

  static void Reflect(TypeBuilder<EventData>& t);

 private:
  // DataDelta as it was at the end of the previous frame update.
  glm::vec2 _last{0.0f};
};

}  // namespace relic
