// UI widgets: canvases, rectangles laid out on them, labels, pictures, sliders and buttons.
//
// A `Canvas` roots a tree of UI objects. A screen canvas covers the screen (platform/
// screen.h) and is laid out in canvas units: the screen size divided by a scale factor
// that fits the canvas's `referenceSize` (1080 x 1920) to the screen, matching its width,
// its height or a blend of the two (`matchWidthOrHeight`, 0 = width, 1 = height, taken
// between them on a log scale). A world canvas is a flat rectangle in the scene: its own
// UiTransform's size in canvas units, centred on the canvas object's origin at its pivot,
// placed, turned and scaled by the canvas object's Transform (a label above a head, a
// points bar over a site). Billboarding turns the world canvas's object; the Transforms of
// the UI objects below a canvas are not used.
//
// Canvas space has its origin at the canvas's bottom-left corner, x to the right and y up;
// rotations are counter-clockwise in degrees. Each `UiTransform` places its object's
// rectangle inside the rectangle of the nearest UI object above it (an object without a
// UiTransform in between passes its parent's rectangle on unchanged):
//   - anchorMin / anchorMax: fractions of the parent rectangle that its corners follow
//     (equal anchors: a fixed-size element at a point; (0,0)-(1,1): stretched to the parent);
//   - sizeDelta: the size added to the anchors' span (the size itself for equal anchors);
//   - pivot: the point of the element, in fractions of its own size, that is placed and
//     that it turns about;
//   - anchoredPosition: the pivot's offset from the anchors' point at that pivot;
//   - rotation: turn about the pivot.
// Layouts are computed from the chain when asked, never cached, so every change shows at
// once. The renderer draws a screen canvas through Canvas::CanvasToScreenMatrix (pixels, y
// downwards like pointer input) and a world canvas through Canvas::CanvasToWorld, each
// element with UiTransform::LocalToCanvas over UiTransform::LocalRect. Drawing order: canvases
// by `sortOrder` (higher on top; equal ones in scene order), within a canvas depth-first in
// scene order, so later siblings and children cover earlier ones.
//
// Widgets: `Text` (a label), `Image` (a named picture, tinted; the tint's alpha is its
// opacity; optionally filled only in part, horizontally or around a full circle), `Slider`
// (a value clamped to its range that drives the anchors of its fill and handle rectangles)
// and `Button` (a tap calls the operations bound to it in the scene). HandleUiTap routes a
// tap to the top-most button under it; HandleUiConfirm clicks the button on screen when it
// is the only one, as the game's panels that wait for a confirmation show just one.
//
// It does NOT lay elements out by their content (no stacks, grids or text-fitted sizes),
// scroll, take keyboard focus or text input, or cache layouts; the renderer draws the
// widgets.
#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace relic {

enum class RenderMode : int32_t { Screen = 0, World = 1 };
enum class FillMethod : int32_t { None = 0, Horizontal = 1, Radial360 = 2 };
enum class TextAlignment : int32_t {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

template <>
struct EnumNames<RenderMode> {
  static constexpr std::array<std::string_view, 2> names{"Screen", "World"};
};
template <>
struct EnumNames<FillMethod> {
  static constexpr std::array<std::string_view, 3> names{"None", "Horizontal", "Radial360"};
};
template <>
struct EnumNames<TextAlignment> {
  static constexpr std::array<std::string_view, 9> names{
      "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
      "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
};

// A rectangle: min is the corner with the smaller coordinates.
struct UiRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 Size() const { return max - min; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }
};

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::Screen;
  glm::vec2 referenceSize{1080.0f, 1920.0f};  // screen canvases: the size designed for
  float matchWidthOrHeight = 0.5f;            // 0: fit the width, 1: fit the height
  int sortOrder = 0;                          // higher canvases cover lower ones

  // Screen pixels per canvas unit (1 on a world canvas).
  float ScaleFactor() const;
  // The canvas's size in canvas units.
  glm::vec2 Size() const;
  // A point of canvas space in screen pixels (y down); screen canvases.
  glm::vec2 CanvasToScreen(glm::vec2 canvasPoint) const;
  // A screen pixel (y down) in canvas space; screen canvases.
  glm::vec2 ScreenToCanvas(glm::vec2 screenPoint) const;
  // Canvas space to screen pixels as a 2D matrix, for the renderer; screen canvases.
  glm::mat3 CanvasToScreenMatrix() const;
  // Canvas space (z = 0) to the world, for the renderer; world canvases.
  glm::mat4 CanvasToWorld() const;

  static void Reflect(TypeBuilder<Canvas>& t);
};

class UiTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f};
  glm::vec2 pivot{0.5f};
  float rotation = 0.0f;  // degrees, counter-clockwise

  // The canvas this element is laid out on, or nullptr when none is above it.
  Canvas* FindCanvas() const;
  // The element's size in canvas units.
  glm::vec2 Size() const;
  // The element's rectangle in its own space, whose origin is the pivot.
  UiRect LocalRect() const;
  // The element's own space to canvas space.
  glm::mat3 LocalToCanvas() const;
  // The element's own space to the world, for elements of world canvases.
  glm::mat4 LocalToWorld() const;
  // The corners in screen pixels (y down): bottom-left, top-left, top-right, bottom-right
  // of the element. False (corners untouched) when it is not on a screen canvas.
  bool ScreenCorners(std::array<glm::vec2, 4>& corners) const;
  // The bounds of the element in screen pixels (y down, min = top-left); empty when it is
  // not on a screen canvas.
  UiRect ScreenRect() const;
  // True when a screen pixel (y down) lies on the element, its rotation included.
  bool ContainsScreenPoint(glm::vec2 screenPoint) const;

  static void Reflect(TypeBuilder<UiTransform>& t);
};

class Text : public Component {
 public:
  std::string text;
  float fontSize = 36.0f;  // canvas units (world canvases: world units before scaling)
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  TextAlignment alignment = TextAlignment::MiddleCenter;

  static void Reflect(TypeBuilder<Text>& t);
};

class Image : public Component {
 public:
  std::string sprite;  // the picture's name; empty draws a plain rectangle
  Color color{1.0f};   // tint; alpha is the opacity
  FillMethod fillMethod = FillMethod::None;
  // Where the fill starts: Horizontal 0 left, 1 right; Radial360 0 bottom, 1 right,
  // 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;  // Radial360

  // The shown fraction, 0..1.
  float FillAmount() const;
  // Sets the shown fraction, clamped to 0..1 (not a number reads as 0).
  void SetFillAmount(float amount);

  static void Reflect(TypeBuilder<Image>& t);

 private:
  float fillAmount_ = 1.0f;
};

class Slider : public Component {
 public:
  // Stretched from the left of the slider to its value (its anchors' x are set).
  Ref<UiTransform> fillRect;
  // Placed at the value (its anchors' x are set).
  Ref<UiTransform> handleRect;

  float MinValue() const { return minValue_; }
  float MaxValue() const { return maxValue_; }
  float Value() const { return value_; }
  // The value's place in the range, 0..1 (0 for an empty range).
  float NormalizedValue() const;
  // Sets the value, clamped to the range; the fill and handle follow.
  void SetValue(float value);
  // Sets the low end; the value is clamped to the new range.
  void SetMinValue(float value);
  // Sets the high end; the value is clamped to the new range.
  void SetMaxValue(float value);

  void OnCreate() override;

  static void Reflect(TypeBuilder<Slider>& t);

 private:
  void Refresh();
  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  float value_ = 0.0f;
};

// One operation bound to a button: the first component of type `component` (any type with
// such an operation when empty) on `target` is called with `argument`.
struct ButtonCall {
  Ref<SceneObject> target;
  std::string component;
  std::string operation;
  OpArg argument;

  static void Reflect(TypeBuilder<ButtonCall>& t);
};

class Button : public Component {
 public:
  bool interactable = true;
  // Called in order on a click: [{"target": "Canvas", "component": "CanvasControl",
  // "operation": "LevelStart", "argument": 1}].
  std::vector<ButtonCall> onClick;
  // The sound a click plays first (a name of the sound bank); none when empty.
  std::string clickSound;

  // Plays the click sound, then calls every bound operation (each failure is one error line; the others still run).
  void Click();

  static void Reflect(TypeBuilder<Button>& t);
};

// Calls every bound operation of `calls` in order for `caller`, a component whose list
// `list` they are; each failure is one error line naming `operation`, the others still run.
void RunCalls(Component& caller, const char* operation, const char* list,
              const std::vector<ButtonCall>& calls);

// Reads an operation argument of a scene file (null, an integer, a number, true/false or
// a string).
void ReadValue(const Json& j, OpArg& out, LoadContext& ctx);

// Clicks the top-most active, enabled and interactable button of a screen canvas under a
// screen pixel (y down); true when one took the tap, which then is not the world's.
bool HandleUiTap(World& world, glm::vec2 screenPoint);

// Clicks the button of the screen canvases when exactly one shows (a panel's PLAY, NEXT or
// RESTART), for a confirm press (a gamepad's A); false, and nothing clicked, when none or
// several show.
bool HandleUiConfirm(World& world);

}  // namespace relic
