// Text: UTF-8 decoding, the atlas, and where LayoutText puts glyphs for each alignment,
// for wrapped lines and for explicit line breaks.
#include <gtest/gtest.h>

#include "test_font.h"


namespace relic::testing {
namespace {

// The tests hand one glyph list to LayoutText again and again and judge the outcome by geometry
// alone: Bounds gives the box around the glyphs, LineCount the number of rows.
class FontTest : public ::testing::Test {
 protected:
  static UiRect Bounds(const std::vector<PlacedGlyph>& glyphs) {
    // Starts inside out so that the first glyph sets both corners; an empty list gives this
    // inverted rectangle back.
    UiRect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (const PlacedGlyph& g : glyphs) {
      r.min = glm::min(r.min, g.min);
      r.max = glm::max(r.max, g.max);
    }
    return r;
  }
  // Distinct lines of capitals, read off the tops of the glyph boxes (a line apart is
  // far more than the few pixels capitals differ by).
  static int LineCount(const std::vector<PlacedGlyph>& glyphs, float size) {
    std::vector<float> rows;
    for (const PlacedGlyph& g : glyphs) {
      bool known = false;
      // Each row is known by the top of its first glyph. At size 40 a top within 12 pixels of it
      // belongs to the same row.
      for (float y : rows) known = known || std::abs(y - g.max.y) < 0.3f * size;
      if (!known) rows.push_back(g.max.y);
    }
    return static_cast<int>(rows.size());
  }

  std::vector<PlacedGlyph> glyphs;
};

TEST_F(FontTest, Utf8IsDecodedAndBrokenBytesReadAsQuestionMarks) {
  // A broken byte costs one question mark and decoding resumes at the next byte. In E2 28 A1 the
  // lead byte wants continuation bytes but 28 is none, so it reads as '?', then 28 as '(' and the
  // stray A1 as '?'.
  struct Case {
    std::string text;
    std::vector<uint32_t> codepoints;
  } cases[] = {
      {"Ab", {'A', 'b'}},
      {"\xC3\xA9\xE2\x82\xAC", {0xE9, 0x20AC}},  // é €
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xFF" "a", {'?', 'a'}},
      {"\xC3", {'?'}},          // cut short
      {"\xE2\x28\xA1", {'?', '(', '?'}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    // The loop has no step of its own: NextCodepoint moves the position on, and must do so even
    // for a broken byte or the loop would never end.
    for (size_t at = 0; at < c.text.size();) got.push_back(NextCodepoint(c.text, at));
    EXPECT_EQ(got, c.codepoints) << c.text;
  }
  EXPECT_NE(TestFont().Find(0x20AC).codepoint, static_cast<uint32_t>('?')) << "the euro sign is baked";
  EXPECT_EQ(TestFont().Find(0x1F600).codepoint, static_cast<uint32_t>('?')) << "a sign the atlas lacks";
}

TEST_F(FontTest, AlignmentPlacesTheLineInItsRectangle) {
  const UiRect rect{{0, 0}, {600, 200}};
  const float size = 40.0f;
  struct Case {
    TextAlignment alignment;
    int column;  // 0 left, 1 centre, 2 right
    int row;     // 0 top, 1 middle, 2 bottom
  } cases[] = {
      {TextAlignment::UpperLeft, 0, 0},    {TextAlignment::MiddleCenter, 1, 1},
      {TextAlignment::LowerRight, 2, 2},   {TextAlignment::UpperRight, 2, 0},
      {TextAlignment::LowerLeft, 0, 2},    {TextAlignment::MiddleLeft, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumName(c.alignment)));
    LayoutText(TestFont(), "HHHH", size, rect, c.alignment, glyphs);
    ASSERT_EQ(glyphs.size(), 4u);
    const UiRect b = Bounds(glyphs);
    const float margin = 0.2f * size;  // side bearings and the distance field's border
    if (c.column == 0) {
      EXPECT_NEAR(b.min.x, 0.0f, margin);
    }
    if (c.column == 1) {
      // The sum of both edges is twice the centre, so a centre at 300 gives 600, whatever the
      // width of the text.
      EXPECT_NEAR(b.min.x + b.max.x, 600.0f, 2.0f);
    }
    if (c.column == 2) {
      EXPECT_NEAR(b.max.x, 600.0f, margin);
    }
    if (c.row == 0) {
      // Here y grows upwards, so the top row lies near the rectangle's upper edge: about 190 at
      // size 40, give or take 12.
      EXPECT_NEAR(b.max.y, 200.0f - 0.25f * size, 0.3f * size);
    }
    if (c.row == 1) {
      EXPECT_NEAR(b.min.y + b.max.y, 200.0f, 0.3f * size);
    }
    if (c.row == 2) {
      EXPECT_NEAR(b.min.y, 0.25f * size, 0.3f * size);
    }
    for (const PlacedGlyph& g : glyphs) EXPECT_GT(g.max.x, g.min.x);
  }
}

TEST_F(FontTest, LinesBreakAtNewlinesAndWrapBetweenWordsAtTheWidth) {
  const float size = 40.0f;
  LayoutText(TestFont(), "OPEN THE SITE", size, {{0, 0}, {2000, 100}}, TextAlignment::UpperLeft, glyphs);
  EXPECT_EQ(LineCount(glyphs, size), 1);
  EXPECT_EQ(glyphs.size(), 11u) << "spaces draw nothing";
  const float oneLineWidth = Bounds(glyphs).Size().x;

  // A width taken from the measured line forces a wrap whatever the font's advances are.
  LayoutText(TestFont(), "OPEN THE SITE", size, {{0, 0}, {oneLineWidth * 0.6f, 100}}, TextAlignment::UpperLeft,
             glyphs);
  EXPECT_EQ(LineCount(glyphs, size), 2) << "wraps once";
  EXPECT_EQ(glyphs.size(), 11u) << "no glyph is lost to the wrap";
  EXPECT_LE(Bounds(glyphs).max.x, oneLineWidth * 0.6f + 0.2f * size);

  LayoutText(TestFont(), "a\nb\n\nc", size, {{0, 0}, {2000, 100}}, TextAlignment::UpperLeft, glyphs);
  ASSERT_EQ(glyphs.size(), 3u);
  const float line = TestFont().LineHeight() * size;
  // The rows are a, b, the empty one and c, so c sits three line heights below a.
  EXPECT_NEAR(glyphs[0].min.y - glyphs[2].min.y, 3.0f * line, 1.0f) << "an empty line keeps its place";

  // A word wider than the line is cut where it overflows rather than spilling out.
  LayoutText(TestFont(), "WWWWWWWWWW", size, {{0, 0}, {4.5f * size, 100}}, TextAlignment::UpperLeft, glyphs);
  EXPECT_EQ(glyphs.size(), 10u);
  EXPECT_GE(LineCount(glyphs, size), 2);

  // The list still holds ten glyphs from the layout before, so this also shows that old results
  // are cleared.
  LayoutText(TestFont(), "", size, {{0, 0}, {100, 100}}, TextAlignment::UpperLeft, glyphs);
  EXPECT_TRUE(glyphs.empty());
}

}  // namespace
}  // namespace relic::testing
