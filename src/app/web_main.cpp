// The browser shell: the game as a web page, on WebGL 2, driven by touch.
//
// Its features (app/shell.h is what it shares with the window's shell):
//
//   feature         the page
//   window/canvas   yes: the page's canvas, filling the viewport; WebGL 2
//   mouse           yes: the left button is one more pointer
//   touch           yes: every finger a pointer; the first one down floats the joystick
//   keyboard        yes: WASD and the arrows steer; Esc is back (it never leaves the page)
//   gamepad         yes: the first pad in the standard layout (GamepadFeed)
//   audio           yes: Emscripten's OpenAL, started by the first touch
//   resize          yes: the canvas's CSS size, followed every frame; lets go of the stick
//   pixel ratio     yes: the device's, at most 2 (?full-resolution: all of it)
//   pause on hide   yes: a hidden page (SetAppHidden), nothing drawn
//   focus lost      lets go of every pointer and key, as a cancelled touch or a turn does
//   back gesture    yes: a history entry of the page's own while a panel is open
//   screenshots     no
//   saves           yes: localStorage (platform/web_store.h)
//   lost context    waited for, then the renderer is made anew
//   debug state     yes: relic_debug_state(), app/debug_state.h
//   slow frames     the 3D view's resolution lowers; ?frame-delay=MS to try it
//
// The page (web/index.html) hands over its URL's query as the command line (`?autopilot`
// is `--autopilot`, `?scene=Level1` is `--scene Level1`), and this shell plays one Session
// in the browser's animation frames (emscripten_set_main_loop), with the saved game in
// localStorage (platform/web_store.h) and the renderer drawing into the page's canvas.
//
// The canvas fills the viewport; every frame its backing store is sized to its CSS size
// times the device pixel ratio, at most 2 (a third more pixels per side cost a phone's GPU
// more than they show), so a turn of the phone or a resized window is followed at the next
// frame. platform/screen.h gets that size in pixels, with the page's safe-area insets (a
// notch, a status bar), and the joystick's radius and the tap slop grow with the ratio.
// When frames come slowly the 3D view is drawn at a lower resolution (the render scale,
// down to half, back up when frames are quick again) while the HUD stays sharp.
// `?full-resolution` (or Screen().fullResolution, the settings' switch) draws at the full
// ratio and never lowers the scale. `?frame-delay MS` makes every frame take so much
// longer, to try the page as a slow phone. `?logic-run` plays the run as the headless game
// binary does, for bench/page_logic.mjs: frames of the fixed frame time (`?dt`, 1/60 s)
// back to back until `?seconds` or `?frames` are used up (a minute without either), in
// slices of about 100 ms per animation frame, with no shell attached (nothing drawn, no
// gamepad read, the frames not timed one by one), no sound device and the save written once
// a second of real time; the time the frames took is logged and shown as `logicRun` in the
// debug state. `?logic-pause=S` rests the run for a second of real time once S simulated
// seconds are played, untimed: the browser compiles a function optimised only once it is
// hot, in the background, so the frames after the rest run the code a page played for
// minutes runs, as the binary's always do.
//
// Input comes from emscripten/html5.h callbacks on the canvas and the window: every touch
// is a pointer of its own (the first one down floats the joystick, the others press
// buttons, as platform/input.h decides); the left mouse button is one more pointer, so a
// desktop browser plays like the native window; WASD and the arrow keys are keys, and
// Esc is the back gesture. The first gamepad the browser knows in its standard layout is
// sampled at the start of every frame and steers and confirms as the window's does. Presses
// are timed by the events' own timestamps, so a tap stays a tap however late a slow frame
// lets its handler run. The touch and key events the game takes are not passed on to the
// page, so it never scrolls, zooms or selects. Losing focus, a cancelled touch, a resized
// or turned screen and a hidden page let go of everything (a stick anchored on the old
// layout would steer wrongly); fingers still down take up the stick afresh where they are
// when they next move.
//
// When the page is hidden the social layer is told (the game freezes its clock) and the
// store is written out; shown again, the social layer is told and the first frame back
// counts as one ordinary frame, not the whole time away. Leaving the page writes the store
// out too. While hidden nothing is drawn.
//
// Sound plays through Emscripten's OpenAL (platform/audio.h), opened in the frame after the
// menu shows (until then the sounds go to the null backend: the menu plays none before a
// touch): its audio context starts on the player's first touch, as browsers require, and is
// suspended while the page is hidden.
// While an open panel takes the back gesture (platform/input.h), the page keeps a history
// entry of its own (web/shell.js), so the phone's back gesture closes the panel
// (`relic_back()`) instead of leaving the page.
//
// A lost WebGL context is waited for: the page shows a message, the game goes on without
// drawing, and once the browser restores the context the renderer is made anew. Should
// that fail, or the page have no WebGL 2 at all, the page says so in words.
//
// `relic_debug_state()` returns what the page's tests read, as JSON (app/debug_state.h).
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/debug_state.h"
#include "app/runner.h"
#include "app/shell.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/web_store.h"
#include "platform/world.h"
#include "render/renderer.h"

