// The UI as triangles: screen canvases, world canvases and the floating joystick.
//
// UiBuilder turns the widgets of a canvas into one list of triangles that the renderer
// draws in a single call, in painting order: the canvas's objects depth-first in scene
// order, each object's Images and Texts in component order (a nested canvas is left to
// its own turn). Screen canvases come out in screen pixels (y down) through
// Canvas::CanvasToScreenMatrix; world canvases in world units through
// Canvas::CanvasToWorld. An element is laid out by its own UiTransform, or by the nearest
// one above it.
//
// What each widget draws:
//   - an Image with no picture: a plain rectangle in its tint (a panel, a screen fade);
//   - an Image naming a vector picture (platform/picture.h): the picture's flat shapes
//     stretched over the rectangle, each shape's colour times the tint;
//   - an Image naming any other picture: a rounded rectangle in its tint;
//   - the fill of an Image (horizontal from its origin, or around the centre for a radial
//     fill) is cut per pixel in the shader from the `local` coordinates below;
//   - a Text: its glyphs from the font atlas; a light-coloured label gets a dark outline so
//     it reads over any background;
//   - the joystick, while it is held: a translucent base at its centre and the knob.
// Sliders, buttons and panels are drawn through the Images they are made of.
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/picture.h"
#include "platform/ui.h"
#include "render/font.h"

namespace relic {

class Joystick;

// One UI vertex. `local` is the point's place in its element's unit square (0,0 bottom-left)
// and `params` tells the shader what to do with it: x the kind (0 solid, 1 text, 2 text
// with outline), y the fill method (0 none, 1 horizontal, 2 radial), z the fill amount,
// w the fill origin plus 4 for a clockwise radial fill.
struct UiVertex {
  glm::vec3 position;
  glm::vec2 uv;
  glm::vec2 local;
  glm::vec4 color;
  glm::vec4 params;
};

class UiBuilder {
 public:
  explicit UiBuilder(const Font& font);

  // Triangles, three vertices each, in painting order.
  std::vector<UiVertex> vertices;

  // Empties the list, keeping its storage.
  void Clear() { vertices.clear(); }
  // Where Images find their pictures by name; without a library every named picture is a
  // rounded rectangle.
  void SetPictures(PictureLibrary* pictures) { pictures_ = pictures; }
  // Adds the widgets of a screen canvas, in screen pixels.
  void AddScreenCanvas(const Canvas& canvas);
  // Adds the widgets of a world canvas, in world units.
  void AddWorldCanvas(const Canvas& canvas);
  // Adds the floating joystick while it is held, in screen pixels.
  void AddJoystick(const Joystick& joystick);

 private:
  struct Element {
    glm::mat4 toTarget;  // the element's own space to pixels or the world
    UiRect rect;         // in its own space
    glm::vec4 fill;      // params.yzw of its vertices
  };

  void AddTree(const SceneObject& object, const Canvas& canvas, bool isRoot);
  void AddImage(const Image& image, const Element& e);
  void AddText(const Text& text, const Element& e);
  bool ElementOf(const SceneObject& object, const Canvas& canvas, Element& out) const;

  // Shapes in the element's unit square (0..1, y up).
  void Triangle(const Element& e, glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color, float kind = 0.0f);
  void Quad(const Element& e, glm::vec2 min, glm::vec2 max, glm::vec4 color);
  void Disc(const Element& e, glm::vec2 centre, float radius, glm::vec4 color);
  void Arc(const Element& e, glm::vec2 centre, float radius, float thickness, float startDegrees,
           float endDegrees, glm::vec4 color);
  void Stroke(const Element& e, glm::vec2 from, glm::vec2 to, float thickness, glm::vec4 color);
  void RoundedRect(const Element& e, glm::vec4 color);
  // A vertex at a point of the element's own space.
  void Vertex(const Element& e, glm::vec2 point, glm::vec2 uv, glm::vec4 color, float kind);

  const Font& font_;
  PictureLibrary* pictures_ = nullptr;
  std::vector<PlacedGlyph> glyphs_;  // reused by every label
};

}  // namespace relic
