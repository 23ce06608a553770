// The visual components as scene files give them: fields, the shape kind in any letter
// case, and the errors a wrong kind gives.
#include <gtest/gtest.h>

#include "platform/visual.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Checks how shapes, lights and figures are read from scene files. Both tests write a scene into
// the fixture's temporary asset folder, load it into the world and look at the components on the
// objects found by name. One follows fields that are given or left out; the other runs a table of
// shape kinds, good and bad, and for the bad ones reads the captured log.
class VisualFileTest : public AssetWorldTest {};

TEST_F(VisualFileTest, ShapesLightsAndFiguresReadTheirFields) {
  assets.Write("scenes/Look.json", R"({"objects": [
    {"name": "Tent", "components": [
      {"type": "Shape", "kind": "cone", "color": [1, 0.5, 0.25, 1], "size": [2, 3, 4], "offset": [0, 1.5, 0]},
      {"type": "Shape"}]},
    {"name": "Sun", "components": [{"type": "Light", "color": [1, 1, 0.5, 1], "intensity": 2, "ambient": 0.25, "shadows": false}]},
    {"name": "Worker", "components": [{"type": "Figure", "shirtColor": [1, 0, 0, 1], "toolColor": [0, 0, 1, 1]}]}
  ]})");
  Load("Look");
  SceneObject* tent = world.Find("Tent");
  ASSERT_TRUE(tent);
  std::vector<Shape*> shapes;
  tent->GetAllInChildren(shapes);
  // The tent carries a fully described shape and a bare one, and they are expected in file order:
  // index 0 has the given values, index 1 the defaults.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]->kind, ShapeKind::Cone);
  EXPECT_EQ(shapes[0]->color, Color(1, 0.5f, 0.25f, 1));
  // The unit box's top corner lands at the offset plus half the size.
  EXPECT_EQ(glm::vec3(shapes[0]->MeshToObject() * glm::vec4(0.5f, 0.5f, 0.5f, 1.0f)), glm::vec3(1, 3, 2));
  EXPECT_EQ(shapes[1]->kind, ShapeKind::Box) << "the default kind";
  EXPECT_EQ(shapes[1]->size, glm::vec3(1.0f));
  const Light& sun = *world.Find("Sun")->Get<Light>();
  EXPECT_EQ(sun.color, Color(1, 1, 0.5f, 1));
  EXPECT_FLOAT_EQ(sun.intensity, 2.0f);
  EXPECT_FLOAT_EQ(sun.ambient, 0.25f);
  EXPECT_FALSE(sun.shadows);
  const Figure& figure = *world.Find("Worker")->Get<Figure>();
  EXPECT_EQ(figure.shirtColor, Color(1, 0, 0, 1));
  EXPECT_EQ(figure.toolColor, Color(0, 0, 1, 1));
  // Comparing with a fresh Figure instead of a literal keeps the test valid when the default
  // colour changes.
  EXPECT_EQ(figure.skinColor, Figure().skinColor) << "unset colours keep their defaults";
}

TEST_F(VisualFileTest, ShapeKindsReadInAnyCaseAndWrongOnesAreLoadErrors) {
  struct Case {
    // The text includes its own JSON quotes, so the table can also hold a bare number such as 3.
    std::string kind;  // as written in the file
    bool loads;
    ShapeKind expected;
    std::string message;
  } cases[] = {
      {"\"Capsule\"", true, ShapeKind::Capsule, ""},
      {"\"capsule\"", true, ShapeKind::Capsule, ""},
      {"\"PLANE\"", true, ShapeKind::Plane, ""},
      {"\"Pyramid\"", false, {}, "'Pyramid' is not a shape kind (Box, Sphere, Cylinder, Capsule, Cone or Plane)"},
      {"3", false, {}, "expected a shape kind name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Without this, an error line from an earlier case could satisfy the checks of a later one.
    Log::ClearCapture();
    assets.Write("scenes/Kind.json",
                 R"({"objects": [{"name": "Thing", "components": [{"type": "Shape", "kind": )" + c.kind + "}]}]}");
    EXPECT_EQ(world.LoadSceneNow("Kind"), c.loads);
    if (c.loads) {
      EXPECT_EQ(world.Find("Thing")->Get<Shape>()->kind, c.expected);
    } else {
      EXPECT_TRUE(Log::Contains(c.message)) << "no error line with: " << c.message;
      EXPECT_TRUE(Log::Contains("Thing")) << "the error names the object";
      EXPECT_TRUE(Log::Contains("kind")) << "the error names the field";
    }
  }
}

}  // namespace
}  // namespace relic::testing
