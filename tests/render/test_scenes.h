// The render tests' own scene: the showcase (data/Showcase.json), a small world with every
// shape kind, a figure with a hat and a dust effect, a see-through case, a world label
// and a HUD of pictures, fills, text and a button. It is copied with the player's
// animation controller into a test asset folder, so the tests never depend on how the
// game's own scenes look today.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "support/world_fixture.h"

namespace relic::testing {

inline std::string ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts the showcase scene (as "Showcase") and the player's controller into `assets`.
inline void WriteShowcase(const TempAssets& assets) {
  assets.Write("scenes/Showcase.json", ReadTextFile(std::filesystem::path(RELIC_RENDER_TEST_DATA) / "Showcase.json"));
  assets.Write("animation/player.json",
               ReadTextFile(std::filesystem::path(RELIC_ASSET_DIR) / "animation" / "player.json"));
}

}  // namespace relic::testing
