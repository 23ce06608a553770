// UI widgets: rectangle layout against anchors, pivots, rotation, nesting and canvas
// scaling; world canvases; taps reaching only the top-most live button; a confirm pressing
// the one live button on screen; button bindings
// from scene files; slider and fill clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/epsilon.hpp>
#include <optional>

#include "platform/scene_loading.h"
#include "platform/screen.h"
#include "platform/ui.h"
#include "support/probe.h"
#include "support/world_fixture.h"

// Sections: layout, taps, values

namespace relic::testing {
namespace {

// The defaults describe a 100 x 100 square centred on its parent, so a case names just the fields
// it changes. Designated initialisers have to follow the order of declaration here.
struct Placement {
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 position{0.0f};
  glm::vec2 size{100.0f};
  // In degrees, positive turning counter-clockwise on screen: at 90 the right edge of a 400 x 200
  // parent ends up 200 pixels above its centre, as the last layout case expects.
  float rotation = 0.0f;
};

// Screen() is state shared between tests, so the fixture copies it before changing it and puts the
// copy back in the destructor. At 1080 x 1920 a default canvas has a scale of 1, which lets most
// expectations below use the same numbers for canvas units and pixels.
class UiTest : public WorldTest {
 protected:
  UiTest() : saved_(Screen()) {
    Screen().width = 1080;
    Screen().height = 1920;
    // The call log is static and outlives a single test; leftovers would spoil an exact count such
    // as the one Target.Ping expected from the scene bindings.
    Probe::Calls().clear();
  }
  ~UiTest() override { Screen() = saved_; }

  // The canvas goes on a new root object. The reference is good until that object is destroyed,
  // which the table tests do at the end of every case.
  Canvas& MakeCanvas(const std::string& name = "Canvas", RenderMode mode = RenderMode::Screen) {
    Canvas& canvas = world.CreateObject(name).Add<Canvas>();
    canvas.renderMode = mode;
    return canvas;
  }
  // Only the parent's transform is used, so an element can hang below a canvas, another element or
  // a slider. The fields are set after the component is added and no frame need run before
  // measuring, so layout has to be worked out from the current fields on demand.
  UiTransform& Element(const std::string& name, Component& parent, const Placement& p) {
    UiTransform& ui = world.CreateObject(name, &parent.GetTransform()).Add<UiTransform>();
    ui.anchorMin = p.anchorMin;
    ui.anchorMax = p.anchorMax;
    ui.pivot = p.pivot;
    ui.anchoredPosition = p.position;
    ui.sizeDelta = p.size;
    ui.rotation = p.rotation;
    return ui;
  }

