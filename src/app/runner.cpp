#include "app/runner.h"

#include <charconv>
#include <cstdio>
#include <cmath>

#include "platform/file_store.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

namespace relic {
namespace {

bool ParseNumber(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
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
         "  --scene NAME          start in that scene instead of the start-up scene\n"
         "  --dump-store          print every stored key as key=value at exit\n"
         "  --press T.Op@S        call operation Op of the first component T at S seconds\n"
         "                        (T.Op=value@S passes an argument); repeatable\n"
         "  --axis H,V@S          hold the joystick at H,V (each -1..1) from S seconds on;\n"
         "                        repeatable (0,0@S releases it)\n";
}

bool ParseArgs(const std::vector<std::string>& args, RunOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    double number = 0.0;
    if (a == "--headless") {
      options.headless = true;
    } else if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--dump-store") {
      options.dumpStore = true;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      if (!ParseNumber(v, number) || number < 0 || number != std::floor(number) || number > 1e9) {
        error = "--frames expects a whole number, got '" + v + "'";
        return false;
      }
      options.frames = static_cast<int>(number);
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      if (!ParseNumber(v, number) || number < 0) {
        error = "--seconds expects a number of seconds, got '" + v + "'";
        return false;
      }
      options.seconds = number;
    } else if (a == "--dt") {
      if (!value(v)) return false;
      if (!ParseNumber(v, number) || number <= 0 || number > 1) {
        error = "--dt expects a frame time in seconds (0 < dt <= 1), got '" + v + "'";
        return false;
      }
      options.dt = static_cast<float>(number);
    } else if (a == "--data-dir") {
      if (!value(v)) return false;
      options.dataDir = v;
    } else if (a == "--scene") {
      if (!value(v)) return false;
      options.scene = v;
    } else if (a == "--press") {
      if (!value(v)) return false;
      ScheduledPress press;
      if (!ParsePress(v, press, error)) return false;
      options.presses.push_back(press);
    } else if (a == "--axis") {
      if (!value(v)) return false;
      ScheduledAxis axis;
      if (!ParseAxis(v, axis, error)) return false;
      options.axes.push_back(axis);
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

int RunHeadless(const RunOptions& options) {
  Log::EchoTo(stdout);
  const std::filesystem::path dataDir = options.dataDir ? *options.dataDir : DefaultDataFolder();
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  WorldOptions worldOptions;
  worldOptions.storeBackend = std::make_unique<FileStoreBackend>(dataDir);
  worldOptions.dataDir = dataDir;
  World world(std::move(worldOptions));

  const std::string first = options.scene.empty() ? "Start" : options.scene;
  if (!world.LoadSceneNow(first)) return 2;

  std::vector<ScheduledPress> presses = options.presses;
  std::stable_sort(presses.begin(), presses.end(),
                   [](const ScheduledPress& a, const ScheduledPress& b) { return a.seconds < b.seconds; });
  size_t nextPress = 0;
  std::vector<ScheduledAxis> axes = options.axes;
  std::stable_sort(axes.begin(), axes.end(),
                   [](const ScheduledAxis& a, const ScheduledAxis& b) { return a.seconds < b.seconds; });
  size_t nextAxis = 0;
  double simulated = 0.0;
  const bool endless = options.frames < 0 && options.seconds < 0;
  for (int frame = 0;; ++frame) {
    if (options.frames >= 0 && frame >= options.frames) break;
    if (options.seconds >= 0 && simulated >= options.seconds - 1e-9) break;
    if (endless && frame >= 600) break;  // ten seconds when nothing says how long
    while (nextPress < presses.size() && presses[nextPress].seconds <= simulated + 1e-9)
      Press(world, presses[nextPress++]);
    while (nextAxis < axes.size() && axes[nextAxis].seconds <= simulated + 1e-9) {
      Input::SetScriptedStick(axes[nextAxis].horizontal, axes[nextAxis].vertical);
      ++nextAxis;
    }
    world.Frame(options.dt);
    simulated += static_cast<double>(options.dt);
  }
  world.store().FlushAndWait();
  if (options.dumpStore)
    for (const auto& [key, value] : world.store().Values()) std::printf("%s=%d\n", key.c_str(), value);
  std::fflush(stdout);
  return 0;
}

}  // namespace relic
