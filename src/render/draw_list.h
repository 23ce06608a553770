// What one frame draws, gathered from the scene on the CPU: the renderer's only view of
// the game.
//
// CollectScene walks the objects in play once, depth-first in scene order, and computes
// every world matrix on the way down (so a figure's posed parts carry their children with
// them). It files each visible Shape as an instance of its kind's mesh, opaque or
// see-through, adds the built-in pieces and posed parts of figures (render/figure.h),
// maps live particles to the world, picks the sun (the first active Light) and the main
// camera, and lists the canvases to draw. It reads the scene and changes nothing in it.
//
// The lists keep their storage from frame to frame (cleared, never freed), so after the
// first frames collecting allocates nothing.
#pragma once

#include <array>
#include <glm/glm.hpp>
#include <vector>

#include "platform/ui.h"

#include "render/meshes.h"

namespace relic {

class World;
class Camera;
class Canvas;

// One instance of a unit mesh: its matrix, the matrix for its normals, its colour. The
// layout is what the GPU reads per instance.
struct ShapeInstance {
  glm::mat4 model;
  glm::vec3 normal0;  // columns of the normal matrix
  glm::vec3 normal1;
  glm::vec3 normal2;
  Color color;
};
static_assert(sizeof(ShapeInstance) == 29 * sizeof(float), "tightly packed for the GPU");

// One particle: its world position and size, and its colour.
struct ParticleInstance {
  glm::vec4 positionSize;
  Color color;
};

struct SunInfo {
  glm::vec3 direction{0.0f, -1.0f, 0.0f};  // the way the light travels, unit length
  glm::vec3 color{1.0f};                   // colour times intensity
  float ambient = 0.5f;
  bool shadows = true;
};

struct ViewInfo {
  const Camera* camera = nullptr;  // none: only the screen UI is drawn
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  glm::vec3 position{0.0f};
  glm::vec3 forward{0.0f, 0.0f, 1.0f};
  glm::vec3 right{1.0f, 0.0f, 0.0f};
  glm::vec3 up{0.0f, 1.0f, 0.0f};
  float fieldOfView = 60.0f;  // vertical, degrees
  float aspect = 1.0f;
  float nearClip = 0.1f;
  float farClip = 500.0f;
  Color background{0.45f, 0.62f, 0.80f, 1.0f};
};

class DrawList {
 public:
  DrawList();

  std::array<std::vector<ShapeInstance>, kShapeKindCount> opaque;
  std::array<std::vector<ShapeInstance>, kShapeKindCount> transparent;  // far to near
  std::vector<ParticleInstance> particles;
  std::vector<const Canvas*> screenCanvases;  // in drawing order: sortOrder, then scene order
  std::vector<const Canvas*> worldCanvases;   // far to near
  std::vector<float> worldCanvasDepths;       // their depths along the view
  // The HUD's solid rectangles in screen pixels (y down): the shown Images of the screen
  // canvases that are mostly opaque and smaller than half the screen. A world canvas
  // whose picture would reach under one of them is left out of worldCanvases.
  std::vector<UiRect> hudRects;
  SunInfo sun;
  ViewInfo view;

  // Empties every list, keeping the storage.
  void Clear();
  // Number of shape instances, opaque and see-through.
  size_t ShapeCount() const;
};

// Fills the list from the world's scene, seen through its main camera at this aspect
// (width over height).
void CollectScene(World& world, float aspect, DrawList& out);

// Where a world canvas shows on the screen, in pixels (y down), seen through the list's
// view; false when it lies behind the camera.
bool WorldCanvasScreenRect(const DrawList& list, const Canvas& canvas, UiRect& out);

}  // namespace relic