 private:
  ScreenInfo saved_;
};

// Two-component values are mostly pixels or canvas units, where a hundredth is close enough; the
// three-component overload compares world positions and is stricter.
bool Near(glm::vec2 a, glm::vec2 b, float eps = 1e-2f) { return glm::all(glm::epsilonEqual(a, b, eps)); }
bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

// --- layout -----------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  std::optional<Placement> parent;  // an element between the canvas and the one measured
  Placement element;
  UiRect expected;                  // screen pixels, y down
};

// An element's size is its anchor span times the parent's size, plus sizeDelta. Its pivot lands at
// the matching point of the anchor span, moved by anchoredPosition. Layout counts y upwards while
// the expected rectangles count it downwards, so each y is flipped against the screen height of
// 1920.
TEST_F(UiTest, RectanglesFollowAnchorsPivotsRotationAndParents) {
  // Margins: 1080 - 100 leaves a width of 980, centred from 50 to 1030. Bottom-left corner: the
  // lower edge is 20 up, at 1920 - 20 = 1900, and the upper one 50 higher, at 1850. Quarter turn:
  // 200 x 100 about (540, 960) covers 100 x 200, from (490, 860) to (590, 1060). Moved parent: its
  // centre is at x = 640, so it spans 440 to 840 and its left half ends at 640.
  const std::vector<LayoutCase> cases = {
      {"fixed size at the centre", {}, {.size = {200, 100}}, {{440, 910}, {640, 1010}}},
      {"stretched over the canvas", {}, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {0, 0}},
       {{0, 0}, {1080, 1920}}},
      {"stretched with margins", {}, {.anchorMin = {0, 0}, .anchorMax = {1, 1}, .size = {-100, -200}},
       {{50, 100}, {1030, 1820}}},
      {"top-right corner, pivot in its corner", {},
       {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .pivot = {1, 1}, .position = {-20, -30}, .size = {200, 100}},
       {{860, 30}, {1060, 130}}},
      {"bottom-left corner", {},
       {.anchorMin = {0, 0}, .anchorMax = {0, 0}, .pivot = {0, 0}, .position = {10, 20}, .size = {100, 50}},
       {{10, 1850}, {110, 1900}}},
      {"pivot at its top-left, placed at the centre", {}, {.pivot = {0, 1}}, {{540, 960}, {640, 1060}}},
      {"a bar across the top", {}, {.anchorMin = {0, 1}, .anchorMax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 150}},
       {{0, 0}, {1080, 150}}},
      {"turned a quarter about its centre", {}, {.size = {200, 100}, .rotation = 90}, {{490, 860}, {590, 1060}}},
      {"left half of a moved parent", Placement{.position = {100, 0}, .size = {400, 400}},
       {.anchorMin = {0, 0}, .anchorMax = {0.5f, 1}, .size = {0, 0}}, {{440, 760}, {640, 1160}}},
      {"on the right edge of a turned parent", Placement{.size = {400, 200}, .rotation = 90},
       {.anchorMin = {1, 0.5f}, .anchorMax = {1, 0.5f}, .size = {20, 20}}, {{530, 750}, {550, 770}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas& canvas = MakeCanvas();
    Component* parent = &canvas;
    if (c.parent) parent = &Element("Parent", canvas, *c.parent);
    UiTransform& ui = Element("Element", *parent, c.element);
    // The search has to climb past the parent element, where a case has one, and still arrive at
    // the canvas.
    EXPECT_EQ(ui.FindCanvas(), &canvas);
    const UiRect r = ui.ScreenRect();
    EXPECT_TRUE(Near(r.min, c.expected.min)) << r.min.x << ", " << r.min.y;
    EXPECT_TRUE(Near(r.max, c.expected.max)) << r.max.x << ", " << r.max.y;
    // Destruction completes at the end of a frame, so a frame of zero length clears this case's
    // objects before the next one reuses their names, without letting time pass.
    world.Destroy(canvas.Object());
    Step(1, 0.0f);
  }
}

// A grouping object without a rectangle of its own must not disturb the layout: the element below
// it is still placed against the canvas, giving the same result as the bottom-left row of the
// layout table.
TEST_F(UiTest, CornersAndPlainObjectsInBetween) {
  Canvas& canvas = MakeCanvas();
  SceneObject& plain = world.CreateObject("Group", &canvas.GetTransform());  // no UiTransform
  Placement corner{.anchorMin = {0, 0}, .anchorMax = {0, 0}, .pivot = {0, 0}, .position = {10, 20}, .size = {100, 50}};
  UiTransform& ui = world.CreateObject("Element", &plain.transform).Add<UiTransform>();
  ui.anchorMin = corner.anchorMin;
  ui.anchorMax = corner.anchorMax;
  ui.pivot = corner.pivot;
  ui.anchoredPosition = corner.position;
  ui.sizeDelta = corner.size;
  std::array<glm::vec2, 4> c;
  // The corners run clockwise on screen from the bottom left. The array starts without values, so
  // the test stops here if the call reports failure instead of comparing garbage.
  ASSERT_TRUE(ui.ScreenCorners(c));
  EXPECT_TRUE(Near(c[0], {10, 1900})) << "bottom-left";
  EXPECT_TRUE(Near(c[1], {10, 1850})) << "top-left";
  EXPECT_TRUE(Near(c[2], {110, 1850})) << "top-right";
  EXPECT_TRUE(Near(c[3], {110, 1900})) << "bottom-right";
  EXPECT_TRUE(Near(ui.Size(), {100, 50}));
  // With no canvas above it, an element has nothing to be measured against: the search gives null
  // and the screen rectangle is empty, compared exactly because no arithmetic should be involved.
  SceneObject& orphan = world.CreateObject("Orphan");
  EXPECT_EQ(orphan.Add<UiTransform>().FindCanvas(), nullptr);
  EXPECT_EQ(orphan.Get<UiTransform>()->ScreenRect().Size(), glm::vec2(0.0f));
}

// The scale comes from two ratios, screen width to 1080 and screen height to 1920, and
// matchWidthOrHeight blends them: 0 takes the width's, 1 the height's.
TEST_F(UiTest, ScreenCanvasesScaleToTheScreen) {
  struct Case {
    int width, height;
    float match;
    float scale;
  };
  // On a 1080 x 1080 screen the ratios are 1 and 0.5625. Halfway gives 0.75, the geometric mean
  // (the square root of 0.5625), and not the plain average 0.78125.
  for (const Case& c : {Case{1080, 1920, 0.0f, 1.0f}, Case{540, 960, 0.5f, 0.5f}, Case{1080, 1080, 0.0f, 1.0f},
                        Case{1080, 1080, 1.0f, 0.5625f}, Case{1080, 1080, 0.5f, 0.75f}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " match " + std::to_string(c.match));
    Screen().width = c.width;
    Screen().height = c.height;
    Canvas& canvas = MakeCanvas();
    // The field is set after creation and read back through ScaleFactor without a frame in
    // between, so a cached scale would fail here.
    canvas.matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas.ScaleFactor(), c.scale, 1e-4f);
    // The canvas size is the screen divided by the scale: 1080 pixels at 0.5625 are 1920 units.
    // Dividing by a rounded scale magnifies the error, hence the wider tolerance.
    EXPECT_TRUE(Near(canvas.Size(), glm::vec2(c.width, c.height) / c.scale, 0.1f));
    // A 200 x 100 element at the centre keeps its proportions.
    UiTransform& ui = Element("Element", canvas, {.size = {200, 100}});
    EXPECT_TRUE(Near(ui.ScreenRect().Size(), glm::vec2(200, 100) * c.scale));
    EXPECT_TRUE(Near(canvas.ScreenToCanvas(canvas.CanvasToScreen({12, 34})), {12, 34}));
    world.Destroy(canvas.Object());
    Step(1, 0.0f);
  }
}

