// The swipe reader: press and drag outputs, and how long an output lasts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/screen.h"
#include "platform/ui.h"
#include "player/event_data.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

constexpr float kTolerance = 1e-5f;

void ExpectVec(glm::vec2 actual, glm::vec2 expected, const std::string& where) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << where;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << where;
}

// Input is shared by the whole program: each test starts and ends with fresh input, before
// the element registers as the drag target.
struct FreshInput {
  FreshInput() { Input::Reset(); }
  ~FreshInput() { Input::Reset(); }
};

class EventDataTest : public FreshInput, public WorldTest {
 protected:
  // An element on a screen canvas of the screen's own size, over a part of the screen given
  // as fractions of it (the whole screen by default).
  EventData& Element(const std::string& name, glm::vec2 from = {0, 0}, glm::vec2 to = {1, 1}) {
    SceneObject& o = world.CreateObject(name, &canvas.transform);
    UiTransform& ui = o.Add<UiTransform>();
    ui.anchorMin = from;
    ui.anchorMax = to;
    ui.sizeDelta = glm::vec2(0.0f);
    return o.Add<EventData>();
  }

  SceneObject& canvas = [this]() -> SceneObject& {
    SceneObject& o = world.CreateObject("Canvas");
    o.Add<UiTransform>();
    o.Add<Canvas>().referenceSize = relic::Screen().Size();
    return o;
  }();
  EventData& data = Element("JoystickArea");
  glm::vec2 pointer{100.0f, 100.0f};

  // Presses the stick's pointer where it is.
  void Press() { Input::PointerDown(1, pointer.x, pointer.y, 0.0); }
  // Drags the pressed pointer by a screen movement.
  void Drag(glm::vec2 delta) {
    pointer += delta;
    Input::PointerMove(1, pointer.x, pointer.y);
  }
};

TEST_F(EventDataTest, DragKeepsTheScaledMovementAndItsDirection) {
  Step();  // started
  data.Speed = 0.5f;
  Press();
  ExpectVec(data.DataDelta, {0.0f, 0.0f}, "a press has no movement");
  ExpectVec(data.DataNormal, {0.0f, 0.0f}, "a press has no direction");
  EXPECT_EQ(data.Data.position, pointer);

  Drag({30.0f, -40.0f});
  ExpectVec(data.DataDelta, {15.0f, -20.0f}, "drag delta x Speed");
  ExpectVec(data.DataNormal, {0.6f, -0.8f}, "drag direction");
  EXPECT_EQ(data.Data.position, glm::vec2(130.0f, 60.0f));
  EXPECT_EQ(data.Data.delta, glm::vec2(30.0f, -40.0f));
}

TEST_F(EventDataTest, PressKeepsTheDirectionOfItsDeltaScaledBySpeed) {
  // A press carries a delta of its own on platforms that report one.
  data.OnPointerDown(PointerEvent{3, {10.0f, 20.0f}, {0.0f, 8.0f}});
  ExpectVec(data.DataDelta, {0.0f, 0.2f}, "normalised delta x Speed");
  ExpectVec(data.DataNormal, {0.0f, 1.0f}, "press direction");
  EXPECT_EQ(data.Data.id, 3);
}

// Each frame: an optional drag before the frame update, then DataDelta after it.
TEST_F(EventDataTest, AnOutputLastsOneFrameUpdateUnlessNewInputChangesIt) {
  struct Frame {
    std::optional<glm::vec2> drag;
    glm::vec2 delta;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"a drag that stops is cleared at the next frame update",
       {{glm::vec2(10.0f, 0.0f), {2.0f, 0.0f}}, {std::nullopt, {0.0f, 0.0f}}, {std::nullopt, {0.0f, 0.0f}}}},
      {"the same delta in consecutive frames is cleared at the second",
       {{glm::vec2(10.0f, 0.0f), {2.0f, 0.0f}}, {glm::vec2(10.0f, 0.0f), {0.0f, 0.0f}}}},
      {"a changing drag keeps its output every frame",
       {{glm::vec2(10.0f, 0.0f), {2.0f, 0.0f}}, {glm::vec2(0.0f, 5.0f), {0.0f, 1.0f}},
        {glm::vec2(-5.0f, 0.0f), {-1.0f, 0.0f}}}},
      {"a repeat after a cleared frame shows again",
       {{glm::vec2(10.0f, 0.0f), {2.0f, 0.0f}}, {std::nullopt, {0.0f, 0.0f}},
        {glm::vec2(10.0f, 0.0f), {2.0f, 0.0f}}}},
  };
  Step();  // started
  for (const Case& c : cases) {
    Press();
    Step();  // clears whatever the previous case left
    Step();
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const Frame& f = c.frames[i];
      if (f.drag) Drag(*f.drag);
      Step();
      const std::string where = std::string(c.name) + ", frame " + std::to_string(i);
      ExpectVec(data.DataDelta, f.delta, where);
      if (f.delta == glm::vec2(0.0f)) ExpectVec(data.DataNormal, {0.0f, 0.0f}, where);
    }
    Input::PointerUp(1, 1.0);
  }
}

TEST_F(EventDataTest, TheLastOneCreatedTakesTheSlotAndTheDrags) {
  EventData& second = Element("SecondArea");
  EXPECT_EQ(EventData::McThis.Get(), &second);
  Step();
  Press();
  Drag({0.0f, 10.0f});
  ExpectVec(second.DataDelta, {0.0f, 2.0f}, "the newer element hears the drag");
  ExpectVec(data.DataDelta, {0.0f, 0.0f}, "the older one no longer does");
}

// The element hears presses on itself, from any finger, and their drags wherever they go;
// a press elsewhere, even the stick's, never reaches it.
TEST_F(EventDataTest, OnlyPressesOnTheElementAndTheirDragsReachIt) {
  EventData& left = Element("LeftHalf", {0, 0}, {0.5f, 1});
  Step();
  const float half = relic::Screen().Size().x / 2.0f;
  Input::PointerDown(1, half + 100.0f, 300.0f, 0.0);  // the stick, on the right half
  Input::PointerMove(1, half - 200.0f, 300.0f);       // dragged over the element
  Step();
  ExpectVec(left.DataDelta, {0.0f, 0.0f}, "a press elsewhere");
  EXPECT_TRUE(Input::Joystick().IsStickPointer(1));

  Input::PointerDown(2, 100.0f, 300.0f, 0.1);  // a second finger, on the element
  Input::PointerMove(2, 100.0f + half, 300.0f);  // and off it again: the drag began there
  ExpectVec(left.DataDelta, {half * 0.2f, 0.0f}, "the second finger's drag");
  EXPECT_EQ(left.Data.id, 2);
}

TEST_F(EventDataTest, AnInactiveElementIgnoresInput) {
  Step();
  data.Object().SetActive(false);
  Press();
  Drag({0.0f, 10.0f});
  ExpectVec(data.DataDelta, {0.0f, 0.0f}, "inactive");
}

}  // namespace
}  // namespace relic::testing
