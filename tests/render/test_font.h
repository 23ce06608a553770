// The game's text font, loaded once for the whole test binary: baking its glyph atlas is the
// slowest part of a text test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/font.h"

namespace relic::testing {

inline const Font& TestFont() {
  static Font font;
  static const bool loaded = [] {
    std::string error;
    const bool ok = font.Load(Font::DefaultFile(), error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }();
  (void)loaded;
  return font;
}

}  // namespace relic::testing