// Sections: the page, the shell, the canvas's size, input, the page's life, the webgl
// context, the frame, calls from the page, main

// --- the page ---------------------------------------------------------------------------

// The page around the canvas (web/shell.js); these live outside any namespace.
// Hides the loading bar: the game can be played.
EM_JS(void, relic_page_ready, (), { if (window.relicShell) window.relicShell.ready(); });
// Shows a message over the canvas; an empty text hides it.
EM_JS(void, relic_page_message, (const char* text), {
  if (window.relicShell) window.relicShell.message(UTF8ToString(text));
});
// Shows a message in place of the loading screen: the game cannot run.
EM_JS(void, relic_page_fail, (const char* text), {
  if (window.relicShell) window.relicShell.fail(UTF8ToString(text));
});
// The safe-area insets in CSS pixels (top, right, bottom, left) into out[0..3].
EM_JS(void, relic_page_insets, (float* out), {
  const insets = window.relicShell ? window.relicShell.insets() : [0, 0, 0, 0];
  for (let i = 0; i < 4; ++i) HEAPF32[(out >> 2) + i] = insets[i] || 0;
});
// Keeps (1) or drops (0) the page's history entry that the back gesture takes.
EM_JS(void, relic_page_back_entry, (int keep), {
  if (window.relicShell) window.relicShell.backEntry(keep !== 0);
});

namespace relic {
namespace {

constexpr const char* kCanvas = "#canvas";
// The scene the game starts in hands over to the level; the page is ready after that.
constexpr std::string_view kStartUpScene = "Start";
// The pointer id of the mouse; touches use the browser's touch identifiers.
constexpr int kMousePointer = -1;
// The first frame after the page comes back, and the longest a frame may count for.
constexpr double kNominalFrame = 1.0 / 60.0;
// A logic run without --seconds or --frames plays a minute; each animation frame runs a
// slice of about this many milliseconds of it.
constexpr int kLogicRunFrames = 3600;
constexpr double kLogicRunSliceMs = 100.0;
// How long a logic run rests at `?logic-pause`.
constexpr double kLogicRunPauseMs = 1000.0;
// How long a lost context is waited for before the page says to reload.
constexpr double kContextWaitSeconds = 5.0;
// The canvas's pixels per CSS pixel at most, unless full resolution is asked for.
constexpr double kMaxPixelRatio = 2.0;
// Dynamic resolution: smoothed frame gaps above kSlowFrame lower the render scale a step,
// gaps below kQuickFrame for kSecondsToRise raise it; each change is given kSecondsToSettle
// to show in the gaps before the next.
constexpr double kSlowFrame = 1.0 / 40.0;
constexpr double kQuickFrame = 1.0 / 55.0;
constexpr double kSecondsToSettle = 0.5;
constexpr double kSecondsToRise = 5.0;
constexpr float kScaleStep = 0.8f;
constexpr float kMinRenderScale = 0.5f;

// --- the shell --------------------------------------------------------------------------

// The page's shell: the gamepad sampled at each frame's start, the frame drawn into the
// canvas (timed) unless the page is hidden or the context lost; the browser presents it.
struct PageShell : Shell {
  void PollInput() override;
  void Draw(World& world) override;

