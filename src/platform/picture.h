// Vector pictures: flat shapes in a unit square, kept as asset files and drawn by name.
//
// A picture is a file `assets/pictures/<name>.json`: {"shapes": [...]}, painted in order.
// Its square runs from (0, 0) at the bottom-left corner to (1, 1) at the top-right, y up, as
// canvas space goes. An `Image` whose `sprite` names a picture is drawn by stretching the
// square over the image's rectangle, each shape in its own colour times the image's tint
// (whose alpha is the opacity); a partial fill of the image cuts the finished picture.
//
// Shapes, each with a "kind" and a "color" ([r, g, b, a], 0..1):
//   Disc      "centre" [x, y], "radius"
//   Ring      "centre", "radius" (outer), "thickness" (inwards), "fromDegrees" and
//             "toDegrees" counter-clockwise from +X (0 and 360 for a whole ring); an arc is
//             cut square at its ends
//   Stroke    "from" [x, y], "to" [x, y], "thickness": a straight band cut square at both ends
//   Triangle  "corners" [[x, y], [x, y], [x, y]]
//
// The library reads every file of the folder once, on the first look-up, so drawing never
// touches the disk; a file that cannot be read or has a mistake is reported in one error
// line naming the file, the shape and the field, and is left out.
//
// It does NOT draw bitmaps, gradients, curves other than circular arcs, round caps or
// anti-aliased edges (the renderer's edges are what they are), and it does not reload
// edited files while the game runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace relic {

enum class PictureShapeKind : int32_t { Disc = 0, Ring = 1, Stroke = 2, Triangle = 3 };

struct PictureShape {
  PictureShapeKind kind = PictureShapeKind::Disc;
  glm::vec4 color{1.0f};
  glm::vec2 a{0.0f};  // disc and ring: the centre; stroke: the start; triangle: a corner
  glm::vec2 b{0.0f};  // stroke: the end; triangle: a corner
  glm::vec2 c{0.0f};  // triangle: a corner
  float radius = 0.0f;     // disc and ring (outer)
  float thickness = 0.0f;  // ring and stroke
  float startDegrees = 0.0f;
  float endDegrees = 360.0f;
};

struct Picture {
  std::string name;
  std::vector<PictureShape> shapes;  // painted in order
};

// Reads one picture file's JSON text. Throws SceneError naming `label`, the shape and the
// field of the first mistake.
Picture ParsePicture(std::string name, std::string_view label, std::string_view text);

// The pictures of one folder, by name.
class PictureLibrary {
 public:
  explicit PictureLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // The picture of that name, or nullptr (an Image then draws a plain rounded rectangle).
  const Picture* Find(std::string_view name);
  // Every picture that loaded, sorted by name.
  std::span<const Picture> All();

 private:
  void LoadOnce();

  std::filesystem::path folder_;
  bool loaded_ = false;
  std::vector<Picture> pictures_;  // sorted by name
};

}  // namespace relic
