#include "app/runner.h"

#include "app/game_input.h"
#include "app/shell.h"
#include "autopilot/autopilot.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cmath>

#include "platform/file_store.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace relic {
namespace {

bool ParseNumber(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
#if defined(__EMSCRIPTEN__)
  // The web toolchain's libc++ has no from_chars for floating point.
  char* stop = nullptr;
  out = std::strtod(text.c_str(), &stop);
  const bool ok = !text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) && stop == end;
#else
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  const bool ok = ec == std::errc() && ptr == end;
#endif
  return ok && std::isfinite(out);
}

// A limit or value for an error text, without trailing zeros.
std::string FormatLimit(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

bool ParsePress(const std::string& text, ScheduledPress& press, std::string& error) {
  const size_t at = text.rfind('@');
  const size_t dot = text.find('.');
  if (at == std::string::npos || dot == std::string::npos || dot > at || dot == 0) {
    error = "--press expects Type.Operation@seconds, got '" + text + "'";
    return false;
  }
  press.type = text.substr(0, dot);
  std::string call = text.substr(dot + 1, at - dot - 1);
  if (const size_t eq = call.find('='); eq != std::string::npos) {
    press.argument = call.substr(eq + 1);
    call.resize(eq);
  }
  press.operation = call;
  if (press.operation.empty() || !ParseNumber(text.substr(at + 1), press.seconds) || press.seconds < 0) {
    error = "--press expects Type.Operation@seconds, got '" + text + "'";
    return false;
  }
  return true;
}

bool ParseAxis(const std::string& text, ScheduledAxis& axis, std::string& error) {
  const size_t comma = text.find(',');
  const size_t at = text.rfind('@');
  double h = 0, v = 0;
  if (comma == std::string::npos || at == std::string::npos || comma > at ||
      !ParseNumber(text.substr(0, comma), h) || !ParseNumber(text.substr(comma + 1, at - comma - 1), v) ||
      !ParseNumber(text.substr(at + 1), axis.seconds) || axis.seconds < 0 || std::abs(h) > 1 || std::abs(v) > 1) {
    error = "--axis expects H,V@seconds with H and V in -1..1, got '" + text + "'";
    return false;
  }
  axis.horizontal = static_cast<float>(h);
  axis.vertical = static_cast<float>(v);
  return true;
}

bool ParseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  double w = 0, h = 0;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), w) || !ParseNumber(text.substr(x + 1), h)) return false;
  if (w != std::floor(w) || h != std::floor(h) || w < 16 || h < 16 || w > 8192 || h > 8192) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Calls the operation on the first component of the type in the loaded scene.
void Press(World& world, const ScheduledPress& press) {
  for (Component* c : world.Components())
    if (c->Type().name == press.type) {
      world.CallOperation(*c, press.operation, press.argument);
      return;
    }
  Log::Error("--press: no component " + press.type + " in scene '" + world.ActiveSceneName() + "'");
}

}  // namespace

std::string UsageText() {
  return "Usage: relicroad [--headless] [options]\n"
         "  --headless            run without a window at a fixed frame time\n"
         "  --frames N            stop after N frames\n"
         "  --seconds S           stop after S simulated seconds\n"
         "  --dt S                frame time in seconds (default 1/60)\n"
         "  --data-dir DIR        keep saves and the analytics log in DIR\n"
         "  --assets DIR          read scenes, templates, data and animations from DIR\n"
         "  --scene NAME          start in that scene instead of the start-up scene\n"
         "  --dump-store          print every stored key as key=value at exit\n"
         "  --press T.Op@S        call operation Op of the first component T at S seconds\n"
         "                        (T.Op=value@S passes an argument); repeatable\n"
         "  --axis H,V@S          hold the joystick at H,V (each -1..1) from S seconds on;\n"
         "                        repeatable (0,0@S releases it)\n"
         "  --screenshot FILE     play --seconds S (or --frames N) at the fixed frame time,\n"
         "                        draw the last frame offscreen and write it as a PNG\n"
         "  --size WxH            the screenshot's size in pixels (default 1080x1920), or\n"
         "                        the window's size\n"
         "  --stats               print draw calls, triangles and CPU time per frame\n"
         "  --autopilot           let the autopilot play: it steers the joystick and taps the\n"
         "                        buttons, and prints its milestones and a summary\n";
}