  std::unique_ptr<Session> session;
  std::unique_ptr<Renderer> renderer;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  double lastFrame = 0.0;
  bool hidden = false;
  bool backFromHidden = false;
  bool contextLost = false;
  double contextLostAt = 0.0;
  bool toldToReload = false;
  bool ready = false;
  bool soundDevice = false;  // the sound plays through OpenAL (from the frame after ready)
  bool backEntry = false;  // the page holds a history entry for the back gesture
  // Device pixels per CSS pixel of the canvas, for pointer positions.
  double scaleX = 1.0;
  double scaleY = 1.0;
  // Fingers still down when everything was let go take up the stick at their next move.
  bool reanchor = false;
  // The page's debug option: milliseconds every frame is made to last longer.
  double frameDelayMs = 0.0;
  // The logic run (?logic-run): its frame time, and the milliseconds its frames took.
  bool logicRun = false;
  float logicRunDt = 0.0f;
  double logicRunMs = 0.0;
  bool logicRunDone = false;
  double logicRunNowMs = 0.0;  // the page's clock as the logic run last read it
  double logicRunPauseAt = -1.0;  // the simulated seconds it rests at (none when negative)
  double logicRunResumeMs = -1.0;  // the page's clock at the end of the rest, once begun
  // Dynamic resolution and what frames cost.
  float renderScale = 1.0f;
  double smoothGap = kNominalFrame;
  double timeAtScale = 0.0;
  double logicMs = 0.0;  // the game's own work per frame, smoothed, without drawing
  double drawMs = 0.0;
  std::string debugState;
  GamepadFeed gamepad;
};

PageShell& App() {
  static PageShell app;
  return app;
}

double NowSeconds() { return emscripten_get_now() / 1000.0; }

void PageShell::Draw(World& world) {
  if (!renderer || hidden) return;
  const double start = emscripten_get_now();
  renderer->Draw(world, 0, glm::ivec2(Screen().width, Screen().height));
  drawMs += emscripten_get_now() - start;
}

// Shows the message in place of the game and writes it to the console as an error.
void Fail(const std::string& text) {
  Log::Error(text);
  relic_page_fail(text.c_str());
}

// Lets go of every pointer and key; fingers still down start over at their next move.
void LetGo() {
  Input::ReleaseAll();
  App().reanchor = true;
}

// --- the canvas's size ------------------------------------------------------------------

// Sizes the canvas's backing store to its CSS size in pixels, and tells the screen (with
// its safe-area insets), the joystick and the taps. A changed size lets go of the stick.
void FollowCanvasSize() {
  PageShell& app = App();
  double cssWidth = 0.0, cssHeight = 0.0;
  if (emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight) != EMSCRIPTEN_RESULT_SUCCESS) return;
  if (cssWidth < 1.0 || cssHeight < 1.0) return;
  ScreenInfo& screen = Screen();
  double ratio = std::max(1.0, emscripten_get_device_pixel_ratio());
  if (!screen.fullResolution) ratio = std::min(ratio, kMaxPixelRatio);
  const int width = static_cast<int>(std::lround(cssWidth * ratio));
  const int height = static_cast<int>(std::lround(cssHeight * ratio));
  app.scaleX = width / cssWidth;
  app.scaleY = height / cssHeight;
  float insets[4] = {};
  relic_page_insets(insets);
  screen.insetTop = insets[0] * static_cast<float>(app.scaleY);
  screen.insetRight = insets[1] * static_cast<float>(app.scaleX);
  screen.insetBottom = insets[2] * static_cast<float>(app.scaleY);
  screen.insetLeft = insets[3] * static_cast<float>(app.scaleX);
  if (FollowScreen(width, height, static_cast<float>(ratio))) {
    LetGo();
    emscripten_set_canvas_element_size(kCanvas, width, height);
  }
}

// Lowers the 3D view's resolution while frames come slowly and raises it again once they
// are quick; full resolution keeps it whole.
void AdaptRenderScale(double elapsed) {
  PageShell& app = App();
  if (Screen().fullResolution) {
    app.renderScale = 1.0f;
  } else {
    elapsed = std::min(elapsed, 1.0);
    app.smoothGap += 0.1 * (elapsed - app.smoothGap);
    app.timeAtScale += elapsed;
    if (app.timeAtScale >= kSecondsToSettle) {
      if (app.smoothGap > kSlowFrame && app.renderScale > kMinRenderScale) {
        app.renderScale = std::max(kMinRenderScale, app.renderScale * kScaleStep);
        app.timeAtScale = 0.0;
      } else if (app.smoothGap < kQuickFrame && app.renderScale < 1.0f && app.timeAtScale >= kSecondsToRise) {
        app.renderScale = std::min(1.0f, app.renderScale / kScaleStep);
        app.timeAtScale = 0.0;
      } else if (app.smoothGap >= kQuickFrame) {
        app.timeAtScale = std::min(app.timeAtScale, kSecondsToSettle);
      }
    }
  }
  if (app.renderer) app.renderer->SetRenderScale(app.renderScale);
}

// --- input ------------------------------------------------------------------------------

float PixelX(long cssX) { return static_cast<float>(static_cast<double>(cssX) * App().scaleX); }
float PixelY(long cssY) { return static_cast<float>(static_cast<double>(cssY) * App().scaleY); }

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void*) {
  if (type == EMSCRIPTEN_EVENT_TOUCHCANCEL) {
    LetGo();  // the browser took the touches: no tap, no stick
    return EM_TRUE;
  }
  PageShell& app = App();
  const double when = event->timestamp / 1000.0;
  if (type == EMSCRIPTEN_EVENT_TOUCHMOVE && app.reanchor) {
    app.reanchor = false;
    for (int i = 0; i < event->numTouches; ++i) {
      const EmscriptenTouchPoint& touch = event->touches[i];
      Input::PointerDown(static_cast<int>(touch.identifier), PixelX(touch.targetX), PixelY(touch.targetY), when);
    }
    return EM_TRUE;
  }
  if (type == EMSCRIPTEN_EVENT_TOUCHSTART) app.reanchor = false;
  for (int i = 0; i < event->numTouches; ++i) {
    const EmscriptenTouchPoint& touch = event->touches[i];
    if (!touch.isChanged) continue;
    const int id = static_cast<int>(touch.identifier);
    const float x = PixelX(touch.targetX), y = PixelY(touch.targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
      Input::PointerDown(id, x, y, when);
    else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
      Input::PointerMove(id, x, y);
    else
      Input::PointerUp(id, when);
  }
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void*) {
  if (event->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  const float x = PixelX(event->targetX), y = PixelY(event->targetY);
  const double when = event->timestamp / 1000.0;
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN: Input::PointerDown(kMousePointer, x, y, when); break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      if (event->buttons & 1) Input::PointerMove(kMousePointer, x, y);
      break;
    default: Input::PointerUp(kMousePointer, when); break;  // mouseup and mouseleave
  }
  return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
  struct Binding {
    const char* code;
    Key key;
  };
  static constexpr Binding bindings[] = {
      {"KeyW", Key::W},         {"KeyA", Key::A},           {"KeyS", Key::S},       {"KeyD", Key::D},
      {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right}, {"ArrowUp", Key::Up}, {"ArrowDown", Key::Down},
  };
  // Esc closes an open panel, as the back gesture does.
  if (std::strcmp(event->code, "Escape") == 0) {
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && !event->repeat) Input::Back();
    return EM_FALSE;
  }
  for (const Binding& binding : bindings)
    if (std::strcmp(event->code, binding.code) == 0) {
      if (!event->repeat) Input::SetKey(binding.key, type == EMSCRIPTEN_EVENT_KEYDOWN);
      return EM_TRUE;  // the arrow keys do not scroll the page
    }
  return EM_FALSE;
}

