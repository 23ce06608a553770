// The game played by the autopilot inside a reliability test, exactly as the headless runner
// plays it (the start-up scene, the game's input phase, the session's frame function), over
// a store backend the test brings: the file backend with a step hook, so the test can fail
// the disk under the running game, or a backend over a damaged folder.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "app/runner.h"
#include "platform/store.h"
#include "platform/world.h"

namespace relic::testing {

// The autopilot tests' frame time: the physics keeps its own step and every timer adds up
// frame times, so the game plays out as at 60 fps in half the frames.
inline constexpr float kPlayDt = 1.0f / 30.0f;

class PlayedSession {
 public:
  // Starts the game with the store in `backend` and the analytics log in `folder`; the
  // presses are called at their simulated times, as with --press.
  PlayedSession(const std::filesystem::path& folder, std::unique_ptr<StoreBackend> backend,
                std::vector<ScheduledPress> presses = {});
  ~PlayedSession();
  PlayedSession(const PlayedSession&) = delete;
  PlayedSession& operator=(const PlayedSession&) = delete;

  World& GetWorld() { return session_.GetWorld(); }
  Store& Storage() { return session_.GetWorld().store(); }
  // Runs one frame of this much real time.
  void Frame(float realSeconds) { session_.Frame(realSeconds); }
  // Plays on for this many simulated seconds at kPlayDt.
  void Play(double seconds);
  // The frame times run so far, added up.
  double Seconds() const { return session_.SimulatedSeconds(); }

 private:
  Session session_;
};

}  // namespace relic::testing
