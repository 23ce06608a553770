#include "player/event_data.h"

#include <glm/geometric.hpp>

#include "platform/ui.h"

namespace relic {

namespace {

// Outputs closer than this (squared) to last frame's count as unchanged.
constexpr float kUnchangedSquared = 9.9999994e-11f;

// The direction of a vector; a zero vector stays zero instead of becoming NaN.
glm::vec2 Normalised(glm::vec2 v) {
  const float length = glm::length(v);
  return length > 0.0f ? v / length : glm::vec2(0.0f);
}

}  // namespace

void EventData::Reflect(TypeBuilder<EventData>& t) { t.Field("Speed", &EventData::Speed); }
static const RegisterType<EventData> registered("EventData");

void EventData::OnCreate() {
  McThis = this;
  Input::SetDragTarget(this);
}

bool EventData::ContainsScreenPoint(glm::vec2 screenPoint) const {
  const UiTransform* element = Get<UiTransform>();
  return element && IsActiveAndEnabled() && element->ContainsScreenPoint(screenPoint);
}

void EventData::OnPointerDown(const PointerEvent& event) {
  // An inactive element receives no input.
  if (!IsActiveAndEnabled()) return;
  DataNormal = Normalised(event.delta);
  Data = event;
  DataDelta = Normalised(event.delta) * Speed;
}

void EventData::OnDrag(const PointerEvent& event) {
  if (!IsActiveAndEnabled()) return;
  Data = event;
  DataNormal = Normalised(event.delta);
  DataDelta = event.delta * Speed;
}

void EventData::OnFrame() {
  const glm::vec2 change = DataDelta - _last;
  if (glm::dot(change, change) < kUnchangedSquared) {
    DataDelta = glm::vec2(0.0f);
    DataNormal = glm::vec2(0.0f);
  }
  _last = DataDelta;
}

}  // namespace relic
