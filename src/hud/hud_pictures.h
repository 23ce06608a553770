// The HUD's pictures, drawn from code instead of image files.
//
// Each picture is a short list of flat shapes in a unit square: (0, 0) is its bottom-left
// corner and (1, 1) its top-right, y up, as canvas space goes. An `Image` whose `sprite`
// names one of them is drawn by stretching the square over the image's rectangle and
// painting the shapes in order, each in its own colour multiplied by the image's tint
// (`color`, whose alpha is the opacity). A partial fill (`fillMethod`, `fillAmount`) cuts
// the finished picture: horizontally from the fill origin, or around the square's centre
// for a radial fill. The white pictures are made to be tinted.
//
// Shapes: a disc (centre, radius); a ring or arc (centre, outer radius, thickness inwards,
// from `startDegrees` to `endDegrees` counter-clockwise from +X, 0 to 360 for a whole ring,
// cut square at its ends); a stroke (a straight band of `thickness` from `a` to `b`, cut
// square at both ends); a triangle (`a`, `b`, `c`).
//
// The pictures:
//   smiley_default  yellow face, dots for eyes, a gentle smile (simple gauge, not yet full)
//   smiley_happy    yellow face, arched eyes, a wide thick smile (a full gauge)
//   smiley_good     yellow face, a plain smile (losing gauge above 0.8)
//   smiley_start    yellow face, a straight mouth (losing gauge above 0.2)
//   smiley_bead     orange face, a slight frown (losing gauge above 0, the "bad" face)
//   smiley_losing   red face, a deep frown and a tear (losing gauge empty)
//   gauge_back      grey, half-transparent ring: the empty track of a round gauge
//   gauge_ring      white ring: the fill of a round gauge (radial fill, tinted)
//   gauge_arrow     dark needle pointing up from the centre, with a hub; the arrow gauge
//                   turns it about the centre
//   bar_back        grey, half-transparent band: the empty track of the line bar
//   bar_fill        white band: the fill of the line bar (horizontal fill, tinted)
//   bar_knob        white disc with a dark rim: the line bar's knob
//   stage_back      grey disc: a stage not done yet
//   stage_mark      green disc with a white tick: a stage done
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <span>
#include <string_view>

#include "platform/reflect.h"

namespace relic {

enum class PictureShapeKind : int32_t { Disc = 0, Ring = 1, Stroke = 2, Triangle = 3 };

struct PictureShape {
  PictureShapeKind kind = PictureShapeKind::Disc;
  Color color{1.0f};
  glm::vec2 a{0.0f};  // disc and ring: the centre; stroke: the start; triangle: a corner
  glm::vec2 b{0.0f};  // stroke: the end; triangle: a corner
  glm::vec2 c{0.0f};  // triangle: a corner
  float radius = 0.0f;     // disc and ring (outer)
  float thickness = 0.0f;  // ring and stroke
  float startDegrees = 0.0f;
  float endDegrees = 360.0f;
};

struct HudPicture {
  std::string_view name;
  std::span<const PictureShape> shapes;  // painted in order
};

// Every HUD picture.
std::span<const HudPicture> HudPictures();
// The HUD picture of that name, or nullptr.
const HudPicture* FindHudPicture(std::string_view name);

}  // namespace relic
