// The UI as triangles: where widgets land on the screen and in the world, what each kind of
// picture draws, what the shader is told about fills and text, and what is left out.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/screen.h"
#include "platform/ui.h"
#include "render/ui_builder.h"
#include "support/world_fixture.h"
#include "test_font.h"

namespace relic::testing {
namespace {

// Lays out small widget trees under a canvas, has a UiBuilder turn them into triangles and checks
// the resulting vertices: positions, colours, and the values passed on to the shader. The fixture
// owns one screen canvas; Element hangs a widget on it, WithImage gives the widget a picture, and
// Build empties the builder before it lays the canvas out again. A test can therefore change a
// widget, build again and count just the new triangles. The world canvas and joystick tests call
// the builder directly, because their input is not the fixture's canvas.
class UiBuilderTest : public WorldTest {
 protected:
  UiBuilderTest() : ui(TestFont()) {
    ui.SetPictures(&world.pictures());
    canvasObject = &world.CreateObject("Canvas");
    canvas = &canvasObject->Add<Canvas>();
    // Input is state shared by the whole binary, so it is reset before and after a test; a pointer
    // one test leaves down would otherwise show up in the next.
    Input::Reset();
  }
  ~UiBuilderTest() override { Input::Reset(); }

  // A widget at the bottom-left corner of the screen canvas, offset and sized in canvas units.
  SceneObject& Element(const std::string& name, glm::vec2 position, glm::vec2 size, SceneObject* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, &(parent ? parent : canvasObject)->transform);
    UiTransform& t = o.Add<UiTransform>();
    // With both anchors and the pivot at zero, anchoredPosition is the offset of the lower left
    // corner and sizeDelta is the full size.
    t.anchorMin = t.anchorMax = t.pivot = glm::vec2(0.0f);
    t.anchoredPosition = position;
    t.sizeDelta = size;
    return o;
  }
  Image& WithImage(SceneObject& o, const std::string& sprite, Color tint = Color(1.0f)) {
    Image& image = o.Add<Image>();
    image.sprite = sprite;
    image.color = tint;
    return image;
  }
  void Build() {
    ui.Clear();
    ui.AddScreenCanvas(*canvas);
  }
  // The bounds of the built vertices' positions.
  UiRect Bounds() const {
    // The box starts inside out, so the first vertex replaces both corners. With no vertices it
    // stays that way, which is why the tests check that something was built before they use it.
    UiRect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (const UiVertex& v : ui.vertices) {
      r.min = glm::min(r.min, glm::vec2(v.position));
      r.max = glm::max(r.max, glm::vec2(v.position));
    }
    return r;
  }

