/*
 * Draws a World as one picture into a given framebuffer. Init makes the GL objects in Gpu once;
 * each Draw gathers the scene into list_, turns canvases into triangles in ui_, and has Upload
 * fill the stream buffers before a pass reads them. Then come the shadow map, the 3D scene in a
 * multisampled framebuffer, and the copy to the target, with the screen UI drawn before that copy
 * at full resolution and after it at a lowered one. The passes find their data through the run
 * starts and counts kept in Gpu. The context of Init must be current throughout.
 */
#include "render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/input.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "render/gl.h"
#include "render/shaders.h"

// Sections: gpu objects, setup, the frame, shadows, passes

namespace relic {

// --- gpu objects ------------------------------------------------------------------------

struct Renderer::Gpu {
  Program lit, depth, sky, particles, ui;

  // In meshVao, attributes 0 and 1 come from meshVbo once per vertex, and 2 to 9 from instanceVbo
  // once per instance.
  GLuint meshVao = 0, meshVbo = 0, meshIbo = 0, instanceVbo = 0;
  std::array<GLsizei, kShapeKindCount> indexCount{};
  std::array<size_t, kShapeKindCount> indexOffset{};  // bytes into the index buffer
  std::vector<ShapeInstance> staging;                 // every instance of the frame
  // Where each kind's run starts in `staging`, counted in instances. Upload writes these and
  // DrawShapes reads them, so they hold for the current frame only.
  std::array<size_t, kShapeKindCount> opaqueFirst{};
  std::array<size_t, kShapeKindCount> transparentFirst{};

  GLuint particleVao = 0, quadVbo = 0, particleVbo = 0;
  GLuint uiVao = 0, uiVbo = 0;
  size_t uiWorldCount = 0;  // vertices of the world canvases, first in the buffer
  GLuint skyVao = 0;
  GLuint atlas = 0;

  GLuint shadowFbo = 0, shadowTexture = 0;
  bool shadowsOn = false;
  glm::mat4 lightViewProjection{1.0f};
  // World size of one shadow map texel. FitShadow sets it together with lightViewProjection; both
  // keep their last values through frames without shadows.
  float shadowTexelWorld = 0.05f;

  GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
  // Zero matches no scene size, since Draw never goes below 1x1, so the first frame always
  // allocates the storage.
  glm::ivec2 msaaSize{0};
  int samples = 1;
  // The 3D picture resolved at its lowered size, to be stretched over the target.
  GLuint scaledFbo = 0, scaledColor = 0;
  // Stays zero until a frame is drawn at a lowered resolution, so full-resolution use never pays
  // for this storage.
  glm::ivec2 scaledSize{0};

  // The steps of setting up, in the order Init takes them; a failing one says why in `error`.
  bool BuildPrograms(std::string& error);
  void BuildShapeBuffers();
  void BuildParticleBuffers();
  void BuildUiBuffers();
  void UploadAtlas(const Font& font);
  bool BuildShadowMap(int size, std::string& error);
  void MakeTargets(int msaaSamples);