TEST_F(UiTest, ScreenCanvasesKeepInsideTheSafeArea) {
  // A phone's notch covers the top 141 pixels, its home bar the bottom 60, nothing the sides:
  // the canvas is the 1080 x 1719 left, and taps find elements where they are drawn.
  Screen().insetTop = 141;
  // The insets are raw screen pixels, so the usable height is 1920 - 141 - 60 = 1719. The
  // fixture's destructor clears them again by restoring the whole screen record.
  Screen().insetBottom = 60;
  Canvas& canvas = MakeCanvas();
  // Matching the width alone keeps the scale at 1, because the side insets are zero; the reduced
  // height would otherwise shrink the canvas and change the numbers below.
  canvas.matchWidthOrHeight = 0.0f;
  EXPECT_TRUE(Near(canvas.Size(), {1080, 1719}));
  UiTransform& bar = Element("Bar", canvas, {.anchorMin = {0, 1}, .anchorMax = {1, 1}, .pivot = {0.5f, 1}, .size = {0, 150}});
  // The bar hangs from the top of the safe area, not of the screen: it starts at 141 and ends at
  // 141 + 150 = 291.
  EXPECT_TRUE(Near(bar.ScreenRect().min, {0, 141}));
  EXPECT_TRUE(Near(bar.ScreenRect().max, {1080, 291}));
  UiTransform& foot = Element("Foot", canvas, {.anchorMin = {0, 0}, .anchorMax = {0, 0}, .pivot = {0, 0}, .size = {100, 50}});
  // The canvas's bottom edge is at 1920 - 60 = 1860, so the 50 high element covers 1810 to 1860.
  // The tap at 1840 is inside it and the one at 1890 is below.
  EXPECT_TRUE(Near(foot.ScreenRect().max, {100, 1860}));
  EXPECT_TRUE(foot.ContainsScreenPoint({50, 1840}));
  EXPECT_FALSE(foot.ContainsScreenPoint({50, 1890})) << "under the home bar";
  // Both directions have to apply the inset offset; leaving it out of one would shift the point by
  // the size of the inset.
  EXPECT_TRUE(Near(canvas.ScreenToCanvas(canvas.CanvasToScreen({12, 34})), {12, 34}));
}