// The first gamepad the browser maps to the standard layout (the one GLFW's gamepads have),
// y up; a pad in another layout has its buttons elsewhere and is left alone.
GamepadReading ReadGamepad() {
  GamepadReading pad;
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return pad;
  // The standard layout's buttons: 0 is A, 12 to 15 the d-pad's up, down, left and right.
  constexpr int kA = 0, kUp = 12, kDown = 13, kLeft = 14, kRight = 15;
  EmscriptenGamepadEvent state;
  for (int i = 0; i < emscripten_get_num_gamepads(); ++i) {
    if (emscripten_get_gamepad_status(i, &state) != EMSCRIPTEN_RESULT_SUCCESS || !state.connected) continue;
    if (std::strcmp(state.mapping, "standard") != 0 || state.numAxes < 2 || state.numButtons <= kRight) continue;
    pad.connected = true;
    pad.leftStick = {static_cast<float>(state.axis[0]), -static_cast<float>(state.axis[1])};
    pad.up = state.digitalButton[kUp];
    pad.down = state.digitalButton[kDown];
    pad.left = state.digitalButton[kLeft];
    pad.right = state.digitalButton[kRight];
    pad.a = state.digitalButton[kA];
    return pad;
  }
  return pad;
}

void PageShell::PollInput() { gamepad.Feed(ReadGamepad()); }

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
  LetGo();
  return EM_FALSE;
}

