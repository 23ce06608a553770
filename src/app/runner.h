// The command line of the game binary and the headless runner.
//
// The headless runner plays the game with no window and no GL at a fixed frame time: for
// tests, benchmarks, the autopilot and scripted checks. Its log lines go to stdout exactly
// as the game writes them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/reflect.h"

namespace relic {

// A named operation of a scene component, called at a simulated time.
struct ScheduledPress {
  std::string type;       // component type, "CanvasControl"
  std::string operation;  // "LevelStart"
  OpArg argument;         // from "Type.Operation=value@seconds"; none without '='
  double seconds = 0.0;
};

// A scripted joystick deflection from a simulated time on.
struct ScheduledAxis {
  float horizontal = 0.0f;
  float vertical = 0.0f;
  double seconds = 0.0;
};

struct RunOptions {
  bool headless = false;
  bool help = false;
  int frames = -1;           // --frames N
  double seconds = -1.0;     // --seconds S (simulated)
  float dt = 1.0f / 60.0f;   // --dt S
  std::optional<std::filesystem::path> dataDir;  // --data-dir DIR
  std::string scene;         // --scene NAME: skip the start-up scene
  bool dumpStore = false;    // --dump-store
  std::vector<ScheduledPress> presses;  // --press Type.Operation@S (repeatable)
  std::vector<ScheduledAxis> axes;      // --axis H,V@S (repeatable)
};

// Parses the command line; false with a message on a mistake.
bool ParseArgs(const std::vector<std::string>& args, RunOptions& options, std::string& error);
// The usage text.
std::string UsageText();
// Runs the game headless; the process exit code.
int RunHeadless(const RunOptions& options);

}  // namespace relic
