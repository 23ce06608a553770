// The game's state as JSON, for the page's tests (tests/e2e, `relicDebugState()` in the
// browser's console) and for looking at a running game by hand.
//
// The shell says what it knows of itself (ShellState); the rest is read from the session:
// the scene, its frame count and clock, the joystick and the axes, the player's position,
// the buttons on screen (in CSS pixels: screen pixels over the pixel ratio) with the
// operations they call, the excavation sites with what is left to pay and where they are,
// the stored values, and why the session saves nothing ("notSaving", empty when it saves).
// A finished logic run adds "logicRun": its frames and the milliseconds they took.
// This is the one place of the shells that reads game components, so the shells themselves
// include only the platform, the renderer and app/.
#pragma once

#include <string>

namespace relic {

class Session;

// What the shell reports of itself.
struct ShellState {
  bool ready = false;        // the game can be played (the loading screen is gone)
  bool hidden = false;       // the page is hidden
  bool contextLost = false;  // the GL context is lost and waited for
  bool drawing = false;      // a renderer is there to draw
  float renderScale = 1.0f;  // the 3D view's resolution, a fraction of the screen's
  double logicMs = 0.0;      // the game's own work per frame, smoothed, without drawing
  double logicRunMs = -1.0;  // a finished logic run's frames' milliseconds (page's ?logic-run); -1: none
};

// The state as one JSON object; the game's part is left out without a session.
std::string DebugStateJson(const ShellState& shell, Session* session);

}  // namespace relic
