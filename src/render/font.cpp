#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>
#include <stb/stb_truetype.h>

#include "platform/file_read.h"

namespace relic {

struct Font::Face {
  stbtt_fontinfo info;
  float emScale = 1.0f;  // font units to em units
};

namespace {

// A font file is a few hundred kilobytes; the limit only keeps a wrong path from reading
// without end.
constexpr size_t kMaxFontBytes = 64u << 20;

// The signs baked besides printable ASCII and Latin-1.
constexpr uint32_t kExtraCodepoints[] = {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026,
                                         0x20AC, 0x2190, 0x2191, 0x2192, 0x2193, 0x2605, 0x2713};

// Lines a label may have; further lines are not drawn.
constexpr int kMaxLines = 64;

// Calls bake(0) .. bake(count - 1), spread over the machine's cores where there are threads.
template <typename Bake>
void BakeAll(size_t count, const Bake& bake) {
#if defined(__EMSCRIPTEN__)
  for (size_t i = 0; i < count; ++i) bake(i);
#else
  const size_t lanes = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::vector<std::thread> helpers;
  const auto lane = [&](size_t first) {
    for (size_t i = first; i < count; i += lanes) bake(i);
  };
  for (size_t first = 1; first < lanes; ++first) helpers.emplace_back(lane, first);
  lane(0);
  for (std::thread& helper : helpers) helper.join();
#endif
}

// One glyph's distance field as baked, and its place in the atlas once packed.
struct BakedGlyph {
  Glyph glyph;
  std::vector<uint8_t> pixels;
  int w = 0, h = 0, x = 0, y = 0;
  int xoff = 0, yoff = 0;
};

// The code points the atlas holds: printable ASCII, Latin-1 and the extra signs.
std::vector<uint32_t> AtlasCodepoints() {
  std::vector<uint32_t> codepoints;
  for (uint32_t c = 32; c < 127; ++c) codepoints.push_back(c);
  for (uint32_t c = 160; c < 256; ++c) codepoints.push_back(c);
  codepoints.insert(codepoints.end(), std::begin(kExtraCodepoints), std::end(kExtraCodepoints));
  return codepoints;
}

// Bakes the distance field of every code point the face has (and the space, which has an
// advance only). The fields are most of a start-up's CPU time, and every glyph is
// independent of the others, so where there are threads they are baked side by side.
std::vector<BakedGlyph> BakeGlyphs(const stbtt_fontinfo& info, float emScale) {
  const std::vector<uint32_t> codepoints = AtlasCodepoints();
  std::vector<BakedGlyph> baked(codepoints.size());
  const float bakeScale = stbtt_ScaleForMappingEmToPixels(&info, Font::kBakeEm);
  const auto bake = [&](size_t i) {
    BakedGlyph& b = baked[i];
    b.glyph.codepoint = codepoints[i];
    b.glyph.index = stbtt_FindGlyphIndex(&info, static_cast<int>(codepoints[i]));
    if (b.glyph.index == 0 && codepoints[i] != ' ') return;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, b.glyph.index, &advance, &bearing);
    b.glyph.advance = static_cast<float>(advance) * emScale;
    unsigned char* sdf = stbtt_GetGlyphSDF(&info, bakeScale, b.glyph.index, Font::kPadding,
                                           static_cast<unsigned char>(Font::kEdgeValue), Font::DistanceScale(),
                                           &b.w, &b.h, &b.xoff, &b.yoff);
    if (sdf) {
      b.pixels.assign(sdf, sdf + b.w * b.h);
      stbtt_FreeSDF(sdf, nullptr);
    } else {
      b.w = b.h = 0;  // a blank glyph (the space): an advance only
    }
  };
  BakeAll(baked.size(), bake);
  std::erase_if(baked, [](const BakedGlyph& b) { return b.glyph.index == 0 && b.glyph.codepoint != ' '; });
  return baked;
}

// Places the fields in shelves, row by row, a texel apart, and sets each glyph's box; returns
// the atlas's height (a multiple of 4).
int PackShelves(std::vector<BakedGlyph>& baked) {
  constexpr float em = Font::kBakeEm;
  int penX = 0, penY = 0, shelf = 0;
  for (BakedGlyph& b : baked) {
    if (b.pixels.empty()) continue;
    if (penX + b.w + 1 > Font::kAtlasWidth) {
      penX = 0;
      penY += shelf + 1;
      shelf = 0;
    }
    b.x = penX;
    b.y = penY;
    penX += b.w + 1;
    shelf = std::max(shelf, b.h);
    b.glyph.min = {static_cast<float>(b.xoff) / em, -static_cast<float>(b.yoff + b.h) / em};
    b.glyph.max = {static_cast<float>(b.xoff + b.w) / em, -static_cast<float>(b.yoff) / em};
  }
  return (penY + shelf + 4) & ~3;
}

// Copies the packed fields into an atlas of `height` rows and sets each glyph's place in it.
std::vector<uint8_t> DrawAtlas(std::vector<BakedGlyph>& baked, int height) {
  constexpr size_t width = Font::kAtlasWidth;
  std::vector<uint8_t> atlas(width * static_cast<size_t>(height), 0);
  const glm::vec2 texel(1.0f / Font::kAtlasWidth, 1.0f / static_cast<float>(height));
  for (BakedGlyph& b : baked) {
    for (int row = 0; row < b.h; ++row)
      std::copy_n(b.pixels.data() + row * b.w, b.w,
                  atlas.data() + static_cast<size_t>(b.y + row) * width + static_cast<size_t>(b.x));
    b.glyph.uvMin = glm::vec2(static_cast<float>(b.x), static_cast<float>(b.y)) * texel;
    b.glyph.uvMax = glm::vec2(static_cast<float>(b.x + b.w), static_cast<float>(b.y + b.h)) * texel;
  }
  return atlas;
}

}  // namespace

