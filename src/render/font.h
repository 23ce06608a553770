// Text: one face baked once into a signed-distance atlas, and the layout of labels.
//
// The face (DejaVu Sans, from the fonts-dejavu-core package) is read with stb_truetype and
// each glyph of printable ASCII, Latin-1 and a few signs (arrows, stars, the euro, the
// bullet, dashes and quotes) is baked as a signed-distance field at kBakeEm pixels per em.
// The UI shader turns the distance into a sharp edge at any size and can draw an outline
// around it, so one small atlas serves every font size on screen and in the world.
//
// LayoutText places a label in a rectangle the way the game's Text expects: lines break at
// '\n' and wrap between words at the rectangle's width (a word wider than the line is cut
// where it overflows), the block is aligned in the rectangle by the Text's alignment, and
// lines run one font-size-dependent line height apart. It overflows at the top and bottom
// rather than dropping lines. Positions are in the rectangle's space with y up, as canvas
// space goes; the glyph list is reused from call to call.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace relic {

struct Glyph {
  uint32_t codepoint = 0;
  float advance = 0.0f;         // em units
  glm::vec2 min{0.0f};          // the glyph's box from the pen at the baseline, em units,
  glm::vec2 max{0.0f};          // y up (the distance field's margin included)
  glm::vec2 uvMin{0.0f};        // its place in the atlas (uvMin at the top-left)
  glm::vec2 uvMax{0.0f};
  int index = 0;                // the face's glyph index, for kerning
};

// One glyph of a laid-out label: its box and its place in the atlas.
struct PlacedGlyph {
  glm::vec2 min;
  glm::vec2 max;
  glm::vec2 uvMin;
  glm::vec2 uvMax;
};

class Font {
 public:
  static constexpr float kBakeEm = 40.0f;    // atlas pixels per em
  static constexpr int kPadding = 5;         // atlas pixels of distance around each glyph
  static constexpr float kEdgeValue = 128;   // the atlas value on the outline
  static constexpr int kAtlasWidth = 1024;

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The face the game uses, where the Debian package puts it.
  static std::filesystem::path DefaultFile();
  // Reads a TrueType file and bakes the atlas; false with a message on failure.
  bool Load(const std::filesystem::path& file, std::string& error);
  // True once a face has been baked.
  bool IsLoaded() const { return !glyphs_.empty(); }

  // The glyph of a code point ('?' for one the atlas lacks).
  const Glyph& Find(uint32_t codepoint) const;
  // The extra advance between two glyphs, em units.
  float Kerning(const Glyph& left, const Glyph& right) const;
  float Ascent() const { return ascent_; }    // em units above the baseline
  float Descent() const { return descent_; }  // em units below it (negative)
  float LineHeight() const { return lineHeight_; }
  // Atlas value units per atlas pixel of distance.
  static float DistanceScale() { return kEdgeValue / static_cast<float>(kPadding); }

  // The atlas's height in texels (its width is kAtlasWidth).
  int AtlasHeight() const { return atlasHeight_; }
  // One byte per texel, kAtlasWidth x AtlasHeight(), rows from the top.
  const std::vector<uint8_t>& Atlas() const { return atlas_; }

 private:
  struct Face;
  std::vector<uint8_t> file_;
  std::unique_ptr<Face> face_;
  std::vector<Glyph> glyphs_;            // by code point
  std::array<int, 256> latin_{};         // code point -> index into glyphs_, -1 when absent
  std::vector<uint8_t> atlas_;
  int atlasHeight_ = 0;
  int fallback_ = 0;
  float ascent_ = 0.8f;
  float descent_ = -0.2f;
  float lineHeight_ = 1.2f;
};

// Decodes the UTF-8 code point at text[at] and moves `at` past it (a broken sequence reads
// as '?', one byte at a time).
uint32_t NextCodepoint(std::string_view text, size_t& at);

// Lays out a label of `fontSize` (units per em) in a rectangle; the glyphs replace `out`.
void LayoutText(const Font& font, std::string_view text, float fontSize, const UiRect& rect,
                TextAlignment alignment, std::vector<PlacedGlyph>& out);

}  // namespace relic