namespace {

// The switches of the command line: options without a value that turn one thing on.
struct SwitchRule {
  const char* name;
  bool RunOptions::*flag;
};

constexpr SwitchRule kSwitches[] = {
    {"--headless", &RunOptions::headless},   {"--help", &RunOptions::help},   {"-h", &RunOptions::help},
    {"--dump-store", &RunOptions::dumpStore}, {"--stats", &RunOptions::stats},
    {"--autopilot", &RunOptions::autopilot},
};

// The options that take the value after them: each name and what it sets (false, with the
// error, when the value does not do).
struct OptionRule {
  const char* name;
  bool (*apply)(const std::string& value, RunOptions& options, std::string& error);
};

constexpr OptionRule kOptions[] = {
    {"--screenshot",
     [](const std::string& v, RunOptions& o, std::string&) {
       o.screenshot = v;
       return true;
     }},
    {"--size",
     [](const std::string& v, RunOptions& o, std::string& error) {
       if (ParseSize(v, o.width, o.height)) return true;
       error = "--size expects WxH in pixels (16 to 8192 each), got '" + v + "'";
       return false;
     }},
    {"--frames",
     [](const std::string& v, RunOptions& o, std::string& error) {
       double n = 0.0;
       if (!ParseNumber(v, n) || n < 0 || n != std::floor(n) || n > kMaxRunFrames) {
         error = "--frames expects a whole number from 0 to " + FormatLimit(kMaxRunFrames) + ", got '" + v + "'";
         return false;
       }
       o.frames = static_cast<int>(n);
       return true;
     }},
    {"--seconds",
     [](const std::string& v, RunOptions& o, std::string& error) {
       double n = 0.0;
       if (!ParseNumber(v, n) || n < 0 || n > kMaxRunSeconds) {
         error = "--seconds expects a number of seconds from 0 to " + FormatLimit(kMaxRunSeconds) + ", got '" +
                 v + "'";
         return false;
       }
       o.seconds = n;
       return true;
     }},
    {"--dt",
     [](const std::string& v, RunOptions& o, std::string& error) {
       double n = 0.0;
       // The test is on the float the game uses: 1e-50 is above 0 as a double, but 0 as a float.
       if (!ParseNumber(v, n) || !(static_cast<float>(n) > 0.0f) || n > 1) {
         error = "--dt expects a frame time in seconds (0 < dt <= 1), got '" + v + "'";
         return false;
       }
       o.dt = static_cast<float>(n);
       return true;
     }},
    {"--data-dir",
     [](const std::string& v, RunOptions& o, std::string& error) {
       if (v.empty()) {
         error = "--data-dir expects a folder, got ''";
         return false;
       }
       o.dataDir = v;
       return true;
     }},
    {"--assets",
     [](const std::string& v, RunOptions& o, std::string&) {
       o.assetDir = v;
       return true;
     }},
    {"--scene",
     [](const std::string& v, RunOptions& o, std::string&) {
       o.scene = v;
       return true;
     }},
    {"--press",
     [](const std::string& v, RunOptions& o, std::string& error) {
       ScheduledPress press;
       if (!ParsePress(v, press, error)) return false;
       o.presses.push_back(press);
       return true;
     }},
    {"--axis",
     [](const std::string& v, RunOptions& o, std::string& error) {
       ScheduledAxis axis;
       if (!ParseAxis(v, axis, error)) return false;
       o.axes.push_back(axis);
       return true;
     }},
};

// What no single option can check: every run ends, and a screenshot needs GL.
bool CheckCombination(const RunOptions& options, std::string& error) {
  // The frames that --seconds takes at --dt are capped like --frames.
  if (options.seconds > 0 && options.seconds / static_cast<double>(options.dt) > kMaxRunFrames) {
    error = "--seconds " + FormatLimit(options.seconds) + " at --dt " + FormatLimit(options.dt) +
            " would be more than " + FormatLimit(kMaxRunFrames) + " frames";
    return false;
  }
  if (options.screenshot && options.headless) {
    error = "--screenshot draws with GL and cannot be --headless";
    return false;
  }
  return true;
}

}  // namespace

bool ParseArgs(const std::vector<std::string>& args, RunOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto isNamed = [&](const auto& rule) { return a == rule.name; };
    const auto* on = std::find_if(std::begin(kSwitches), std::end(kSwitches), isNamed);
    if (on != std::end(kSwitches)) {
      options.*(on->flag) = true;
      continue;
    }
    const auto* rule = std::find_if(std::begin(kOptions), std::end(kOptions), isNamed);
    if (rule == std::end(kOptions)) {
      error = "unknown option '" + a + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = a + " needs a value";
      return false;
    }
    if (!rule->apply(args[++i], options, error)) return false;
  }
  return CheckCombination(options, error);
}

