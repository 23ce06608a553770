// The desktop shell: the game in a GLFW window, and screenshots drawn offscreen.
//
// RunWindowed opens a resizable window (a phone's portrait shape by default, or --size),
// with vsync, and plays a Session in it through a shell of its own (app/shell.h): each
// loop runs the one frame step with the real time since the last frame (the world's clock
// clamps it), in which the shell polls the window's events and the gamepad, draws in the
// render phase and swaps the buffers. The framebuffer's size in pixels, not the window's,
// drives the viewport and platform/screen.h, so HiDPI screens get full detail; the
// joystick's radius and the tap slop grow with the window's content scale. A resized
// window lets go of the stick, as a lost focus does.
//
// Input goes to platform/input.h as the player gives it: the left mouse button (or a
// touch the system turns into one) presses, drags and lifts pointer 0, which brings up
// the floating joystick and makes taps; WASD and the arrow keys are keys; the first
// gamepad steers with its left stick or d-pad, and its A presses a panel's one button.
// Losing focus lets go of everything. Minimising the window tells the social layer the app
// is hidden (and writes the store out); while it is minimised the game goes on at a slow
// pace and nothing is drawn; restoring it tells the social layer the app is back. Escape
// or closing the window writes the store out and waits for it. desktop.cpp opens with the
// shell's features checklist.
//
// RunScreenshot plays the run at the fixed frame time in a hidden window's context and
// draws only the last frame, into an offscreen picture of --size (1080 x 1920 by
// default), which it writes as a PNG. Under Xvfb this runs on Mesa's software GL.
//
// GlWindow is the window-and-context part on its own, also used by the render tests.
#pragma once

#include <glm/glm.hpp>
#include <string>

#include "app/runner.h"

struct GLFWwindow;

namespace relic {

enum class GlApi { Desktop, Es };

class GlWindow {
 public:
  GlWindow() = default;
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // Opens a window with a current context: OpenGL 3.3 core, or OpenGL ES 3.0 for GlApi::Es
  // (and when desktop GL is missing); false with a message when there is no display or
  // no such GL.
  bool Open(const char* title, glm::ivec2 size, bool visible, GlApi api, std::string& error);
  // The GLFW window, for the shell's callbacks.
  GLFWwindow* Handle() const { return window_; }
  // The size of the window's framebuffer in pixels.
  glm::ivec2 FramebufferSize() const;

 private:
  GLFWwindow* window_ = nullptr;
};

// True when a window can be opened here (a display is there).
bool DisplayAvailable();
// Plays the game in a window until it is closed or the run is used up; the exit code.
int RunWindowed(const RunOptions& options);
// Plays the run at the fixed frame time and writes its last frame as a PNG; the exit code.
int RunScreenshot(const RunOptions& options);

}  // namespace relic