  // GL ignores the name 0 in these calls, so a Gpu that Init gave up on halfway can be destroyed
  // the same way as a finished one.
  ~Gpu() {
    const GLuint buffers[] = {meshVbo, meshIbo, instanceVbo, quadVbo, particleVbo, uiVbo};
    glDeleteBuffers(static_cast<GLsizei>(std::size(buffers)), buffers);
    const GLuint arrays[] = {meshVao, particleVao, uiVao, skyVao};
    glDeleteVertexArrays(static_cast<GLsizei>(std::size(arrays)), arrays);
    const GLuint textures[] = {atlas, shadowTexture};
    glDeleteTextures(static_cast<GLsizei>(std::size(textures)), textures);
    const GLuint renderbuffers[] = {msaaColor, msaaDepth, scaledColor};
    glDeleteRenderbuffers(static_cast<GLsizei>(std::size(renderbuffers)), renderbuffers);
    const GLuint framebuffers[] = {shadowFbo, msaaFbo, scaledFbo};
    glDeleteFramebuffers(static_cast<GLsizei>(std::size(framebuffers)), framebuffers);
  }
};

namespace {

// glm stores matrices by column as GL expects, hence no transpose. Like the setters below, this
// writes to the program in use, so glUseProgram has to come first.
void SetMatrix(const Program& p, const char* name, const glm::mat4& m) {
  glUniformMatrix4fv(p.Uniform(name), 1, GL_FALSE, glm::value_ptr(m));
}
void SetVec3(const Program& p, const char* name, glm::vec3 v) { glUniform3f(p.Uniform(name), v.x, v.y, v.z); }
void SetVec2(const Program& p, const char* name, glm::vec2 v) { glUniform2f(p.Uniform(name), v.x, v.y); }
void SetFloat(const Program& p, const char* name, float v) { glUniform1f(p.Uniform(name), v); }

// With a buffer bound, GL takes the pointer argument of attribute and indexed draw calls as a byte
// offset into that buffer.
const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Points the per-instance attributes of the mesh vertex array at one run of instances.
void BindInstances(size_t firstInstance) {
  // Shifting the attribute pointers does the work of a base-instance draw. The pointers are
  // recorded in the bound vertex array against the buffer then bound to GL_ARRAY_BUFFER, so
  // meshVao and instanceVbo must both be bound on entry.
  const size_t base = firstInstance * sizeof(ShapeInstance);
  const GLsizei stride = sizeof(ShapeInstance);
  // A matrix attribute fills four vec4 locations, one per 16-byte column: i = 2 sets location 4,
  // starting 32 bytes into `model`.
  for (GLuint i = 0; i < 4; ++i)
    glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(ShapeInstance, model) + i * 16));
  glVertexAttribPointer(6, 3, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(ShapeInstance, normal0)));
  glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(ShapeInstance, normal1)));
  glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(ShapeInstance, normal2)));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(ShapeInstance, color)));
}

glm::vec3 Rgb(Color c) { return glm::vec3(c); }

}  // namespace

// --- setup ------------------------------------------------------------------------------

Renderer::Renderer(RendererSettings settings) : settings_(std::move(settings)), ui_(font_) {}

// Defined here because destroying gpu_ needs the full Gpu type, which exists only in this source
// file.
Renderer::~Renderer() = default;

bool Renderer::Init(std::string& error) {
  // A font that is already loaded is kept, so a second Init does not bake the atlas again.
  // UploadAtlas relies on it being ready.
  if (!font_.IsLoaded() && !font_.Load(settings_.fontFile, error)) return false;
  gpu_ = std::make_unique<Gpu>();
  Gpu& g = *gpu_;
  bool ok = g.BuildPrograms(error);
  if (ok) {
    g.BuildShapeBuffers();
    g.BuildParticleBuffers();
    g.BuildUiBuffers();
    g.UploadAtlas(font_);
    ok = g.BuildShadowMap(settings_.shadowMapSize, error);
  }
  if (ok) {
    g.MakeTargets(settings_.msaaSamples);
    // GL holds an error until it is asked for, so one check at the end covers all the setup calls
    // above.
    if (glGetError() != GL_NO_ERROR) {
      error = "the GL context refused to set up the renderer";
      ok = false;
    }
  }
  // Dropping the half-built Gpu leaves gpu_ null, which makes Draw return at once.
  if (!ok) gpu_.reset();
  return ok;
}

bool Renderer::Gpu::BuildPrograms(std::string& error) {
  // The chain stops at the first program that fails, so the later ones are not attempted.
  return lit.Build("lit", shaders::kLitVertex, shaders::kLitFragment, error) &&
         depth.Build("depth", shaders::kDepthVertex, shaders::kDepthFragment, error) &&
         sky.Build("sky", shaders::kSkyVertex, shaders::kSkyFragment, error) &&
         particles.Build("particle", shaders::kParticleVertex, shaders::kParticleFragment, error) &&
         ui.Build("ui", shaders::kUiVertex, shaders::kUiFragment, error);
}

