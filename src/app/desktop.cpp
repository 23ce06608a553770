// The window shell's features, and its screenshots' (app/shell.h is what they share with
// the browser's shell):
//
//   feature         window                                      screenshot
//   window/canvas   yes: GLFW, resizable, a phone's shape       a hidden window's context, an
//                                                               offscreen picture of --size
//   mouse           yes: the left button is pointer 0           no
//   touch           as the mouse the system makes of it         no
//   keyboard        yes: WASD and the arrows steer; Esc is      no
//                   back, and quits when no panel takes it
//   gamepad         yes: the first GLFW gamepad (GamepadFeed)   no
//   audio           yes: OpenAL; silent without a device        no: the null backend
//   resize          yes: the framebuffer's size                 no: --size
//   pixel ratio     yes: the window's content scale             1
//   pause on hide   yes: minimised (SetAppHidden), slow, no     no
//                   drawing
//   focus lost      lets go of every pointer and key            no
//   screenshots     no (that is --screenshot)                   yes: the last frame as a PNG
//   saves           yes: save.json in the data folder           yes
//   --stats         once a second                               once, for the last frame
#include "app/desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/shell.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/world.h"
#include "render/gl.h"
#include "render/offscreen.h"
#include "render/renderer.h"

// Sections: glfw, input, statistics, the window, the shells

namespace relic {
namespace {

// --- glfw -------------------------------------------------------------------------------

std::string& LastGlfwError() {
  static std::string message;
  return message;
}

bool InitGlfw(std::string& error) {
  static bool tried = false;
  static bool ok = false;
  if (!tried) {
    tried = true;
    glfwSetErrorCallback([](int, const char* text) { LastGlfwError() = text ? text : "unknown GLFW error"; });
    ok = glfwInit() == GLFW_TRUE;
    if (ok) std::atexit(glfwTerminate);
  }
  if (!ok) error = "no window can be opened: " + LastGlfwError();
  return ok;
}

// The default window: a phone held upright, most of the screen's height.
glm::ivec2 DefaultWindowSize() {
  int height = 800;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    int x = 0, y = 0, w = 0, h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    if (h > 0) height = static_cast<int>(static_cast<float>(h) * 0.85f);
  }
  return {height * 9 / 16, height};
}

// --- input ------------------------------------------------------------------------------

// Window coordinates to framebuffer pixels.
glm::vec2 ToPixels(GLFWwindow* window, double x, double y) {
  int ww = 0, wh = 0, fw = 0, fh = 0;
  glfwGetWindowSize(window, &ww, &wh);
  glfwGetFramebufferSize(window, &fw, &fh);
  const float sx = ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f;
  const float sy = wh > 0 ? static_cast<float>(fh) / static_cast<float>(wh) : 1.0f;
  return {static_cast<float>(x) * sx, static_cast<float>(y) * sy};
}

// The mouse as its events told it, in order: where the cursor was at the last cursor event
// handled (framebuffer pixels) and whether the left button was down. A press is placed
// there, not where the cursor is when its event is handled: a press and the moves after it
// that arrive in one batch would otherwise put the stick's centre at the end of the drag,
// and the stick would read no deflection.
struct CursorTrack {
  bool known = false;
  glm::vec2 at{0.0f};
  bool pressed = false;
};

CursorTrack& Cursor() {
  static CursorTrack cursor;
  return cursor;
}

void OnMouseButton(GLFWwindow* window, int button, int action, int) {
  if (button != GLFW_MOUSE_BUTTON_LEFT) return;
  CursorTrack& cursor = Cursor();
  if (!cursor.known) {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    cursor.known = true;
    cursor.at = ToPixels(window, x, y);
  }
  cursor.pressed = action == GLFW_PRESS;
  if (action == GLFW_PRESS) Input::PointerDown(0, cursor.at.x, cursor.at.y, glfwGetTime());
  if (action == GLFW_RELEASE) Input::PointerUp(0, glfwGetTime());
}

void OnCursor(GLFWwindow* window, double x, double y) {
  CursorTrack& cursor = Cursor();
  cursor.known = true;
  cursor.at = ToPixels(window, x, y);
  if (cursor.pressed) Input::PointerMove(0, cursor.at.x, cursor.at.y);
}

void OnKey(GLFWwindow* window, int key, int, int action, int) {
  if (action == GLFW_REPEAT) return;
  const bool down = action == GLFW_PRESS;
  switch (key) {
    case GLFW_KEY_W: Input::SetKey(Key::W, down); break;
    case GLFW_KEY_A: Input::SetKey(Key::A, down); break;
    case GLFW_KEY_S: Input::SetKey(Key::S, down); break;
    case GLFW_KEY_D: Input::SetKey(Key::D, down); break;
    case GLFW_KEY_LEFT: Input::SetKey(Key::Left, down); break;
    case GLFW_KEY_RIGHT: Input::SetKey(Key::Right, down); break;
    case GLFW_KEY_UP: Input::SetKey(Key::Up, down); break;
    case GLFW_KEY_DOWN: Input::SetKey(Key::Down, down); break;
    case GLFW_KEY_ESCAPE:
      // Esc closes an open panel; with none open it quits.
      if (down && !Input::Back()) glfwSetWindowShouldClose(window, GLFW_TRUE);
      break;
    default: break;
  }
}

// Lets go of every pointer and key: the mouse's press must start afresh.
void LetGo() {
  Cursor().pressed = false;
  Input::ReleaseAll();
}

void OnFocus(GLFWwindow*, int focused) {
  if (!focused) LetGo();
}

void OnIconify(GLFWwindow*, int iconified) {
  if (World::HasCurrent()) SetAppHidden(World::Current(), iconified != 0);
}

// The framebuffer's size and the window's content scale (HiDPI) to the screen; a changed
// size lets go of the stick, whose anchor belongs to the old layout.
void FollowWindow(GLFWwindow* window) {
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  float sx = 1.0f, sy = 1.0f;
  glfwGetWindowContentScale(window, &sx, &sy);
  if (FollowScreen(width, height, std::max(1.0f, 0.5f * (sx + sy)))) LetGo();
}

void OnContentScale(GLFWwindow* window, float, float) { FollowWindow(window); }

void OnFramebufferSize(GLFWwindow* window, int, int) { FollowWindow(window); }

// The first gamepad, in GLFW's standard layout, y up.
GamepadReading ReadGamepad() {
  for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id) {
    GLFWgamepadstate state;
    if (!glfwJoystickIsGamepad(id) || !glfwGetGamepadState(id, &state)) continue;
    const auto held = [&](int button) { return state.buttons[button] == GLFW_PRESS; };
    GamepadReading pad;
    pad.connected = true;
    pad.leftStick = {state.axes[GLFW_GAMEPAD_AXIS_LEFT_X], -state.axes[GLFW_GAMEPAD_AXIS_LEFT_Y]};
    pad.up = held(GLFW_GAMEPAD_BUTTON_DPAD_UP);
    pad.down = held(GLFW_GAMEPAD_BUTTON_DPAD_DOWN);
    pad.left = held(GLFW_GAMEPAD_BUTTON_DPAD_LEFT);
    pad.right = held(GLFW_GAMEPAD_BUTTON_DPAD_RIGHT);
    pad.a = held(GLFW_GAMEPAD_BUTTON_A);
    return pad;
  }
  return {};
}

