/*
 * Registers the UI components for reflection, works out where UI rectangles lie, and turns taps
 * and confirm presses into button clicks. FrameOf is the centre of the layout: it climbs from an
 * object to its nearest canvas, then builds rectangles and matrices on the way back down, and the
 * UiTransform queries and hit tests read its result. Nothing is cached, so a Slider only has to
 * write anchors for its fill and handle to move. Taps go the other way, from screen pixels through
 * canvas units into each button's own space, and the chosen button runs its bound calls through
 * RunCalls.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/animation.h"
#include "platform/screen.h"
#include "platform/world.h"

namespace relic {

// --- reflection -------------------------------------------------------------------------

void Canvas::Reflect(TypeBuilder<Canvas>& t) {
  t.Field("renderMode", &Canvas::renderMode)
      .Field("referenceSize", &Canvas::referenceSize)
      .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .Field("sortOrder", &Canvas::sortOrder);
}
static const RegisterType<Canvas> registeredCanvas("Canvas");

void UiTransform::Reflect(TypeBuilder<UiTransform>& t) {
  t.Field("anchorMin", &UiTransform::anchorMin)
      .Field("anchorMax", &UiTransform::anchorMax)
      .Field("anchoredPosition", &UiTransform::anchoredPosition)
      .Field("sizeDelta", &UiTransform::sizeDelta)
      .Field("pivot", &UiTransform::pivot)
      .Field("rotation", &UiTransform::rotation);
}
static const RegisterType<UiTransform> registeredUiTransform("UiTransform");

void Text::Reflect(TypeBuilder<Text>& t) {
  t.Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("alignment", &Text::alignment);
}
static const RegisterType<Text> registeredText("Text");

void Image::Reflect(TypeBuilder<Image>& t) {
  // fillAmount is bound to the raw field, so a value written through reflection skips
  // SetFillAmount; FillAmount clamps again on reading for that reason.
  t.Field("sprite", &Image::sprite)
      .Field("color", &Image::color)
      .Field("fillMethod", &Image::fillMethod)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("fillAmount", &Image::fillAmount_);
}
static const RegisterType<Image> registeredImage("Image");

void Slider::Reflect(TypeBuilder<Slider>& t) {
  // The three numbers are bound as plain fields, which bypasses clamping and Refresh; OnCreate
  // makes up for it.
  t.Field("minValue", &Slider::minValue_)
      .Field("maxValue", &Slider::maxValue_)
      .Field("value", &Slider::value_)
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Operation("SetValue", &Slider::SetValue);
}
static const RegisterType<Slider> registeredSlider("Slider");

void ButtonCall::Reflect(TypeBuilder<ButtonCall>& t) {
  t.Field("target", &ButtonCall::target)
      .Field("component", &ButtonCall::component)
      .Field("operation", &ButtonCall::operation)
      .Field("argument", &ButtonCall::argument);
}

void Button::Reflect(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Field("clickSound", &Button::clickSound)
      .Operation("Click", &Button::Click);
}
static const RegisterType<Button> registeredButton("Button");

void ReadValue(const Json& j, OpArg& out, LoadContext& ctx) {
  if (!ReadOpArg(j, out))
    ctx.Fail("expected null, an integer, a number, true/false or a string, got " + TypeNameOf(j));
}

// --- layout -----------------------------------------------------------------------------
namespace {

// Where an object's rectangle lies: its own space (origin at its pivot) to canvas space.
struct Frame {
  glm::mat3 toCanvas{1.0f};
  UiRect rect;
  // Set whenever FrameOf returns true, so callers may dereference it after a success without a
  // null check.
  const Canvas* canvas = nullptr;
};

// glm matrices are column-major: m[2] is the third column, which holds the offset of a 2D affine
// matrix.
glm::mat3 Translate(glm::vec2 offset) {
  glm::mat3 m(1.0f);
  m[2] = glm::vec3(offset, 1.0f);
  return m;
}

glm::mat3 Rotate(float degrees) {
  const float r = glm::radians(degrees);
  const float c = std::cos(r);
  const float s = std::sin(r);
  glm::mat3 m(1.0f);
  m[0] = glm::vec3(c, s, 0.0f);
  m[1] = glm::vec3(-s, c, 0.0f);
  return m;
}

// The third coordinate of 1 makes the matrix's translation count.
glm::vec2 Apply(const glm::mat3& m, glm::vec2 p) { return glm::vec2(m * glm::vec3(p, 1.0f)); }

glm::vec2 WorldCanvasPivot(const Canvas& canvas) {
  const UiTransform* own = canvas.Get<UiTransform>();
  return own ? own->pivot : glm::vec2(0.5f);
}

// Recursion ends at the nearest canvas, whose own anchors and rotation play no part. Without a
// canvas above, it returns false before anything is written to out.
bool FrameOf(const SceneObject& object, Frame& out) {
  if (const Canvas* canvas = object.Get<Canvas>()) {
    const glm::vec2 size = canvas->Size();
    out.canvas = canvas;
    if (canvas->renderMode == RenderMode::Screen) {
      out.rect = {glm::vec2(0.0f), size};
      out.toCanvas = glm::mat3(1.0f);
    } else {
      const glm::vec2 pivot = WorldCanvasPivot(*canvas);
      // With pivot (0.5, 0.5) and size 200 x 100 the rectangle runs from (-100, -50) to (100, 50),
      // and the shift by (100, 50) puts its bottom-left corner at canvas (0, 0).
      out.rect = {-pivot * size, (1.0f - pivot) * size};
      out.toCanvas = Translate(pivot * size);
    }
    return true;
  }
  const Transform* parent = object.transform.Parent();
  if (!parent || !FrameOf(parent->Object(), out)) return false;
  const UiTransform* ui = object.Get<UiTransform>();
  if (!ui) return true;  // passes the parent's rectangle on
  // From here until it is overwritten below, out.rect is still the parent's rectangle, in the
  // parent's own space.
  const glm::vec2 span = out.rect.Size();
  const glm::vec2 a0 = out.rect.min + ui->anchorMin * span;
  const glm::vec2 a1 = out.rect.min + ui->anchorMax * span;
  // In a parent from (-100, -50) to (100, 50), anchors (0,0)-(1,1) with sizeDelta (-20, -20) give
  // 180 x 80. Equal anchors of 0.5 with sizeDelta (40, 20) give 40 x 20, and anchoredPosition (10,
  // 0) then places the pivot at (10, 0).
  const glm::vec2 size = a1 - a0 + ui->sizeDelta;
  const glm::vec2 place = a0 + (a1 - a0) * ui->pivot + ui->anchoredPosition;
  // The rotation applies first, about the pivot at the origin, and the result is then moved into
  // the parent's space. Swapping the two would swing the element around the parent's pivot
  // instead.
  out.toCanvas = out.toCanvas * Translate(place) * Rotate(ui->rotation);
  out.rect = {-ui->pivot * size, (1.0f - ui->pivot) * size};
  return true;
}

bool ScreenFrameOf(const SceneObject& object, Frame& out) {
  return FrameOf(object, out) && out.canvas->renderMode == RenderMode::Screen;
}

bool ContainsScreenPoint(const SceneObject& object, glm::vec2 screenPoint) {
  Frame f;
  if (!ScreenFrameOf(object, f)) return false;
  // Taking the point back into the element's own space lets a rotated element be tested as an
  // upright rectangle. The inverse exists because toCanvas is built from translations and
  // rotations only. A negative size puts min beyond max, so such an element contains no point.
  return f.rect.Contains(Apply(glm::inverse(f.toCanvas), f.canvas->ScreenToCanvas(screenPoint)));
}

}  // namespace

// --- canvas -----------------------------------------------------------------------------

// A screen canvas covers the screen's safe area: scaled to its size, its origin (canvas
// space's bottom-left) at the safe area's bottom-left corner.
float Canvas::ScaleFactor() const {
  if (renderMode == RenderMode::World) return 1.0f;
  const glm::vec2 screen = Screen().SafeSize();
  // Keeps zero or negative sizes out of the divisions and logarithms below, and keeps the factor
  // non-zero for the callers that divide by it.
  if (screen.x <= 0.0f || screen.y <= 0.0f || referenceSize.x <= 0.0f || referenceSize.y <= 0.0f) return 1.0f;
  const float byWidth = std::log2(screen.x / referenceSize.x);
  const float byHeight = std::log2(screen.y / referenceSize.y);
  // A 2160 x 1920 safe area against 1080 x 1920 gives logs of 1 and 0; an even blend is 0.5, so
  // the factor is about 1.41. On a log scale, twice as wide and half as high cancel out to 1.
  return std::exp2(glm::mix(byWidth, byHeight, std::clamp(matchWidthOrHeight, 0.0f, 1.0f)));
}

glm::vec2 Canvas::Size() const {
  if (renderMode == RenderMode::World) {
    const UiTransform* own = Get<UiTransform>();
    return own ? own->sizeDelta : glm::vec2(100.0f);
  }
  return Screen().SafeSize() / ScaleFactor();
}

glm::vec2 Canvas::CanvasToScreen(glm::vec2 p) const { return Apply(CanvasToScreenMatrix(), p); }

// The inverse of CanvasToScreenMatrix, so the two must change together. With scale 2, height 1000,
// left inset 0 and bottom inset 40, canvas (10, 20) is pixel (20, 920), and (960 - 920) / 2 gives
// 20 back.
glm::vec2 Canvas::ScreenToCanvas(glm::vec2 p) const {
  const float s = ScaleFactor();
  const ScreenInfo& screen = Screen();
  return {(p.x - screen.insetLeft) / s, (static_cast<float>(screen.height) - screen.insetBottom - p.y) / s};
}

glm::mat3 Canvas::CanvasToScreenMatrix() const {
  const float s = ScaleFactor();
  glm::mat3 m(1.0f);
  m[0] = glm::vec3(s, 0.0f, 0.0f);
  m[1] = glm::vec3(0.0f, -s, 0.0f);
  const ScreenInfo& screen = Screen();
  m[2] = glm::vec3(screen.insetLeft, static_cast<float>(screen.height) - screen.insetBottom, 1.0f);
  return m;
}

glm::mat4 Canvas::CanvasToWorld() const {
  // The canvas object's origin is at the pivot while canvas space starts at the bottom-left
  // corner, so the corner lies pivot * size before the origin.
  const glm::vec2 corner = -WorldCanvasPivot(*this) * Size();
  return glm::translate(GetTransform().LocalToWorld(), glm::vec3(corner, 0.0f));
}

// --- UI transform -----------------------------------------------------------------------

Canvas* UiTransform::FindCanvas() const {
  Frame f;
  return FrameOf(Object(), f) ? const_cast<Canvas*>(f.canvas) : nullptr;
}

glm::vec2 UiTransform::Size() const { return LocalRect().Size(); }

UiRect UiTransform::LocalRect() const {
  Frame f;
  // With no canvas there is no parent rectangle for the anchors to span, so sizeDelta alone gives
  // the size.
  return FrameOf(Object(), f) ? f.rect : UiRect{-pivot * sizeDelta, (1.0f - pivot) * sizeDelta};
}

glm::mat3 UiTransform::LocalToCanvas() const {
  Frame f;
  return FrameOf(Object(), f) ? f.toCanvas : glm::mat3(1.0f);
}

// Widens the 2D matrix to 4 x 4: its offset moves from the third column to the fourth, and z
// passes through unchanged. Without a canvas the result is the identity.
glm::mat4 UiTransform::LocalToWorld() const {
  Frame f;
  if (!FrameOf(Object(), f)) return glm::mat4(1.0f);
  const glm::mat3& m = f.toCanvas;
  glm::mat4 flat(1.0f);
  flat[0] = glm::vec4(m[0].x, m[0].y, 0.0f, 0.0f);
  flat[1] = glm::vec4(m[1].x, m[1].y, 0.0f, 0.0f);
  flat[3] = glm::vec4(m[2].x, m[2].y, 0.0f, 1.0f);
  return f.canvas->CanvasToWorld() * flat;
}

bool UiTransform::ScreenCorners(std::array<glm::vec2, 4>& corners) const {
  Frame f;
  if (!ScreenFrameOf(Object(), f)) return false;
  const glm::mat3 toScreen = f.canvas->CanvasToScreenMatrix() * f.toCanvas;
  const UiRect& r = f.rect;
  corners = {Apply(toScreen, r.min), Apply(toScreen, {r.min.x, r.max.y}), Apply(toScreen, r.max),
             Apply(toScreen, {r.max.x, r.min.y})};
  return true;
}

UiRect UiTransform::ScreenRect() const {
  std::array<glm::vec2, 4> c;
  if (!ScreenCorners(c)) return {};
  // Starts from a real corner rather than zero, which would stretch the bounds to the screen's
  // origin. All four corners are compared because the y flip and rotation change which one is
  // smallest.
  UiRect bounds{c[0], c[0]};
  for (const glm::vec2& p : c) {
    bounds.min = glm::min(bounds.min, p);
    bounds.max = glm::max(bounds.max, p);
  }
  return bounds;
}

bool UiTransform::ContainsScreenPoint(glm::vec2 screenPoint) const {
  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // two-argument function.
  return relic::ContainsScreenPoint(Object(), screenPoint);
}

// --- widgets ----------------------------------------------------------------------------

float Image::FillAmount() const { return std::clamp(fillAmount_, 0.0f, 1.0f); }

// NaN is handled apart because std::clamp would let it through, its comparisons with NaN being
// false.
void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f); }

float Slider::NormalizedValue() const {
  // Avoids dividing by zero. A reversed range still works: from 10 to 0, the value 2.5 gives -7.5
  // / -10 = 0.75.
  if (maxValue_ == minValue_) return 0.0f;
  return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::SetValue(float value) {
  // std::clamp requires its low bound not to exceed the high one, so the ends are sorted in case
  // the range is reversed.
  const float lo = std::min(minValue_, maxValue_);
  const float hi = std::max(minValue_, maxValue_);
  value_ = std::isnan(value) ? lo : std::clamp(value, lo, hi);
  Refresh();
}

void Slider::SetMinValue(float value) {
  minValue_ = value;
  // Clamps the stored value again, and the change lasts: with range 0 to 10 and value 3, a minimum
  // of 5 makes it 5, and going back to 0 leaves it at 5.
  SetValue(value_);
}

void Slider::SetMaxValue(float value) {
  maxValue_ = value;
  SetValue(value_);
}

void Slider::OnCreate() { SetValue(value_); }

// Writes only the x anchors, so the vertical layout, sizeDelta and offsets set in the scene still
// apply. Either reference may be unset.
void Slider::Refresh() {
  const float t = NormalizedValue();
  if (UiTransform* fill = fillRect.Get()) {
    fill->anchorMin.x = 0.0f;
    fill->anchorMax.x = t;
  }
  if (UiTransform* handle = handleRect.Get()) {
    handle->anchorMin.x = t;
    handle->anchorMax.x = t;
  }
}

// Does not look at enabled or interactable; the tap and confirm paths filter on those before they
// get here.
void Button::Click() {
  if (!clickSound.empty()) GetWorld().audio.Play(clickSound);
  RunCalls(*this, "Click", "onClick", onClick);
}

void RunCalls(Component& caller, const char* operation, const char* list,
              const std::vector<ButtonCall>& calls) {
  World& world = caller.GetWorld();
  for (size_t i = 0; i < calls.size(); ++i) {
    const ButtonCall& call = calls[i];
    SceneObject* target = call.target.Get();
    const auto where = [&] { return std::string(list) + "[" + std::to_string(i) + "]: "; };
    if (!target) {
      world.ReportError(caller, operation, where() + "the target object is missing");
      continue;
    }
    Component* receiver = nullptr;
    // The first fitting component wins. A named component is matched by type name alone, without
    // checking here that it has the operation. The loop ends before the call is made, so the
    // operation runs outside this iteration.
    for (const auto& c : target->Components()) {
      const bool fits = call.component.empty() ? c->Type().FindOperation(call.operation) != nullptr
                                               : c->Type().name == call.component;
      if (fits) {
        receiver = c.get();
        break;
      }
    }
    if (!receiver) {
      world.ReportError(caller, operation,
                        where() + "'" + target->Path() + "' has no component " +
                            (call.component.empty() ? "with an operation named '" + call.operation + "'"
                                                    : call.component));
      continue;
    }
    world.CallOperation(*receiver, call.operation, call.argument);
  }
}

// --- taps -------------------------------------------------------------------------------
namespace {

// Calls visit(button, canvas) for every active, enabled and interactable button of an
// enabled screen canvas below `object`, in drawing order.
template <typename Visit>
void ForEachScreenButton(SceneObject& object, const Canvas* canvas, Visit& visit) {
  if (!object.ActiveInHierarchy()) return;
  if (const Canvas* own = object.Get<Canvas>()) {
    // A disabled canvas cuts off its whole subtree, nested canvases included.
    if (!own->enabled) return;
    canvas = own;
  }
  // Buttons of a world canvas are passed over, but the walk goes on below them since a nested
  // screen canvas may follow.
  if (canvas && canvas->renderMode == RenderMode::Screen) {
    for (const auto& c : object.Components()) {
      auto* button = dynamic_cast<Button*>(c.get());
      if (button && button->enabled && button->interactable) visit(*button, *canvas);
    }
  }
  for (size_t i = 0; i < object.transform.Children().size(); ++i)
    ForEachScreenButton(object.transform.Children()[i]->Object(), canvas, visit);
}

template <typename Visit>
void ForEachScreenButton(World& world, Visit visit) {
  for (const Transform* root : world.Roots()) ForEachScreenButton(root->Object(), nullptr, visit);
}

void ClickGuarded(World& world, Button& button) {
  world.Guard(button, "Click", [&] { button.Click(); });
}

}  // namespace

bool HandleUiTap(World& world, glm::vec2 screenPoint) {
  // In drawing order, so the last button hit on the highest canvas is the top-most.
  Button* hit = nullptr;
  int hitOrder = 0;
  ForEachScreenButton(world, [&](Button& button, const Canvas& canvas) {
    // Equal orders go on to the hit test, so a later button replaces an earlier one. After a hit
    // at order 5, a button at order 0 is skipped even if drawn later in the scene.
    if (hit && canvas.sortOrder < hitOrder) return;
    // Only the visited buttons are tested: an image or a non-interactable button lying on top does
    // not stop the tap from reaching a button beneath.
    if (ContainsScreenPoint(button.Object(), screenPoint)) {
      hit = &button;
      hitOrder = canvas.sortOrder;
    }
  });
  if (!hit) return false;
  // The click waits until the walk is over, so operations that alter the scene do not run in the
  // middle of the traversal.
  ClickGuarded(world, *hit);
  return true;
}

bool HandleUiConfirm(World& world) {
  Button* only = nullptr;
  int shown = 0;
  ForEachScreenButton(world, [&](Button& button, const Canvas&) {
    // Holds the last button visited, so it is meaningful only when the count ends at exactly 1.
    // Position is not checked: a button laid out beyond the screen's edge counts too.
    only = &button;
    ++shown;
  });
  if (shown != 1) return false;
  ClickGuarded(world, *only);
  return true;
}

}  // namespace relic
