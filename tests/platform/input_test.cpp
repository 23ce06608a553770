/*
 * Feeds made-up pointer, key and gamepad events into the static Input interface and checks the
 * axes, joystick, tap queue and drag events that come out. Press and release times are passed in
 * as plain seconds, so no test waits on a real clock. Input state is shared by every test, so the
 * fixture clears it and pins the settings before each one, and the table-driven tests reset it
 * again for each row. Screen y grows downward while the vertical axis grows upward, so expected
 * axes carry the opposite y sign to the drags that cause them.
 */
#include "platform/input.h"

#include <vector>

#include <gtest/gtest.h>

// Sections: joystick, keyboard, gamepad and the mix of sources, taps, drag target

namespace relic {
namespace {

// Expected values such as 0.01 / 0.9 are not exact in float, so vectors are compared within this
// margin.
constexpr float kTolerance = 1e-4f;

void ExpectVec(glm::vec2 actual, glm::vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance);
  EXPECT_NEAR(actual.y, expected.y, kTolerance);
}

// Reads the combined result of keys, gamepad and stick; a test that wants one source alone must
// leave the others idle.
glm::vec2 Axes() { return {Input::Axis("Horizontal"), Input::Axis("Vertical")}; }

// Every test starts from fresh input with a stick of radius 100 and dead zone 0.1, and
// leaves the shared settings as it found them.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes first so that no pointer, key or tap left by an earlier test reaches this one.
    Input::Reset();
    Joystick& stick = Input::Joystick();
    // The settings outlive a test, so their current values are kept here for TearDown to put back.
    savedRadius_ = stick.radius;
    savedDeadZone_ = stick.deadZone;
    savedTapSlop_ = Input::tapSlop;
    savedTapMaxSeconds_ = Input::tapMaxSeconds;
    savedGamepadDeadZone_ = Input::gamepadDeadZone;
    // The expected numbers in the tables below are worked out from these five values; changing one
    // means recomputing those rows.
    stick.radius = 100.0f;
    stick.deadZone = 0.1f;
    Input::tapSlop = 10.0f;
    Input::tapMaxSeconds = 0.3;
    Input::gamepadDeadZone = 0.2f;
  }

  void TearDown() override {
    Input::Reset();
    Joystick& stick = Input::Joystick();
    stick.radius = savedRadius_;
    stick.deadZone = savedDeadZone_;
    Input::tapSlop = savedTapSlop_;
    Input::tapMaxSeconds = savedTapMaxSeconds_;
    Input::gamepadDeadZone = savedGamepadDeadZone_;
  }

  // A quick touch that does not move: a tap.
  static void Tap(int id, glm::vec2 at, double seconds) {
    Input::PointerDown(id, at.x, at.y, seconds);
    // 0.05 seconds is well under the 0.3 second limit set in SetUp, and no move is sent in
    // between, so both tap conditions hold.
    Input::PointerUp(id, seconds + 0.05);
  }

  // Counts by emptying the queue, so a second call sees just the taps made since the first.
  static int DrainTaps() {
    int count = 0;
    glm::vec2 position;
    while (Input::PopTap(position)) {
      ++count;
    }
    return count;
  }

 private:
  // Filled by SetUp and written back by TearDown; the initial zeros are overwritten before use.
  float savedRadius_ = 0;
  float savedDeadZone_ = 0;
  float savedTapSlop_ = 0;
  double savedTapMaxSeconds_ = 0;
  float savedGamepadDeadZone_ = 0;
};

// --- joystick ---------------------------------------------------------------------------

struct DragCase {
  const char* name;
  // Start, drag and knob are absolute screen points in pixels, not offsets from one another.
  glm::vec2 start;
  glm::vec2 drag;
  // Written to the stick for each row, so a row that leaves it out gets 100 again after a row that
  // used 200.
  float radius = 100.0f;
  bool lift = false;
  glm::vec2 axes{0.0f};
  // Compared just when `visible` is true, which lets the lifted row leave it at its default.
  glm::vec2 knob{0.0f};
  bool visible = true;
};

