/*
 * Runs the game as a child process with stdout and stderr sent to a pipe or to /dev/null. With
 * capture on, a thread drains the pipe into a mutex-guarded string, readable while the game runs.
 * Waiting reaps the child, then joins that thread, so the captured text is complete only
 * afterwards.
 */
#include "game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace relic::testing {

GameProcess::GameProcess(GameProcessOptions options) {
  const char* binary = std::getenv("RELIC_BINARY");
  if (!binary) {
    output_ = "RELIC_BINARY is not set";
    return;
  }
  std::vector<std::string> command = {binary};
  command.insert(command.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of command, which must stay unchanged until the exec.
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);

  int out[2] = {-1, -1};
  if (options.captureOutput ? ::pipe2(out, O_CLOEXEC) != 0
                            : (out[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC)) < 0) {
    output_ = "cannot make the game's output";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only calls that are safe between fork and exec.
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid_ < 0) {
    output_ = "cannot start the game";
    if (out[0] >= 0) ::close(out[0]);
    return;
  }
  if (options.captureOutput) reader_ = std::thread(&GameProcess::ReadOutput, this, out[0]);
}

GameProcess::~GameProcess() {
  Signal(SIGKILL);
  Wait();
}

void GameProcess::ReadOutput(int fd) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero comes once no process holds the write end, hence the parent's own close after the fork.
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
}

std::string GameProcess::Output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

void GameProcess::Signal(int signal) {
  if (Running()) ::kill(pid_, signal);
}

// Gives the raw waitpid status, not an exit code: a failed exec exits with 127, which arrives as
// 127 * 256 = 32512.
int GameProcess::Wait() {
  if (Running()) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
  }
  if (reader_.joinable()) reader_.join();
  return status_;
}

}  // namespace relic::testing