  UiBuilder ui;
  SceneObject* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

TEST_F(UiBuilderTest, APlainImageIsItsRectangleInScreenPixelsInItsTint) {
  SceneObject& panel = Element("Panel", {100, 200}, {300, 100});
  WithImage(panel, "", {0.2f, 0.4f, 0.6f, 0.5f});
  Build();
  ASSERT_EQ(ui.vertices.size(), 6u);
  // Canvas y grows upwards from the bottom; screen y downwards from the top (1920 high).
  const UiRect r = Bounds();
  // The panel covers canvas y 200 to 300, so its upper edge becomes screen y 1620 and its lower
  // edge 1720.
  EXPECT_EQ(r.min, glm::vec2(100, 1920 - 300));
  EXPECT_EQ(r.max, glm::vec2(400, 1920 - 200));
  for (const UiVertex& v : ui.vertices) {
    EXPECT_EQ(v.color, Color(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(v.params, glm::vec4(0.0f)) << "solid, no fill";
  }
}

TEST_F(UiBuilderTest, PicturesDrawTheirShapesTintedAndUnknownNamesARoundedRectangle) {
  const Color tint{1.0f, 1.0f, 1.0f, 0.5f};
  WithImage(Element("Mark", {0, 0}, {200, 200}), "stage_mark", tint);
  Build();
  const Picture* mark = world.pictures().Find("stage_mark");
  ASSERT_TRUE(mark);
  ASSERT_FALSE(ui.vertices.empty());
  // The tint is white at half alpha, so the shape's own colour must come through with its alpha
  // halved.
  EXPECT_EQ(ui.vertices.front().color, mark->shapes[0].color * tint) << "the first shape, tinted";
  EXPECT_EQ(ui.vertices.back().color, mark->shapes.back().color * tint) << "painted in order";
  const UiRect r = Bounds();
  EXPECT_GE(r.min.x, 0.0f);
  EXPECT_LE(r.max.x, 200.0f);

  // Child 0 is the mark, the first element put on the canvas. It is switched off so that the
  // bounds below belong to the badge alone.
  canvasObject->transform.Child(0)->Object().SetActive(false);
  WithImage(Element("Badge", {0, 0}, {400, 100}), "no_such_picture", {0, 1, 0, 1});
  Build();
  ASSERT_FALSE(ui.vertices.empty());
  const UiRect badge = Bounds();
  EXPECT_EQ(badge.min, glm::vec2(0, 1820));
  EXPECT_EQ(badge.max, glm::vec2(400, 1920));
  // The bounds still touch all four sides, so rounding shows in the corners: no vertex may lie on
  // a vertical and a horizontal side at once.
  for (const UiVertex& v : ui.vertices)
    EXPECT_FALSE((v.position.x == 0.0f || v.position.x == 400.0f) && (v.position.y == 1820.0f || v.position.y == 1920.0f))
        << "a corner of the rectangle is not rounded off";
}

TEST_F(UiBuilderTest, FillsAreHandedToTheShaderAndAnEmptyFillDrawsNothing) {
  struct Case {
    FillMethod method;
    float amount;
    int origin;
    bool clockwise;
    glm::vec3 params;  // fill method, amount, origin + 4 when clockwise
  } cases[] = {
      {FillMethod::None, 0.5f, 0, true, {0, 0, 0}},
      {FillMethod::Horizontal, 0.3f, 1, true, {1, 0.3f, 5}},
      {FillMethod::Radial360, 0.75f, 2, false, {2, 0.75f, 2}},
      {FillMethod::Radial360, 0.25f, 3, true, {2, 0.25f, 7}},
  };
  SceneObject& bar = Element("Bar", {0, 0}, {100, 20});
  Image& image = WithImage(bar, "");
  for (const Case& c : cases) {
    image.fillMethod = c.method;
    image.SetFillAmount(c.amount);
    image.fillOrigin = c.origin;
    image.fillClockwise = c.clockwise;
    Build();
    ASSERT_EQ(ui.vertices.size(), 6u);
    // The x component is left out because it tells solid from text. In the second case origin 1
    // plus 4 for clockwise gives 5; the first case has amount 0.5 and clockwise set, yet all three
    // values stay 0 without a fill method.
    EXPECT_EQ(glm::vec3(ui.vertices[0].params.y, ui.vertices[0].params.z, ui.vertices[0].params.w), c.params);
  }
  // The fill cut works in the element's unit square.
  EXPECT_EQ(ui.vertices[0].local, glm::vec2(0, 0));
  EXPECT_EQ(ui.vertices[2].local, glm::vec2(1, 1));
  // The image is still a radial fill from the last case, so the amount of 0 is what empties it.
  image.SetFillAmount(0.0f);
  Build();
  EXPECT_TRUE(ui.vertices.empty());
}

TEST_F(UiBuilderTest, LabelsAreTextAndLightOnesGetAnOutline) {
  SceneObject& label = Element("Label", {0, 0}, {600, 100});
  Text& text = label.Add<Text>();
  text.text = "Dig 5";
  text.fontSize = 50;
  text.color = {1, 1, 1, 1};
  Build();
  // "Dig 5" has four visible glyphs at six vertices, 24 in all, so the outline of white text adds
  // no triangles of its own.
  EXPECT_EQ(ui.vertices.size(), 4u * 6u) << "one quad per visible glyph, none for the space";
  EXPECT_EQ(ui.vertices[0].params.x, 2.0f) << "white text is outlined";
  text.color = {0.1f, 0.1f, 0.1f, 1};
  Build();
  EXPECT_EQ(ui.vertices[0].params.x, 1.0f) << "dark text is not";
}

TEST_F(UiBuilderTest, HiddenWidgetsAndNestedCanvasesAreLeftOut) {
  // WithImage returns the component, so this disables the image on an active object, while the
  // next line deactivates the object that holds an enabled one.
  WithImage(Element("Off", {0, 0}, {10, 10}), "").enabled = false;
  WithImage(Element("Inactive", {0, 0}, {10, 10}), "").Object().SetActive(false);
  SceneObject& nested = Element("Nested", {0, 0}, {10, 10});
  nested.Add<Canvas>();
  WithImage(Element("InNested", {0, 0}, {10, 10}, &nested), "");
  Build();
  EXPECT_TRUE(ui.vertices.empty());
  ui.AddScreenCanvas(*nested.Get<Canvas>());
  EXPECT_EQ(ui.vertices.size(), 6u) << "a nested canvas draws in its own turn";
}

TEST_F(UiBuilderTest, AWorldCanvasIsLaidOutInTheWorld) {
  SceneObject& sign = world.CreateObject("Sign");
  sign.transform.SetLocalPosition({3, 5, 0});
  Canvas& c = sign.Add<Canvas>();
  c.renderMode = RenderMode::World;
  sign.Add<UiTransform>().sizeDelta = {2, 1};
  SceneObject& back = world.CreateObject("Back", &sign.transform);
  UiTransform& t = back.Add<UiTransform>();
  // Anchors at opposite corners with no extra size make the child exactly as large as the sign.
  t.anchorMin = {0, 0};
  t.anchorMax = {1, 1};
  t.sizeDelta = {0, 0};
  WithImage(back, "");
  ui.Clear();
  ui.AddWorldCanvas(c);
  ASSERT_EQ(ui.vertices.size(), 6u);
  const UiRect r = Bounds();
  // The sign is centred on (3, 5) and measures 2 by 1, giving x from 2 to 4 and y from 4.5 to 5.5,
  // with y growing upwards.
  EXPECT_EQ(r.min, glm::vec2(2, 4.5f));
  EXPECT_EQ(r.max, glm::vec2(4, 5.5f));
}

TEST_F(UiBuilderTest, TheJoystickShowsOnlyWhileHeld) {
  ui.AddJoystick(Input::Joystick());
  EXPECT_TRUE(ui.vertices.empty());
  Input::PointerDown(1, 500, 800, 0.0);
  Input::PointerMove(1, 700, 800);
  ui.AddJoystick(Input::Joystick());
  ASSERT_FALSE(ui.vertices.empty());
  const float r = Input::Joystick().Radius();
  const UiRect bounds = Bounds();
  // The left edge comes from the base circle around the press point at x 500. On the right the
  // knob's centre sits one radius out and its own radius of 0.45 r is added, which needs the 200
  // pixel drag to be at least r.
  EXPECT_NEAR(bounds.min.x, 500 - r, 0.5f);
  EXPECT_NEAR(bounds.max.x, 500 + r + 0.45f * r, 0.5f) << "the knob is clamped to the rim";
  Input::PointerUp(1, 0.1);
  ui.Clear();
  ui.AddJoystick(Input::Joystick());
  EXPECT_TRUE(ui.vertices.empty());
}


}  // namespace
}  // namespace relic::testing