Font::Font() { latin_.fill(-1); }
Font::~Font() = default;

std::filesystem::path Font::DefaultFile() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

bool Font::Load(const std::filesystem::path& file, std::string& error) {
  std::string bytes;
  if (const FileReadResult read = ReadRegularFile(file, kMaxFontBytes, bytes); read.status != ReadStatus::Read) {
    error = "cannot read the font " + file.string() + " (" + read.problem + ")";
    return false;
  }
  file_.assign(bytes.begin(), bytes.end());
  face_ = std::make_unique<Face>();
  if (file_.empty() || !stbtt_InitFont(&face_->info, file_.data(), stbtt_GetFontOffsetForIndex(file_.data(), 0))) {
    error = "the font " + file.string() + " is not a TrueType file";
    return false;
  }
  const stbtt_fontinfo& info = face_->info;
  face_->emScale = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  ascent_ = static_cast<float>(ascent) * face_->emScale;
  descent_ = static_cast<float>(descent) * face_->emScale;
  lineHeight_ = static_cast<float>(ascent - descent + gap) * face_->emScale;

  std::vector<BakedGlyph> baked = BakeGlyphs(info, face_->emScale);
  atlasHeight_ = PackShelves(baked);
  atlas_ = DrawAtlas(baked, atlasHeight_);
  glyphs_.clear();
  for (const BakedGlyph& b : baked) glyphs_.push_back(b.glyph);
  std::sort(glyphs_.begin(), glyphs_.end(), [](const Glyph& a, const Glyph& b) { return a.codepoint < b.codepoint; });
  latin_.fill(-1);
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    if (glyphs_[i].codepoint < latin_.size()) latin_[glyphs_[i].codepoint] = static_cast<int>(i);
    if (glyphs_[i].codepoint == '?') fallback_ = static_cast<int>(i);
  }
  return true;
}

const Glyph& Font::Find(uint32_t codepoint) const {
  if (codepoint < latin_.size()) {
    const int i = latin_[codepoint];
    return glyphs_[static_cast<size_t>(i >= 0 ? i : fallback_)];
  }
  auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), codepoint,
                             [](const Glyph& g, uint32_t c) { return g.codepoint < c; });
  return it != glyphs_.end() && it->codepoint == codepoint ? *it : glyphs_[static_cast<size_t>(fallback_)];
}

float Font::Kerning(const Glyph& left, const Glyph& right) const {
  return static_cast<float>(stbtt_GetGlyphKernAdvance(&face_->info, left.index, right.index)) * face_->emScale;
}