// A turned phone or a resized window: the stick's anchor belongs to the old layout.
EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
  LetGo();
  return EM_FALSE;
}

EM_BOOL OnOrientation(int, const EmscriptenOrientationChangeEvent*, void*) {
  LetGo();
  return EM_FALSE;
}

// --- the page's life --------------------------------------------------------------------

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  PageShell& app = App();
  const bool hidden = event->hidden != 0;
  if (hidden == app.hidden || !app.session) return EM_FALSE;
  app.hidden = hidden;
  SetAppHidden(app.session->GetWorld(), hidden);
  if (hidden)
    LetGo();
  else
    app.backFromHidden = true;
  return EM_FALSE;
}

const char* OnLeave(int, const void*, void*) {
  if (App().session) App().session->GetWorld().store().Flush();
  return nullptr;  // no "leave the page?" question
}

// --- the webgl context ------------------------------------------------------------------

// Makes the renderer in the page's context; false (and the page says why) when it fails.
bool MakeRenderer() {
  PageShell& app = App();
  std::string error;
  auto renderer = std::make_unique<Renderer>(RendererSettings{.fontFile = "/fonts/DejaVuSans.ttf"});
  if (!renderer->Init(error)) {
    Fail("The game cannot draw in this browser: " + error + ".");
    return false;
  }
  app.renderer = std::move(renderer);
  return true;
}

EM_BOOL OnContextLost(int, const void*, void*) {
  PageShell& app = App();
  app.contextLost = true;
  app.contextLostAt = NowSeconds();
  // Its GL objects are gone with the context; deleting them now is a no-op.
  app.renderer.reset();
  if (app.session) app.session->GetWorld().store().Flush();
  Log::Info("The WebGL context was lost; waiting for the browser to restore it");
  relic_page_message("The graphics were interrupted. Getting them back\u2026");
  return EM_TRUE;  // tells the browser the page will restore it
}

EM_BOOL OnContextRestored(int, const void*, void*) {
  PageShell& app = App();
  app.contextLost = false;
  app.toldToReload = false;
  emscripten_webgl_make_context_current(app.context);
  if (MakeRenderer()) {
    Log::Info("The WebGL context is back");
    relic_page_message("");
  }
  return EM_TRUE;
}

bool MakeContext() {
  PageShell& app = App();
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  // The renderer draws into a multisampled RGBA picture of its own and copies it onto the
  // canvas: the canvas needs no depth, stencil or antialiasing. It does need an alpha
  // channel, as WebGL copies from a multisampled picture only into one of the same format;
  // the renderer keeps every pixel's alpha at 1, so nothing of the page shows through.
  attributes.alpha = EM_TRUE;
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  app.context = emscripten_webgl_create_context(kCanvas, &attributes);
  if (app.context <= 0) {
    Fail("This browser cannot show the game: it has no WebGL 2.");
    return false;
  }
  emscripten_webgl_make_context_current(app.context);
  emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_FALSE, OnContextRestored);
  return true;
}

