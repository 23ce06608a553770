// The OpenGL entry points the renderer uses, and the one line that differs between the
// desktop and the browser.
//
// Natively the renderer runs on OpenGL 3.3 core, loaded through libepoxy; in the browser
// it runs on WebGL 2, which is OpenGL ES 3.0, through Emscripten's headers. The renderer
// keeps to what both have (no base-vertex or base-instance draws, no geometry shaders, no
// texture formats beyond ES 3.0), so one set of shader bodies serves both: each source is
// compiled behind GlslPrefix(), which names the language version of the current context
// (and, on ES, the default precisions). Natively an ES 3.0 context works too, which is how
// the tests check the ES path without a browser.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace relic {

// True when the current context is OpenGL ES (or WebGL).
inline bool GlIsEs() {
#if defined(__EMSCRIPTEN__)
  return true;
#else
  return !epoxy_is_desktop_gl();
#endif
}

// The version line (and precisions) that every shader source of this context starts with.
inline const char* GlslPrefix() {
  return GlIsEs() ? "#version 300 es\n"
                    "precision highp float;\n"
                    "precision highp int;\n"
                    "precision highp sampler2DShadow;\n"
                  : "#version 330 core\n";
}

}  // namespace relic