TEST_F(InputTest, JoystickDeadZoneAndClampFollowTheDrag) {
  const glm::vec2 c{200.0f, 300.0f};
  // Output length is (drag / radius - 0.1) / 0.9, held between 0 and 1, along the drag's
  // direction. A 55 pixel drag gives (0.55 - 0.1) / 0.9 = 0.5. A drag of (30, 40) is 50 long, so
  // its length becomes 0.4 / 0.9 and is split 0.6 to 0.8 with y flipped. The knob ignores the dead
  // zone and is limited by the radius alone: (300, -400) is 500 long and is cut to 100, giving
  // (60, -80).
  const DragCase cases[] = {
      {.name = "held still", .start = c, .drag = c, .axes = {0, 0}, .knob = c},
      {.name = "inside the dead zone", .start = c, .drag = c + glm::vec2(5, 0), .axes = {0, 0},
       .knob = c + glm::vec2(5, 0)},
      {.name = "on the dead-zone edge", .start = c, .drag = c + glm::vec2(10, 0),
       .axes = {0, 0}, .knob = c + glm::vec2(10, 0)},
      {.name = "just past the edge rises from zero", .start = c, .drag = c + glm::vec2(11, 0),
       .axes = {0.01f / 0.9f, 0}, .knob = c + glm::vec2(11, 0)},
      {.name = "halfway out after rescaling", .start = c, .drag = c + glm::vec2(55, 0),
       .axes = {0.5f, 0}, .knob = c + glm::vec2(55, 0)},
      {.name = "left halfway", .start = c, .drag = c + glm::vec2(-55, 0), .axes = {-0.5f, 0},
       .knob = c + glm::vec2(-55, 0)},
      {.name = "at the rim", .start = c, .drag = c + glm::vec2(100, 0), .axes = {1, 0},
       .knob = c + glm::vec2(100, 0)},
      {.name = "past the rim clamps knob and output", .start = c,
       .drag = c + glm::vec2(300, 0), .axes = {1, 0}, .knob = c + glm::vec2(100, 0)},
      {.name = "screen up is axis up", .start = c, .drag = c + glm::vec2(0, -100),
       .axes = {0, 1}, .knob = c + glm::vec2(0, -100)},
      {.name = "screen down past the rim", .start = c, .drag = c + glm::vec2(0, 300),
       .axes = {0, -1}, .knob = c + glm::vec2(0, 100)},
      {.name = "diagonal past the rim keeps its direction", .start = c,
       .drag = c + glm::vec2(300, -400), .axes = {0.6f, 0.8f}, .knob = c + glm::vec2(60, -80)},
      {.name = "diagonal inside is rescaled along its length", .start = c,
       .drag = c + glm::vec2(30, 40), .axes = {0.6f * 0.4f / 0.9f, -0.8f * 0.4f / 0.9f},
       .knob = c + glm::vec2(30, 40)},
      {.name = "a larger radius needs a longer drag", .start = c, .drag = c + glm::vec2(100, 0),
       .radius = 200.0f, .axes = {0.4f / 0.9f, 0}, .knob = c + glm::vec2(100, 0)},
      {.name = "a larger radius clamps farther out", .start = c, .drag = c + glm::vec2(300, 0),
       .radius = 200.0f, .axes = {1, 0}, .knob = c + glm::vec2(200, 0)},
      {.name = "lifted after the drag", .start = c, .drag = c + glm::vec2(100, 0), .lift = true,
       .axes = {0, 0}, .visible = false},
  };
  for (const DragCase& test : cases) {
    SCOPED_TRACE(test.name);
    Input::Reset();
    Joystick& stick = Input::Joystick();
    // Just the radius is set again after Reset; the dead zone of 0.1 from SetUp has to survive
    // Reset for the expected axes to hold.
    stick.radius = test.radius;
    Input::PointerDown(1, test.start.x, test.start.y, 0.0);
    Input::PointerMove(1, test.drag.x, test.drag.y);
    if (test.lift) {
      Input::PointerUp(1, 0.5);
    }
    ExpectVec(Axes(), test.axes);
    EXPECT_EQ(stick.IsVisible(), test.visible);
    // Centre and knob are checked just while the stick is shown; a lifted stick is judged by its
    // zero axes and by being hidden.
    if (test.visible) {
      ExpectVec(stick.Centre(), test.start);
      ExpectVec(stick.Knob(), test.knob);
    }
  }
}

