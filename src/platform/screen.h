// The size of the screen the game is shown on, in pixels, set by the shells (a phone in
// portrait by default, which is also what the headless runner assumes).
#pragma once

#include <glm/vec2.hpp>

namespace relic {

struct ScreenInfo {
  int width = 1080;
  int height = 1920;
  float pixelRatio = 1.0f;  // device pixels per CSS pixel on the web; 1 natively
  glm::vec2 Size() const { return {static_cast<float>(width), static_cast<float>(height)}; }
};

// The screen of the running game.
ScreenInfo& Screen();

}  // namespace relic