void InstallCallbacks() {
  emscripten_set_touchstart_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_touchmove_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_touchend_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_FALSE, OnTouch);
  emscripten_set_mousedown_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
  emscripten_set_mousemove_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
  emscripten_set_mouseup_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
  emscripten_set_mouseleave_callback(kCanvas, nullptr, EM_FALSE, OnMouse);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnBlur);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
  emscripten_set_orientationchange_callback(nullptr, EM_FALSE, OnOrientation);
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
  emscripten_set_beforeunload_callback(nullptr, OnLeave);
}

// --- the frame --------------------------------------------------------------------------

void Frame() {
  PageShell& app = App();
  if (app.frameDelayMs > 0.0) {
    const double until = emscripten_get_now() + app.frameDelayMs;
    while (emscripten_get_now() < until) {
    }
  }
  const double now = NowSeconds();
  double elapsed = now - app.lastFrame;
  app.lastFrame = now;
  if (app.backFromHidden) {
    elapsed = kNominalFrame;
    app.backFromHidden = false;
  }
  if (app.contextLost && !app.toldToReload && now - app.contextLostAt > kContextWaitSeconds) {
    relic_page_message("The graphics were lost and did not come back. Reload the page to play on: your progress is saved.");
    app.toldToReload = true;
  }
  FollowCanvasSize();
  if (!app.hidden) AdaptRenderScale(elapsed);
  const double drawBefore = app.drawMs;
  app.session->Frame(static_cast<float>(elapsed));
  const double drawn = app.drawMs - drawBefore;
  app.logicMs += 0.05 * (app.session->FrameMilliseconds() - drawn - app.logicMs);
  if (const bool wanted = Input::BackTarget() != nullptr; wanted != app.backEntry) {
    app.backEntry = wanted;
    relic_page_back_entry(wanted ? 1 : 0);
  }
  if (app.ready && !app.soundDevice) {
    // The frame after the menu shows: opening the audio context is a start's cost that the
    // menu does not need (it waits for the first touch anyway); the music already asked for
    // goes on on the device.
    app.soundDevice = true;
    app.session->GetWorld().audio.UseBackend(MakeOpenAlBackend());
  }
  if (!app.ready && app.renderer) {
    const World& world = app.session->GetWorld();
    if (world.ActiveSceneName() != kStartUpScene) {
      app.ready = true;
      relic_page_ready();
    }
  }
  if (app.session->Done(-1)) {
    emscripten_cancel_main_loop();
    app.session->Finish();
    Log::Info("The run is over");
  }
}

// A slice of the logic run: fixed frames back to back, timed together; at the end the run
// is finished as the headless binary finishes it (the autopilot's summary line).
void LogicRunFrame() {
  PageShell& app = App();
  // The clock is read every few frames: a read is a call out to the page, a few
  // percent of a frame's logic. The save's pacing reads the same reading.
  const double start = emscripten_get_now();
  if (app.logicRunResumeMs >= 0.0 && start < app.logicRunResumeMs) return;  // resting
  app.logicRunNowMs = start;
  for (int i = 1; !app.session->Done(kLogicRunFrames); ++i) {
    app.session->Frame(app.logicRunDt);
    if (app.logicRunResumeMs < 0.0 && app.logicRunPauseAt >= 0.0 &&
        app.session->SimulatedSeconds() >= app.logicRunPauseAt - 1e-9) {
      app.logicRunNowMs = emscripten_get_now();
      app.logicRunResumeMs = app.logicRunNowMs + kLogicRunPauseMs;
      break;
    }
    if (i % 64 == 0 && (app.logicRunNowMs = emscripten_get_now()) - start >= kLogicRunSliceMs) break;
  }
  app.logicRunMs += emscripten_get_now() - start;
  if (!app.session->Done(kLogicRunFrames)) return;
  emscripten_cancel_main_loop();
  app.session->Finish();
  app.logicRunDone = true;
  char line[160];
  std::snprintf(line, sizeof line, "Logic run: %d frames in %.1f ms, %.3f ms per frame", app.session->Frames(),
                app.logicRunMs, app.logicRunMs / std::max(app.session->Frames(), 1));
  Log::Info(line);
}