TEST_F(InputTest, ReleaseHidesTheStickAndTheNextPressRecentresIt) {
  Joystick& stick = Input::Joystick();
  Input::PointerDown(1, 100, 100, 0.0);
  Input::PointerMove(1, 200, 100);
  ExpectVec(Axes(), {1, 0});

  Input::PointerUp(1, 1.0);
  EXPECT_FALSE(stick.IsVisible());
  // The stick's own value and the combined axes are checked separately, since both must drop to
  // zero on release.
  ExpectVec(stick.Value(), {0, 0});
  ExpectVec(Axes(), {0, 0});

  // A fresh press far away is a new centre, not a full deflection from the old one.
  Input::PointerDown(2, 600, 400, 2.0);
  EXPECT_TRUE(stick.IsVisible());
  ExpectVec(stick.Centre(), {600, 400});
  ExpectVec(Axes(), {0, 0});
  // 100 pixels above the new centre is a full upward push. Measured from the old centre at (100,
  // 100) it would be (500, 200) and point mostly right.
  Input::PointerMove(2, 600, 300);
  ExpectVec(Axes(), {0, 1});
}

TEST_F(InputTest, ASecondFingerDoesNotStealTheStick) {
  Joystick& stick = Input::Joystick();
  Input::PointerDown(1, 100, 100, 0.0);
  // 55 pixels right gives 0.5, a partial value that would visibly change if the second finger had
  // any influence.
  Input::PointerMove(1, 155, 100);
  ExpectVec(Axes(), {0.5f, 0});

  // The second finger goes through a whole press, move and release, and none of the three may
  // shift the centre, change the axes or hide the stick.
  Input::PointerDown(2, 500, 500, 0.1);
  Input::PointerMove(2, 300, 700);
  Input::PointerUp(2, 0.2);
  EXPECT_TRUE(stick.IsVisible());
  ExpectVec(stick.Centre(), {100, 100});
  ExpectVec(Axes(), {0.5f, 0});

  // The stick freed while another finger stays down: that finger moving does not take it,
  // a new press does.
  Input::PointerDown(3, 800, 800, 0.3);
  // Finger 3 went down while the stick was taken, so lifting finger 1 leaves a finger on the
  // screen but no stick pointer.
  Input::PointerUp(1, 0.4);
  Input::PointerMove(3, 900, 800);
  EXPECT_FALSE(stick.IsVisible());
  ExpectVec(Axes(), {0, 0});
  Input::PointerDown(4, 50, 60, 0.5);
  // Ownership goes to pointer 4 even though pointer 3 has been down longer, because a stick is
  // claimed on press and not on move.
  EXPECT_TRUE(stick.IsStickPointer(4));
  ExpectVec(stick.Centre(), {50, 60});
}

// --- keyboard, gamepad and the mix of sources -------------------------------------------

struct MixCase {
  const char* name;
  std::vector<Key> keys;
  // Raw gamepad position with y up, unlike the stick drag below, whose y is in screen direction.
  glm::vec2 pad{0.0f};
  glm::vec2 stickDrag{0.0f};  // offset from the stick's centre in pixels; zero: untouched
  glm::vec2 axes{0.0f};
};

