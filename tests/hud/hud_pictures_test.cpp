// The HUD's drawn pictures: every name resolves and every shape fits its square.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "hud/hud_pictures.h"

namespace relic::testing {
namespace {

bool InSquare(glm::vec2 p) { return p.x >= 0.0f && p.y >= 0.0f && p.x <= 1.0f && p.y <= 1.0f; }

TEST(HudPicturesTest, TheNamesTheHudUsesResolveToShapesInsideTheUnitSquare) {
  for (const char* name : {"smiley_default", "smiley_happy", "smiley_good", "smiley_start",
                           "smiley_bead", "smiley_losing", "gauge_back", "gauge_ring",
                           "gauge_arrow", "bar_back", "bar_fill", "bar_knob", "stage_back",
                           "stage_mark"}) {
    const HudPicture* picture = FindHudPicture(name);
    ASSERT_NE(picture, nullptr) << name;
    EXPECT_EQ(picture->name, name);
    EXPECT_FALSE(picture->shapes.empty()) << name;
    for (const PictureShape& s : picture->shapes) {
      switch (s.kind) {
        case PictureShapeKind::Disc:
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
}

TEST(HudPicturesTest, NamesAreUniqueAndUnknownNamesFindNothing) {
  std::set<std::string> names;
  for (const HudPicture& picture : HudPictures())
    EXPECT_TRUE(names.insert(std::string(picture.name)).second) << picture.name;
  EXPECT_EQ(names.size(), HudPictures().size());
  EXPECT_EQ(FindHudPicture("smiley"), nullptr);
  EXPECT_EQ(FindHudPicture(""), nullptr);
}

}  // namespace
}  // namespace relic::testing