// The command line from the page's query, less the page's own options (full resolution,
// the frame delay); false with the reason when it does not suit a page.
bool ParsePageArgs(int argc, char** argv, RunOptions& options, std::string& error) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--full-resolution") {
      Screen().fullResolution = true;
    } else if (arg == "--logic-run") {
      App().logicRun = true;
    } else if (arg == "--logic-pause") {
      char* end = nullptr;
      const double seconds = i + 1 < argc ? std::strtod(argv[i + 1], &end) : -1.0;
      if (i + 1 >= argc || *end != '\0' || !(seconds >= 0.0 && seconds <= kMaxRunSeconds)) {
        error = "--logic-pause needs a number of simulated seconds";
        return false;
      }
      App().logicRunPauseAt = seconds;
      ++i;
    } else if (arg == "--frame-delay") {
      char* end = nullptr;
      const double ms = i + 1 < argc ? std::strtod(argv[i + 1], &end) : 0.0;
      if (i + 1 >= argc || *end != '\0' || !(ms >= 0.0 && ms <= 5000.0)) {
        error = "--frame-delay needs a number of milliseconds from 0 to 5000";
        return false;
      }
      App().frameDelayMs = ms;
      ++i;
    } else {
      args.emplace_back(arg);
    }
  }
  if (!ParseArgs(args, options, error)) return false;
  App().logicRunDt = options.dt;
  if (options.headless || options.screenshot || options.dataDir || options.assetDir || options.help) {
    error = "the page plays in its canvas with its own files: headless, screenshot, data-dir, assets and help "
            "are for the game binary";
    return false;
  }
  return true;
}

}  // namespace
}  // namespace relic

// --- calls from the page ----------------------------------------------------------------

// The state of the game as JSON, for the page's tests and for looking at it by hand.
extern "C" EMSCRIPTEN_KEEPALIVE const char* relic_debug_state() {
  using namespace relic;
  PageShell& app = App();
  const ShellState shell{.ready = app.ready,
                         .hidden = app.hidden,
                         .contextLost = app.contextLost,
                         .drawing = app.renderer != nullptr,
                         .renderScale = app.renderScale,
                         .logicMs = app.logicMs,
                         .logicRunMs = app.logicRunDone ? app.logicRunMs : -1.0};
  app.debugState = DebugStateJson(shell, app.session.get());
  return app.debugState.c_str();
}

// The phone's back gesture (the page's history entry was taken): 1 when a panel took it.
extern "C" EMSCRIPTEN_KEEPALIVE int relic_back() {
  relic::App().backEntry = false;
  return relic::Input::Back() ? 1 : 0;
}

// --- main -------------------------------------------------------------------------------

int main(int argc, char** argv) {
  using namespace relic;
  Log::EchoTo(stdout);  // the page's console; error lines start with "ERROR: "
  PageShell& app = App();
  RunOptions options;
  std::string error;
  if (!ParsePageArgs(argc, argv, options, error)) {
    Fail("The page's address asks for something it cannot do: " + error + ".");
    return 1;
  }
  // A logic run draws nothing: it makes no context and no renderer.
  if (!app.logicRun && !MakeContext()) return 1;
  FollowCanvasSize();
  if (!app.logicRun && !MakeRenderer()) return 1;
  app.session = std::make_unique<Session>(options, std::make_unique<WebStoreBackend>());
  // A logic run plays as the headless binary does, without a shell (no gamepad sampled and
  // no draw call each frame), and its frames run back to back: its save is written once a
  // second of real time, as the binary's, not at every simulated second, on the clock the
  // run reads every few frames.
  if (app.logicRun)
    app.session->GetWorld().store().PaceByWallClock([] { return App().logicRunNowMs / 1000.0; });
  else
    app.session->Attach(&app);
  InstallCallbacks();
  if (!app.session->Start()) {
    Fail("The game's files are damaged: the first scene does not load.");
    return 1;
  }
  app.lastFrame = NowSeconds() - kNominalFrame;
  emscripten_set_main_loop(app.logicRun ? LogicRunFrame : Frame, 0, EM_FALSE);
  return 0;
}