TEST_F(UiTest, WorldCanvasesMapToTheirObject) {
  Canvas& canvas = MakeCanvas("Label", RenderMode::World);
  UiTransform& own = canvas.Object().Add<UiTransform>();
  // A world canvas takes its size from its own rectangle instead of the screen. At a scale of 0.01
  // these 200 x 100 units become 2 x 1 world units around (10, 2, 0), which puts the top-right
  // corner at (11, 2.5, 0).
  own.sizeDelta = {200, 100};
  canvas.GetTransform().SetLocalPosition({10, 2, 0});
  canvas.GetTransform().SetLocalScale(glm::vec3(0.01f));
  UiTransform& ui = Element("Price", canvas, {.anchorMin = {1, 1}, .anchorMax = {1, 1}, .pivot = {1, 1}, .size = {50, 20}});
  EXPECT_EQ(ui.FindCanvas(), &canvas);
  EXPECT_TRUE(Near(glm::vec3(ui.LocalToWorld() * glm::vec4(0, 0, 0, 1)), {11, 2.5f, 0}))
      << "the pivot sits in the canvas's top-right corner";
  // Local coordinates start at the element's pivot with y up, so its opposite corner is at (-50,
  // -20), which is 0.5 left of and 0.2 below the pivot in the world.
  EXPECT_TRUE(Near(glm::vec3(ui.LocalToWorld() * glm::vec4(-50, -20, 0, 1)), {10.5f, 2.3f, 0}));
  EXPECT_EQ(ui.ScreenRect().Size(), glm::vec2(0.0f)) << "not on the screen";
  EXPECT_FALSE(ui.ContainsScreenPoint({540, 960}));
}

// --- taps -------------------------------------------------------------------------------

class ButtonTest : public UiTest {
 protected:
  // The target is created before any canvas and stays for the whole test, so its value carries
  // over between cases and each table loop resets it.
  ButtonTest() : target(world.CreateObject("Target").Add<Probe>()) {}

  // A 200 x 200 button at the screen's centre that sets the target's value.
  Button& MakeButton(const std::string& name, Component& parent, int value, Placement p = {.size = {200, 200}}) {
    UiTransform& ui = Element(name, parent, p);
    Button& button = ui.Object().Add<Button>();
    // These are the same four parts an onClick entry has in a scene file: target object, component
    // type, operation name and argument.
    button.onClick.push_back({Ref<SceneObject>(target.Object()), "Probe", "SetValue", value});
    return button;
  }

  Probe& target;
};