void Renderer::Gpu::BuildShapeBuffers() {
  // Every unit mesh in one vertex and one index buffer (indices absolute: ES 3.0 has no
  // base-vertex draws).
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
  for (int k = 0; k < kShapeKindCount; ++k) {
    const MeshData mesh = BuildMesh(static_cast<ShapeKind>(k));
    // Each mesh counts its vertices from zero, so its indices are raised by the vertices already
    // stored. A kind placed right after the box alone, which has 24 vertices and 36 indices, gets
    // 24 added and starts at byte 36 * 4 = 144.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    indexOffset[static_cast<size_t>(k)] = indices.size() * sizeof(uint32_t);
    indexCount[static_cast<size_t>(k)] = static_cast<GLsizei>(mesh.indices.size());
    vertices.insert(vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    for (uint32_t i : mesh.indices) indices.push_back(base + i);
  }
  glGenVertexArrays(1, &meshVao);
  glBindVertexArray(meshVao);
  glGenBuffers(1, &meshVbo);
  glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
               GL_STATIC_DRAW);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(offsetof(MeshVertex, position)));
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), Offset(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glGenBuffers(1, &meshIbo);
  // The index buffer binding is part of the vertex array, so meshVao must still be bound here;
  // DrawShapes then gets the indices by binding the array alone.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &instanceVbo);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  for (GLuint a = 2; a <= 9; ++a) {
    glEnableVertexAttribArray(a);
    // A divisor of 1 moves these attributes on once per instance instead of once per vertex.
    glVertexAttribDivisor(a, 1);
  }
  BindInstances(0);
}

void Renderer::Gpu::BuildParticleBuffers() {
  // A quad's corners, and one position, size and colour per instance.
  glGenVertexArrays(1, &particleVao);
  glBindVertexArray(particleVao);
  // Ordered for a triangle strip: lower left, lower right, upper left, upper right. The draw
  // call's four vertices then make the two halves of the quad.
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glGenBuffers(1, &quadVbo);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), Offset(0));
  glEnableVertexAttribArray(0);
  glGenBuffers(1, &particleVbo);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                        Offset(offsetof(ParticleInstance, positionSize)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance), Offset(offsetof(ParticleInstance, color)));
  for (GLuint a = 1; a <= 2; ++a) {
    glEnableVertexAttribArray(a);
    // Position, size and colour advance per particle, while the corners in attribute 0 run through
    // again for each one.
    glVertexAttribDivisor(a, 1);
  }
}

void Renderer::Gpu::BuildUiBuffers() {
  // One stream of triangles; the sky's array holds nothing (its triangle comes from the
  // vertex index).
  glGenVertexArrays(1, &uiVao);
  glBindVertexArray(uiVao);
  glGenBuffers(1, &uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UiVertex), Offset(offsetof(UiVertex, position)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), Offset(offsetof(UiVertex, uv)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), Offset(offsetof(UiVertex, local)));
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), Offset(offsetof(UiVertex, color)));
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), Offset(offsetof(UiVertex, params)));
  for (GLuint a = 0; a <= 4; ++a) glEnableVertexAttribArray(a);

  // The core profile draws nothing without a bound vertex array, so the sky needs one even though
  // it reads no attributes.
  glGenVertexArrays(1, &skyVao);
  glBindVertexArray(0);
}

