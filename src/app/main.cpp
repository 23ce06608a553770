// The game binary: parses the command line and runs the game headless (the window shell
// joins here once the renderer exists).
#include <cstdio>
#include <string>
#include <vector>

#include "app/runner.h"

int main(int argc, char** argv) {
  relic::RunOptions options;
  std::string error;
  if (!relic::ParseArgs({argv + 1, argv + argc}, options, error)) {
    std::fprintf(stderr, "relicroad: %s\n%s", error.c_str(), relic::UsageText().c_str());
    return 64;
  }
  if (options.help) {
    std::printf("%s", relic::UsageText().c_str());
    return 0;
  }
  if (!options.headless)
    std::fprintf(stderr, "relicroad: this build has no window yet; running headless\n");
  return relic::RunHeadless(options);
}