// --- statistics -------------------------------------------------------------------------

void PrintStats(const FrameStats& s, double frameMilliseconds, int frames) {
  std::printf("stats: %d draw calls, %lld triangles, %d shapes, %d particles, %d UI triangles, "
              "frame %.2f ms CPU (render %.2f ms)",
              s.drawCalls, static_cast<long long>(s.triangles), s.shapes, s.particles, s.uiTriangles,
              frameMilliseconds, s.cpuMilliseconds);
  if (frames > 0) std::printf(", %d fps", frames);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

// --- the window -------------------------------------------------------------------------

GlWindow::~GlWindow() {
  if (window_) glfwDestroyWindow(window_);
}

bool GlWindow::Open(const char* title, glm::ivec2 size, bool visible, GlApi api, std::string& error) {
  if (!InitGlfw(error)) return false;
  const auto attempt = [&](GlApi which) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    // The renderer draws into a multisampled picture of its own: the window needs none,
    // nor a depth buffer.
    glfwWindowHint(GLFW_SAMPLES, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    if (which == GlApi::Desktop) {
      glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
      glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
      glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
      glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
      glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    } else {
      glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
      glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
      glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    }
    window_ = glfwCreateWindow(size.x, size.y, title, nullptr, nullptr);
    return window_ != nullptr;
  };
  if (!attempt(api) && !(api == GlApi::Desktop && attempt(GlApi::Es))) {
    error = "no OpenGL 3.3 or OpenGL ES 3.0 window: " + LastGlfwError();
    return false;
  }
  glfwMakeContextCurrent(window_);
  return true;
}

glm::ivec2 GlWindow::FramebufferSize() const {
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  return {w, h};
}

bool DisplayAvailable() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  std::string error;
  return InitGlfw(error);
}

// --- the shells -------------------------------------------------------------------------
namespace {

// The game in the window: events and the gamepad polled each frame, drawn and swapped
// unless the window is minimised (then it waits for events a tenth of a second at most).
class WindowShell : public Shell {
 public:
  WindowShell(GLFWwindow* window, Renderer& renderer) : window_(window), renderer_(renderer) {}

  void PollInput() override {
    hidden_ = glfwGetWindowAttrib(window_, GLFW_ICONIFIED) == GLFW_TRUE;
    if (hidden_)
      glfwWaitEventsTimeout(0.1);
    else
      glfwPollEvents();
    gamepad_.Feed(ReadGamepad());
  }

