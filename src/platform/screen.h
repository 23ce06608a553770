// The size of the screen the game is shown on, in pixels, set by the shells (a phone in
// portrait by default, which is also what the headless runner assumes).
//
// The safe-area insets are the edges a phone's notch, status bar or home indicator cover,
// in pixels from each side (the page reads them from the browser; natively they are 0).
// Screen canvases lay themselves out inside what is left (platform/ui.h), so no button
// sits under them; the 3D view still fills the whole screen.
//
// fullResolution asks the browser shell to draw at the full device-pixel ratio with no
// lowering of the 3D picture's resolution when frames are slow (a setting for players
// whose phone has the power; off by default, and `?full-resolution` on the page turns it on).
//
// It does NOT ask the platform for the screen's size or insets, or watch them change: the
// shells set them.
#pragma once

#include <glm/vec2.hpp>

namespace relic {

struct ScreenInfo {
  int width = 1080;
  int height = 1920;
  float pixelRatio = 1.0f;  // device pixels per CSS pixel on the web; the window's content scale natively
  // The safe-area insets in pixels: top, right, bottom, left.
  float insetTop = 0.0f, insetRight = 0.0f, insetBottom = 0.0f, insetLeft = 0.0f;
  bool fullResolution = false;
  glm::vec2 Size() const { return {static_cast<float>(width), static_cast<float>(height)}; }
  // The size of the safe area, in pixels.
  glm::vec2 SafeSize() const { return Size() - glm::vec2(insetLeft + insetRight, insetTop + insetBottom); }
};

// The screen of the running game.
ScreenInfo& Screen();

}  // namespace relic
