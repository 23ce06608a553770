// Game input: the floating joystick, keys, the gamepad stick, pointer drags and taps.
//
// This module turns raw events into what the game reads, and makes no platform call of its
// own. The shells (GLFW natively, the browser's touch and mouse callbacks on the web) feed
// it: pointers as PointerDown / PointerMove / PointerUp in screen pixels (y grows
// downwards) with the event's time in seconds, keys as Input::SetKey, the gamepad's left
// stick as Input::SetGamepadStick. Tests drive it the same way, with times they choose.
//
// The joystick floats: the first pointer to go down while the stick is free becomes the
// stick, its centre where the finger landed; the knob follows that pointer, clamped to the
// stick's radius. Its output is the knob's offset over the radius with y up, zero inside a
// dead zone and rescaled beyond it, so it rises smoothly from 0 at the dead-zone edge to 1
// at the rim. Other pointers never move or steal the stick.
//
// Input::Axis combines the sources by summing the joystick, keyboard and gamepad vectors
// and clamping the sum to length 1. Either stick alone passes through unchanged, a keyboard
// diagonal becomes a unit diagonal, agreeing sources saturate instead of adding up to a
// speed no stick could reach, and opposing ones cancel.
//
// One screen element at most is the registered drag target (the joystick area of the HUD).
// It hears the pointers that go down on it (its ContainsScreenPoint says which), whichever
// finger, the stick's or another, and their drags, each with its delta since the pointer's
// previous event, wherever the drag goes, until they are lifted; a pointer that went down
// elsewhere never reaches it. Every pointer, the stick's included, can make a tap: down and up within tapMaxSeconds without ever
// wandering tapSlop pixels from where it went down. A tap is recorded at the point where
// it went down, in a fixed queue that the frame loop drains with PopTap. All storage is
// fixed-size: no event and no frame allocates.
//
// The back gesture (Esc natively, the phone's back gesture in the browser) goes to the
// back target, when one is registered (an open panel registers itself and closes on it);
// Input::Back() is false when nobody took it, and the shell then does what back means there
// (natively: quit). The browser's shell keeps a history entry while a back target exists.
//
// The confirm press (a gamepad's A button) is kept like a tap until the frame loop takes it
// with PopConfirm; the game's input phase clicks the one button a panel shows with it
// (platform/ui.h, HandleUiConfirm). Presses before the frame takes the first count once.
//
// It does NOT recognise gestures other than taps and drags (no pinch, long press or
// swipe), offer a second on-screen joystick, or deliver text input or key repeats; which
// scene object a tap touches is for the camera (camera.h) and the UI (ui.h) to say.
#pragma once

#include <string_view>

#include <glm/vec2.hpp>

namespace relic {

// A floating on-screen joystick in screen pixels.
class Joystick {
 public:
  // Knob travel from the centre to the rim, in screen pixels; shells scale it by the
  // device pixel ratio.
  float radius = 80.0f;
  // Fraction of the radius around the centre that reads as no input.
  float deadZone = 0.1f;

  // A pointer went down; it becomes the stick when the stick is free. True when it did.
  bool PointerDown(int id, float x, float y);
  // A pointer moved; only the stick's own pointer moves the knob.
  void PointerMove(int id, float x, float y);
  // A pointer was lifted; the stick's own pointer frees the stick.
  void PointerUp(int id);
  // Frees the stick whatever holds it (focus lost, scene change).
  void Release();

  // True while a pointer holds the stick; the renderer draws it only then.
  bool IsVisible() const { return held_; }
  // True when this pointer is the one holding the stick.
  bool IsStickPointer(int id) const { return held_ && id == pointerId_; }
  // Where the stick's pointer went down, in screen pixels.
  glm::vec2 Centre() const { return centre_; }
  // The knob's position: the pointer, clamped to the radius around the centre.
  glm::vec2 Knob() const;
  // The radius in screen pixels, for the renderer.
  float Radius() const { return radius; }
  // The stick's output with y up, of length at most 1; zero when released.
  glm::vec2 Value() const;

