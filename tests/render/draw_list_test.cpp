// What the renderer gathers from a scene: shapes by kind and material at their objects'
// placement, figures posed by their animators, particles in the world, the sun, the view
// and the canvases in drawing order.
#include <gtest/gtest.h>

#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "render/draw_list.h"
#include "render/figure.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

glm::vec3 Centre(const ShapeInstance& s) { return glm::vec3(s.model[3]); }

// Tests build a scene in the fixture's world, run frames with Step() and read what Collect()
// gathers into `list`. The same list serves several collections in one test, so the counts hold
// only if each collection starts it afresh.
class DrawListTest : public WorldTest {
 protected:
  SceneObject& WithShape(const std::string& name, ShapeKind kind, Color color, Transform* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    Shape& s = o.Add<Shape>();
    s.kind = kind;
    s.color = color;
    return o;
  }
  void Collect() { CollectScene(world, 9.0f / 16.0f, list); }
  size_t Count(ShapeKind kind, bool transparent = false) const {
    return (transparent ? list.transparent : list.opaque)[static_cast<size_t>(kind)].size();
  }
  // Instances of one colour, whatever their kind.
  std::vector<ShapeInstance> OfColor(Color color) const {
    std::vector<ShapeInstance> out;
    // Only the opaque lists are searched and colours must match exactly, so a test gives what it
    // looks for a colour of its own; a see-through shape is not found here.
    for (const auto& kind : list.opaque)
      for (const ShapeInstance& s : kind)
        if (s.color == color) out.push_back(s);
    return out;
  }

  DrawList list;
};

// Five shapes are made and two may be gathered: one opaque, one see-through. The other three are
// ruled out in different ways, by an inactive object, a disabled Shape and an inactive parent.
TEST_F(DrawListTest, ShapesAreFiledByKindAndMaterialAtTheirPlacement) {
  SceneObject& crate = WithShape("Crate", ShapeKind::Box, {1, 0, 0, 1});
  crate.transform.SetLocalPosition({1, 2, 3});
  crate.transform.SetLocalScale(glm::vec3(2.0f));
  crate.Get<Shape>()->offset = {0, 1, 0};
  crate.Get<Shape>()->size = {1, 4, 1};
  WithShape("Glass", ShapeKind::Sphere, {0.5f, 0.8f, 1, 0.4f});
  WithShape("Hidden", ShapeKind::Cone, {1, 1, 1, 1}).SetActive(false);
  WithShape("Off", ShapeKind::Cylinder, {1, 1, 1, 1}).Get<Shape>()->enabled = false;
  SceneObject& parent = world.CreateObject("Parent");
  WithShape("UnderHidden", ShapeKind::Capsule, {1, 1, 1, 1}, &parent.transform);
  parent.SetActive(false);
  Step();
  Collect();

  EXPECT_EQ(list.ShapeCount(), 2u);
  ASSERT_EQ(Count(ShapeKind::Box), 1u);
  EXPECT_EQ(Count(ShapeKind::Sphere, true), 1u) << "see-through shapes are drawn apart";
  const ShapeInstance& box = list.opaque[0][0];
  // The offset is in the object's units, so the scale of 2 doubles it.
  EXPECT_EQ(Centre(box), glm::vec3(1, 4, 3));
  // The box's corner traced through: the size makes (0.5, 0.5, 0.5) into (0.5, 2, 0.5), the offset
  // (0.5, 3, 0.5), the scale (1, 6, 1) and the position (2, 8, 4).
  EXPECT_EQ(glm::vec3(box.model * glm::vec4(0.5f, 0.5f, 0.5f, 1.0f)), glm::vec3(2, 8, 4));
  // Normals keep their direction under the non-uniform size.
  const glm::mat3 normal(box.normal0, box.normal1, box.normal2);
  EXPECT_NEAR(glm::normalize(normal * glm::vec3(0, 1, 0)).y, 1.0f, 1e-5f);
  EXPECT_EQ(list.view.camera, nullptr) << "no camera in this scene";
}