TEST_F(InputTest, KeysGamepadAndStickCombineIntoAxesOfAtMostUnitLength) {
  // One over the square root of two: each component of a unit-length diagonal.
  const float diag = 0.70710678f;
  // Sources are added, then the sum is cut to unit length. The pad's dead zone is 0.2, so 0.6
  // becomes (0.6 - 0.2) / 0.8 = 0.5, and D against a pad at -0.6 leaves 1 - 0.5 = 0.5. D with a
  // stick at 0.5 sums to 1.5 and is held at 1. D with the stick fully up gives (1, 1), which is
  // shortened to (0.707, 0.707). Two keys for the same direction count once.
  const MixCase cases[] = {
      {.name = "nothing held", .keys = {}, .axes = {0, 0}},
      {.name = "D", .keys = {Key::D}, .axes = {1, 0}},
      {.name = "right arrow", .keys = {Key::Right}, .axes = {1, 0}},
      {.name = "A", .keys = {Key::A}, .axes = {-1, 0}},
      {.name = "left arrow", .keys = {Key::Left}, .axes = {-1, 0}},
      {.name = "W", .keys = {Key::W}, .axes = {0, 1}},
      {.name = "up arrow", .keys = {Key::Up}, .axes = {0, 1}},
      {.name = "S", .keys = {Key::S}, .axes = {0, -1}},
      {.name = "down arrow", .keys = {Key::Down}, .axes = {0, -1}},
      {.name = "W and up arrow stay at one", .keys = {Key::W, Key::Up}, .axes = {0, 1}},
      {.name = "A and D cancel", .keys = {Key::A, Key::D}, .axes = {0, 0}},
      {.name = "left arrow and D cancel", .keys = {Key::Left, Key::D}, .axes = {0, 0}},
      {.name = "W and D make a unit diagonal", .keys = {Key::W, Key::D}, .axes = {diag, diag}},
      {.name = "pad inside its dead zone", .keys = {}, .pad = {0.15f, 0}, .axes = {0, 0}},
      {.name = "pad rescaled past its dead zone", .keys = {}, .pad = {0.6f, 0},
       .axes = {0.5f, 0}},
      {.name = "pad down", .keys = {}, .pad = {0, -1}, .axes = {0, -1}},
      {.name = "pad corner clamps to unit length", .keys = {}, .pad = {1, 1},
       .axes = {diag, diag}},
      {.name = "key and opposing pad subtract", .keys = {Key::D}, .pad = {-0.6f, 0},
       .axes = {0.5f, 0}},
      {.name = "key and agreeing stick saturate", .keys = {Key::D}, .stickDrag = {55, 0},
       .axes = {1, 0}},
      {.name = "stick up and key right clamp to unit", .keys = {Key::D},
       .stickDrag = {0, -100}, .axes = {diag, diag}},
      {.name = "stick and opposing pad cancel", .keys = {}, .pad = {-1, 0},
       .stickDrag = {100, 0}, .axes = {0, 0}},
  };
  for (const MixCase& test : cases) {
    SCOPED_TRACE(test.name);
    Input::Reset();
    for (Key key : test.keys) {
      Input::SetKey(key, true);
    }
    Input::SetGamepadStick(test.pad.x, test.pad.y);
    // With no drag, no pointer goes down at all, so the stick stays hidden and adds nothing.
    if (test.stickDrag != glm::vec2(0.0f)) {
      Input::PointerDown(1, 400, 400, 0.0);
      Input::PointerMove(1, 400 + test.stickDrag.x, 400 + test.stickDrag.y);
    }
    ExpectVec(Axes(), test.axes);
  }
}

TEST_F(InputTest, ReleasedKeysAndUnknownAxisNamesReadZero) {
  // Both keys are held while the odd names are read, so a zero means the name did not match and
  // not that nothing was pressed. Names are case-sensitive.
  Input::SetKey(Key::D, true);
  Input::SetKey(Key::W, true);
  EXPECT_EQ(Input::Axis("Mouse X"), 0.0f);
  EXPECT_EQ(Input::Axis("horizontal"), 0.0f);
  EXPECT_EQ(Input::Axis(""), 0.0f);

  // Keys are released one at a time to show that letting go of W leaves D in force.
  Input::SetKey(Key::W, false);
  ExpectVec(Axes(), {1, 0});
  Input::SetKey(Key::D, false);
  ExpectVec(Axes(), {0, 0});

  // A key outside the table is ignored rather than written past it.
  Input::SetKey(Key::Count, true);
  ExpectVec(Axes(), {0, 0});
}