void Renderer::Gpu::UploadAtlas(const Font& font) {
  glGenTextures(1, &atlas);
  glBindTexture(GL_TEXTURE_2D, atlas);
  // The atlas rows are one byte per texel and follow each other without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasWidth, font.AtlasHeight(), 0, GL_RED, GL_UNSIGNED_BYTE,
               font.Atlas().data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool Renderer::Gpu::BuildShadowMap(int size, std::string& error) {
  // A depth texture compared in the lookup (filtered: four taps in one).
  glGenTextures(1, &shadowTexture);
  glBindTexture(GL_TEXTURE_2D, shadowTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A lookup compares a given depth with the stored one and yields 1 when it is no farther from
  // the sun, 0 when something nearer covers it. Linear filtering blends the results of the
  // comparisons, not the depths.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
  // There is no colour attachment, so drawing and reading of colour are switched off; desktop GL
  // may otherwise call the framebuffer incomplete. The array form of the call is the one ES has
  // too.
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) error = "the shadow map framebuffer is incomplete";
  return complete;
}

void Renderer::Gpu::MakeTargets(int msaaSamples) {
  // The multisampled and the lowered-resolution targets get their storage at the first
  // frame of each size.
  GLint maxSamples = 1;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Asking for 8 samples where the GL offers 4 gives 4, and asking for 0 gives 1, which Draw
  // treats as no multisampling.
  samples = std::clamp(msaaSamples, 1, std::max(1, static_cast<int>(maxSamples)));
  glGenFramebuffers(1, &msaaFbo);
  glGenRenderbuffers(1, &msaaColor);
  glGenRenderbuffers(1, &msaaDepth);
  glGenFramebuffers(1, &scaledFbo);
  glGenRenderbuffers(1, &scaledColor);
}

// --- the frame --------------------------------------------------------------------------

void Renderer::CountDraw(int64_t triangles) {
  ++stats_.drawCalls;
  stats_.triangles += triangles;
}

void Renderer::Draw(World& world, unsigned framebuffer, glm::ivec2 size) {
  // Returning here leaves stats_ with the numbers of the last frame that was drawn.
  if (!gpu_ || size.x <= 0 || size.y <= 0) return;
  const auto start = std::chrono::steady_clock::now();
  Gpu& g = *gpu_;
  stats_ = FrameStats{};

  CollectScene(world, static_cast<float>(size.x) / static_cast<float>(size.y), list_);
  ui_.Clear();
  ui_.SetPictures(&world.pictures());
  for (const Canvas* canvas : list_.worldCanvases) ui_.AddWorldCanvas(*canvas);
  // Taken between the two loops, this count splits the one vertex stream. With 600 world vertices
  // out of 900, the scene pass draws 0 to 599 and DrawScreenUi the 300 from 600 on.
  g.uiWorldCount = ui_.vertices.size();
  for (const Canvas* canvas : list_.screenCanvases) ui_.AddScreenCanvas(*canvas);
  // A panel over the game (the menu, the end panels, a pause) stops the clock: the
  // joystick is drawn only over play.
  if (world.clock.timeScale > 0.0f) ui_.AddJoystick(Input::Joystick());
  // Has to follow the last addition to ui_ and precede the passes, which read only what is in the
  // buffers.
  Upload();

  // The multisampled picture of the 3D view, remade when its size changes.
  const glm::ivec2 scene = glm::max(glm::ivec2(glm::round(glm::vec2(size) * renderScale_)), glm::ivec2(1));
  // With renderScale_ at 0.75, a 1920x1080 target gets a 1440x810 scene; at 1.0 the two sizes are
  // equal and the branch without stretching is taken below.
  if (g.msaaSize != scene) {
    g.msaaSize = scene;
    glBindRenderbuffer(GL_RENDERBUFFER, g.msaaColor);
    // Zero samples asks for plain storage, whereas GL may round a request for 1 up to a
    // multisampled format. Colour and depth must use the same count or the framebuffer is
    // incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, g.samples > 1 ? g.samples : 0, GL_RGBA8, scene.x, scene.y);
    glBindRenderbuffer(GL_RENDERBUFFER, g.msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, g.samples > 1 ? g.samples : 0, GL_DEPTH_COMPONENT24, scene.x,
                                     scene.y);
    glBindFramebuffer(GL_FRAMEBUFFER, g.msaaFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.msaaColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.msaaDepth);
  }

  // Comes before both passes: it decides shadowsOn and sets the light matrix that the shadow pass
  // draws with and the scene pass looks up with.
  FitShadow();
  if (g.shadowsOn) DrawShadowPass();
  glBindFramebuffer(GL_FRAMEBUFFER, g.msaaFbo);
  DrawScenePass(scene);
  if (scene == size) {
    // Full resolution: the UI joins the multisampled picture, which is copied as it is.
    DrawScreenUi(size);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // This blit also resolves the samples. Only colour is copied, so the target needs no depth
    // buffer.
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  } else {
    // Lowered: a multisampled picture resolves only at its own size, so it goes into a
    // plain one first, which is stretched over the target; the UI is drawn on top at the
    // target's full resolution and stays sharp.
    if (g.scaledSize != scene) {
      g.scaledSize = scene;
      glBindRenderbuffer(GL_RENDERBUFFER, g.scaledColor);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scene.x, scene.y);
      glBindFramebuffer(GL_FRAMEBUFFER, g.scaledFbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.scaledColor);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.scaledFbo);
    // Same rectangle on both sides, as resolving requires; the stretching is left to the second
    // blit, whose source is no longer multisampled.
    glBlitFramebuffer(0, 0, scene.x, scene.y, 0, 0, scene.x, scene.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.scaledFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBlitFramebuffer(0, 0, scene.x, scene.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The blit bound the target for drawing only; this binds it for both uses, and it stays bound
    // when Draw returns.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    DrawScreenUi(size);
  }
  // With no vertex array bound, buffer bindings made elsewhere cannot change the ones set up here.
  glBindVertexArray(0);

  stats_.shapes = static_cast<int>(list_.ShapeCount());
  stats_.particles = static_cast<int>(list_.particles.size());
  stats_.uiTriangles = static_cast<int>(ui_.vertices.size() / 3);
  // Measures the time to gather the scene and issue the commands; the GPU may still be working on
  // them.
  stats_.cpuMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Renderer::Upload() {
  Gpu& g = *gpu_;
  g.staging.clear();
  for (size_t k = 0; k < kShapeKindCount; ++k) {
    // List sizes of 3, 0 and 2 give starts of 0, 3 and 3. An empty kind shares its start with the
    // next, which does no harm because DrawShapes skips it.
    g.opaqueFirst[k] = g.staging.size();
    g.staging.insert(g.staging.end(), list_.opaque[k].begin(), list_.opaque[k].end());
  }
  // The transparent runs follow all the opaque ones in the same buffer, so one upload serves the
  // shadow pass and both shape draws of the scene pass.
  for (size_t k = 0; k < kShapeKindCount; ++k) {
    g.transparentFirst[k] = g.staging.size();
    g.staging.insert(g.staging.end(), list_.transparent[k].begin(), list_.transparent[k].end());
  }
  glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
  // Giving the buffer new storage every frame lets the driver hand out fresh memory instead of
  // waiting for draws that still read the old contents.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.staging.size() * sizeof(ShapeInstance)),
               g.staging.empty() ? nullptr : g.staging.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, g.particleVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list_.particles.size() * sizeof(ParticleInstance)),
               list_.particles.empty() ? nullptr : list_.particles.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, g.uiVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui_.vertices.size() * sizeof(UiVertex)),
               ui_.vertices.empty() ? nullptr : ui_.vertices.data(), GL_STREAM_DRAW);
}