TEST_F(DrawListTest, SeeThroughShapesComeFarToNearAndTheViewIsTheMainCamera) {
  SceneObject& eye = world.CreateObject("Eye");
  eye.Add<Camera>().backgroundColor = {0.1f, 0.2f, 0.3f, 1.0f};
  eye.SetTag("MainCamera");
  // Made at 5, 20 and 10, so neither the order of creation nor its reverse passes for a sort by
  // distance. Blending needs the far panes drawn first.
  for (float z : {5.0f, 20.0f, 10.0f}) WithShape("Pane", ShapeKind::Box, {1, 1, 1, 0.5f}).transform.SetLocalPosition({0, 0, z});
  Step();
  Collect();
  ASSERT_EQ(list.view.camera, eye.Get<Camera>());
  EXPECT_EQ(list.view.background, Color(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_FLOAT_EQ(list.view.aspect, 9.0f / 16.0f);
  const auto& panes = list.transparent[static_cast<size_t>(ShapeKind::Box)];
  ASSERT_EQ(panes.size(), 3u);
  EXPECT_EQ(Centre(panes[0]).z, 20.0f);
  EXPECT_EQ(Centre(panes[1]).z, 10.0f);
  EXPECT_EQ(Centre(panes[2]).z, 5.0f);
}

// First the scene has no light, and a default sun must stand in. Then three lights are made: the
// disabled one comes first and must be passed over, and the last is the brightest, so that the
// order in the scene and not the intensity decides.
TEST_F(DrawListTest, TheSunIsTheFirstActiveLightAndShinesAlongItsForwardAxis) {
  Step();
  Collect();
  EXPECT_NEAR(glm::length(list.sun.direction), 1.0f, 1e-5f);
  EXPECT_LT(list.sun.direction.y, -0.5f) << "the default sun shines from above";

  SceneObject& off = world.CreateObject("Off");
  off.Add<Light>().enabled = false;
  SceneObject& sun = world.CreateObject("Sun");
  Light& light = sun.Add<Light>();
  light.intensity = 2.0f;
  light.color = {1, 0.5f, 0.25f, 1};
  light.shadows = false;
  sun.transform.SetLocalEulerAngles({90, 0, 0});
  world.CreateObject("Second").Add<Light>().intensity = 7.0f;
  Step();
  Collect();
  EXPECT_NEAR(list.sun.direction.y, -1.0f, 1e-5f) << "turned 90 degrees about X: straight down";
  // The colour arrives multiplied by the intensity: 2 * (1, 0.5, 0.25).
  EXPECT_EQ(list.sun.color, glm::vec3(2, 1, 0.5f));
  EXPECT_FALSE(list.sun.shadows);
}

// --- figures ----------------------------------------------------------------------------

class FigureTest : public DrawListTest {
 protected:
  // Shirt and tool get colours that the other shapes of these tests do not use, so OfColor() can
  // find their pieces.
  FigureTest() : person(world.CreateObject("Person")) {
    person.Add<Animator>("player");
    figure = &person.Add<Figure>();
    figure->shirtColor = {0.9f, 0.1f, 0.1f, 1.0f};
    figure->toolColor = {0.1f, 0.9f, 0.1f, 1.0f};
  }
  // Pieces the built-in figure draws for one part.
  int Pieces(FigurePart part) const {
    int n = 0;
    ForEachFigurePiece(part, *figure, [&](const FigurePiece&) { ++n; });
    return n;
  }
  int BodyPieces() const {
    int n = 0;
    for (FigurePart p : {FigurePart::Body, FigurePart::Head, FigurePart::ArmL, FigurePart::ArmR, FigurePart::LegL,
                         FigurePart::LegR})
      n += Pieces(p);
    return n;
  }
  // The highest point of the figure's shirt-coloured pieces (torso and sleeves).
  float HighestShirt() const {
    float top = -1e9f;
    for (const ShapeInstance& s : OfColor(figure->shirtColor)) top = std::max(top, Centre(s).y);
    return top;
  }

  SceneObject& person;
  Figure* figure = nullptr;
};

TEST_F(FigureTest, AnAnimatedObjectIsDrawnAsAFigurePosedByItsClips) {
  Step(2);
  Collect();
  // Idling, the tool is scaled to nothing: only the body shows.
  EXPECT_EQ(static_cast<int>(list.ShapeCount()), BodyPieces());
  EXPECT_TRUE(OfColor(figure->toolColor).empty());
  const float idleTop = HighestShirt();

  // Digging: the spade is out, and at 0.58 s the arms are raised over the head.
  person.Get<Animator>()->SetBool("Work", true);
  Step(1);
  // The loop below reads the time of the current state, whichever that is, so the test stops here
  // unless the work state has been entered.
  ASSERT_EQ(person.Get<Animator>()->CurrentState(), "work");
  while (person.Get<Animator>()->StateTime() < 0.58f) Step(1);
  Collect();
  EXPECT_EQ(static_cast<int>(list.ShapeCount()), BodyPieces() + Pieces(FigurePart::Tool));
  EXPECT_FALSE(OfColor(figure->toolColor).empty());
  EXPECT_GT(HighestShirt(), idleTop + 0.1f) << "the sleeves swing up with the arms about the shoulders";

  // The figure stands where its object stands.
  person.transform.SetLocalPosition({10, 0, 0});
  // No frame runs between the move and this collection, so the placement is read from the scene at
  // the time of collecting. The limit of 9 leaves a unit for the pieces that lie to one side of x
  // = 10.
  Collect();
  for (const ShapeInstance& s : OfColor(figure->shirtColor)) EXPECT_GT(Centre(s).x, 9.0f);
}

TEST_F(FigureTest, AFigureHiddenWithItsHolderDrawsNoBodyNorPartObjects) {
  SceneObject& holder = world.CreateObject("Costume", &person.transform);
  SceneObject& head = WithShape("head", ShapeKind::Box, {0, 0, 1, 1}, &person.transform);
  head.transform.SetLocalPosition({0, 1.6f, 0});
  // The blue head is a child of the person, not of the holder, so switching the holder off hides
  // it only through this link.
  figure->hideWith = holder;
  Step(2);
  Collect();
  EXPECT_FALSE(OfColor(figure->shirtColor).empty());
  holder.SetActive(false);  // the player boards the car
  Collect();
  EXPECT_TRUE(OfColor(figure->shirtColor).empty()) << "the built-in body is gone";
  EXPECT_TRUE(OfColor({0, 0, 1, 1}).empty()) << "and so are the part objects";
  holder.SetActive(true);
  Collect();
  EXPECT_FALSE(OfColor(figure->shirtColor).empty());
}

TEST_F(FigureTest, APartThatIsAnObjectReplacesTheBuiltInOneAndCostumesFollowTheirFlags) {
  SceneObject& head = WithShape("head", ShapeKind::Box, {0, 0, 1, 1}, &person.transform);
  head.transform.SetLocalPosition({0, 1.6f, 0});
  SceneObject& hat = WithShape("Hat", ShapeKind::Cylinder, {1, 1, 0, 1}, &head.transform);
  hat.transform.SetLocalPosition({0, 0.3f, 0});
  SceneObject& cap = WithShape("Cap", ShapeKind::Sphere, {1, 0, 1, 1}, &person.transform);
  cap.SetActive(false);
  Step(2);
  Collect();
  // The head's own pieces make way for two shapes, the blue box and the hat on it; the cap is
  // inactive and adds none.
  EXPECT_EQ(static_cast<int>(list.ShapeCount()), BodyPieces() - Pieces(FigurePart::Head) + 2);
  ASSERT_EQ(OfColor({0, 0, 1, 1}).size(), 1u);
  // The part object's own place is its rest; its children ride on it.
  EXPECT_NEAR(Centre(OfColor({0, 0, 1, 1})[0]).y, 1.6f, 1e-4f);
  ASSERT_EQ(OfColor({1, 1, 0, 1}).size(), 1u);
  // 1.6 for the head plus 0.3 for the hat. The tolerance is wider than the head's because the hat
  // sits off the head's pivot, and any turn of the head in the first two frames shifts it.
  EXPECT_NEAR(Centre(OfColor({1, 1, 0, 1})[0]).y, 1.9f, 0.05f);
  EXPECT_TRUE(OfColor({1, 0, 1, 1}).empty()) << "an inactive costume is hidden";

  // The idle clip turns the head: the hat moves with it, not with the scene's transform.
  const glm::vec3 hatBefore = Centre(OfColor({1, 1, 0, 1})[0]);
  Step(40);
  Collect();
  EXPECT_GT(glm::distance(Centre(OfColor({1, 1, 0, 1})[0]), hatBefore), 1e-3f);
  // The pose goes into the gathered matrices only: the hat's own transform still gives 1.6 + 0.3 =
  // 1.9.
  EXPECT_LT(glm::distance(hat.transform.Position(), glm::vec3(0, 1.9f, 0)), 1e-5f) << "drawing moved the scene's object";

  hat.SetActive(false);
  cap.SetActive(true);
  Collect();
  EXPECT_TRUE(OfColor({1, 1, 0, 1}).empty());
  EXPECT_EQ(OfColor({1, 0, 1, 1}).size(), 1u) << "the costumes swap with their active flags";
}

// --- particles and canvases -------------------------------------------------------------

TEST_F(DrawListTest, ParticlesFollowTheirObjectInLocalSpaceAndStayBehindInWorldSpace) {
  for (SimulationSpace space : {SimulationSpace::Local, SimulationSpace::World}) {
    SCOPED_TRACE(std::string(EnumName(space)));
    SceneObject& puff = world.CreateObject("Puff");
    puff.transform.SetLocalPosition({10, 0, 0});
    ParticleEffect& effect = puff.Add<ParticleEffect>();
    // One burst, no steady rate and no speed give exactly five particles that stay where they were
    // born, and the lifetime of 10 keeps them alive to the end.
    effect.burstCount = 5;
    effect.rateOverTime = 0.0f;
    effect.startSpeed = 0.0f;
    effect.lifetime = 10.0f;
    effect.startSize = 0.5f;
    effect.simulationSpace = space;
    // The burst must come before the move: the particles are born at x = 10, and only then does
    // the object go to 20.
    Step(2);
    puff.transform.SetLocalPosition({20, 0, 0});
    Collect();
    ASSERT_EQ(list.particles.size(), 5u);
    const float expectedX = space == SimulationSpace::Local ? 20.0f : 10.0f;
    for (const ParticleInstance& p : list.particles) {
      EXPECT_NEAR(p.positionSize.x, expectedX, 1e-4f);
      EXPECT_FLOAT_EQ(p.positionSize.w, 0.5f);
    }
    // Both rounds share one world, so the first puff has to be gone before the second is counted,
    // or ten particles would be found.
    world.Destroy(puff);
    Step();
  }
}

TEST_F(DrawListTest, ScreenCanvasesComeBySortOrderThenSceneOrderAndWorldOnesFarToNear) {
  SceneObject& eye = world.CreateObject("Eye");
  eye.Add<Camera>();
  const auto screen = [&](const char* name, int order) {
    SceneObject& o = world.CreateObject(name);
    o.Add<Canvas>().sortOrder = order;
    return o.Get<Canvas>();
  };
  // A and B tie at order 0 and must keep the order they were made in; Top is made first but drawn
  // last, over the others.
  const Canvas* top = screen("Top", 5);
  const Canvas* a = screen("A", 0);
  const Canvas* b = screen("B", 0);
  const Canvas* under = screen("Under", -1);
  screen("Hidden", 9)->Object().SetActive(false);
  std::vector<const Canvas*> labels;
  for (float z : {4.0f, 12.0f, 8.0f}) {
    SceneObject& o = world.CreateObject("Label");
    o.transform.SetLocalPosition({0, 0, z});
    Canvas& c = o.Add<Canvas>();
    c.renderMode = RenderMode::World;
    labels.push_back(&c);
  }
  Step();
  Collect();
  EXPECT_EQ(list.screenCanvases, (std::vector<const Canvas*>{under, a, b, top}));
  EXPECT_EQ(list.worldCanvases, (std::vector<const Canvas*>{labels[1], labels[2], labels[0]}));
}

// A world label whose picture would reach under a solid HUD panel is left out; one clear
// of it stays, and neither a see-through panel nor a full-screen image hides anything.
TEST_F(DrawListTest, WorldLabelsThatWouldPassUnderASolidHudPanelAreLeftOut) {
  world.CreateObject("Eye").Add<Camera>();
  SceneObject& hud = world.CreateObject("Hud");
  hud.Add<Canvas>();
  SceneObject& panel = world.CreateObject("Panel", &hud.transform);
  UiTransform& place = panel.Add<UiTransform>();
  // Anchor and pivot both at the top centre hang the panel from the upper edge, so its 300 units
  // of height cover y from 0 to 300 in the picture.
  place.anchorMin = place.anchorMax = {0.5f, 1.0f};
  place.pivot = {0.5f, 1.0f};
  place.sizeDelta = {1080.0f, 300.0f};
  Image& image = panel.Add<Image>();
  SceneObject& cover = world.CreateObject("Cover", &hud.transform);
  UiTransform& whole = cover.Add<UiTransform>();
  // Anchors in opposite corners with no size added stretch the cover over the whole canvas. If it
  // counted as a solid panel, both labels would be hidden.
  whole.anchorMin = {0.0f, 0.0f};
  whole.anchorMax = {1.0f, 1.0f};
  whole.sizeDelta = {0.0f, 0.0f};
  cover.Add<Image>();
  const auto label = [&](float y) {
    SceneObject& o = world.CreateObject("Label");
    o.transform.SetLocalPosition({0.0f, y, 10.0f});
    o.transform.SetLocalScale(glm::vec3(0.01f));
    o.Add<Canvas>().renderMode = RenderMode::World;
    o.Add<UiTransform>().sizeDelta = {100.0f, 100.0f};
    return o.Get<Canvas>();
  };
  const Canvas* high = label(5.2f);  // near the top of the picture, under the panel
  const Canvas* middle = label(0.0f);
  Step();
  // The same scene is gathered with a solid and with a see-through panel; the rectangle is checked
  // in both rounds, so the panel's opacity alone explains the change in the labels shown.
  for (float opacity : {1.0f, 0.3f}) {
    image.color.w = opacity;
    Collect();
    UiRect rect;
    ASSERT_TRUE(WorldCanvasScreenRect(list, *high, rect));
    EXPECT_LT(rect.min.y, 300.0f) << "the high label reaches under the panel";
    EXPECT_EQ(list.hudRects.size(), opacity > 0.5f ? 1u : 0u);
    const std::vector<const Canvas*> shown =
        opacity > 0.5f ? std::vector<const Canvas*>{middle} : std::vector<const Canvas*>{high, middle};
    EXPECT_EQ(list.worldCanvases, shown) << "panel opacity " << opacity;
  }
}

}  // namespace
}  // namespace relic::testing
