// The renderer: draws the game's scene and UI into a framebuffer with OpenGL 3.3 core or
// OpenGL ES 3.0 (render/gl.h).
//
// Each Draw collects the frame from the world (render/draw_list.h, render/ui_builder.h),
// uploads it in one buffer per kind, and draws it in passes:
//   1. the shadow map: every opaque shape, seen from the sun, fitted around the ground
//      the view sees (no further than `shadowDistance`) and what stands on it, and
//      snapped to whole texels so shadows do not shimmer as the camera moves;
//   2. the sky gradient, then the opaque shapes, one instanced call per mesh kind;
//   3. the particles, one call; the see-through shapes, far to near, one call per kind;
//   4. the world canvases, one call, depth-tested against the scene;
//   5. the screen canvases and the joystick, one call, on top.
// Shapes are instanced by mesh and material (opaque or see-through), with their colour per
// instance, so a full scene takes about twenty calls whatever its size. The picture is
// drawn into a multisampled framebuffer of the renderer's own and resolved into the
// target, which needs no depth buffer of its own. With a render scale below 1 the 3D view
// (passes 1 to 4) is drawn at that share of the target's size and stretched over it, and
// the screen canvases are drawn on top at the target's own resolution, so text and
// buttons stay sharp while a slow device fills fewer pixels.
//
// The renderer only reads the world. It keeps its per-frame lists from frame to frame, so
// after the first frames drawing allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "render/draw_list.h"
#include "render/font.h"
#include "render/ui_builder.h"

namespace relic {

class World;

// What the last frame cost.
struct FrameStats {
  int drawCalls = 0;
  int64_t triangles = 0;
  double cpuMilliseconds = 0.0;  // collecting, building and submitting, without the GPU
  int shapes = 0;                // shape instances
  int particles = 0;
  int uiTriangles = 0;
};

struct RendererSettings {
  int msaaSamples = 4;           // clamped to what the context offers; 1 turns it off
  int shadowMapSize = 2048;
  float shadowDistance = 45.0f;  // how far from the camera shadows reach, world units
  std::filesystem::path fontFile = Font::DefaultFile();
};

class Renderer {
 public:
  explicit Renderer(RendererSettings settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Makes the GL objects in the current context; false with a message.
  bool Init(std::string& error);
  // Draws one frame of the world into a framebuffer (0: the window's) of this size, in
  // pixels. The screen size (platform/screen.h) should match it.
  void Draw(World& world, unsigned framebuffer, glm::ivec2 size);
  // The 3D view's resolution as a share of the target's, clamped to 0.25..1 (1 by default).
  void SetRenderScale(float scale) { renderScale_ = std::clamp(scale, 0.25f, 1.0f); }
  float RenderScale() const { return renderScale_; }
  // The cost of the last frame.
  const FrameStats& Stats() const { return stats_; }
  // What the last frame drew (for tests).
  const DrawList& LastDrawList() const { return list_; }

 private:
  struct Gpu;
  void Upload();
  void FitShadow();
  void DrawShadowPass();
  void DrawScenePass(glm::ivec2 size);
  void DrawScreenUi(glm::ivec2 size);
  void DrawShapes(const std::array<std::vector<ShapeInstance>, kShapeKindCount>& lists, bool transparent);
  void DrawUiRange(size_t first, size_t count, const glm::mat4& transform);
  void CountDraw(int64_t triangles);

  RendererSettings settings_;
  float renderScale_ = 1.0f;
  Font font_;
  DrawList list_;
  UiBuilder ui_;
  FrameStats stats_;
  std::unique_ptr<Gpu> gpu_;
};

}  // namespace relic
