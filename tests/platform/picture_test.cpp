// Vector pictures read from their files: every mistake is named with its file, shape and
// field, and a broken file is left out with one error line while the others load.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/log.h"
#include "platform/picture.h"
#include "platform/scene_loading.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Feeds JSON text to ParsePicture and a small folder to PictureLibrary, and checks both the shapes
// that come out and the errors reported. Called directly, the parser signals a mistake by throwing
// SceneError, and its message is matched against a table of bad texts. Through the library, the
// same kind of mistake becomes a captured log line and a null result from Find. The log capture
// outlives a single call, so the library test clears it before it starts and again when it is
// done.
TEST(PictureTest, EveryShapeKindReadsItsFields) {
  const Picture p = ParsePicture("mixed", "pictures/mixed.json", R"({"shapes": [
    {"kind": "Disc", "centre": [0.5, 0.4], "radius": 0.3, "color": [1, 0, 0, 1]},
    {"kind": "Ring", "centre": [0.5, 0.5], "radius": 0.4, "thickness": 0.1, "fromDegrees": 10, "toDegrees": 170, "color": [0, 1, 0, 1]},
    {"kind": "Stroke", "from": [0, 0.5], "to": [1, 0.5], "thickness": 0.2, "color": [0, 0, 1, 0.5]},
    {"kind": "Triangle", "corners": [[0, 0], [1, 0], [0.5, 1]], "color": [1, 1, 1, 1]}]})");
  ASSERT_EQ(p.shapes.size(), 4u);
  EXPECT_EQ(p.name, "mixed");
  EXPECT_EQ(p.shapes[0].kind, PictureShapeKind::Disc);
  // Points are kept under short names: a disc's "centre" is read into a, a stroke's "to" into b
  // and a triangle's third corner into c. The comparison is exact, so 0.4 in the text must become
  // the same float as the literal 0.4f.
  EXPECT_EQ(p.shapes[0].a, glm::vec2(0.5f, 0.4f));
  EXPECT_FLOAT_EQ(p.shapes[0].radius, 0.3f);
  EXPECT_EQ(p.shapes[1].kind, PictureShapeKind::Ring);
  EXPECT_FLOAT_EQ(p.shapes[1].startDegrees, 10.0f);
  EXPECT_FLOAT_EQ(p.shapes[1].endDegrees, 170.0f);
  EXPECT_EQ(p.shapes[2].b, glm::vec2(1.0f, 0.5f));
  EXPECT_EQ(p.shapes[2].color, glm::vec4(0, 0, 1, 0.5f));
  EXPECT_EQ(p.shapes[3].c, glm::vec2(0.5f, 1.0f));
}

TEST(PictureTest, MistakesNameTheFileTheShapeAndTheField) {
  struct Case {
    const char* text;
    const char* expected;  // a part of the error message
  };
  // The text with two discs starts with a valid one, so a message naming shape 1 shows that shapes
  // count from 0 and that the faulty shape is named, not the first.
  const Case cases[] = {
      {R"([])", "expected an object with a list of \"shapes\""},
      {R"({"shapes": [], "size": 3})", "unknown key 'size'"},
      {R"({"shapes": [4]})", "shape 0: expected an object"},
      {R"({"shapes": [{"kind": "Star", "color": [1, 1, 1, 1]}]})", "shape 0, field 'kind': expected Disc, Ring"},
      {R"({"shapes": [{"kind": "Disc", "centre": [0, 0], "radius": 1, "color": [1, 1, 1, 1]},
                      {"kind": "Disc", "centre": [0, 0], "color": [1, 1, 1, 1]}]})", "shape 1, field 'radius': missing"},
      {R"({"shapes": [{"kind": "Stroke", "from": [0], "to": [1, 1], "thickness": 1, "color": [1, 1, 1, 1]}]})",
       "field 'from': expected a list of 2 numbers"},
      {R"({"shapes": [{"kind": "Disc", "centre": [0, 0], "radius": "big", "color": [1, 1, 1, 1]}]})",
       "field 'radius': expected a number"},
      {R"({"shapes": [{"kind": "Triangle", "corners": [[0, 0], [1, 0]], "color": [1, 1, 1, 1]}]})",
       "field 'corners': expected three points"},
      {R"({"shapes": [{"kind": "Disc", "centre": [0, 0], "radius": 1, "color": [1, 1, 1]}]})",
       "field 'color': expected a list of 4 numbers"},
  };
  for (const Case& c : cases) {
    try {
      ParsePicture("p", "pictures/p.json", c.text);
      // Reached when a bad text is accepted; it records the failure and lets the loop go on to the
      // remaining cases.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SceneError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("pictures/p.json"), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
  }
}

TEST(PictureTest, ALibraryLeavesOutABrokenFileWithOneErrorLineAndFindsTheRest) {
  TempAssets folder;
  // Written before a_good, so the sorted order checked below cannot come from the order of
  // writing.
  folder.Write("b_good.json", R"({"shapes": [{"kind": "Disc", "centre": [0.5, 0.5], "radius": 0.5, "color": [1, 1, 1, 1]}]})");
  folder.Write("a_good.json", R"({"shapes": []})");
  folder.Write("broken.json", R"({"shapes": [{"kind": "Disc"}]})");
  folder.Write("notes.txt", "not a picture");
  Log::ClearCapture();
  PictureLibrary library(folder.Dir());
  ASSERT_NE(library.Find("b_good"), nullptr);
  EXPECT_EQ(library.Find("b_good")->shapes.size(), 1u);
  EXPECT_EQ(library.Find("broken"), nullptr);
  EXPECT_EQ(library.Find("notes"), nullptr);
  EXPECT_EQ(library.Find(""), nullptr);
  ASSERT_EQ(library.All().size(), 2u);
  EXPECT_EQ(library.All()[0].name, "a_good") << "sorted by name";
  const auto lines = Log::Captured();
  // Lines of other levels do not count. The single error must name broken.json, so notes.txt may
  // not cause one of its own.
  int errors = 0;
  for (const LogLine& line : lines)
    if (line.level == LogLevel::Error) {
      ++errors;
      EXPECT_NE(line.text.find("pictures/broken.json"), std::string::npos) << line.text;
    }
  EXPECT_EQ(errors, 1);
  // Asking for the broken name again must add no line of any level, so a failed file is not parsed
  // and reported anew at each lookup.
  library.Find("broken");
  EXPECT_EQ(Log::Captured().size(), lines.size()) << "the folder is read once";
  Log::ClearCapture();
}

}  // namespace
}  // namespace relic::testing
