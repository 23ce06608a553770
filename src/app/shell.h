// The contract between the session (app/runner.h) and the shells that play it: the GLFW
// window and its offscreen screenshots (app/desktop.h), the browser page
// (app/web_main.cpp) and the headless runner, which brings no shell at all.
//
// What a shell provides is a `Shell`, handed to Session::Attach. Session::Frame is then the
// one frame step of every shell: it calls the shell's PollInput (the window's events, the
// gamepad), advances the game by the frame's time (the command line's script, the
// autopilot and World::Frame), whose render phase calls the shell's Draw, and ends with the
// shell's Present (the window swaps its buffers). Each hook may do nothing: the headless
// runner and the tests play the same frame with no shell, nothing polled and nothing drawn.
// The session also gives every shell the game's input phase (taps to the screen's buttons,
// then the scene; a confirm press to the one button on screen), the sound bank, the save
// and what the last frame cost (Session::FrameMilliseconds).
//
// What the shells wired by hand each, they share here:
//   - GamepadFeed: one reading of the first gamepad per frame, in the standard layout both
//     GLFW and the browser map pads to. The left stick steers like the on-screen joystick;
//     the d-pad, while held, steers at full deflection in its eight directions in place of
//     the stick; A going down is a confirm press (platform/input.h), which presses the
//     button of a panel that shows just one (PLAY, NEXT, RESTART). No other button is read.
//   - FollowScreen: the drawing surface's size in pixels and its pixels per logical pixel
//     (the window's content scale, the page's device pixel ratio) to platform/screen.h; the
//     joystick's radius and the tap slop grow with the ratio, so a finger's travel is the
//     same on every screen.
//   - SetAppHidden: a minimised window or a hidden page tells the social layer (the game
//     freezes its clock), suspends the sound and writes the store out; shown again, the
//     social layer is told and the sound resumes.
// What each shell does with these (and what it has of its own: mouse, touch, keys,
// screenshots, the context) is its features checklist, at the top of its source file.
//
// It does NOT open windows, read devices or own a loop: each shell keeps its platform's
// calls and drives Session::Frame its own way (a loop natively, the browser's animation
// frames on the web). It does not map keys, mice or touches either: their codes differ by
// platform and each shell's table of them is a few lines; platform/input.h is where they
// all meet.
#pragma once

#include <glm/vec2.hpp>

namespace relic {

class World;

// What a shell does in each frame of the session it is attached to.
class Shell {
 public:
  virtual ~Shell() = default;
  // At the start of the frame: feeds what the player did since the last one into
  // platform/input.h (the window's events, the gamepad).
  virtual void PollInput() {}
  // In the world's render phase: draws the frame (or nothing, while hidden).
  virtual void Draw(World&) {}
  // At the end of the frame: shows what was drawn.
  virtual void Present() {}
};

// One reading of a gamepad in the standard layout, y up.
struct GamepadReading {
  bool connected = false;
  glm::vec2 leftStick{0.0f};
  bool up = false, down = false, left = false, right = false;  // the d-pad
  bool a = false;                                              // the bottom face button
};

// Turns one gamepad's readings, one a frame, into the game's input.
class GamepadFeed {
 public:
  // Steers with the d-pad while it is held, else with the left stick (nothing when no pad is
  // connected), and makes a confirm press when A goes down.
  void Feed(const GamepadReading& pad);

 private:
  bool aWasDown_ = false;
};

// Tells the screen the surface's size in pixels and its pixel ratio, and scales the joystick
// and the tap slop with the ratio; true when the size changed. A size of 0 (a minimised
// window) is ignored.
bool FollowScreen(int width, int height, float pixelRatio);

// The window was minimised or the page hidden (true), or shown again (false).
void SetAppHidden(World& world, bool hidden);

}  // namespace relic
