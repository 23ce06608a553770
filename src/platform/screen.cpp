/*
 * Holds the one ScreenInfo the program shares, built on first use.
 */
#include "platform/screen.h"

namespace relic {

ScreenInfo& Screen() {
  static ScreenInfo screen;
  return screen;
}

}  // namespace relic
