// The HUD's vector pictures as shipped: every picture the game scene and its templates name
// loads, and every shape fits its square.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/picture.h"
#include "platform/reflect.h"

namespace relic::testing {
namespace {

namespace fs = std::filesystem;

// The name an Image draws as a plain rounded rectangle, on purpose.
constexpr const char* kPlainPanel = "panel";

// The edges count as inside, so a shape may touch the border. A NaN coordinate fails, as each
// comparison with it is false.
bool InSquare(glm::vec2 p) { return p.x >= 0.0f && p.y >= 0.0f && p.x <= 1.0f && p.y <= 1.0f; }

// Every "sprite" value anywhere in a JSON tree.
void CollectSprites(const Json& j, std::set<std::string>& out) {
  // An object notes its own sprite and then goes down into its values, so nested children are
  // reached at any depth. Strings and numbers match neither branch and end the descent.
  if (j.is_object()) {
    if (j.contains("sprite") && j["sprite"].is_string()) out.insert(j["sprite"].get<std::string>());
    for (const auto& [key, value] : j.items()) CollectSprites(value, out);
  } else if (j.is_array()) {
    for (const Json& value : j) CollectSprites(value, out);
  }
}

// A set, so a picture named in many places is checked once.
std::set<std::string> ShippedSpriteNames() {
  std::set<std::string> names;
  const fs::path assets = RELIC_ASSET_DIR;
  std::vector<fs::path> files = {assets / "scenes/Level1.json"};
  // Each entry of the directory goes to the JSON parser, which throws on anything it can't read;
  // keep other kinds of file out of it.
  for (const auto& entry : fs::directory_iterator(assets / "templates")) files.push_back(entry.path());
  for (const fs::path& file : files) {
    std::ifstream in(file);
    CollectSprites(Json::parse(in), names);
  }
  names.erase("");
  names.erase(kPlainPanel);
  return names;
}

TEST(HudPicturesTest, EveryPictureTheSceneNamesLoadsWithShapesInsideTheUnitSquare) {
  // Drops earlier lines, so the error check at the end covers this test alone.
  Log::ClearCapture();
  PictureLibrary library(fs::path(RELIC_ASSET_DIR) / "pictures");
  const std::set<std::string> names = ShippedSpriteNames();
  // Without this floor, a collector that found no names would let the loop below pass having
  // checked nothing.
  EXPECT_GE(names.size(), 10u) << "the smileys, gauges, bars and stage marks";
  for (const std::string& name : names) {
    const Picture* picture = library.Find(name);
    ASSERT_NE(picture, nullptr) << name << " has no file in assets/pictures";
    EXPECT_FALSE(picture->shapes.empty()) << name;
    for (const PictureShape& s : picture->shapes) {
      switch (s.kind) {
        case PictureShapeKind::Disc:
          // The two corners of the disc's bounding box: centre (0.5, 0.5) with radius 0.5 gives
          // (0, 0) and (1, 1), which just fits.
          EXPECT_TRUE(InSquare(s.a - s.radius) && InSquare(s.a + s.radius)) << name;
          EXPECT_GT(s.radius, 0.0f) << name;
          break;
        case PictureShapeKind::Ring:
          EXPECT_GT(s.thickness, 0.0f) << name;
          EXPECT_LE(s.thickness, s.radius) << name;
          EXPECT_LT(s.startDegrees, s.endDegrees) << name;
          // The outer edge of the arc, sampled every few degrees.
          for (float degrees = s.startDegrees; degrees <= s.endDegrees; degrees += 5.0f) {
            const float r = glm::radians(degrees);
            EXPECT_TRUE(InSquare(s.a + s.radius * glm::vec2(std::cos(r), std::sin(r))))
                << name << " at " << degrees << " degrees";
          }
          break;
        case PictureShapeKind::Stroke:
          EXPECT_TRUE(InSquare(s.a) && InSquare(s.b)) << name;
          EXPECT_GT(s.thickness, 0.0f) << name;
          break;
        case PictureShapeKind::Triangle:
          EXPECT_TRUE(InSquare(s.a) && InSquare(s.b) && InSquare(s.c)) << name;
          break;
      }
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(s.color[i] >= 0.0f && s.color[i] <= 1.0f) << name;
    }
  }
  for (const LogLine& line : Log::Captured()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

}  // namespace
}  // namespace relic::testing
