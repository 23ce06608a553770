// The game binary (RELIC_BINARY) as a child process a reliability test controls: started with
// its own arguments, its output collected as it comes (or thrown away), and killed with any
// signal at any moment.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relic::testing {

struct GameProcessOptions {
  std::vector<std::string> args;  // the game's arguments
  bool captureOutput = true;      // false: output goes to /dev/null
};

class GameProcess {
 public:
  // Starts the binary; Running() is false (and Output() says why) when it cannot start.
  explicit GameProcess(GameProcessOptions options);
  // Kills the game when it still runs and reaps it.
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0 && !exited_; }
  // Everything the game printed so far.
  std::string Output() const;
  // Sends a signal.
  void Signal(int signal);
  // Waits for the game to end; its wait status.
  int Wait();

 private:
  void ReadOutput(int fd);

  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
};

}  // namespace relic::testing