TEST_F(InputTest, ReleaseAllLiftsKeysStickAndGamepadWithoutMakingTaps) {
  // All three sources are active before the release. The pad's up and the stick's down cancel in
  // y, so the stick's visibility is checked as well as the axes.
  Input::SetKey(Key::A, true);
  Input::SetGamepadStick(0, 1);
  Input::PointerDown(1, 100, 100, 0.0);
  Input::PointerMove(1, 100, 200);

  Input::ReleaseAll();
  EXPECT_FALSE(Input::Joystick().IsVisible());
  ExpectVec(Axes(), {0, 0});

  // The finger that was down when focus went lifts later: it was forgotten, so no tap.
  Input::PointerDown(2, 300, 300, 0.1);
  Input::ReleaseAll();
  // Without ReleaseAll this would count as a tap: the finger never moved and lifts after 0.05
  // seconds.
  Input::PointerUp(2, 0.15);
  EXPECT_EQ(DrainTaps(), 0);
}

// --- taps -------------------------------------------------------------------------------

struct TapCase {
  const char* name;
  glm::vec2 wander{0.0f};       // farthest point reached while down, from the start
  bool backToStart = false;      // and returned to the start before lifting
  double seconds = 0.1;          // from down to up
  bool tap = false;
};

TEST_F(InputTest, TapsAreShortPressesThatStayPut) {
  const glm::vec2 start{320.0f, 240.0f};
  // Both limits are set in SetUp: 10 pixels and 0.3 seconds. A wiggle of (4, 3) is 5 pixels and
  // passes, while (6, 8) is exactly 10 and fails, so the distance must stay below the slop. The
  // out-and-back row fails because the farthest point reached counts, not where the finger lifts.
  const TapCase cases[] = {
      {.name = "still and quick", .tap = true},
      {.name = "a small wiggle", .wander = {4, 3}, .tap = true},
      {.name = "just under the time limit", .seconds = 0.29, .tap = true},
      {.name = "a drag", .wander = {30, 0}},
      {.name = "out and back again", .wander = {30, 0}, .backToStart = true},
      {.name = "as far as the slop", .wander = {6, 8}},
      {.name = "a long press", .seconds = 0.5},
  };
  for (const TapCase& test : cases) {
    SCOPED_TRACE(test.name);
    Input::Reset();
    Input::PointerDown(1, start.x, start.y, 10.0);
    if (test.wander != glm::vec2(0.0f)) {
      Input::PointerMove(1, start.x + test.wander.x, start.y + test.wander.y);
    }
    if (test.backToStart) {
      Input::PointerMove(1, start.x, start.y);
    }
    Input::PointerUp(1, 10.0 + test.seconds);

    // Starts off the press point, so the later comparison passes just if PopTap wrote a position.
    glm::vec2 position{-1.0f};
    ASSERT_EQ(Input::PopTap(position), test.tap);
    if (test.tap) {
      // The tap is reported where the finger went down: the wiggle row lifts at (324, 243) but
      // still expects (320, 240).
      ExpectVec(position, start);
      EXPECT_FALSE(Input::PopTap(position));
    }
  }
}

TEST_F(InputTest, EveryFingerCanTapWhileTheStickIsHeld) {
  Input::PointerDown(1, 100, 100, 0.0);
  Input::PointerMove(1, 180, 100);
  Tap(2, {500, 200}, 0.1);
  Tap(3, {600, 250}, 0.2);
  Input::PointerUp(1, 0.25);  // quick, but it dragged: no tap

  // Taps come out in the order the fingers lifted, with finger 2 at 0.15 seconds and finger 3 at
  // 0.25.
  glm::vec2 position;
  ASSERT_TRUE(Input::PopTap(position));
  ExpectVec(position, {500, 200});
  ASSERT_TRUE(Input::PopTap(position));
  ExpectVec(position, {600, 250});
  EXPECT_FALSE(Input::PopTap(position));
}

