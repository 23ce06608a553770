// Tweens: end values and durations of every kind, plain floats written in place as a setter
// would get them, path waypoint numbering, the restart and retarget rules the visitors lean
// on, frame order, frozen time, destroyed targets, the thousands counter on any locale,
// handles that outlive their tween, and a warm frame that allocates nothing.
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <glm/gtc/epsilon.hpp>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/physics.h"
#include "platform/ui.h"
#include "support/alloc_counter.h"
#include "support/world_fixture.h"

// Sections: kinds, paths, reuse: restart and retarget, order, time, ends, counter text, memory

namespace relic::testing {
namespace {

// Frames of 1/64 s: exact in binary, so durations end on a known frame.
constexpr float kDt = 1.0f / 64.0f;

int Frames(float seconds) { return static_cast<int>(std::lround(seconds / kDt)); }
float Eased(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }

bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

// A label that counts its writes and keeps room for the longest number.
class FakeLabel : public Component {
 public:
  FakeLabel() { text.reserve(32); }
  std::string text;
  int writes = 0;
  float level = 0.0f;  // a plain float for tweens that write in place
  void Show(std::string_view shown) {
    text = shown;
    ++writes;
  }
};

// Copies its object's position at the late frame, after the tweens and before any
// destruction at the end of the frame.
class LatePosition : public Component {
 public:
  glm::vec3* out = nullptr;
  void OnLateFrame() override { *out = GetTransform().Position(); }
};

class TweenTest : public WorldTest {
 protected:
  Transform& Make(const std::string& name, glm::vec3 position = glm::vec3(0.0f)) {
    Transform& t = world.CreateObject(name).transform;
    t.SetPosition(position);
    return t;
  }
  void Frame(int frames = 1) { Step(frames, kDt); }
  TweenSystem& tweens = world.tweens();
};

// --- kinds ------------------------------------------------------------------------------

TEST_F(TweenTest, EveryKindEasesOutAndLandsExactlyOnItsEndWhenItsTimeIsUp) {
  struct Case {
    const char* name;
    std::function<Tween(Transform&, Image&, FakeLabel&)> start;
    std::function<bool(Transform&, Image&, FakeLabel&)> atEnd;
  };
  const glm::quat turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  const Case cases[] = {
      {"move", [](Transform& t, Image&, FakeLabel&) { return Tweens().Move(t, {3, -1, 7}, 0.5f); },
       [](Transform& t, Image&, FakeLabel&) { return t.Position() == glm::vec3(3, -1, 7); }},
      {"scale", [](Transform& t, Image&, FakeLabel&) { return Tweens().Scale(t, {2, 3, 4}, 0.5f); },
       [](Transform& t, Image&, FakeLabel&) { return t.LocalScale() == glm::vec3(2, 3, 4); }},
      {"uniform scale", [](Transform& t, Image&, FakeLabel&) { return Tweens().Scale(t, 0.25f, 0.5f); },
       [](Transform& t, Image&, FakeLabel&) { return t.LocalScale() == glm::vec3(0.25f); }},
      {"rotate",
       [&](Transform& t, Image&, FakeLabel&) { return Tweens().Rotate(t, turned, 0.5f); },
       [&](Transform& t, Image&, FakeLabel&) { return Near(t.Forward(), {1, 0, 0}); }},
      {"look along",
       [](Transform& t, Image&, FakeLabel&) { return Tweens().LookAlong(t, {0, 0, -5}, 0.5f); },
       [](Transform& t, Image&, FakeLabel&) { return Near(t.Forward(), {0, 0, -1}); }},
      {"local x", [](Transform& t, Image&, FakeLabel&) { return Tweens().LocalX(t, -4.5f, 0.5f); },
       [](Transform& t, Image&, FakeLabel&) { return t.LocalPosition() == glm::vec3(-4.5f, 1, 2); }},
      {"fade", [](Transform&, Image& i, FakeLabel&) { return Tweens().Fade(i, 1.0f, 0.5f); },
       [](Transform&, Image& i, FakeLabel&) { return i.color == glm::vec4(0.2f, 0.4f, 0.6f, 1.0f); }},
      {"counter",
       [](Transform&, Image&, FakeLabel& l) {
         return Tweens().Counter(&l, 7, 12345, 0.5f, [&l](std::string_view s) { l.Show(s); });
       },
       [](Transform&, Image&, FakeLabel& l) { return l.text == "12,345"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& t = Make("Target", {0, 1, 2});
    Image& image = t.Object().Add<Image>();
    image.color = {0.2f, 0.4f, 0.6f, 0.0f};
    FakeLabel& label = t.Object().Add<FakeLabel>();
    int completions = 0;
    c.start(t, image, label).OnComplete([&] { ++completions; });
    Frame(Frames(0.5f) - 1);
    EXPECT_FALSE(c.atEnd(t, image, label));
    EXPECT_EQ(completions, 0);
    Frame();
    EXPECT_TRUE(c.atEnd(t, image, label));
    EXPECT_EQ(completions, 1);
    Frame(4);
    EXPECT_EQ(completions, 1);
    Destroy(t.Object());
    Frame();
  }
}

// A plain float is written in place, with no setter: the same numbers as a setter gets,
// frame by frame, and only while its target lives.
TEST_F(TweenTest, APlainFloatGetsTheSetterValuesWrittenInPlaceWhileItsTargetLives) {
  Transform& t = Make("Meter");
  FakeLabel& label = t.Object().Add<FakeLabel>();
  float inPlace = -1.0f, set = -1.0f, owned = -1.0f;
  int completions = 0;
  tweens.Value(nullptr, &inPlace, 3.0f, -7.5f, 1.0f);
  tweens.Value(nullptr, 3.0f, -7.5f, 1.0f, [&](float v) { set = v; });
  const Tween ownedTween = tweens.Value(&label, &owned, 0.0f, 1.0f, 1.0f).OnComplete([&] { ++completions; });
  float ownedAtMark = 0.0f;
  for (int frame = 1; frame <= Frames(1.0f) + 2; ++frame) {
    Frame();
    ASSERT_EQ(inPlace, set) << "frame " << frame;
    if (frame == 4) {
      ownedAtMark = owned;
      Destroy(t.Object());
    }
  }
  EXPECT_EQ(inPlace, -7.5f);
  EXPECT_GT(ownedAtMark, 0.0f);
  EXPECT_EQ(owned, ownedAtMark) << "not written once its target was marked";
  EXPECT_FALSE(ownedTween.IsAlive());
  EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, LookingAlongNoDirectionKeepsTheFacing) {
  Transform& t = Make("Visitor");
  t.SetRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
  const glm::vec3 facing = t.Forward();
  tweens.LookAlong(t, {0, 0, 0}, 0.5f);
  Frame(Frames(0.5f));
  EXPECT_TRUE(Near(t.Forward(), facing));
}

TEST_F(TweenTest, ValueFollowsTheEaseOutCurveAndStopsAtItsEnd) {
  std::vector<float> seen;
  tweens.Value(nullptr, 10.0f, 20.0f, 1.0f, [&](float v) { seen.push_back(v); });
  Frame(Frames(1.0f) + 3);
  ASSERT_EQ(seen.size(), static_cast<size_t>(Frames(1.0f)));
  EXPECT_NEAR(seen[Frames(0.5f) - 1], 17.5f, 1e-4f) << "ease-out quadratic: 3/4 of the way at half time";
  EXPECT_NEAR(seen[Frames(0.25f) - 1], 10.0f + 10.0f * Eased(0.25f), 1e-4f);
  EXPECT_EQ(seen.back(), 20.0f);
}

TEST_F(TweenTest, JumpsArcTheirNumberOfTimesAndLandOnTheEndPoint) {
  struct Case {
    float height;
    int jumps;
    float duration;
  };
  const Case cases[] = {{2.0f, 1, 0.5f}, {1.0f, 3, 1.0f}, {1.5f, 2, 0.75f}, {0.0f, 1, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.jumps << " jumps of " << c.height << " in " << c.duration);
    // Level start and end, so the height above the start is the arc itself; 1.3 to 0.1 is
    // a span that plain interpolation misses by a rounding step.
    Transform& find = Make("Find", {1.3f, 2, 3});
    const glm::vec3 end(0.1f, 2, -1);
    int completedAt = -1;
    int frame = 0;
    tweens.Jump(find, end, c.height, c.jumps, c.duration).OnComplete([&] { completedAt = frame; });
    std::vector<float> heights;
    for (frame = 1; frame <= Frames(c.duration) + 2; ++frame) {
      Frame();
      heights.push_back(find.Position().y - 2.0f);
    }
    EXPECT_EQ(completedAt, Frames(c.duration));
    EXPECT_EQ(find.Position(), end);
    int peaks = 0;
    float highest = 0.0f;
    for (size_t i = 1; i + 1 < heights.size(); ++i) {
      highest = std::max(highest, heights[i]);
      if (heights[i] > heights[i - 1] && heights[i] >= heights[i + 1]) ++peaks;
    }
    EXPECT_EQ(peaks, c.height > 0.0f ? c.jumps : 0);
    EXPECT_NEAR(highest, c.height, 0.05f * c.height + 1e-6f);
    Destroy(find.Object());
    Frame();
  }
}

TEST_F(TweenTest, RigidBodyMovesGoThroughTheBodyAndEndAtTheirEnd) {
  Transform& player = Make("Player", {0, 0, 0});
  RigidBody& body = player.Object().Add<RigidBody>();
  body.useGravity = false;
  int completions = 0;
  tweens.Move(body, {2, 0, 6}, 1.0f).OnComplete([&] { ++completions; });
  Frame(Frames(1.0f));
  EXPECT_EQ(completions, 1);
  // MoveTo lands at the next physics step.
  Frame(4);
  EXPECT_TRUE(Near(player.Position(), {2, 0, 6}));
}

// --- paths ------------------------------------------------------------------------------

// The visitor's entry: from its spawn point through the entrance, the ticket window and
// its room's entrance, the start counted as waypoint 0.
TEST_F(TweenTest, PathsReportTheStartAsZeroThenEachWaypointAsItIsReached) {
  const glm::vec3 points[] = {{0, 0, 4}, {4, 0, 4}, {4, 0, 10}};
  const float reachedAt[] = {0.0f, 4.0f, 8.0f, 14.0f};  // distance along the path
  struct Case {
    const char* name;
    float duration;
    float dt;
  };
  const Case cases[] = {{"walked over many frames", 8.0f, kDt},
                        {"all passed in one frame", 0.25f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& visitor = Make("Visitor", {0, 0, 0});
    // Distance walked, read off the straight legs of this path.
    auto walked = [&] {
      const glm::vec3 p = visitor.Position();
      if (p.x <= 0.0f) return p.z;
      if (p.z <= 4.0f) return 4.0f + p.x;
      return 8.0f + (p.z - 4.0f);
    };
    std::vector<int> reports;
    std::vector<float> walkedAtReport;
    bool completed = false;
    tweens.Path(visitor, points, c.duration, {.full3D = true, .lookAhead = 0.001f, .resolution = 10})
        .OnWaypoint([&](int index) {
          reports.push_back(index);
          walkedAtReport.push_back(walked());
        })
        .OnComplete([&] {
          EXPECT_EQ(reports.size(), 4u) << "every waypoint is reported before completion";
          completed = true;
        });
    float previous = 0.0f;
    while (!completed) {
      const size_t before = reports.size();
      Step(1, c.dt);
      // Each report comes in the first frame that reaches its point, not a frame later.
      for (size_t r = before; r < reports.size(); ++r) {
        EXPECT_GE(walkedAtReport[r], reachedAt[reports[r]] - 1e-4f) << "index " << reports[r];
        if (reports[r] > 0) {
          EXPECT_LT(previous, reachedAt[reports[r]]) << "index " << reports[r];
        }
      }
      previous = walked();
      ASSERT_LT(world.clock.time, 20.0) << "the path never completed";
    }
    EXPECT_EQ(reports, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(visitor.Position(), glm::vec3(4, 0, 10));
    Destroy(visitor.Object());
    Frame();
  }
}

TEST_F(TweenTest, AStartOnTheFirstWaypointStillCountsAsPointZero) {
  Transform& visitor = Make("Visitor", {0, 0, 4});
  const glm::vec3 points[] = {{0, 0, 4}, {4, 0, 4}};
  std::vector<int> reports;
  tweens.Path(visitor, points, 0.5f).OnWaypoint([&](int index) { reports.push_back(index); });
  Frame(Frames(0.5f));
  EXPECT_EQ(reports, (std::vector<int>{0, 1, 2}));
}

TEST_F(TweenTest, AWaypointHandlerThatRestartsItsPathHoldsBackTheCompletion) {
  Transform& guard = Make("Guard");
  const glm::vec3 beat[] = {{0, 0, 2}, {2, 0, 2}};
  std::vector<int> reports;
  int completions = 0;
  Tween patrol;
  patrol = tweens.Path(guard, beat, 0.5f)
               .SetAutoKill(false)
               .OnWaypoint([&](int index) {
                 reports.push_back(index);
                 if (index == 2 && reports.size() == 3) patrol.Restart();  // once round again
               })
               .OnComplete([&] { ++completions; });
  Frame(Frames(0.5f));
  EXPECT_EQ(completions, 0) << "restarted at its last point, it goes round again";
  EXPECT_TRUE(patrol.IsPlaying());
  Frame(Frames(0.5f));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(reports, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(TweenTest, PathsFaceAheadInThreeDimensionsOrLevel) {
  struct Case {
    bool full3D;
    glm::vec3 facing;
  };
  const Case cases[] = {{true, glm::normalize(glm::vec3(0, 3, 4))}, {false, {0, 0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full3D ? "full 3D" : "level");
    Transform& walker = Make("Walker");
    const glm::vec3 ramp[] = {{0, 3, 4}, {0, 3, 8}};
    tweens.Path(walker, ramp, 2.0f, {.full3D = c.full3D, .lookAhead = 0.001f});
    Frame(8);  // on the ramp
    EXPECT_TRUE(Near(walker.Forward(), c.facing, 1e-3f));
    Frame(Frames(2.0f));
    EXPECT_TRUE(Near(walker.Forward(), {0, 0, 1}, 1e-3f)) << "the last leg is flat";
    Destroy(walker.Object());
    Frame();
  }
}

// --- reuse: restart and retarget --------------------------------------------------------

TEST_F(TweenTest, RestartRunsTheStartHandlerAtOnceOnlyForAFinishedTween) {
  struct Case {
    const char* name;
    int framesBeforeRestart;
    int startsRightAfterRestart;
    int startsAtTheEnd;
  };
  const int n = Frames(0.5f);
  const Case cases[] = {
      {"before it first played", 0, 0, 1},
      {"while running", n / 2, 1, 1},
      {"after it finished", n + 3, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& walker = Make("Walker");
    int starts = 0;
    int completions = 0;
    const Tween walk = tweens.Move(walker, {0, 0, 8}, 0.5f)
                           .SetAutoKill(false)
                           .OnStart([&] { ++starts; })
                           .OnComplete([&] { ++completions; });
    Frame(c.framesBeforeRestart);
    const int completionsBefore = completions;
    walk.Restart();
    EXPECT_EQ(starts, c.startsRightAfterRestart);
    // The restarted tween takes its whole duration again.
    Frame(n - 1);
    EXPECT_EQ(completions, completionsBefore);
    Frame();
    EXPECT_EQ(completions, completionsBefore + 1);
    EXPECT_EQ(starts, c.startsAtTheEnd);
    EXPECT_TRUE(walk.IsAlive()) << "kept after completion";
    EXPECT_FALSE(walk.IsPlaying());
    walk.Kill();
    Destroy(walker.Object());
    Frame();
  }
}

// A visitor's walking move: a retarget from standing lands on a closed stand, whose start
// handler moves on at once, retargeting the same (now running) move again.
TEST_F(TweenTest, AStartHandlerThatRetargetsItsOwnRunningMoveIsNotCalledAgain) {
  Transform& visitor = Make("Visitor", {0, 0, 0});
  const glm::vec3 closedStand(0, 0, 4);
  const glm::vec3 openStand(6, 0, 0);
  std::vector<std::string> calls;
  Tween walk;
  walk = tweens.Move(visitor, closedStand, 0.5f).SetAutoKill(false);
  Frame(Frames(0.5f));
  ASSERT_EQ(visitor.Position(), closedStand);

  walk.ChangeEndValue(closedStand + glm::vec3(0, 0, 4))
      .OnStart([&] {
        calls.push_back("closed start");
        // Moving on: the next stand, with handlers of its own.
        walk.ChangeEndValue(openStand)
            .OnStart([&] { calls.push_back("open start"); })
            .OnComplete([&] { calls.push_back("open complete"); })
            .Restart();
        calls.push_back("walking animation");
      })
      .OnComplete([&] { calls.push_back("closed complete"); })
      .Restart();
  EXPECT_EQ(calls, (std::vector<std::string>{"closed start", "walking animation"}));
  Frame();
  EXPECT_LT(visitor.Position().z, closedStand.z) << "heading for the open stand from where it stood";
  Frame(Frames(0.5f));
  EXPECT_EQ(calls, (std::vector<std::string>{"closed start", "walking animation", "open complete"}));
  EXPECT_EQ(visitor.Position(), openStand);
  // The handlers set from inside the start handler are the ones kept for the next leg.
  walk.Restart();
  EXPECT_EQ(calls.back(), "open start");
}

TEST_F(TweenTest, ChangeEndValueTakesTheStartFromTheCurrentValueWhenSnapping) {
  struct Case {
    bool snap;
    bool fromWhereItStands;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.snap ? "snapping" : "keeping the old start");
    Transform& walker = Make("Walker", {0, 0, 0});
    const Tween walk = tweens.Move(walker, {10, 0, 0}, 0.5f).SetAutoKill(false);
    Frame(Frames(0.5f) + 2);
    ASSERT_EQ(walker.Position(), glm::vec3(10, 0, 0));
    walk.ChangeEndValue(glm::vec3(10, 0, 10), c.snap).Restart();
    Frame();
    const glm::vec3 p = walker.Position();
    EXPECT_EQ(p.x == 10.0f, c.fromWhereItStands) << p.x;
    EXPECT_GT(p.z, 0.0f);
    Frame(Frames(0.5f));
    EXPECT_EQ(walker.Position(), glm::vec3(10, 0, 10));
    walk.Kill();
    Destroy(walker.Object());
    Frame();
  }
}

TEST_F(TweenTest, RetargetingAMoveMidwayContinuesFromWhereItIs) {
  Transform& walker = Make("Walker");
  const Tween walk = tweens.Move(walker, {8, 0, 0}, 1.0f).SetAutoKill(false);
  Frame(Frames(0.5f));
  const glm::vec3 midway = walker.Position();
  const glm::vec3 end(midway.x, 0, 6);
  walk.ChangeEndValue(end).Restart();
  Frame();
  const glm::vec3 p = walker.Position();
  EXPECT_FLOAT_EQ(p.x, midway.x) << "on the straight line from where it was";
  EXPECT_NEAR(p.z, 6.0f * Eased(kDt), 1e-4f);
}

TEST_F(TweenTest, RetargetingAValueMidwayGoesOnFromTheValueItShowed) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "a plain float" : "through a setter");
    float shown = 0.0f;
    const Tween fill = (inPlace ? tweens.Value(nullptr, &shown, 0.0f, 100.0f, 1.0f)
                                : tweens.Value(nullptr, 0.0f, 100.0f, 1.0f, [&](float v) { shown = v; }))
                           .SetAutoKill(false);
    Frame(Frames(0.5f));
    const float midway = shown;
    ASSERT_FLOAT_EQ(midway, 75.0f);
    fill.ChangeEndValue(-20.0f).Restart();
    Frame();
    EXPECT_NEAR(shown, midway + (-20.0f - midway) * Eased(kDt), 1e-3f);
    fill.Kill();
  }
}

// --- order ------------------------------------------------------------------------------

TEST_F(TweenTest, OfTwoMovesOnOneObjectTheOneMadeLaterWins) {
  Transform& box = Make("Box");
  // A slot freed before the second move is made, so the later move takes the lower slot:
  // creation order, not slot order, decides.
  const Tween filler = tweens.Value(nullptr, 0.0f, 1.0f, 5.0f, [](float) {});
  tweens.Move(box, {10, 0, 0}, 2.0f);
  filler.Kill();
  Frame();
  const glm::vec3 from = box.Position();
  ASSERT_GT(from.x, 0.0f);
  tweens.Move(box, {0, 0, 10}, 1.0f);
  for (int frame = 1; frame <= Frames(1.0f); ++frame) {
    Frame();
    const float p = Eased(static_cast<float>(frame) * kDt);
    ASSERT_TRUE(Near(box.Position(), from + (glm::vec3(0, 0, 10) - from) * p)) << "frame " << frame;
  }
  EXPECT_EQ(box.Position(), glm::vec3(0, 0, 10));
  Frame();
  EXPECT_GT(box.Position().x, 0.0f) << "the first move goes on once the second has ended";
}

// The system keeps a parent's placement between writes to its children; whatever moves the
// parent during the tween phase (a tween, a setter, a handler) must be seen by the children's
// tweens made after it, frame by frame, also when a child tweened before it took the
// parent's placement earlier in the same frame.
TEST_F(TweenTest, ChildrenAreTweenedInTheirParentsPlacementOfThatMoment) {
  const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  struct Case {
    const char* name;
    std::function<void(Transform& parent)> moveParent;  // made before the children's tweens
  };
  const Case cases[] = {
      {"moved by a move tween", [](Transform& p) { Tweens().Move(p, {6, 2, -3}, 1.0f); }},
      {"turned by a turn", [&](Transform& p) { Tweens().Rotate(p, quarter, 1.0f); }},
      {"scaled by a scale tween", [](Transform& p) { Tweens().Scale(p, 3.0f, 1.0f); }},
      {"moved by a value tween's setter",
       [](Transform& p) {
         Transform* parent = &p;
         Tweens().Value(nullptr, 0.0f, 5.0f, 1.0f, [parent](float x) {
           parent->SetLocalPosition({parent->LocalPosition().x, parent->LocalPosition().y, x});
         });
       }},
      {"walked along a path that turns at its corner",
       [](Transform& p) {
         const glm::vec3 leg[] = {{1, 0, 6}, {-3, 0, 6}};
         Tweens().Path(p, leg, 1.0f, {.lookAhead = 0.001f});
       }},
      {"moved in a start handler, then each frame by a value tween",
       [](Transform& p) {
         Transform* parent = &p;
         Tweens().Value(nullptr, 0.0f, 1.0f, 1.0f, [parent](float t) {
           parent->SetLocalRotation(glm::angleAxis(t, glm::vec3(0, 0, 1)));
         }).OnStart([parent] { parent->SetLocalPosition({-2, 0, 0}); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& parent = Make("Parent", {1, 0, 0});
    Transform& mover = Make("Mover");
    Transform& turner = Make("Turner");
    Transform& walker = Make("Walker");
    Transform& leader = Make("Leader");
    for (Transform* child : {&leader, &mover, &turner, &walker}) child->SetParent(&parent);
    // A child tweened before the parent moves, so its placement is taken earlier in the frame.
    tweens.Move(leader, {0, 0, -1}, 2.0f);
    c.moveParent(parent);
    const glm::vec3 start = mover.Position(), end(0, 4, 8);
    const glm::quat from = turner.Rotation(), facing = LookRotation({1, 0, 1});
    tweens.Move(mover, end, 2.0f);
    tweens.LookAlong(turner, {1, 0, 1}, 2.0f);
    const glm::vec3 leg[] = {{0, 0, 10}};
    tweens.Path(walker, leg, 2.0f, {.lookAhead = 0.001f});
    for (int frame = 1; frame <= Frames(2.0f); ++frame) {
      Frame();
      const float p = Eased(static_cast<float>(frame) * kDt / 2.0f);
      ASSERT_TRUE(Near(mover.Position(), start + (end - start) * p, 1e-3f)) << "frame " << frame;
      const glm::quat expected = glm::slerp(from, facing, p);
      ASSERT_GT(std::abs(glm::dot(turner.Rotation(), expected)), 1.0f - 1e-5f) << "frame " << frame;
      ASSERT_TRUE(Near(walker.Position(), glm::vec3(0, 0, 10) * p, 1e-3f)) << "frame " << frame;
      ASSERT_TRUE(Near(walker.Forward(), {0, 0, 1}, 1e-3f)) << "frame " << frame;
    }
    Destroy(parent.Object());
    Frame();
  }
}

// Ended tweens are left in place and packed away later; the handles of the others must
// keep reaching their own tweens through that, and the frame order must stay.
TEST_F(TweenTest, HandlesAndOrderSurviveThePackingOfEndedTweens) {
  Transform& box = Make("Box");
  std::vector<Tween> shortOnes, longOnes;
  std::vector<int> order;
  for (int i = 0; i < 40; ++i) {
    shortOnes.push_back(tweens.Value(nullptr, 0.0f, 1.0f, kDt * static_cast<float>(1 + i % 3), [](float) {}));
    longOnes.push_back(tweens.Value(nullptr, 0.0f, 1.0f, 3.0f, [&order, i](float) { order.push_back(i); }));
  }
  tweens.Move(box, {10, 0, 0}, 2.0f);
  const Tween later = tweens.Move(box, {0, 0, 10}, 1.0f);
  const Tween killed = longOnes[7];
  killed.Kill();
  Frame(4);  // every short one has ended and been packed away
  EXPECT_EQ(tweens.AliveCount(), 39 + 2);
  for (const Tween& t : shortOnes) EXPECT_FALSE(t.IsAlive());
  EXPECT_FALSE(killed.IsAlive());
  order.clear();
  Frame();
  std::vector<int> expected;
  for (int i = 0; i < 40; ++i)
    if (i != 7) expected.push_back(i);
  EXPECT_EQ(order, expected) << "still advanced in the order they were made";
  for (int i = 0; i < 40; ++i) EXPECT_EQ(longOnes[static_cast<size_t>(i)].IsPlaying(), i != 7);
  // A handle still changes its own tween: the later move is retargeted, and still wins.
  later.ChangeEndValue(glm::vec3(0, 5, 0), false);
  Frame(Frames(1.0f) - 5);
  EXPECT_EQ(box.Position(), glm::vec3(0, 5, 0));
  longOnes[3].Kill();
  order.clear();
  Frame();
  EXPECT_EQ(std::count(order.begin(), order.end(), 3), 0);
  EXPECT_EQ(order.size(), 38u);
}

// A path keeps up to four points in its record and more in a pooled buffer; either way it
// walks its own points after the packing of ended paths moved its record, and while new
// paths take the places and buffers the ended ones left.
TEST_F(TweenTest, PathsWalkTheirOwnPointsThroughThePackingOfEndedPaths) {
  struct Case {
    const char* name;
    int waypoints;
  };
  const Case cases[] = {{"points in the record", 3}, {"points in a pooled buffer", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<float>(c.waypoints);
    Transform& walker = Make("Walker");
    Transform& other = Make("Other");
    // Paths of one frame elsewhere, as long as the walker's: they end at once.
    auto shortPaths = [&] {
      std::vector<glm::vec3> far;
      for (int k = 1; k <= c.waypoints; ++k) far.push_back({-50.0f, static_cast<float>(k), -50.0f});
      for (int i = 0; i < 20; ++i) tweens.Path(other, far, kDt);
    };
    // A zigzag of legs of one length from the origin: at eased progress p the walker
    // stands at x = p * n, z on the zigzag.
    std::vector<glm::vec3> points;
    for (int k = 1; k <= c.waypoints; ++k) points.push_back({static_cast<float>(k), 0.0f, static_cast<float>(k % 2)});
    auto expected = [&](float t) {
      const float x = Eased(t) * n;
      const float along = x - std::floor(x);
      return glm::vec3(x, 0.0f, static_cast<int>(std::floor(x)) % 2 == 0 ? along : 1.0f - along);
    };
    shortPaths();
    std::vector<int> reports;
    const Tween path = tweens.Path(walker, points, 1.0f).OnWaypoint([&](int index) { reports.push_back(index); });
    Frame(Frames(0.25f));  // the short ones ended at once and were packed away
    EXPECT_TRUE(Near(walker.Position(), expected(0.25f)));
    shortPaths();  // in the places and buffers the first ones left
    Frame(Frames(0.25f));
    EXPECT_TRUE(Near(walker.Position(), expected(0.5f)));
    Frame(Frames(0.5f));
    EXPECT_FALSE(path.IsAlive());
    EXPECT_EQ(walker.Position(), points.back());
    EXPECT_EQ(static_cast<int>(reports.size()), c.waypoints + 1);
    Destroy(walker.Object());
    Destroy(other.Object());
    Frame();
  }
}

TEST_F(TweenTest, TweensMadeInAHandlerJoinAtTheNextFrame) {
  std::vector<std::string> calls;
  std::vector<float> values;
  Tween later;
  tweens.Value(nullptr, 0.0f, 1.0f, kDt, [](float) {}).OnComplete([&] {
    calls.push_back("first complete");
    later = Tweens()
                .Value(nullptr, 0.0f, 1.0f, 1.0f, [&](float v) { values.push_back(v); })
                .OnStart([&] { calls.push_back("second start"); });
  });
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"first complete"}));
  EXPECT_TRUE(values.empty());
  EXPECT_TRUE(later.IsPlaying());
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"first complete", "second start"}));
  ASSERT_EQ(values.size(), 1u);
  EXPECT_FLOAT_EQ(values[0], Eased(kDt)) << "its first frame advances it by one frame";
}

// --- time -------------------------------------------------------------------------------

TEST_F(TweenTest, NothingMovesOrCallsBackWhileTheClockIsFrozen) {
  world.clock.timeScale = 0.0f;
  Transform& t = Make("Frozen", {1, 1, 1});
  FakeLabel& label = t.Object().Add<FakeLabel>();
  int handlers = 0;
  float value = -1.0f;
  const glm::vec3 waypoints[] = {{5, 1, 1}};
  const Tween made[] = {
      tweens.Jump(t, {4, 1, 1}, 1.0f, 1, 0.0f),  // even a zero duration waits for time
      tweens.Path(t, waypoints, 0.5f),
      tweens.Scale(t, 3.0f, 0.5f),
      tweens.LookAlong(t, {1, 0, 0}, 0.5f),
      tweens.LocalX(t, 9.0f, 0.5f),
      tweens.Value(nullptr, 0.0f, 1.0f, 0.5f, [&](float v) { value = v; }),
      tweens.Counter(&label, 0, 50, 0.5f, [&](std::string_view s) { label.Show(s); }),
  };
  for (const Tween& tween : made)
    tween.OnStart([&] { ++handlers; }).OnWaypoint([&](int) { ++handlers; }).OnComplete([&] { ++handlers; });
  Frame(30);
  EXPECT_EQ(t.Position(), glm::vec3(1, 1, 1));
  EXPECT_EQ(t.LocalScale(), glm::vec3(1));
  EXPECT_TRUE(Near(t.Forward(), {0, 0, 1}));
  EXPECT_EQ(value, -1.0f);
  EXPECT_EQ(label.writes, 0);
  EXPECT_EQ(handlers, 0);
  world.clock.timeScale = 1.0f;
  Frame();
  EXPECT_NE(t.Position(), glm::vec3(1, 1, 1));
  EXPECT_GE(handlers, static_cast<int>(std::size(made)));
}

// --- ends -------------------------------------------------------------------------------

TEST_F(TweenTest, AKeptFinishedTweenIsReleasedWithItsTarget) {
  Transform& walker = Make("Walker");
  const Tween walk = tweens.Move(walker, {1, 0, 0}, 0.1f).SetAutoKill(false);
  Frame(Frames(0.1f) + 2);
  ASSERT_TRUE(walk.IsAlive()) << "kept after completion";
  const size_t alive = tweens.AliveCount();
  Destroy(walker.Object());
  Frame(2);
  EXPECT_FALSE(walk.IsAlive());
  EXPECT_EQ(tweens.AliveCount(), alive - 1) << "no slot is left behind";
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedEndsSilently) {
  struct Case {
    const char* name;
    std::function<Tween(Transform&, FakeLabel&, int& writes)> start;
  };
  const Case cases[] = {
      {"move of a transform",
       [](Transform& t, FakeLabel&, int&) { return Tweens().Move(t, {5, 0, 0}, 1.0f); }},
      {"value on a component",
       [](Transform&, FakeLabel& l, int& writes) {
         return Tweens().Value(&l, 0.0f, 1.0f, 1.0f, [&writes](float) { ++writes; });
       }},
      {"counter on a label",
       [](Transform&, FakeLabel& l, int& writes) {
         return Tweens().Counter(&l, 0, 100000, 1.0f, [&writes](std::string_view) { ++writes; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& t = Make("Doomed");
    FakeLabel& label = t.Object().Add<FakeLabel>();
    glm::vec3 late(0.0f);
    t.Object().Add<LatePosition>().out = &late;
    int writes = 0;
    int completions = 0;
    const Tween tween = c.start(t, label, writes).OnComplete([&] { ++completions; });
    Frame(4);
    const int writesBefore = writes;
    const glm::vec3 before = t.Position();
    // Marked now, gone at the end of the next frame: that frame's tweens already leave it.
    Destroy(t.Object());
    EXPECT_TRUE(tween.IsAlive());
    Frame();
    EXPECT_EQ(late, before);
    EXPECT_EQ(writes, writesBefore);
    EXPECT_FALSE(tween.IsAlive());
    Frame(Frames(1.0f));
    EXPECT_EQ(completions, 0);
  }
}

// A frame follows the address a tween's target had, unless the target's slot may have been
// released since the tween last looked. Whatever order of events frees a target, an object
// made in its block afterwards (the pool hands the same block out again) is never written.
TEST_F(TweenTest, AnObjectMadeWhereADestroyedTargetWasIsNeverWrittenByItsTweens) {
  struct Target {
    Transform& t;
    RigidBody& body;
    FakeLabel& label;
    Image& image;
  };
  const auto makeTarget = [&](const char* name) {
    Transform& t = Make(name, {1, 0, 0});
    RigidBody& body = t.Object().Add<RigidBody>();
    body.useGravity = false;
    return Target{t, body, t.Object().Add<FakeLabel>(), t.Object().Add<Image>()};
  };
  int calls = 0;  // of every setter
  struct Kind {
    const char* name;
    std::function<Tween(Target&)> start;
  };
  const glm::vec3 waypoints[] = {{1, 0, 9}, {9, 0, 9}};
  const Kind kinds[] = {
      {"move", [](Target& x) { return Tweens().Move(x.t, {9, 0, 0}, 100.0f); }},
      {"path", [&](Target& x) { return Tweens().Path(x.t, waypoints, 100.0f, {true, 0.1f, 10}); }},
      {"turn", [](Target& x) { return Tweens().LookAlong(x.t, {1, 0, 0}, 100.0f); }},
      {"scale", [](Target& x) { return Tweens().Scale(x.t, 3.0f, 100.0f); }},
      {"body move", [](Target& x) { return Tweens().Move(x.body, {9, 0, 0}, 100.0f); }},
      {"setter", [&](Target& x) { return Tweens().Value(&x.label, 0.0f, 1.0f, 100.0f, [&](float) { ++calls; }); }},
      {"counter",
       [&](Target& x) { return Tweens().Counter(&x.label, 0, 100000, 100.0f, [&](std::string_view) { ++calls; }); }},
      {"float in place", [](Target& x) { return Tweens().Value(&x.label, &x.label.level, 0.0f, 1.0f, 100.0f); }},
      {"fade", [](Target& x) { return Tweens().Fade(x.image, 0.0f, 100.0f); }},
  };
  // Made before every other tween, so it runs first; while `fail` is set it throws out of
  // the frame, which then checks none of the tweens behind it.
  bool fail = false;
  const Tween thrower = tweens.Value(nullptr, 0.0f, 1.0f, 1e6f, [&](float) {
    if (fail) throw std::runtime_error("a setter failed");
  });
  const auto failingFrame = [&] {
    fail = true;
    EXPECT_THROW(tweens.Update(kDt), std::runtime_error);
    fail = false;
  };
  // Destroyed by a handler that runs after the target's tween in the frame, so no tween looks
  // at it again before it is freed at the frame's end.
  const auto destroyAfterItsTweens = [&](Target& x) {
    tweens.Value(nullptr, 0.0f, 1.0f, kDt, [](float) {}).OnComplete([&x] { Destroy(x.t.Object()); });
    Frame();
  };
  struct Timing {
    const char* name;
    std::function<void(Target&)> free;  // frees the target; a frame with time may follow
  };
  const Timing timings[] = {
      {"by a handler after its tweens ran", destroyAfterItsTweens},
      {"while the clock is frozen",
       [&](Target& x) {
         world.clock.timeScale = 0.0f;
         Destroy(x.t.Object());
         Frame(3);
       }},
      {"behind frames that failed before reaching it",
       [&](Target& x) {
         failingFrame();
         world.clock.timeScale = 0.0f;
         Destroy(x.t.Object());
         Frame();
         failingFrame();
       }},
      {"after the count of frames wrapped round", [&](Target& x) {
         const int before = calls;
         Frame(600);
         EXPECT_TRUE(x.t.Position() != glm::vec3(1, 0, 0) || calls > before || x.label.level > 0.0f ||
                     x.image.color.w < 1.0f || x.t.LocalScale() != glm::vec3(1) ||
                     x.t.Rotation() != glm::quat(1, 0, 0, 0))
             << "a live target is written all along";
         destroyAfterItsTweens(x);
       }},
  };
  for (const Timing& timing : timings) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + ", destroyed " + timing.name);
      Target target = makeTarget("Target");
      const SceneObject* block = &target.t.Object();
      const Tween tween = kind.start(target);
      Frame(2);
      timing.free(target);
      Target heir = makeTarget("Heir");
      if (ScenePool::Pooled(sizeof(SceneObject))) {
        EXPECT_EQ(&heir.t.Object(), block) << "made in the same block";
      }
      const int callsBefore = calls;
      Frame(2);
      world.clock.timeScale = 1.0f;
      Frame(3);
      EXPECT_FALSE(tween.IsAlive());
      EXPECT_EQ(heir.t.Position(), glm::vec3(1, 0, 0));
      EXPECT_EQ(heir.t.Rotation(), glm::quat(1, 0, 0, 0));
      EXPECT_EQ(heir.t.LocalScale(), glm::vec3(1));
      EXPECT_EQ(heir.label.level, 0.0f);
      EXPECT_EQ(heir.image.color.w, 1.0f);
      EXPECT_EQ(calls, callsBefore);
      Destroy(heir.t.Object());
      Frame();
    }
  }
  EXPECT_TRUE(thrower.IsAlive());
}

// A scene loaded by a handler in the middle of the tween phase frees every object at once;
// the phase goes on over the ended tweens, and the new scene's objects, made in the freed
// blocks, are never written by the old scene's tweens.
class TweenSceneTest : public AssetWorldTest {};

TEST_F(TweenSceneTest, ASceneLoadedByAHandlerMidFrameLeavesTheNewObjectsAlone) {
  assets.Write("scenes/Yard.json", R"({"objects": [{"name": "Walker", "position": [1, 0, 0]}]})");
  Load("Yard");
  TweenSystem& tweens = world.tweens();
  SceneObject* walker = world.Find("Walker");
  ASSERT_TRUE(walker);
  const Tween before = tweens.Move(walker->transform, {9, 0, 0}, 100.0f);
  tweens.Value(nullptr, 0.0f, 1.0f, 1.0f / 64.0f, [](float) {}).OnComplete([&] { world.LoadSceneNow("Yard"); });
  const Tween after = tweens.Scale(walker->transform, 3.0f, 100.0f);
  Step(1, 1.0f / 64.0f);
  SceneObject* heir = world.Find("Walker");
  ASSERT_TRUE(heir);
  EXPECT_FALSE(before.IsAlive());
  EXPECT_FALSE(after.IsAlive());
  Step(3, 1.0f / 64.0f);
  EXPECT_EQ(heir->transform.Position(), glm::vec3(1, 0, 0));
  EXPECT_EQ(heir->transform.LocalScale(), glm::vec3(1));
  EXPECT_EQ(tweens.AliveCount(), 0);
}

// A tween made with a Ref to a target that is already gone never writes, not even to what
// was made in the target's place.
TEST_F(TweenTest, ATweenMadeForAGoneTargetNeverWrites) {
  struct Case {
    const char* name;
    std::function<Tween(Ref<Component>, FakeLabel& heir, int& calls)> start;
  };
  const Case cases[] = {
      {"setter",
       [](Ref<Component> gone, FakeLabel&, int& calls) {
         return Tweens().Value(gone, 0.0f, 1.0f, 1.0f, [&calls](float) { ++calls; });
       }},
      {"counter",
       [](Ref<Component> gone, FakeLabel&, int& calls) {
         return Tweens().Counter(gone, 0, 100, 1.0f, [&calls](std::string_view) { ++calls; });
       }},
      {"float in place",
       [](Ref<Component> gone, FakeLabel& heir, int&) { return Tweens().Value(gone, &heir.level, 0.0f, 1.0f, 1.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform& t = Make("Gone");
    const Ref<Component> gone(t.Object().Add<FakeLabel>());
    Destroy(t.Object());
    Frame();
    FakeLabel& heir = Make("Heir").Object().Add<FakeLabel>();
    int calls = 0;
    const Tween tween = c.start(gone, heir, calls);
    Frame(3);
    EXPECT_FALSE(tween.IsAlive());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(heir.level, 0.0f);
    Destroy(heir.Object());
    Frame();
  }
}

TEST_F(TweenTest, KillEndsSilentlyByHandleOrByTarget) {
  Transform& a = Make("A");
  Transform& b = Make("B");
  Image& image = b.Object().Add<Image>();
  int completions = 0;
  auto count = [&] { ++completions; };
  const Tween byHandle = tweens.Move(a, {1, 0, 0}, 0.25f).OnComplete(count);
  const Tween aScale = tweens.Scale(a, 2.0f, 0.25f).OnComplete(count);
  const Tween bMove = tweens.Move(b, {1, 0, 0}, 0.25f).OnComplete(count);
  const Tween bFade = tweens.Fade(image, 1.0f, 0.25f).OnComplete(count);
  Frame();
  byHandle.Kill();
  EXPECT_FALSE(byHandle.IsAlive());
  EXPECT_EQ(tweens.KillTweensOf(b.Object()), 1);
  EXPECT_FALSE(bMove.IsAlive());
  EXPECT_TRUE(bFade.IsAlive()) << "the fade targets the image, not the object";
  EXPECT_EQ(tweens.KillTweensOf(image), 1);
  Frame(Frames(0.25f));
  EXPECT_EQ(completions, 1) << "only the scale of A was left to complete";
  EXPECT_FALSE(aScale.IsAlive());
  EXPECT_EQ(tweens.AliveCount(), 0);
}

TEST_F(TweenTest, AHandleOfAGoneTweenNeverReachesTheTweenThatReusedItsSlot) {
  float first = 0.0f;
  float second = 0.0f;
  const Tween old = tweens.Value(nullptr, 0.0f, 1.0f, kDt, [&](float v) { first = v; });
  Frame(2);  // completed and swept: its slot is free
  EXPECT_FALSE(old.IsAlive());
  const Tween fresh = tweens.Value(nullptr, 0.0f, 1.0f, 1.0f, [&](float v) { second = v; });
  int starts = 0;
  old.OnStart([&] { ++starts; }).SetAutoKill(false).Restart();
  old.Kill();
  Frame();
  EXPECT_TRUE(fresh.IsAlive());
  EXPECT_EQ(starts, 0);
  EXPECT_GT(second, 0.0f);
  EXPECT_EQ(first, 1.0f);
  EXPECT_FALSE(Tween().IsAlive());
}

TEST_F(TweenTest, ClearEndsEveryTweenSilently) {
  Transform& t = Make("T");
  int completions = 0;
  const Tween kept = tweens.Move(t, {1, 0, 0}, kDt).SetAutoKill(false).OnComplete([&] { ++completions; });
  tweens.Scale(t, 2.0f, 1.0f).OnComplete([&] { ++completions; });
  Frame();
  tweens.Clear();
  EXPECT_FALSE(kept.IsAlive());
  Frame(Frames(1.0f));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(tweens.AliveCount(), 0);
}

TEST_F(TweenTest, AnErrorInAHandlerIsLoggedAndTheOtherTweensGoOn) {
  Transform& crate = Make("Crate");
  bool otherCompleted = false;
  tweens.Move(crate, {1, 0, 0}, kDt).OnComplete([] { throw std::out_of_range("no case for this value"); });
  tweens.Value(nullptr, 0.0f, 1.0f, kDt, [](float) {}).OnComplete([&] { otherCompleted = true; });
  Frame();
  EXPECT_TRUE(Log::Contains("Crate: tween completion handler: no case for this value"));
  EXPECT_TRUE(otherCompleted);
}

// --- counter text -----------------------------------------------------------------------

// A locale that groups with '.', as German does; installed globally while a test runs.
class DotGrouping : public std::numpunct<char> {
 protected:
  char do_thousands_sep() const override { return '.'; }
  char do_decimal_point() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

class GermanLocale {
 public:
  GermanLocale() : previous_(std::locale::global(Pick())) {}
  ~GermanLocale() { std::locale::global(previous_); }

 private:
  static std::locale Pick() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      try {
        return std::locale(name);
      } catch (const std::runtime_error&) {
      }
    }
    return std::locale(std::locale::classic(), new DotGrouping);
  }
  std::locale previous_;
};

TEST(FormatThousands, GroupsDigitsByThreeWithCommasWhateverTheLocale) {
  const GermanLocale german;
  ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).thousands_sep(), '.');
  struct Case {
    int value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},           {7, "7"},
      {999, "999"},       {1000, "1,000"},
      {12345, "12,345"},  {100000, "100,000"},
      {1234567, "1,234,567"}, {-1, "-1"},
      {-999, "-999"},     {-1234, "-1,234"},
      {INT_MAX, "2,147,483,647"}, {INT_MIN, "-2,147,483,648"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

TEST_F(TweenTest, ACounterShowsEachNewNumberGroupedAndEndsOnItsTarget) {
  const GermanLocale german;
  struct Case {
    int from;
    int to;
    const char* last;
  };
  const Case cases[] = {{0, 12345, "12,345"}, {1000, -1234, "-1,234"}, {5, 5, "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    Transform& hud = Make("Money");
    FakeLabel& label = hud.Object().Add<FakeLabel>();
    std::vector<std::string> shown;
    tweens.Counter(&label, c.from, c.to, 1.5f, [&](std::string_view s) { shown.emplace_back(s); });
    Frame(Frames(1.5f) + 2);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.last);
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << "written only on change";
    Destroy(hud.Object());
    Frame();
  }
}

// --- memory -----------------------------------------------------------------------------

// Game-like traffic: banknotes jumping and being made again on landing, a kept walking
// move retargeted and restarted on arrival, a path, a counter and a fade.
TEST_F(TweenTest, AWarmFrameAllocatesNothing) {
  struct Banknote {
    Transform* transform;
    void Fly() {
      transform->SetPosition({0, 0, 0});
      Tweens().Jump(*transform, {3, 0, 1}, 1.0f, 1, 0.3f).OnComplete([this] { Fly(); });
    }
  };
  struct Walker {
    Transform* transform;
    Tween walk;
    int leg = 0;
    void Arrive() {
      ++leg;
      walk.ChangeEndValue(glm::vec3(static_cast<float>(leg % 3), 0, 2)).Restart();
    }
  };
  struct PathWalker {
    Transform* transform;
    void Walk() {
      const glm::vec3 points[] = {{0, 0, 4}, {4, 0, 4}, {4, 0, 8}};
      transform->SetPosition({0, 0, 0});
      Tweens()
          .Path(*transform, points, 0.4f, {.lookAhead = 0.001f})
          .OnWaypoint([](int) {})
          .OnComplete([this] { Walk(); });
    }
  };
  std::vector<Banknote> notes;
  for (int i = 0; i < 20; ++i) notes.push_back({&Make("Note" + std::to_string(i))});
  Walker walker{&Make("Walker"), Tween()};
  PathWalker pathWalker{&Make("PathWalker")};
  FakeLabel& label = walker.transform->Object().Add<FakeLabel>();
  Image& image = walker.transform->Object().Add<Image>();
  for (Banknote& note : notes) note.Fly();
  walker.walk = tweens.Move(*walker.transform, {0, 0, 2}, 0.25f).SetAutoKill(false).OnComplete([&] {
    walker.Arrive();
  });
  pathWalker.Walk();
  tweens.Counter(&label, 0, 1000000, 100.0f, [&](std::string_view s) { label.Show(s); });
  tweens.Fade(image, 1.0f, 100.0f);

  Frame(120);
  const AllocationScope allocations;
  for (int frame = 0; frame < 300; ++frame) tweens.Update(kDt);
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_GT(walker.leg, 10);
  EXPECT_GT(label.writes, 100);
}

}  // namespace
}  // namespace relic::testing