 private:
  int pointerId_ = 0;
  bool held_ = false;
  glm::vec2 centre_{0.0f};
  glm::vec2 pointer_{0.0f};
};

// Keys the shells report; the movement keys are all the game reads.
enum class Key { W, A, S, D, Left, Right, Up, Down, Count };

// One pointer event on a screen element, in screen pixels (y down).
struct PointerEvent {
  int id = 0;
  glm::vec2 position{0.0f};
  // Movement since the previous event of this pointer; zero on press and release.
  glm::vec2 delta{0.0f};
};

// Implemented by a screen element that wants the presses on it, their drags and releases.
// A handler that is destroyed while registered unregisters itself.
class PointerHandler {
 public:
  virtual ~PointerHandler();
  // True when a screen point (pixels, y down) is on the element: a pointer going down there
  // is the element's.
  virtual bool ContainsScreenPoint(glm::vec2 screenPoint) const = 0;
  // A pointer went down on the element.
  virtual void OnPointerDown(const PointerEvent&) {}
  // A pointer that went down on the element moved to a new position.
  virtual void OnDrag(const PointerEvent&) {}
  // A pointer that went down on the element was lifted (or let go by ReleaseAll).
  virtual void OnPointerUp(const PointerEvent&) {}
};

// Something that takes the back gesture (an open panel).
class BackHandler {
 public:
  virtual ~BackHandler();
  // The back gesture; true when it was taken.
  virtual bool OnBack() = 0;
};

// The game's view of input, shared by the whole program.
class Input {
 public:
  // Pointers tracked at once for taps; further simultaneous pointers make no taps.
  static constexpr int maxPointers = 10;
  // Taps kept until the frame loop drains them; taps beyond this are dropped.
  static constexpr int tapQueueCapacity = 16;

  // Farthest a tap may wander from where it went down, in screen pixels (scale by the
  // device pixel ratio).
  static inline float tapSlop = 10.0f;
  // Longest press that still counts as a tap, in seconds.
  static inline double tapMaxSeconds = 0.3;
  // Fraction of the gamepad stick's travel that reads as no input.
  static inline float gamepadDeadZone = 0.2f;

  // "Horizontal" or "Vertical", in -1..1 (y up); any other name reads 0.
  static float Axis(std::string_view name);

  // A pointer went down at a screen position, at a time in seconds.
  static void PointerDown(int id, float x, float y, double seconds);
  // A pointer moved to a screen position.
  static void PointerMove(int id, float x, float y);
  // A pointer was lifted, at a time in seconds.
  static void PointerUp(int id, double seconds);

  // A key went down (true) or up (false).
  static void SetKey(Key key, bool down);
  // The gamepad's left stick, each axis in -1..1 with y up; (0, 0) when none is connected.
  static void SetGamepadStick(float x, float y);
  // A scripted stick (the headless runner, the autopilot): added as it is, no dead zone.
  static void SetScriptedStick(float x, float y);

  // The on-screen joystick, for the renderer and for the shells' settings.
  static ::relic::Joystick& Joystick();

  // Makes this element the drag target, replacing any other; nullptr clears it.
  static void SetDragTarget(PointerHandler* target);
  // The registered drag target, or nullptr.
  static PointerHandler* DragTarget();

  // Makes this the back target, replacing any other; nullptr clears it.
  static void SetBackTarget(BackHandler* target);
  // The registered back target, or nullptr.
  static BackHandler* BackTarget();
  // Hands the back gesture to the back target; false when there is none or it declined.
  static bool Back();

  // Takes the oldest pending tap's screen position; false when none is pending.
  static bool PopTap(glm::vec2& screenPos);

  // The confirm button was pressed (a gamepad's A).
  static void Confirm();
  // Takes the pending confirm press; false when there is none.
  static bool PopConfirm();

  // Lifts every pointer and key and centres the gamepad (the window lost focus). The drag
  // target sees the release of every pointer that went down on it; no tap is made.
  static void ReleaseAll();
  // Back to a fresh start for tests and scene changes: releases everything without
  // telling anyone, drops pending taps and the confirm press, the drag target and the back
  // target. Settings are kept.
  static void Reset();
};

}  // namespace relic
