// The game binary: parses the command line, then plays the game in a window, writes a
// screenshot, or runs headless (with --headless, or when there is no display to open a
// window on).
#include <cstdio>
#include <string>
#include <vector>

#include "app/runner.h"
#if RELIC_HAS_WINDOW
#include "app/desktop.h"
#endif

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
  if (options.headless) return relic::RunHeadless(options);
#if RELIC_HAS_WINDOW
  if (options.screenshot) return relic::RunScreenshot(options);
  if (relic::DisplayAvailable()) return relic::RunWindowed(options);
  std::fprintf(stderr, "relicroad: no display to open a window on; running headless\n");
#else
  if (options.screenshot) {
    std::fprintf(stderr, "relicroad: this build has no renderer, so it cannot take a screenshot\n");
    return 3;
  }
  std::fprintf(stderr, "relicroad: this build has no window; running headless\n");
#endif
  return relic::RunHeadless(options);
}
