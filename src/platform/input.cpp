#include "platform/input.h"

#include <algorithm>
#include <array>
#include <utility>

#include <glm/geometric.hpp>

namespace relic {

namespace {

// Maps a stick vector (length 1 at full travel) to the game's output: zero up to the dead
// zone, then rising linearly to 1 at full travel, direction kept, length never above 1.
glm::vec2 RadialDeadZone(glm::vec2 v, float deadZone) {
  const float length = glm::length(v);
  const float zone = std::max(deadZone, 0.0f);
  const float travel = std::min(length, 1.0f);
  if (travel <= zone) {
    return glm::vec2(0.0f);
  }
  return v / length * ((travel - zone) / (1.0f - zone));
}

// A vector no longer than 1, same direction.
glm::vec2 ClampLength(glm::vec2 v) {
  const float length = glm::length(v);
  return length > 1.0f ? v / length : v;
}

// A pointer followed from down to up, to tell a tap from a drag.
struct TrackedPointer {
  bool down = false;
  bool wandered = false;  // went tapSlop or farther from where it went down
  int id = 0;
  glm::vec2 start{0.0f};
  double startSeconds = 0.0;
  bool onTarget = false;  // went down on the drag target: its drags go there
  glm::vec2 last{0.0f};   // its position at its last event delivered to the target
};

struct InputState {
  ::relic::Joystick joystick;
  std::array<bool, static_cast<size_t>(Key::Count)> keys{};
  glm::vec2 gamepad{0.0f};
  glm::vec2 scripted{0.0f};

  PointerHandler* dragTarget = nullptr;
  BackHandler* backTarget = nullptr;

  std::array<TrackedPointer, Input::maxPointers> pointers{};

