// The renderer's shader programs: their sources, and compiling and linking them.
//
// Every source is a body without a version line; Program::Build puts GlslPrefix() in
// front, so the same text compiles as GLSL 3.30 on the desktop and GLSL ES 3.00 on the web.
// A source may also start with a piece shared between programs: the lit and depth vertex
// shaders both take the instanced shape's inputs (mesh position, model matrix) from one
// text.
// Attribute locations are fixed in the sources (layout qualifiers), so vertex arrays are
// set up once, independently of the programs.
//
//   lit       shapes: one sun with a shadow map, a sky-and-ground ambient, a soft rim, fog
//   depth     shapes into the shadow map
//   sky       a full-screen gradient behind everything
//   particles camera-facing round quads
//   ui        solid triangles, distance-field text with an optional outline, fill cuts
#pragma once

#include <string>

#include "render/gl.h"

namespace relic {

namespace shaders {
// A stage's source after the version line: a shared piece (or "") and the stage's own body.
struct Source {
  const char* shared;
  const char* body;
};

extern const Source kLitVertex;
extern const Source kLitFragment;
extern const Source kDepthVertex;
extern const Source kDepthFragment;
extern const Source kSkyVertex;
extern const Source kSkyFragment;
extern const Source kParticleVertex;
extern const Source kParticleFragment;
extern const Source kUiVertex;
extern const Source kUiFragment;
}  // namespace shaders

class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Compiles and links; false with the compiler's log in `error`.
  bool Build(const char* name, const shaders::Source& vertex, const shaders::Source& fragment,
             std::string& error);
  GLuint Id() const { return id_; }
  // The location of a uniform (-1 when the program has none of that name).
  GLint Uniform(const char* name) const { return glGetUniformLocation(id_, name); }

 private:
  GLuint id_ = 0;
};

}  // namespace relic
