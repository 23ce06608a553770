// The real game, played by the autopilot inside a benchmark program.
//
// A `PlayedGame` is one session of the game scene over a data folder, exactly as the
// headless runner plays it (the save in that folder, the game's input phase, the frame
// function every shell calls), with the autopilot steering and tapping before every frame
// and its milestone lines thrown away. Benchmarks time `Frame()` or the world's own frame
// around it; the autopilot's decisions are a tool's work, not the game's, so `Frame()`
// keeps its time and its allocations (support/alloc_counter.h) apart.
//
// `FinishedSave()` is the state a player reaches at the end of the game: both museum rooms
// open, every stand piece lit, all three sites open with their workers. It is made once per
// process by letting the autopilot play the whole game from a fresh save, so the figures
// stand on a real save rather than a hand-written one; benchmarks start from copies of it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace relic {

class World;
class Session;
class Autopilot;

// The frame time of a 60 fps phone, and its budget in microseconds.
inline constexpr float kFrameTime = 1.0f / 60.0f;
inline constexpr double kFrameBudgetUs = 1e6 / 60.0;

class PlayedGame {
 public:
  // Starts the game scene over the save in `dataDir`, with the autopilot playing.
  explicit PlayedGame(const std::filesystem::path& dataDir, float frameTime = kFrameTime);
  ~PlayedGame();
  PlayedGame(const PlayedGame&) = delete;
  PlayedGame& operator=(const PlayedGame&) = delete;

  // The world being played.
  World& GetWorld();
  // Lets the autopilot set the input, then runs one frame of the session.
  void Frame();
  // The autopilot's part of the last Frame(): its time in seconds and its heap allocations
  // (made on the calling thread).
  double AutopilotSeconds() const { return autopilotSeconds_; }
  long AutopilotAllocations() const { return autopilotAllocations_; }
  // Plays on for this many simulated seconds.
  void Play(double seconds);
  // Simulated seconds played so far.
  double Seconds() const;
  // The autopilot's summary of the game so far ("pieces 18/18, sites 3/3, ..., money M,
  // visitors V, after T s"; see autopilot.h), with the objects and tweens in play: what was
  // played, to tell one game from another.
  std::string Summary();

 private:
  float frameTime_;
  std::FILE* discard_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<Autopilot> autopilot_;
  double autopilotSeconds_ = 0.0;
  long autopilotAllocations_ = 0;
};

// A data folder holding the save of a finished game (see the header comment); made on the
// first call, by playing the whole game from a fresh save.
const std::filesystem::path& FinishedSave();
// A new data folder named after `name` under the process's scratch folder, holding a copy
// of the finished game's save.
std::filesystem::path CopyOfFinishedSave(std::string_view name);
// A new, empty data folder named after `name` under the process's scratch folder.
std::filesystem::path FreshDataFolder(std::string_view name);

}  // namespace relic
