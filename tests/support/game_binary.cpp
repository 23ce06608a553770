/*
 * Runs the game through a shell pipe, drains its output to the end, then collects the exit status.
 */
#include "support/game_binary.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace relic::testing {

GameRun RunGame(const std::string& args) {
  const char* binary = std::getenv("RELIC_BINARY");
  if (!binary) return {-1, "RELIC_BINARY is not set"};
  const std::string command = std::string(binary) + " " + args + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), n);
  // release() takes the pipe from the unique_ptr first, so it is closed once and the status pclose
  // returns can be kept.
  const int status = pclose(pipe.release());
  return {WEXITSTATUS(status), output};
}

}  // namespace relic::testing
