// Runs the game binary (RELIC_BINARY, set by CTest) with arguments, as a player's script or
// CI would, and returns its exit status and everything it printed.
#pragma once

#include <string>

namespace relic::testing {

struct GameRun {
  int status;  // -1 when RELIC_BINARY is not set
  std::string output;
};

// Runs the binary with the arguments; stdout and stderr together.
GameRun RunGame(const std::string& args);

}  // namespace relic::testing