// --- shadows ----------------------------------------------------------------------------

void Renderer::FitShadow() {
  Gpu& g = *gpu_;
  const ViewInfo& v = list_.view;
  bool any = false;
  for (const auto& list : list_.opaque) any = any || !list.empty();
  // Transparent shapes do not count here, since the shadow pass draws only the opaque lists.
  g.shadowsOn = v.camera && list_.sun.shadows && any;
  if (!g.shadowsOn) return;
  // The part of the view that shadows matter in: out to shadowDistance, and no further
  // than the ground (y = 0) where the view looks down at it, plus the height of what
  // stands on that ground.
  constexpr float kCasterHeight = 5.0f;   // casters this tall over the seen ground count
  constexpr float kCasterReach = 60.0f;   // and casters this far towards the sun
  const float nearD = v.nearClip;
  // The far distance stays at least one unit beyond the near one, even with a very short
  // shadowDistance.
  const float farD = std::max(nearD + 1.0f, std::min(v.farClip, settings_.shadowDistance));
  const float tanHalf = std::tan(glm::radians(v.fieldOfView) * 0.5f);
  // Four corner rays of the view with three points each: the near end, the far end, and the far
  // end raised by kCasterHeight.
  std::array<glm::vec3, 12> points;
  size_t n = 0;
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) {
      // Left unnormalised on purpose: its forward part has length 1, so ray * d ends on the plane
      // at depth d for every corner.
      const glm::vec3 ray = v.forward + v.right * (sx * tanHalf * v.aspect) + v.up * (sy * tanHalf);
      float reach = farD;
      // From a height of 10, a ray with y = -0.5 meets the ground at 10 / 0.5 = 20. Rays that are
      // almost level are left alone, as the division would give a huge reach.
      if (ray.y < -1e-3f && v.position.y > 0.0f) reach = std::min(reach, v.position.y / -ray.y);
      const glm::vec3 seen = v.position + ray * std::max(reach, nearD);
      points[n++] = v.position + ray * nearD;
      points[n++] = seen;
      points[n++] = seen + glm::vec3(0.0f, kCasterHeight, 0.0f);
    }
  // The sun's view turns only, so light-space coordinates stay put while the camera
  // moves, and the box is snapped to whole texels of a size that changes only in steps:
  // shadow edges do not crawl.
  const glm::vec3 dir = list_.sun.direction;
  // lookAt cannot build a frame from an up vector parallel to the view direction, so a sun almost
  // straight overhead uses Z instead of Y.
  const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 lightView = glm::lookAt(glm::vec3(0.0f), dir, up);
  glm::vec3 lo(1e30f), hi(-1e30f);
  for (const glm::vec3& p : points) {
    const glm::vec3 q = glm::vec3(lightView * glm::vec4(p, 1.0f));
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  const float size = static_cast<float>(settings_.shadowMapSize);
  constexpr float kStep = 4.0f;  // world units the box's sides grow and shrink by
  // An extent of 37.2 becomes ceil(9.3) * 4 = 40, and stays 40 for anything above 36; on a map of
  // 2000 texels, one texel is then 0.02 units.
  const float width = std::ceil(std::max(hi.x - lo.x, hi.y - lo.y) / kStep) * kStep;
  const float texel = width / size;
  const glm::vec2 centre = 0.5f * (glm::vec2(lo) + glm::vec2(hi));
  // Rounds the corner down to a multiple of the texel: 3.157 with texels of 0.02 becomes 3.14. The
  // box thus moves in whole texels.
  const glm::vec2 corner = glm::floor((centre - 0.5f * width) / texel) * texel;
  // The light looks along -z, so the largest z is nearest the sun and the signs flip. For z from
  // -50 to -10 the near plane is 10 - 60 = -50 and the far one 50 + 1 = 51; a negative near plane
  // is fine in an orthographic box.
  const glm::mat4 projection =
      glm::ortho(corner.x, corner.x + width, corner.y, corner.y + width, -hi.z - kCasterReach, -lo.z + 1.0f);
  g.lightViewProjection = projection * lightView;
  g.shadowTexelWorld = texel;
}