// Both buttons cover 440 to 640 across and 860 to 1060 down, so which one answers depends on order
// and liveness alone. The corner tap at (639, 1059) is one pixel inside, and the one at y = 1200
// misses both.
TEST_F(ButtonTest, ATapClicksOnlyTheTopMostLiveButton) {
  struct Case {
    const char* name;
    std::function<void(Button& under, Button& over)> set;
    glm::vec2 tap;
    bool taken;
    int value;  // the target's value afterwards; 0 when nothing was clicked
  };
  const std::vector<Case> cases = {
      {"the later sibling covers the earlier", [](Button&, Button&) {}, {540, 960}, true, 2},
      {"an inactive button is passed over", [](Button&, Button& over) { over.Object().SetActive(false); },
       {540, 960}, true, 1},
      {"a button that is not interactable is passed over", [](Button&, Button& over) { over.interactable = false; },
       {540, 960}, true, 1},
      {"a disabled button is passed over", [](Button&, Button& over) { over.enabled = false; }, {540, 960}, true, 1},
      {"neither is live", [](Button& under, Button& over) { under.interactable = false; over.enabled = false; },
       {540, 960}, false, 0},
      {"a tap beside them", [](Button&, Button&) {}, {540, 1200}, false, 0},
      {"just inside the corner", [](Button&, Button&) {}, {639, 1059}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero means that no button was clicked, which is why the buttons send 1 and 2.
    target.value = 0;
    Canvas& canvas = MakeCanvas();
    Button& under = MakeButton("Under", canvas, 1);
    Button& over = MakeButton("Over", canvas, 2);
    // The change comes after both buttons exist and right before the tap, with no frame between,
    // so the tap must look at the current flags.
    c.set(under, over);
    EXPECT_EQ(HandleUiTap(world, c.tap), c.taken);
    EXPECT_EQ(target.value, c.value);
    world.Destroy(canvas.Object());
    Step(1, 0.0f);
  }
}

// The two buttons lie exactly on top of each other on separate canvases. Each case leaves at least
// one of them live, so the tap is taken every time and the value tells which canvas was on top.
TEST_F(ButtonTest, CanvasesStackBySortOrderAndOnlyLiveScreenCanvasesTakeTaps) {
  struct Case {
    const char* name;
    std::function<void(Canvas& first, Canvas& second)> set;
    int value;
  };
  const std::vector<Case> cases = {
      {"equal order: the later canvas is on top", [](Canvas&, Canvas&) {}, 2},
      {"a higher order wins over scene order", [](Canvas& first, Canvas&) { first.sortOrder = 1; }, 1},
      {"a world canvas takes no taps", [](Canvas&, Canvas& second) { second.renderMode = RenderMode::World; }, 1},
      {"a disabled canvas takes no taps", [](Canvas&, Canvas& second) { second.enabled = false; }, 1},
      {"an inactive canvas takes no taps", [](Canvas&, Canvas& second) { second.Object().SetActive(false); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.value = 0;
    Canvas& first = MakeCanvas("First");
    Canvas& second = MakeCanvas("Second");
    MakeButton("A", first, 1);
    MakeButton("B", second, 2);
    c.set(first, second);
    EXPECT_TRUE(HandleUiTap(world, {540, 960}));
    EXPECT_EQ(target.value, c.value);
    // Both canvases have to go: a leftover First with sortOrder 1 would stay above the canvases of
    // the next case.
    world.Destroy(first.Object());
    world.Destroy(second.Object());
    Step(1, 0.0f);
  }
}

// A confirm carries no position, so it can act only when exactly one live button is on screen.
// Liveness depends on the button and on its canvas, and the cases switch off each in turn.
TEST_F(ButtonTest, AConfirmClicksTheButtonOnScreenOnlyWhenItIsTheOnlyOne) {
  struct Case {
    const char* name;
    std::function<void(Canvas& other, Button& first, Button& second)> set;
    int value;  // the target's value afterwards; 0 when nothing was clicked
  };
  const std::vector<Case> cases = {
      {"two buttons show: no guess", [](Canvas&, Button&, Button&) {}, 0},
      {"the other is inactive", [](Canvas&, Button&, Button& second) { second.Object().SetActive(false); }, 1},
      {"the other is not interactable", [](Canvas&, Button&, Button& second) { second.interactable = false; }, 1},
      {"the other is on a world canvas",
       [](Canvas& other, Button&, Button&) { other.renderMode = RenderMode::World; }, 1},
      {"the other's canvas is disabled", [](Canvas& other, Button&, Button&) { other.enabled = false; }, 1},
      {"none is live",
       [](Canvas& other, Button& first, Button&) {
         // One button is disabled itself and the other is hidden through its canvas's object, so
         // the count must drop to zero by both routes.
         first.enabled = false;
         other.Object().SetActive(false);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.value = 0;
    Canvas& canvas = MakeCanvas("Panel");
    Canvas& other = MakeCanvas("Other");
    Button& first = MakeButton("First", canvas, 1);
    // Layout y points up, so this button sits 400 higher, from 460 to 660, clear of the first one
    // at 860 to 1060. Neither covers the other, which leaves the count of live buttons as the
    // deciding factor.
    Button& second = MakeButton("Second", other, 2, {.position = {0, 400}, .size = {200, 200}});
    c.set(other, first, second);
    EXPECT_EQ(HandleUiConfirm(world), c.value != 0);
    EXPECT_EQ(target.value, c.value);
    world.Destroy(canvas.Object());
    world.Destroy(other.Object());
    Step(1, 0.0f);
  }
}

TEST_F(ButtonTest, TurnedButtonsAreHitWhereTheyAreDrawn) {
  Canvas& canvas = MakeCanvas();
  MakeButton("Bar", canvas, 3, {.size = {400, 20}, .rotation = 90});  // now upright
  // The turned bar covers x 530 to 550 and y 760 to 1160. This point would hit the bar as it was
  // before turning, 340 to 740 across, and must now miss.
  EXPECT_FALSE(HandleUiTap(world, {540 + 150, 960}));
  EXPECT_TRUE(HandleUiTap(world, {540, 960 + 150}));
  EXPECT_EQ(target.value, 3);
}

// The button carries three bindings: a good one, one naming a component the target lacks, and one
// without a component type. The bad one is reported when clicked and must not keep the third from
// running.
TEST_F(UiTest, SceneButtonBindingsCallTheirTargetsAndReportBadOnes) {
  const auto roots = world.assets().BuildFromText("scenes/Menu.json", R"({"objects": [
      {"name": "Target", "components": [{"type": "Probe"}]},
      {"name": "Canvas", "components": [{"type": "Canvas", "referenceSize": [1080, 1920], "sortOrder": 2}],
       "children": [{"name": "Start", "components": [
         {"type": "UiTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
         {"type": "Image", "sprite": "button", "color": [1, 1, 1, 0.5], "fillAmount": 3, "fillMethod": "Radial360"},
         {"type": "Text", "text": "Play", "fontSize": 48, "alignment": "LowerRight"},
         {"type": "Button", "onClick": [
           {"target": "Target", "component": "Probe", "operation": "SetValue", "argument": 5},
           {"target": "Target", "component": "Nope", "operation": "Ping"},
           {"target": "Target", "operation": "Ping"}]}]}]}]})");
  world.AdoptScene("Menu", roots);
  SceneObject& start = *world.Find("Canvas/Start");
  EXPECT_EQ(start.Get<Image>()->FillAmount(), 1.0f) << "a scene value out of range reads clamped";
  EXPECT_EQ(start.Get<Image>()->fillMethod, FillMethod::Radial360);
  EXPECT_EQ(start.Get<Text>()->alignment, TextAlignment::LowerRight);
  // Start is stretched over the whole canvas, so even a tap close to the screen's corner reaches
  // it.
  EXPECT_TRUE(HandleUiTap(world, {10, 10}));
  EXPECT_EQ(world.Find("Target")->Get<Probe>()->value, 5);
  EXPECT_EQ(Probe::CountCalls("Target.Ping"), 1) << "an empty component type takes the first with the operation";
  EXPECT_TRUE(Log::Contains("Canvas/Start: Button.Click: onClick[1]: 'Target' has no component Nope"));

  // An unusable argument is refused while the scene text is being built, unlike the missing
  // component above, which shows up at the click. The error names the field by its path, with the
  // index counted from 0.
  try {
    world.assets().BuildFromText("scenes/Bad.json", R"({"objects": [{"name": "B", "components": [
        {"type": "Button", "onClick": [{"operation": "Ping", "argument": [1, 2]}]}]}]})");
    ADD_FAILURE() << "a list is no operation argument";
  } catch (const SceneError& e) {
    EXPECT_NE(std::string(e.what()).find("field onClick[0].argument"), std::string::npos) << e.what();
  }
}