  void Draw(World& world) override {
    if (!hidden_) renderer_.Draw(world, 0, glm::ivec2(Screen().width, Screen().height));
  }

  void Present() override {
    if (!hidden_) glfwSwapBuffers(window_);
  }

 private:
  GLFWwindow* window_;
  Renderer& renderer_;
  GamepadFeed gamepad_;
  bool hidden_ = false;
};

// The screenshot's run: nothing polled, only the frame asked for drawn, into the picture.
class ScreenshotShell : public Shell {
 public:
  ScreenshotShell(Renderer& renderer, OffscreenTarget& target, glm::ivec2 size)
      : renderer_(renderer), target_(target), size_(size) {}

  void Draw(World& world) override {
    if (drawThisFrame) renderer_.Draw(world, target_.Framebuffer(), size_);
  }

  bool drawThisFrame = false;

 private:
  Renderer& renderer_;
  OffscreenTarget& target_;
  glm::ivec2 size_;
};

}  // namespace

int RunWindowed(const RunOptions& options) {
  std::string error;
  GlWindow window;
  const glm::ivec2 size = options.width > 0 ? glm::ivec2(options.width, options.height) : DefaultWindowSize();
  if (!window.Open("Relic Road", size, true, GlApi::Desktop, error)) {
    std::fprintf(stderr, "relicroad: %s\n", error.c_str());
    return 3;
  }
  glfwSwapInterval(1);
  Renderer renderer;
  if (!renderer.Init(error)) {
    std::fprintf(stderr, "relicroad: %s\n", error.c_str());
    return 3;
  }
  GLFWwindow* handle = window.Handle();
  FollowWindow(handle);
  glfwSetFramebufferSizeCallback(handle, OnFramebufferSize);
  glfwSetWindowContentScaleCallback(handle, OnContentScale);
  glfwSetMouseButtonCallback(handle, OnMouseButton);
  glfwSetCursorPosCallback(handle, OnCursor);
  glfwSetKeyCallback(handle, OnKey);
  glfwSetWindowFocusCallback(handle, OnFocus);
  glfwSetWindowIconifyCallback(handle, OnIconify);

  Session session(options);
  // No sound device (a headless machine, Xvfb): the game plays on silently.
  session.GetWorld().audio.UseBackend(MakeOpenAlBackend());
  if (!session.Start()) return 2;
  WindowShell shell(handle, renderer);
  session.Attach(&shell);

  double last = glfwGetTime();
  double secondStart = last;
  int framesThisSecond = 0;
  while (!glfwWindowShouldClose(handle) && !session.Done(-1)) {
    // The frame's time runs from the last frame's start to this one's: the input polled in
    // it (a minimised window's wait) counts towards the next frame.
    const double now = glfwGetTime();
    session.Frame(static_cast<float>(now - last));
    last = now;
    ++framesThisSecond;
    if (options.stats && now - secondStart >= 1.0) {
      PrintStats(renderer.Stats(), session.FrameMilliseconds(), framesThisSecond);
      secondStart = now;
      framesThisSecond = 0;
    }
  }
  session.Finish();
  return 0;
}

int RunScreenshot(const RunOptions& options) {
  std::string error;
  GlWindow window;
  if (!window.Open("Relic Road", {64, 64}, false, GlApi::Desktop, error)) {
    std::fprintf(stderr, "relicroad: %s (a screenshot needs a display; try xvfb-run -a)\n", error.c_str());
    return 3;
  }
  const glm::ivec2 size = options.width > 0 ? glm::ivec2(options.width, options.height) : glm::ivec2(1080, 1920);
  Renderer renderer;
  OffscreenTarget target;
  if (!renderer.Init(error) || !target.Create(size, error)) {
    std::fprintf(stderr, "relicroad: %s\n", error.c_str());
    return 3;
  }
  FollowScreen(size.x, size.y, 1.0f);

  Session session(options);
  if (!session.Start()) return 2;
  ScreenshotShell shell(renderer, target, size);
  session.Attach(&shell);
  // Without --seconds or --frames the picture is of the first frame.
  do {
    shell.drawThisFrame = session.EndsAfter(options.dt, 1);
    session.Frame(options.dt);
  } while (!session.Done(1));

  std::vector<uint8_t> pixels;
  target.ReadPixels(pixels);
  const bool written = WritePng(*options.screenshot, size, pixels, error);
  if (written)
    std::printf("screenshot: %s (%dx%d) after %.2f s, %d frames\n", options.screenshot->string().c_str(), size.x,
                size.y, session.SimulatedSeconds(), session.Frames());
  else
    std::fprintf(stderr, "relicroad: %s\n", error.c_str());
  if (options.stats) PrintStats(renderer.Stats(), session.FrameMilliseconds(), 0);
  session.Finish();
  return written ? 0 : 4;
}

}  // namespace relic