Session::Session(const RunOptions& options, std::unique_ptr<StoreBackend> storeBackend) : options_(options) {
  WorldOptions worldOptions;
  if (storeBackend) {
    worldOptions.storeBackend = std::move(storeBackend);
    if (options.dataDir) worldOptions.dataDir = *options.dataDir;
  } else {
    const std::filesystem::path dataDir = options.dataDir ? *options.dataDir : DefaultDataFolder();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    worldOptions.storeBackend = std::make_unique<FileStoreBackend>(dataDir);
    worldOptions.dataDir = dataDir;
  }
  if (options.assetDir) worldOptions.assetDir = *options.assetDir;
  world_ = std::make_unique<World>(std::move(worldOptions));
  // The sounds are rendered now, once; a folder of assets without a sound file plays silently.
  // They play on the null backend until a shell with a device hands over its own.
  const std::filesystem::path sounds = world_->AssetDir() / "data" / "sounds.json";
  if (std::filesystem::exists(sounds)) world_->audio.LoadSounds(sounds);
  const auto bySeconds = [](const auto& a, const auto& b) { return a.seconds < b.seconds; };
  std::stable_sort(options_.presses.begin(), options_.presses.end(), bySeconds);
  std::stable_sort(options_.axes.begin(), options_.axes.end(), bySeconds);
  if (options_.autopilot) autopilot_ = std::make_unique<Autopilot>(*world_, stdout);
  // Taps reach the screen's buttons first, then the scene (the autopilot taps the panels).
  InstallGameInput(*world_);
}

Session::~Session() = default;

void Session::Attach(Shell* shell) {
  shell_ = shell;
  world_->render = shell ? std::function<void()>([this] { shell_->Draw(*world_); }) : nullptr;
}

bool Session::Start() { return world_->LoadSceneNow(options_.scene.empty() ? "Start" : options_.scene); }

void Session::Frame(float realSeconds) {
  if (shell_) shell_->PollInput();
  // Only a shell reads what the frame cost: without one (the headless runner, the page's
  // logic run) the clock is not read, which in the browser is a call out to the page.
  const bool timed = shell_ != nullptr;
  const auto start = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  const auto& presses = options_.presses;
  const auto& axes = options_.axes;
  while (nextPress_ < presses.size() && presses[nextPress_].seconds <= simulated_ + 1e-9)
    Press(*world_, presses[nextPress_++]);
  while (nextAxis_ < axes.size() && axes[nextAxis_].seconds <= simulated_ + 1e-9) {
    Input::SetScriptedStick(axes[nextAxis_].horizontal, axes[nextAxis_].vertical);
    ++nextAxis_;
  }
  if (autopilot_) autopilot_->Update(simulated_);
  ShowNotSaving();
  world_->Frame(realSeconds);
  simulated_ += static_cast<double>(realSeconds);
  ++frames_;
  if (timed)
    frameMilliseconds_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (shell_) shell_->Present();
}

void Session::ShowNotSaving() {
  if (notice_) return;
  const std::string reason = world_->store().Backend().NotSavingReason();
  if (reason.empty()) return;
  // A screen canvas above every other, with one light line along the top of the screen.
  SceneObject& root = world_->CreateObject("NotSavingNotice");
  root.Add<Canvas>().sortOrder = 10000;
  SceneObject& line = world_->CreateObject("Line", &root.transform);
  UiTransform& place = line.Add<UiTransform>();
  place.anchorMin = {0.0f, 1.0f};
  place.anchorMax = {1.0f, 1.0f};
  place.pivot = {0.5f, 1.0f};
  place.sizeDelta = {-40.0f, 80.0f};
  place.anchoredPosition = {0.0f, -150.0f};
  Text& text = line.Add<Text>();
  text.text = "NOT SAVING: " + reason;
  text.fontSize = 40.0f;
  text.color = {1.0f, 0.85f, 0.3f, 1.0f};
  notice_ = root;
}

bool Session::Done(int framesWithoutLimit) const { return UsedUp(frames_, simulated_, framesWithoutLimit); }

bool Session::EndsAfter(float realSeconds, int framesWithoutLimit) const {
  return UsedUp(frames_ + 1, simulated_ + static_cast<double>(realSeconds), framesWithoutLimit);
}

bool Session::UsedUp(int frames, double simulated, int framesWithoutLimit) const {
  if (options_.frames >= 0 && frames >= options_.frames) return true;
  if (options_.seconds >= 0 && simulated >= options_.seconds - 1e-9) return true;
  const bool unlimited = options_.frames < 0 && options_.seconds < 0;
  return unlimited && framesWithoutLimit >= 0 && frames >= framesWithoutLimit;
}

void Session::Finish() {
  Attach(nullptr);
  if (autopilot_) autopilot_->Finish(simulated_);
  world_->store().FlushAndWait();
  if (options_.dumpStore)
    for (const auto& [key, value] : world_->store().Values()) std::printf("%s=%d\n", key.c_str(), value);
  std::fflush(stdout);
}

int RunHeadless(const RunOptions& options) {
  Log::EchoTo(stdout);
  Session session(options);
  // The frames follow each other as fast as they go: the save is written once a second of
  // real time, not at every simulated second (an hour played in seconds would save hundreds
  // of times a real second, each a file write and a sync).
  session.GetWorld().store().PaceByWallClock();
  if (!session.Start()) return 2;
  // Ten seconds when nothing says how long.
  while (!session.Done(600)) session.Frame(options.dt);
  session.Finish();
  return 0;
}

}  // namespace relic