TEST_F(InputTest, PointersBeyondTheTrackedCountMakeNoTapsButBreakNothing) {
  // Fills every tracking slot with a finger that stays down, so the next new id finds none free.
  for (int id = 0; id < Input::maxPointers; ++id) {
    Input::PointerDown(id, 10.0f * static_cast<float>(id), 0, 0.0);
  }
  Tap(100, {700, 700}, 0.0);
  EXPECT_EQ(DrainTaps(), 0);

  Input::PointerUp(5, 0.1);  // frees a slot, and is itself a tap
  Tap(101, {800, 800}, 0.1);
  // One tap from pointer 5, which never moved and lifted after 0.1 seconds, and one from pointer
  // 101, which took the freed slot.
  EXPECT_EQ(DrainTaps(), 2);
}

TEST_F(InputTest, TapQueueKeepsTheOldestUpToItsCapacity) {
  const int extra = 3;
  // Each tap's x is its index, so the values read back show which taps were kept. The last three
  // arrive at a full queue and are dropped, leaving 0 to capacity - 1.
  for (int i = 0; i < Input::tapQueueCapacity + extra; ++i) {
    Tap(i, {static_cast<float>(i), 0}, static_cast<double>(i));
  }
  glm::vec2 position;
  for (int i = 0; i < Input::tapQueueCapacity; ++i) {
    ASSERT_TRUE(Input::PopTap(position));
    EXPECT_EQ(position.x, static_cast<float>(i));
  }
  EXPECT_FALSE(Input::PopTap(position));

  // The ring wraps cleanly once drained, and Reset drops what is pending.
  Tap(1, {42, 0}, 100.0);
  ASSERT_TRUE(Input::PopTap(position));
  EXPECT_EQ(position.x, 42.0f);
  // Left in the queue on purpose, so that Reset has a pending tap to discard.
  Tap(1, {43, 0}, 101.0);
  Input::Reset();
  EXPECT_FALSE(Input::PopTap(position));
}

// --- drag target ------------------------------------------------------------------------

// A drag target on the screen's left part, x below `right` (everywhere by default).
struct Recorder : PointerHandler {
  struct Seen {
    char kind;  // 'd' down, 'g' drag, 'u' up
    PointerEvent event;
  };
  // Events are stored as copies in arrival order, so tests can compare the whole sequence after
  // the input calls are done.
  std::vector<Seen> seen;
  float right = 1e9f;
  bool ContainsScreenPoint(glm::vec2 p) const override { return p.x < right; }
  void OnPointerDown(const PointerEvent& e) override { seen.push_back({'d', e}); }
  void OnDrag(const PointerEvent& e) override { seen.push_back({'g', e}); }
  void OnPointerUp(const PointerEvent& e) override { seen.push_back({'u', e}); }
};

void ExpectSeen(const Recorder& recorder, const std::vector<Recorder::Seen>& expected) {
  // Stops here on a size mismatch so the loop can't index past the end of `seen`. A fatal check in
  // a helper leaves just the helper, so the calling test carries on.
  ASSERT_EQ(recorder.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(recorder.seen[i].kind, expected[i].kind);
    EXPECT_EQ(recorder.seen[i].event.id, expected[i].event.id);
    ExpectVec(recorder.seen[i].event.position, expected[i].event.position);
    ExpectVec(recorder.seen[i].event.delta, expected[i].event.delta);
  }
}