uint32_t NextCodepoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i])); };
  const uint32_t lead = byte(at);
  size_t extra = 0;
  uint32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    ++at;
    return '?';
  }
  if (at + extra >= text.size()) {
    ++at;
    return '?';
  }
  for (size_t i = 1; i <= extra; ++i) {
    const uint32_t next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return '?';
    }
    value = (value << 6) | (next & 0x3F);
  }
  at += extra + 1;
  return value;
}

namespace {

struct Line {
  size_t begin = 0;
  size_t end = 0;  // trailing spaces excluded
  float width = 0.0f;
};

// Splits a label into lines no wider than `maxWidth` (em units); returns the line count.
int BreakLines(const Font& font, std::string_view text, float maxWidth, std::array<Line, kMaxLines>& lines) {
  int count = 0;
  size_t at = 0;
  while (count < kMaxLines) {
    Line line{at, at, 0.0f};
    float width = 0.0f;
    size_t wordEnd = std::string_view::npos;  // where the last whole word of the line ends
    float wordWidth = 0.0f;
    const Glyph* previous = nullptr;
    size_t next = text.size();
    bool ended = false;
    for (size_t i = at;;) {
      if (i >= text.size()) {
        ended = true;
        break;
      }
      const size_t start = i;
      const uint32_t c = NextCodepoint(text, i);
      if (c == '\n') {
        next = i;
        break;
      }
      const Glyph& g = font.Find(c);
      const float advance = g.advance + (previous ? font.Kerning(*previous, g) : 0.0f);
      if (c != ' ' && line.end > line.begin && width + advance > maxWidth) {
        // Wrap after the last whole word, or cut a word that alone is too wide.
        if (wordEnd != std::string_view::npos) {
          line.end = wordEnd;
          line.width = wordWidth;
          next = wordEnd;
        } else {
          next = start;
        }
        while (next < text.size() && text[next] == ' ') ++next;
        break;
      }
      if (c == ' ' && line.end > line.begin && line.end == start) {
        wordEnd = start;
        wordWidth = line.width;
      }
      width += advance;
      previous = &g;
      if (c != ' ') {
        line.end = i;
        line.width = width;
      }
    }
    lines[static_cast<size_t>(count++)] = line;
    if (ended) break;
    at = next;
  }
  return count;
}

}  // namespace

void LayoutText(const Font& font, std::string_view text, float fontSize, const UiRect& rect,
                TextAlignment alignment, std::vector<PlacedGlyph>& out) {
  out.clear();
  if (!font.IsLoaded() || fontSize <= 0.0f || text.empty()) return;
  std::array<Line, kMaxLines> lines;
  const float maxWidth = std::max(rect.Size().x / fontSize, 0.0f);
  const int count = BreakLines(font, text, maxWidth, lines);

  const int a = static_cast<int>(alignment);
  const int column = a % 3;  // 0 left, 1 centre, 2 right
  const int row = a / 3;     // 0 upper, 1 middle, 2 lower
  const float lineHeight = font.LineHeight() * fontSize;
  const float block = lineHeight * static_cast<float>(count);
  float top = rect.max.y;
  if (row == 1) top = 0.5f * (rect.min.y + rect.max.y) + 0.5f * block;
  if (row == 2) top = rect.min.y + block;
  // The first baseline sits one ascent below the top, with the line gap shared out.
  const float lead = 0.5f * (font.LineHeight() - (font.Ascent() - font.Descent())) * fontSize;
  float baseline = top - lead - font.Ascent() * fontSize;
  for (int l = 0; l < count; ++l, baseline -= lineHeight) {
    const Line& line = lines[static_cast<size_t>(l)];
    const float width = line.width * fontSize;
    float x = rect.min.x;
    if (column == 1) x = 0.5f * (rect.min.x + rect.max.x - width);
    if (column == 2) x = rect.max.x - width;
    const Glyph* previous = nullptr;
    for (size_t i = line.begin; i < line.end;) {
      const Glyph& g = font.Find(NextCodepoint(text, i));
      if (previous) x += font.Kerning(*previous, g) * fontSize;
      if (g.max.x > g.min.x)
        out.push_back({glm::vec2(x, baseline) + g.min * fontSize, glm::vec2(x, baseline) + g.max * fontSize,
                       g.uvMin, g.uvMax});
      x += g.advance * fontSize;
      previous = &g;
    }
  }
}

}  // namespace relic
