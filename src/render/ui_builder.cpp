/*
 * Turns canvas objects and the joystick into triangles appended to one list. AddTree walks the
 * objects, ElementOf resolves where an object's widgets sit, and AddImage and AddText emit them.
 * The shape helpers take unit-square points and end in Triangle, which scales them to the
 * element's rectangle; Vertex then applies the matrix and packs the shader parameters. Text calls
 * Vertex directly because its glyphs are already in element units. The order of the Add calls is
 * the painting order, and the list grows until Clear is called.
 */
#include "render/ui_builder.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/input.h"

namespace relic {
namespace {

constexpr int kCircleSegments = 40;  // a full circle; arcs take their share

// Lifts a 2D affine matrix to 3D: the two axes stay in columns 0 and 1, the translation moves from
// column 2 to column 3, and z passes through unchanged.
glm::mat4 Flat(const glm::mat3& m) {
  glm::mat4 out(1.0f);
  out[0] = glm::vec4(m[0].x, m[0].y, 0.0f, 0.0f);
  out[1] = glm::vec4(m[1].x, m[1].y, 0.0f, 0.0f);
  out[3] = glm::vec4(m[2].x, m[2].y, 0.0f, 1.0f);
  return out;
}

glm::vec2 OnCircle(float degrees) {
  const float r = glm::radians(degrees);
  return {std::cos(r), std::sin(r)};
}

float Luminance(glm::vec4 c) { return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z; }

}  // namespace

UiBuilder::UiBuilder(const Font& font) : font_(font) {
  vertices.reserve(16384);
  glyphs_.reserve(256);
}

void UiBuilder::AddScreenCanvas(const Canvas& canvas) { AddTree(canvas.Object(), canvas, true); }

void UiBuilder::AddWorldCanvas(const Canvas& canvas) { AddTree(canvas.Object(), canvas, true); }

// Emits an object's own widgets before its children's, so children paint over their parent. The
// early returns drop the whole subtree; isRoot lets the canvas being drawn pass the nested-canvas
// test.
void UiBuilder::AddTree(const SceneObject& object, const Canvas& canvas, bool isRoot) {
  if (!object.ActiveInHierarchy()) return;
  if (!isRoot && object.Get<Canvas>()) return;  // a nested canvas draws in its own turn
  Element e;
  bool placed = false;
  bool tried = false;
  for (const auto& component : object.Components()) {
    const auto* image = dynamic_cast<const Image*>(component.get());
    const auto* text = dynamic_cast<const Text*>(component.get());
    if ((!image && !text) || !component->enabled) continue;
    if (!tried) {
      placed = ElementOf(object, canvas, e);
      tried = true;
    }
    // Without a rectangle this object draws nothing, but its children are still visited: one may
    // carry its own UiTransform.
    if (!placed) break;
    if (image) AddImage(*image, e);
    if (text) AddText(*text, e);
  }
  for (const Transform* child : object.transform.Children()) AddTree(child->Object(), canvas, false);
}

bool UiBuilder::ElementOf(const SceneObject& object, const Canvas& canvas, Element& out) const {
  const bool screen = canvas.renderMode == RenderMode::Screen;
  glm::mat3 toCanvas(1.0f);
  bool found = false;
  for (const SceneObject* at = &object; at; at = at->transform.Parent() ? &at->transform.Parent()->Object() : nullptr) {
    if (const UiTransform* ui = at->Get<UiTransform>()) {
      toCanvas = ui->LocalToCanvas();
      out.rect = ui->LocalRect();
      found = true;
      break;
    }
    // The canvas's own object is tested before the climb stops, and nothing above it can supply a
    // rectangle.
    if (at == &canvas.Object()) break;
  }
  if (!found) {
    if (!screen) return false;  // a world canvas has its size from its own UiTransform
    out.rect = {glm::vec2(0.0f), canvas.Size()};
  }
  // Matrices apply right to left. The screen path multiplies in 2D and lifts the result; the world
  // path lifts first because CanvasToWorld is already a 3D matrix.
  out.toTarget = screen ? Flat(canvas.CanvasToScreenMatrix() * toCanvas) : canvas.CanvasToWorld() * Flat(toCanvas);
  out.fill = glm::vec4(0.0f);
  return true;
}

void UiBuilder::AddImage(const Image& image, const Element& base) {
  Element e = base;
  if (image.fillMethod != FillMethod::None) {
    const float amount = image.FillAmount();
    if (amount <= 0.0f) return;
    // A clockwise radial fill of a quarter from origin 1 packs as (2, 0.25, 5, 0). The casts tie
    // the enum values to the numbers the shader expects.
    e.fill = glm::vec4(static_cast<float>(image.fillMethod), amount,
                       static_cast<float>(image.fillOrigin) + (image.fillClockwise ? 4.0f : 0.0f), 0.0f);
  }
  const glm::vec4 tint = image.color;
  if (tint.w <= 0.0f) return;
  if (image.sprite.empty()) {
    Quad(e, glm::vec2(0.0f), glm::vec2(1.0f), tint);
    return;
  }
  const Picture* picture = pictures_ ? pictures_->Find(image.sprite) : nullptr;
  if (!picture) {
    RoundedRect(e, tint);
    return;
  }
  for (const PictureShape& s : picture->shapes) {
    const glm::vec4 color = s.color * tint;
    switch (s.kind) {
      case PictureShapeKind::Disc: Disc(e, s.a, s.radius, color); break;
      case PictureShapeKind::Ring: Arc(e, s.a, s.radius, s.thickness, s.startDegrees, s.endDegrees, color); break;
      case PictureShapeKind::Stroke: Stroke(e, s.a, s.b, s.thickness, color); break;
      case PictureShapeKind::Triangle: Triangle(e, s.a, s.b, s.c, color); break;
    }
  }
}

void UiBuilder::AddText(const Text& text, const Element& e) {
  if (text.color.w <= 0.0f || text.text.empty()) return;
  LayoutText(font_, text.text, text.fontSize, e.rect, text.alignment, glyphs_);
  // White has luminance 1.0 and gets the outlined kind 2; a mid grey of 0.5 stays under the
  // threshold and gets kind 1. Alpha plays no part.
  const float kind = Luminance(text.color) > 0.55f ? 2.0f : 1.0f;
  Element plain = e;
  plain.fill = glm::vec4(0.0f);
  for (const PlacedGlyph& g : glyphs_) {
    // Atlas rows run downwards, element space upwards.
    const glm::vec2 p00 = g.min, p11 = g.max, p01 = {g.min.x, g.max.y}, p10 = {g.max.x, g.min.y};
    // The glyph's top-left corner p01 takes uvMin: with uv from (0.1, 0.2) to (0.3, 0.4), p01
    // samples (0.1, 0.2) and the bottom-left p00 samples (0.1, 0.4).
    const glm::vec2 t00 = {g.uvMin.x, g.uvMax.y}, t11 = {g.uvMax.x, g.uvMin.y}, t01 = g.uvMin, t10 = g.uvMax;
    Vertex(plain, p00, t00, text.color, kind);
    Vertex(plain, p10, t10, text.color, kind);
    Vertex(plain, p11, t11, text.color, kind);
    Vertex(plain, p00, t00, text.color, kind);
    Vertex(plain, p11, t11, text.color, kind);
    Vertex(plain, p01, t01, text.color, kind);
  }
}

void UiBuilder::AddJoystick(const Joystick& joystick) {
  if (!joystick.IsVisible()) return;
  const float r = joystick.Radius();
  Element e;
  e.toTarget = glm::mat4(1.0f);
  e.fill = glm::vec4(0.0f);
  e.rect = {joystick.Centre() - glm::vec2(r), joystick.Centre() + glm::vec2(r)};
  Disc(e, glm::vec2(0.5f), 0.5f, {0.1f, 0.1f, 0.15f, 0.28f});
  // Unit lengths span a box of side 2r, so with r = 100 the base reaches 100 pixels out and this
  // ring is 0.04 * 200 = 8 pixels thick.
  Arc(e, glm::vec2(0.5f), 0.5f, 0.04f, 0.0f, 360.0f, {1.0f, 1.0f, 1.0f, 0.75f});
  const glm::vec2 knob = joystick.Knob();
  e.rect = {knob - glm::vec2(0.45f * r), knob + glm::vec2(0.45f * r)};
  Disc(e, glm::vec2(0.5f), 0.5f, {1.0f, 1.0f, 1.0f, 0.9f});
  Arc(e, glm::vec2(0.5f), 0.5f, 0.1f, 0.0f, 360.0f, {0.25f, 0.3f, 0.4f, 0.6f});
}

// --- shapes in the unit square ----------------------------------------------------------

void UiBuilder::Vertex(const Element& e, glm::vec2 point, glm::vec2 uv, glm::vec4 color, float kind) {
  const glm::vec2 size = e.rect.Size();
  // Undoes the rectangle: x = 15 in a rectangle from 10 to 30 gives 0.25. A side of zero length
  // gives 0 instead of a division by zero.
  const glm::vec2 local((size.x != 0.0f ? (point.x - e.rect.min.x) / size.x : 0.0f),
                        (size.y != 0.0f ? (point.y - e.rect.min.y) / size.y : 0.0f));
  const glm::vec4 at = e.toTarget * glm::vec4(point, 0.0f, 1.0f);
  vertices.push_back({glm::vec3(at), uv, local, color, glm::vec4(kind, e.fill.x, e.fill.y, e.fill.z)});
}

void UiBuilder::Triangle(const Element& e, glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color, float kind) {
  const glm::vec2 size = e.rect.Size();
  for (glm::vec2 unit : {a, b, c}) Vertex(e, e.rect.min + unit * size, glm::vec2(0.0f), color, kind);
}

void UiBuilder::Quad(const Element& e, glm::vec2 min, glm::vec2 max, glm::vec4 color) {
  Triangle(e, min, {max.x, min.y}, max, color);
  Triangle(e, min, max, {min.x, max.y}, color);
}

// A fan of triangles around the centre. The radius scales with each side of the rectangle, so one
// that is not square turns the disc into an ellipse.
void UiBuilder::Disc(const Element& e, glm::vec2 centre, float radius, glm::vec4 color) {
  for (int i = 0; i < kCircleSegments; ++i) {
    const float a0 = 360.0f * static_cast<float>(i) / kCircleSegments;
    const float a1 = 360.0f * static_cast<float>(i + 1) / kCircleSegments;
    Triangle(e, centre, centre + OnCircle(a0) * radius, centre + OnCircle(a1) * radius, color);
  }
}

void UiBuilder::Arc(const Element& e, glm::vec2 centre, float radius, float thickness, float startDegrees,
                    float endDegrees, glm::vec4 color) {
  const float span = endDegrees - startDegrees;
  // Angles are not wrapped, so an arc crossing zero has to be given as 350 to 370, not 350 to 10,
  // which draws nothing.
  if (span <= 0.0f || thickness <= 0.0f) return;
  // 90 degrees gives 10 segments; 5 degrees gives 0.56, rounded up to 1 and then raised to 2.
  const int segments = std::max(2, static_cast<int>(std::ceil(span / 360.0f * kCircleSegments)));
  const float inner = std::max(radius - thickness, 0.0f);
  for (int i = 0; i < segments; ++i) {
    const glm::vec2 d0 = OnCircle(startDegrees + span * static_cast<float>(i) / static_cast<float>(segments));
    const glm::vec2 d1 = OnCircle(startDegrees + span * static_cast<float>(i + 1) / static_cast<float>(segments));
    Triangle(e, centre + d0 * inner, centre + d0 * radius, centre + d1 * radius, color);
    Triangle(e, centre + d0 * inner, centre + d1 * radius, centre + d1 * inner, color);
  }
}

void UiBuilder::Stroke(const Element& e, glm::vec2 from, glm::vec2 to, float thickness, glm::vec4 color) {
  const glm::vec2 along = to - from;
  // A zero-length stroke has no direction, and normalizing it would yield NaN.
  if (glm::dot(along, along) <= 0.0f) return;
  const glm::vec2 side = glm::normalize(glm::vec2(-along.y, along.x)) * (0.5f * thickness);
  Triangle(e, from - side, to - side, to + side, color);
  Triangle(e, from - side, to + side, from + side, color);
}

void UiBuilder::RoundedRect(const Element& e, glm::vec4 color) {
  // Corners of a fifth of the shorter side, built in the element's units so they stay round.
  const glm::vec2 size = glm::abs(e.rect.Size());
  if (size.x <= 0.0f || size.y <= 0.0f) return;
  // For 200 by 100 units the radius is 20 units, or (0.1, 0.2) in unit terms.
  const glm::vec2 radius = glm::vec2(0.2f * std::min(size.x, size.y)) / size;  // in unit terms
  // The three bars and four corner fans meet without overlapping, so a translucent tint is not
  // blended twice.
  Quad(e, {radius.x, 0.0f}, {1.0f - radius.x, 1.0f}, color);
  Quad(e, {0.0f, radius.y}, {radius.x, 1.0f - radius.y}, color);
  Quad(e, {1.0f - radius.x, radius.y}, {1.0f, 1.0f - radius.y}, color);
  const glm::vec2 corners[4] = {{radius.x, radius.y}, {1.0f - radius.x, radius.y},
                                {1.0f - radius.x, 1.0f - radius.y}, {radius.x, 1.0f - radius.y}};
  constexpr int kSteps = 6;
  for (int c = 0; c < 4; ++c) {
    // Corners run bottom-left, bottom-right, top-right, top-left, so their outward quarters start
    // at 180, 270, 360 and 450 degrees.
    const float start = 180.0f + 90.0f * static_cast<float>(c);
    for (int i = 0; i < kSteps; ++i) {
      const glm::vec2 d0 = OnCircle(start + 90.0f * static_cast<float>(i) / kSteps);
      const glm::vec2 d1 = OnCircle(start + 90.0f * static_cast<float>(i + 1) / kSteps);
      Triangle(e, corners[c], corners[c] + d0 * radius, corners[c] + d1 * radius, color);
    }
  }
}

}  // namespace relic