TEST_F(InputTest, DragTargetHearsThePointersThatWentDownOnItWithDeltas) {
  Recorder target;
  target.right = 300;
  Input::SetDragTarget(&target);

  Input::PointerDown(7, 100, 100, 0.0);  // on the element: the stick's pointer
  // Position decides delivery just at the press: x = 400 is outside the 300 limit, so this pointer
  // stays unheard even after it moves inside.
  Input::PointerDown(8, 400, 400, 0.0);  // elsewhere: never delivered
  Input::PointerMove(7, 110, 95);
  Input::PointerMove(8, 200, 400);       // onto the element, but it went down elsewhere
  Input::PointerMove(7, 110, 95);        // same spot: no drag
  Input::PointerDown(9, 50, 50, 0.1);    // a second finger on the element: delivered too
  Input::PointerMove(7, 350, 95);        // off the element: the drag began there
  Input::PointerMove(9, 60, 50);
  Input::PointerUp(8, 0.5);
  Input::PointerUp(7, 0.6);
  Input::PointerUp(9, 0.7);

  // Each delta is measured from the same pointer's previous position: pointer 7 goes from (110,
  // 95) to (350, 95), giving (240, 0), whatever pointer 9 did in between. A release repeats the
  // last position with a zero delta.
  ExpectSeen(target, {
                         {'d', {7, {100, 100}, {0, 0}}},
                         {'g', {7, {110, 95}, {10, -5}}},
                         {'d', {9, {50, 50}, {0, 0}}},
                         {'g', {7, {350, 95}, {240, 0}}},
                         {'g', {9, {60, 50}, {10, 0}}},
                         {'u', {7, {350, 95}, {0, 0}}},
                         {'u', {9, {60, 50}, {0, 0}}},
                     });
  EXPECT_FALSE(Input::Joystick().IsVisible());

  // The next press starts its deltas afresh.
  target.seen.clear();
  // Id 9 is used again. Its last position was (60, 50), so a stale one would show up as a large
  // first delta instead of (3, 4).
  Input::PointerDown(9, 200, 500, 1.0);
  Input::PointerMove(9, 203, 504);
  ExpectSeen(target, {
                         {'d', {9, {200, 500}, {0, 0}}},
                         {'g', {9, {203, 504}, {3, 4}}},
                     });
}

TEST_F(InputTest, DragTargetIsReplacedReleasedAndForgotten) {
  Recorder first;
  Recorder second;
  Input::SetDragTarget(&first);
  Input::SetDragTarget(&second);
  Input::PointerDown(1, 10, 10, 0.0);
  Input::PointerMove(1, 20, 10);
  EXPECT_TRUE(first.seen.empty());
  // One press and one drag, both delivered to the later target alone.
  ASSERT_EQ(second.seen.size(), 2u);

  // Focus lost mid-drag: the target hears the release of the pointer on it.
  Input::ReleaseAll();
  ASSERT_EQ(second.seen.size(), 3u);
  EXPECT_EQ(second.seen.back().kind, 'u');
  EXPECT_EQ(second.seen.back().event.id, 1);
  ExpectVec(second.seen.back().event.position, {20, 10});

  // Reset forgets the target without calling it.
  Input::PointerDown(2, 10, 10, 1.0);
  Input::Reset();
  EXPECT_EQ(Input::DragTarget(), nullptr);
  // Three events from before plus the press of pointer 2; a release sent by Reset would make it
  // five.
  EXPECT_EQ(second.seen.size(), 4u);

  // A handler destroyed while registered takes itself off; later events reach no one.
  {
    Recorder shortLived;
    Input::SetDragTarget(&shortLived);
  }
  EXPECT_EQ(Input::DragTarget(), nullptr);
  Input::PointerDown(3, 10, 10, 2.0);
  Input::PointerMove(3, 30, 10);
  Input::PointerUp(3, 2.1);

  // Destroying a handler that is not the target leaves the target alone.
  Input::SetDragTarget(&second);
  { Recorder other; }
  // `second` is still registered when the test body ends, and its destruction clears the target
  // before TearDown calls Reset.
  EXPECT_EQ(Input::DragTarget(), &second);
}

}  // namespace
}  // namespace relic