  // Pending taps, a ring: the oldest at tapHead.
  std::array<glm::vec2, Input::tapQueueCapacity> taps{};
  int tapHead = 0;
  int tapCount = 0;
  bool confirm = false;  // a confirm press not yet taken
};

InputState& State() {
  static InputState state;
  return state;
}

bool KeyDown(Key key) { return State().keys[static_cast<size_t>(key)]; }

// The keyboard as a stick: -1, 0 or 1 on each axis, y up.
glm::vec2 KeyboardVector() {
  const float right = KeyDown(Key::D) || KeyDown(Key::Right) ? 1.0f : 0.0f;
  const float left = KeyDown(Key::A) || KeyDown(Key::Left) ? 1.0f : 0.0f;
  const float up = KeyDown(Key::W) || KeyDown(Key::Up) ? 1.0f : 0.0f;
  const float down = KeyDown(Key::S) || KeyDown(Key::Down) ? 1.0f : 0.0f;
  return {right - left, up - down};
}

TrackedPointer* FindPointer(int id) {
  for (TrackedPointer& pointer : State().pointers) {
    if (pointer.down && pointer.id == id) {
      return &pointer;
    }
  }
  return nullptr;
}

void PushTap(glm::vec2 position) {
  InputState& s = State();
  if (s.tapCount == Input::tapQueueCapacity) {
    return;
  }
  s.taps[static_cast<size_t>((s.tapHead + s.tapCount) % Input::tapQueueCapacity)] = position;
  ++s.tapCount;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Joystick

bool Joystick::PointerDown(int id, float x, float y) {
  // The same id going down again means its release was lost: it simply starts over.
  if (held_ && id != pointerId_) {
    return false;
  }
  held_ = true;
  pointerId_ = id;
  centre_ = {x, y};
  pointer_ = centre_;
  return true;
}

void Joystick::PointerMove(int id, float x, float y) {
  if (IsStickPointer(id)) {
    pointer_ = {x, y};
  }
}

void Joystick::PointerUp(int id) {
  if (IsStickPointer(id)) {
    held_ = false;
  }
}

void Joystick::Release() { held_ = false; }

glm::vec2 Joystick::Knob() const {
  const glm::vec2 offset = pointer_ - centre_;
  const float length = glm::length(offset);
  if (length <= radius) {
    return pointer_;
  }
  return centre_ + offset * (std::max(radius, 0.0f) / length);
}

glm::vec2 Joystick::Value() const {
  if (!held_ || radius <= 0.0f) {
    return glm::vec2(0.0f);
  }
  const glm::vec2 offset = (pointer_ - centre_) / radius;
  return RadialDeadZone({offset.x, -offset.y}, deadZone);
}

// ---------------------------------------------------------------------------------------
// PointerHandler

PointerHandler::~PointerHandler() {
  if (Input::DragTarget() == this) {
    Input::SetDragTarget(nullptr);
  }
}

BackHandler::~BackHandler() {
  if (Input::BackTarget() == this) Input::SetBackTarget(nullptr);
}

// ---------------------------------------------------------------------------------------
// Input

float Input::Axis(std::string_view name) {
  const InputState& s = State();
  const glm::vec2 sum = s.joystick.Value() + KeyboardVector() +
                        RadialDeadZone(s.gamepad, gamepadDeadZone) + s.scripted;
  const glm::vec2 combined = ClampLength(sum);
  if (name == "Horizontal") {
    return combined.x;
  }
  if (name == "Vertical") {
    return combined.y;
  }
  return 0.0f;
}

void Input::PointerDown(int id, float x, float y, double seconds) {
  InputState& s = State();
  const glm::vec2 position{x, y};

  TrackedPointer* tracked = FindPointer(id);
  if (tracked == nullptr) {
    auto freeSlot = std::find_if(s.pointers.begin(), s.pointers.end(),
                                 [](const TrackedPointer& p) { return !p.down; });
    tracked = freeSlot == s.pointers.end() ? nullptr : &*freeSlot;
  }
  s.joystick.PointerDown(id, x, y);
  if (tracked == nullptr) {
    return;
  }
  const bool onTarget = s.dragTarget != nullptr && s.dragTarget->ContainsScreenPoint(position);
  *tracked = {true, false, id, position, seconds, onTarget, position};
  if (onTarget) {
    s.dragTarget->OnPointerDown({id, position, glm::vec2(0.0f)});
  }
}

void Input::PointerMove(int id, float x, float y) {
  InputState& s = State();
  const glm::vec2 position{x, y};

  s.joystick.PointerMove(id, x, y);
  TrackedPointer* tracked = FindPointer(id);
  if (tracked == nullptr) {
    return;
  }
  if (glm::length(position - tracked->start) >= tapSlop) {
    tracked->wandered = true;
  }
  // A move to the same spot is no drag.
  if (tracked->onTarget && position != tracked->last) {
    const glm::vec2 delta = position - tracked->last;
    tracked->last = position;
    if (s.dragTarget != nullptr) {
      s.dragTarget->OnDrag({id, position, delta});
    }
  }
}

void Input::PointerUp(int id, double seconds) {
  InputState& s = State();

  s.joystick.PointerUp(id);
  if (TrackedPointer* tracked = FindPointer(id)) {
    tracked->down = false;
    if (!tracked->wandered && seconds - tracked->startSeconds < tapMaxSeconds) {
      PushTap(tracked->start);
    }
    if (tracked->onTarget && s.dragTarget != nullptr) {
      s.dragTarget->OnPointerUp({id, tracked->last, glm::vec2(0.0f)});
    }
  }
}

void Input::SetKey(Key key, bool down) {
  const auto index = static_cast<size_t>(key);
  if (index < State().keys.size()) {
    State().keys[index] = down;
  }
}

void Input::SetGamepadStick(float x, float y) { State().gamepad = {x, y}; }

void Input::SetScriptedStick(float x, float y) { State().scripted = {x, y}; }

Joystick& Input::Joystick() { return State().joystick; }

void Input::SetDragTarget(PointerHandler* target) {
  InputState& s = State();
  // Drags that began on the old target do not move on to the new one.
  if (target != s.dragTarget) {
    for (TrackedPointer& pointer : s.pointers) {
      pointer.onTarget = false;
    }
  }
  s.dragTarget = target;
}

PointerHandler* Input::DragTarget() { return State().dragTarget; }

void Input::SetBackTarget(BackHandler* target) { State().backTarget = target; }

BackHandler* Input::BackTarget() { return State().backTarget; }

bool Input::Back() {
  BackHandler* target = State().backTarget;
  return target != nullptr && target->OnBack();
}

bool Input::PopTap(glm::vec2& screenPos) {
  InputState& s = State();
  if (s.tapCount == 0) {
    return false;
  }
  screenPos = s.taps[static_cast<size_t>(s.tapHead)];
  s.tapHead = (s.tapHead + 1) % tapQueueCapacity;
  --s.tapCount;
  return true;
}

void Input::Confirm() { State().confirm = true; }

bool Input::PopConfirm() { return std::exchange(State().confirm, false); }

void Input::ReleaseAll() {
  InputState& s = State();
  for (TrackedPointer& pointer : s.pointers) {
    if (pointer.down && pointer.onTarget && s.dragTarget != nullptr) {
      s.dragTarget->OnPointerUp({pointer.id, pointer.last, glm::vec2(0.0f)});
    }
    pointer.down = false;
    pointer.onTarget = false;
  }
  s.keys.fill(false);
  s.gamepad = glm::vec2(0.0f);
  s.scripted = glm::vec2(0.0f);
  s.joystick.Release();
}

void Input::Reset() {
  InputState& s = State();
  s.dragTarget = nullptr;
  s.backTarget = nullptr;
  ReleaseAll();
  s.tapHead = 0;
  s.tapCount = 0;
  s.confirm = false;
}

}  // namespace relic