// --- passes -----------------------------------------------------------------------------

void Renderer::DrawShapes(const std::array<std::vector<ShapeInstance>, kShapeKindCount>& lists, bool transparent) {
  Gpu& g = *gpu_;
  glBindVertexArray(g.meshVao);
  // BindInstances records whichever buffer is bound here, and the vertex array does not remember
  // this binding.
  glBindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
  for (size_t k = 0; k < kShapeKindCount; ++k) {
    const size_t count = lists[k].size();
    if (count == 0) continue;
    // `transparent` picks the table of starts, so it must agree with the lists passed in, or the
    // counts would be applied to other instances.
    BindInstances(transparent ? g.transparentFirst[k] : g.opaqueFirst[k]);
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount[k], GL_UNSIGNED_INT, Offset(g.indexOffset[k]),
                            static_cast<GLsizei>(count));
    // A hundred boxes of 36 indices count as 12 * 100 = 1200 triangles in a single draw call.
    CountDraw(static_cast<int64_t>(g.indexCount[k] / 3) * static_cast<int64_t>(count));
  }
}

void Renderer::DrawShadowPass() {
  Gpu& g = *gpu_;
  glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
  glViewport(0, 0, settings_.shadowMapSize, settings_.shadowMapSize);
  glDisable(GL_BLEND);
  // With culling off, a one-sided shape such as the plane writes depth whichever side faces the
  // sun.
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  // glClear obeys the depth mask, so writing must be on before the clear or old depths would
  // remain.
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth away from the sun, more on steep slopes, so that a lit surface does
  // not shade itself through rounding.
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(g.depth.Id());
  SetMatrix(g.depth, "uLightViewProjection", g.lightViewProjection);
  DrawShapes(list_.opaque, false);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::DrawScenePass(glm::ivec2 size) {
  Gpu& g = *gpu_;
  const ViewInfo& v = list_.view;
  glViewport(0, 0, size.x, size.y);
  glDepthMask(GL_TRUE);
  glClearColor(v.background.x, v.background.y, v.background.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  // The sky: the camera's colour at the horizon, deepening towards the top.
  const glm::vec3 horizon = Rgb(v.background);
  // Red is lowered most and blue least, so a white horizon turns into (0.55, 0.7, 0.95) overhead.
  const glm::vec3 zenith = horizon * glm::vec3(0.55f, 0.7f, 0.95f);
  const glm::mat4 viewProjection = v.projection * v.view;
  // Turning the depth test off also stops depth writes, so whatever is drawn later lands in front
  // of the sky.
  glDisable(GL_DEPTH_TEST);
  glUseProgram(g.sky.Id());
  SetMatrix(g.sky, "uInverseViewProjection", glm::inverse(viewProjection));
  SetVec3(g.sky, "uEye", v.position);
  SetVec3(g.sky, "uHorizon", horizon);
  SetVec3(g.sky, "uZenith", zenith);
  SetFloat(g.sky, "uHasView", v.camera ? 1.0f : 0.0f);
  glBindVertexArray(g.skyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  CountDraw(1);
  // Without a camera the picture is the sky alone, and world canvases are left out as well.
  // DrawScreenUi sets the state it needs itself.
  if (!v.camera) return;

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The view mirrors the scene's left-handed Z, which turns outward faces clockwise.
  glFrontFace(GL_CW);
  const SunInfo& sun = list_.sun;
  const float viewReach = std::min(v.farClip, 220.0f);
  glUseProgram(g.lit.Id());
  SetMatrix(g.lit, "uViewProjection", viewProjection);
  SetMatrix(g.lit, "uLightViewProjection", g.lightViewProjection);
  // Tied to the texel size so that it follows the shadow box: a texel of 0.02 gives an offset of
  // 0.03 world units.
  SetFloat(g.lit, "uShadowNormalOffset", 1.5f * g.shadowTexelWorld);
  // The sun's direction is the way its light travels, as FitShadow uses it, so the vector towards
  // the sun is its negative.
  SetVec3(g.lit, "uToSun", -sun.direction);
  SetVec3(g.lit, "uSunColor", sun.color);
  SetFloat(g.lit, "uAmbient", sun.ambient);
  SetVec3(g.lit, "uSkyColor", glm::mix(horizon, glm::vec3(1.0f), 0.35f));
  SetVec3(g.lit, "uGroundColor", glm::vec3(0.55f, 0.5f, 0.45f));
  SetVec3(g.lit, "uEye", v.position);
  SetVec3(g.lit, "uFogColor", horizon);
  // A far clip of 1000 is capped to a reach of 220, which puts the range at 99 to 220.
  SetVec2(g.lit, "uFogRange", {0.45f * viewReach, viewReach});
  // When this is 0 the light matrix and the map may date from an earlier frame, so the flag has to
  // be set on every draw.
  SetFloat(g.lit, "uShadowOn", g.shadowsOn ? 1.0f : 0.0f);
  const float texel = 1.0f / static_cast<float>(settings_.shadowMapSize);
  SetVec2(g.lit, "uShadowTexel", {texel, texel});
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
  glUniform1i(g.lit.Uniform("uShadowMap"), 0);
  // Opaque shapes go first with depth writes on, so the blended ones after them are hidden
  // wherever something solid stands in front.
  DrawShapes(list_.opaque, false);

  // Blended things: alpha over what is there, keeping the picture opaque.
  glEnable(GL_BLEND);
  // Alpha has its own factors: a source of 0.5 over 1 gives 0.5 + 1 * (1 - 0.5) = 1, where the
  // colour factors would leave 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Blended things are still tested against solid depth but write none, so they cannot cut holes
  // in each other.
  glDepthMask(GL_FALSE);
  if (!list_.particles.empty()) {
    glDisable(GL_CULL_FACE);
    glUseProgram(g.particles.Id());
    SetMatrix(g.particles, "uViewProjection", viewProjection);
    SetVec3(g.particles, "uCameraRight", v.right);
    SetVec3(g.particles, "uCameraUp", v.up);
    glBindVertexArray(g.particleVao);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(list_.particles.size()));
    CountDraw(2 * static_cast<int64_t>(list_.particles.size()));
    glEnable(GL_CULL_FACE);
  }
  // Uniform values stay with their program, and the particles bind no texture, so the lit settings
  // and the shadow map from above still apply.
  glUseProgram(g.lit.Id());
  DrawShapes(list_.transparent, true);
  glDisable(GL_CULL_FACE);
  // Drawn last because it replaces the shadow map on texture unit 0 with the atlas. Depth testing
  // is still on, so solid shapes hide canvases behind them.
  if (g.uiWorldCount > 0) DrawUiRange(0, g.uiWorldCount, viewProjection);
  glDepthMask(GL_TRUE);
}

void Renderer::DrawScreenUi(glm::ivec2 size) {
  Gpu& g = *gpu_;
  const size_t count = ui_.vertices.size() - g.uiWorldCount;
  if (count == 0) return;
  // In the lowered case the viewport still has the scene's size, so it is set again to cover the
  // whole target.
  glViewport(0, 0, size.x, size.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Screen pixels, y down, to clip space.
  const glm::mat4 toClip = glm::ortho(0.0f, static_cast<float>(size.x), static_cast<float>(size.y), 0.0f, -1.0f, 1.0f);
  // Starts after the world canvases' vertices, which DrawScenePass has drawn with the camera's
  // matrix.
  DrawUiRange(g.uiWorldCount, count, toClip);
}

// Blending, depth and culling are left as the caller set them; that and `transform` are all that
// differ between world canvases and the screen UI.
void Renderer::DrawUiRange(size_t first, size_t count, const glm::mat4& transform) {
  Gpu& g = *gpu_;
  glUseProgram(g.ui.Id());
  SetMatrix(g.ui, "uTransform", transform);
  SetFloat(g.ui, "uOutline", 0.22f);
  glActiveTexture(GL_TEXTURE0);
  // Unit 0 is shared with the shadow map, so the atlas is bound anew for each range.
  glBindTexture(GL_TEXTURE_2D, g.atlas);
  glUniform1i(g.ui.Uniform("uAtlas"), 0);
  glBindVertexArray(g.uiVao);
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
  CountDraw(static_cast<int64_t>(count / 3));
}

}  // namespace relic