// --- values -----------------------------------------------------------------------------

TEST_F(UiTest, SlidersClampTheirValueAndMoveTheirFill) {
  Canvas& canvas = MakeCanvas();
  Slider& slider = Element("Slider", canvas, {}).Object().Add<Slider>();
  UiTransform& fill = Element("Fill", slider, {.anchorMin = {0, 0}, .anchorMax = {1, 1}});
  UiTransform& handle = Element("Handle", slider, {});
  // The rectangles are plain links set after creation; the setter calls below are what move them,
  // with no frame needed.
  slider.fillRect = &fill;
  slider.handleRect = &handle;
  struct Case {
    float min, max, set;
    float value, normalized;
  };
  // The range 2 to 2 has no width, and its fraction is 0 instead of a division by zero. NAN fails
  // every comparison, so it needs its own rule: the value becomes the minimum, here -1.
  for (const Case& c : {Case{0, 10, 5, 5, 0.5f}, Case{0, 10, 15, 10, 1}, Case{0, 10, -3, 0, 0},
                        Case{2, 2, 5, 2, 0}, Case{-1, 1, NAN, -1, 0}}) {
    SCOPED_TRACE(c.set);
    // The order matters between the last two cases: lowering the maximum to 1 first would leave
    // the range at 2 to 1 for a moment.
    slider.SetMinValue(c.min);
    slider.SetMaxValue(c.max);
    slider.SetValue(c.set);
    EXPECT_EQ(slider.Value(), c.value);
    EXPECT_FLOAT_EQ(slider.NormalizedValue(), c.normalized);
    EXPECT_FLOAT_EQ(fill.anchorMax.x, c.normalized);
    EXPECT_EQ(fill.anchorMin.x, 0.0f);
    EXPECT_FLOAT_EQ(handle.anchorMin.x, c.normalized);
    EXPECT_FLOAT_EQ(handle.anchorMax.x, c.normalized);
  }
  slider.SetMinValue(0);
  slider.SetMaxValue(10);
  slider.SetValue(8);
  slider.SetMaxValue(5);
  EXPECT_EQ(slider.Value(), 5.0f) << "a smaller maximum pulls the value down";
  // The earlier 8 is not remembered: the clamp replaced the stored value, so widening the range
  // cannot bring it back.
  slider.SetMaxValue(10);
  EXPECT_EQ(slider.Value(), 5.0f) << "and it stays there";
}

// Loading fills the fields without going through the setters, so the clamp has to be applied
// separately. No frame runs before the check: 20 must already read as 10.
TEST_F(UiTest, SceneSlidersAreClampedAtCreation) {
  world.AdoptScene("S", world.assets().BuildFromText("scenes/S.json", R"({"objects": [{"name": "Bar",
      "components": [{"type": "Slider", "minValue": 0, "maxValue": 10, "value": 20}]}]})"));
  EXPECT_EQ(world.Find("Bar")->Get<Slider>()->Value(), 10.0f);
}

TEST_F(UiTest, ImageFillIsClamped) {
  Image& image = world.CreateObject("Fill").Add<Image>();
  EXPECT_EQ(image.FillAmount(), 1.0f) << "full by default";
  struct Case {
    float set, shown;
  };
  // NAN would pass through a plain clamp, since its comparisons are false; here it has to read as
  // empty.
  for (const Case& c : {Case{-0.5f, 0}, Case{0.3f, 0.3f}, Case{1.7f, 1}, Case{NAN, 0}}) {
    SCOPED_TRACE(c.set);
    image.SetFillAmount(c.set);
    EXPECT_FLOAT_EQ(image.FillAmount(), c.shown);
  }
}

}  // namespace
}  // namespace relic::testing
