// The command line of the game binary, the session every shell plays, and the headless
// runner.
//
// A `Session` is one run of the game: the world with its save file, the first scene, the
// scripted presses and joystick deflections of the command line, the autopilot (with
// --autopilot, autopilot/autopilot.h), and the count of frames and simulated seconds. Its
// Frame() is the one frame step every shell calls (the headless runner, the window, the
// screenshot and the browser's main loop): it polls the attached shell's input
// (app/shell.h), applies what the script has due, lets the autopilot set its input, runs
// World::Frame, whose render phase calls the shell's Draw, and has the shell present the
// frame. The session installs the game's input phase (app/game_input.h) in its world.
//
// Every session renders the sound bank (assets/data/sounds.json) when it is made; the
// headless runner keeps the null backend (nothing is heard, everything is recorded), the
// window and the page hand the world an OpenAL backend when a device opens.
//
// The headless runner plays the game with no window, no GL and no shell at a fixed frame
// time: for tests, benchmarks, the autopilot and scripted checks. Its log lines go to stdout
// exactly as the game writes them. Its save is written behind the game's back once a second
// of real time (the wall clock), however many simulated seconds that second plays, and at
// every scene load and at the end as always; a session made in a test or a benchmark keeps
// the frames' time, so its saves come at the same frames in every run.
//
// The command line is read through one table of options (runner.cpp): each option's name,
// whether it takes a value, and what it sets.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/reflect.h"
#include "platform/ref.h"
#include "platform/store.h"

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

// The longest run the command line takes: frames (--frames, or --seconds at --dt) and
// simulated seconds.
inline constexpr double kMaxRunFrames = 1e9;
inline constexpr double kMaxRunSeconds = 1e7;

struct RunOptions {
  bool headless = false;
  bool help = false;
  int frames = -1;           // --frames N
  double seconds = -1.0;     // --seconds S (simulated)
  float dt = 1.0f / 60.0f;   // --dt S
  std::optional<std::filesystem::path> dataDir;  // --data-dir DIR
  std::optional<std::filesystem::path> assetDir; // --assets DIR: scenes, templates, ...
  std::string scene;         // --scene NAME: skip the start-up scene
  bool dumpStore = false;    // --dump-store
  std::vector<ScheduledPress> presses;  // --press Type.Operation@S (repeatable)
  std::vector<ScheduledAxis> axes;      // --axis H,V@S (repeatable)
  std::optional<std::filesystem::path> screenshot;  // --screenshot FILE.png
  int width = 0;             // --size WxH: the picture's size; 0 for the shell's default
  int height = 0;
  bool stats = false;        // --stats
  bool autopilot = false;    // --autopilot: the autopilot plays
};

class World;
class Autopilot;
class Shell;

class Session {
 public:
  // Makes the world with the save in the data folder (--data-dir, or the user's), or in
  // `storeBackend` when the shell brings its own (the browser's localStorage); then only
  // --data-dir gives the analytics log a folder.
  explicit Session(const RunOptions& options, std::unique_ptr<StoreBackend> storeBackend = nullptr);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Plays through this shell from the next frame on (nullptr: none); it must outlive its
  // attachment, which Finish ends.
  void Attach(Shell* shell);
  // Loads the first scene (--scene, or the start-up scene); false when it does not load.
  bool Start();
  // The world being played.
  World& GetWorld() { return *world_; }
  // Runs one frame of this much real time: the shell's input, the presses and axes that are
  // due (and the autopilot's input, with --autopilot), the world's frame (drawn by the
  // shell) and the shell's present.
  void Frame(float realSeconds);
  // What the last frame cost in wall-clock milliseconds, without the shell's input and
  // present (its drawing included); measured only while a shell is attached (else 0).
  double FrameMilliseconds() const { return frameMilliseconds_; }
  // True once --frames or --seconds are used up; a run with neither ends after
  // `framesWithoutLimit` frames (never when that is negative).
  bool Done(int framesWithoutLimit) const;
  // True when a frame of this much time would use the run up (the frame to draw last).
  bool EndsAfter(float realSeconds, int framesWithoutLimit) const;
  // Frames run so far.
  int Frames() const { return frames_; }
  // The frame times run so far, added up.
  double SimulatedSeconds() const { return simulated_; }
  // Detaches the shell, writes the autopilot's summary (with --autopilot), writes the store
  // out and waits for it; prints it with --dump-store.
  void Finish();

 private:
  bool UsedUp(int frames, double simulated, int framesWithoutLimit) const;
  // Puts a line on top of the scene that says why this session saves nothing, when it
  // does not save; again after every scene load.
  void ShowNotSaving();

  RunOptions options_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Autopilot> autopilot_;
  Shell* shell_ = nullptr;
  double frameMilliseconds_ = 0.0;
  size_t nextPress_ = 0;
  size_t nextAxis_ = 0;
  int frames_ = 0;
  double simulated_ = 0.0;
  Ref<SceneObject> notice_;  // the not-saving line of the loaded scene
};

// Parses the command line; false with a message on a mistake.
bool ParseArgs(const std::vector<std::string>& args, RunOptions& options, std::string& error);
// The usage text.
std::string UsageText();
// Runs the game headless; the process exit code.
int RunHeadless(const RunOptions& options);

}  // namespace relic
