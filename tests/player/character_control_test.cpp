// Joystick movement of the player: speed and facing, the idle and run requests, the frozen
// clock, the fall out of the world, the car-trip switches and the one global player.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "flow/level_loader.h"
#include "flow/level_manager.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "player/character_status.h"
#include "support/alloc_counter.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

constexpr float kDt = 0.02f;  // one physics step per frame
constexpr float kTolerance = 1e-4f;

class LostCounter : public Component {
 public:
  int lost = 0;
  void Lost() { ++lost; }
};

// Input is shared by the whole program: a fresh stick of radius 100 without a dead zone,
// so a knob offset reads exactly as the axes; the settings are put back afterwards.
struct FreshStick {
  float radius, deadZone;
  FreshStick() : radius(Input::Joystick().radius), deadZone(Input::Joystick().deadZone) {
    Input::Reset();
    Input::Joystick().radius = 100.0f;
    Input::Joystick().deadZone = 0.0f;
  }
  ~FreshStick() {
    Input::Reset();
    Input::Joystick().radius = radius;
    Input::Joystick().deadZone = deadZone;
  }
};

// A game scene's worth of player: the level manager, the status hub, and the player with
// its body, state machine, animation driver, digging effect and movement.
class CharacterControlTest : public FreshStick, public WorldTest {
 protected:
  LevelManager& level = world.CreateObject("LevelManager").Add<LevelManager>();
  LostCounter& counter = world.CreateObject("Counter").Add<LostCounter>();
  CharacterStatus& hub = world.CreateObject("Status").Add<CharacterStatus>();
  SceneObject& player = world.CreateObject("Player");
  RigidBody& body = player.Add<RigidBody>();
  Animator& animator = player.Add<Animator>("player");
  AnimatorController& anim = player.Add<AnimatorController>();
  CharacterControl& control = player.Add<CharacterControl>();
  ParticleEffect& effect = world.CreateObject("WorkEffect", &player.transform).Add<ParticleEffect>();

  void SetUp() override {
    level.LevelLoader = std::make_shared<LevelLoader>();
    level.OnLevelLost.Add(&counter, &LostCounter::Lost);
    body.isKinematic = true;  // moved by MoveTo alone
    anim.workEffect = &effect;
    effect.playOnStart = false;
    control._playerSpeed = 4.0f;
    control._rotationSpeed = 1000.0f;  // turns fully in one frame unless a test says otherwise
    world.clock.timeScale = 1.0f;      // the level has started
    Step(1, kDt);
  }

  // Holds the on-screen stick at a deflection (y up); zero releases it.
  static void Deflect(glm::vec2 value) {
    Input::PointerUp(1, 10.0);
    if (value == glm::vec2(0.0f)) return;
    Input::PointerDown(1, 500.0f, 500.0f, 20.0);
    Input::PointerMove(1, 500.0f + value.x * 100.0f, 500.0f - value.y * 100.0f);
  }
  void ClearParameters() {
    for (const char* p : {"IsRun", "Work", "Idle", "Walk"}) animator.SetBool(p, false);
  }
  glm::vec3 Position() const { return player.transform.Position(); }
  glm::vec3 Forward() const { return player.transform.Forward(); }
};

void ExpectVec(glm::vec3 actual, glm::vec3 expected, const std::string& where) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << where;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << where;
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << where;
}

TEST_F(CharacterControlTest, DeflectionMovesAtSpeedInTheGroundPlaneAndTurnsAlongIt) {
  struct Case {
    const char* name;
    glm::vec2 stick;
    glm::vec3 facing;
  } cases[] = {
      {"right", {1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {"left", {-1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
      {"up is world +Z", {0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
      {"half right is half speed", {0.5f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {"diagonal", {-0.6f, -0.8f}, {-0.6f, 0.0f, -0.8f}},
  };
  constexpr int frames = 10;
  for (const Case& c : cases) {
    player.transform.SetPosition({0.0f, 1.0f, 0.0f});
    player.transform.SetLocalRotation(FromEuler({0.0f, 30.0f, 0.0f}));
    Deflect(c.stick);
    Step(frames, kDt);
    Deflect({0.0f, 0.0f});
    Step(1, kDt);  // the last move request lands at this frame's physics step
    const glm::vec3 expected = glm::vec3(c.stick.x, 0.0f, c.stick.y) * (frames * kDt * 4.0f);
    ExpectVec(Position(), glm::vec3(0.0f, 1.0f, 0.0f) + expected, c.name);
    ExpectVec(Forward(), c.facing, c.name);
  }
}

// A quick press-and-drag: the press and the finger's moves all arrive before one frame. The
// stick anchors at the press point, so that very frame moves the player along the drag.
TEST_F(CharacterControlTest, APressAndItsDragInOneFrameSteerFromThePressPoint) {
  player.transform.SetPosition({0.0f, 1.0f, 0.0f});
  Input::PointerDown(7, 300.0f, 400.0f, 1.0);
  Input::PointerMove(7, 330.0f, 400.0f);
  Input::PointerMove(7, 360.0f, 400.0f);  // 60 px right of the press: 0.6 on a stick of 100
  EXPECT_EQ(Input::Joystick().Centre(), glm::vec2(300.0f, 400.0f));
  Step(1, kDt);
  ExpectVec(Position(), {0.6f * kDt * 4.0f, 1.0f, 0.0f}, "the first frame moves");
  ExpectVec(Forward(), {1.0f, 0.0f, 0.0f}, "and turns along the drag");
}

TEST_F(CharacterControlTest, TheTurnIsASlerpByRotationSpeedTimesFrameTimeCappedAtOne) {
  struct Case {
    float fraction;  // _rotationSpeed x frame time
    float degreesTurned;
  } cases[] = {{0.25f, 22.5f}, {0.5f, 45.0f}, {1.0f, 90.0f}, {3.0f, 90.0f}};
  for (const Case& c : cases) {
    player.transform.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));  // facing +Z
    control._rotationSpeed = c.fraction / kDt;
    Deflect({1.0f, 0.0f});  // towards +X, a quarter turn away
    Step(1, kDt);
    const float turned = glm::degrees(std::atan2(Forward().x, Forward().z));
    EXPECT_NEAR(turned, c.degreesTurned, 0.01f) << "fraction " << c.fraction;
    EXPECT_NEAR(Forward().y, 0.0f, kTolerance) << "turns about the vertical only";
  }
}

TEST_F(CharacterControlTest, AReleasedStickRequestsIdleEveryFrameAndNothingMoves) {
  player.transform.SetPosition({2.0f, 0.5f, -1.0f});
  player.transform.SetLocalRotation(FromEuler({0.0f, 70.0f, 0.0f}));
  const glm::quat rotation = player.transform.LocalRotation();
  for (int frame = 0; frame < 5; ++frame) {
    ClearParameters();
    Step(1, kDt);
    EXPECT_TRUE(animator.GetBool("Idle")) << "frame " << frame;
    EXPECT_FALSE(animator.GetBool("IsRun")) << "frame " << frame;
  }
  ExpectVec(Position(), {2.0f, 0.5f, -1.0f}, "released");
  EXPECT_EQ(player.transform.LocalRotation(), rotation);
  EXPECT_FALSE(body.HasPendingMove());
}

TEST_F(CharacterControlTest, AFrozenClockRequestsTheRunButNeitherMovesNorTurns) {
  world.clock.timeScale = 0.0f;  // the level waits behind its menu
  const glm::quat rotation = player.transform.LocalRotation();
  const glm::vec3 start = Position();
  Deflect({1.0f, 0.0f});
  for (int frame = 0; frame < 5; ++frame) {
    ClearParameters();
    Step(1, kDt);
    EXPECT_TRUE(animator.GetBool("IsRun")) << "frame " << frame;
  }
  ExpectVec(Position(), start, "frozen");
  EXPECT_EQ(player.transform.LocalRotation(), rotation);
}

TEST_F(CharacterControlTest, FallingBelowTheKillHeightLosesTheLevelOnceAndEndsTheUpdate) {
  body.isKinematic = false;  // nothing below: gravity takes the player
  control.teleporting = true;
  control.timerTeleport = 100.0f;
  Step(20, kDt);
  EXPECT_EQ(counter.lost, 0) << "above -2 the level goes on";
  EXPECT_GT(Position().y, CharacterControl::kKillHeight);
  EXPECT_NEAR(control.time, 20 * kDt, kTolerance) << "the stop's wait counts";
  Step(30, kDt);
  ASSERT_LT(Position().y, CharacterControl::kKillHeight);
  EXPECT_EQ(counter.lost, 1);
  const float waited = control.time;

  // Fallen: the stick, the wait and the check itself are over.
  ClearParameters();
  Deflect({1.0f, 0.0f});
  Step(60, kDt);
  EXPECT_EQ(counter.lost, 1) << "the loss is reported once";
  EXPECT_FALSE(animator.GetBool("IsRun")) << "no more animation requests";
  EXPECT_FALSE(body.HasPendingMove());
  EXPECT_EQ(control.time, waited) << "the wait on the stop is not completed";
}

TEST_F(CharacterControlTest, WithoutCanMoveTheStickIsIgnoredButTheFallCheckRuns) {
  control.canMove = false;
  animator.SetBool("Idle", true);  // as the trip left it
  animator.SetBool("IsRun", false);
  const glm::vec3 start = Position();
  Deflect({0.0f, 1.0f});
  Step(10, kDt);
  EXPECT_TRUE(animator.GetBool("Idle"));
  EXPECT_FALSE(animator.GetBool("IsRun"));
  ExpectVec(Position(), start, "no move during a trip");
  Deflect({0.0f, 0.0f});
  ClearParameters();
  Step(1, kDt);
  EXPECT_FALSE(animator.GetBool("Idle")) << "a released stick asks for nothing either";

  player.transform.SetPosition({0.0f, -2.5f, 0.0f});
  Step(1, kDt);
  EXPECT_EQ(counter.lost, 1);
}

TEST_F(CharacterControlTest, TheStopsWaitCountsGameTimeUpToTheTimer) {
  control.teleporting = true;
  control.timerTeleport = 1.0f;
  Step(10, kDt);
  EXPECT_NEAR(control.time, 10 * kDt, kTolerance);
  world.clock.timeScale = 0.0f;
  Step(10, kDt);
  EXPECT_NEAR(control.time, 10 * kDt, kTolerance) << "a frozen clock adds nothing";
  world.clock.timeScale = 1.0f;
  control.teleporting = false;
  Step(10, kDt);
  EXPECT_NEAR(control.time, 10 * kDt, kTolerance) << "counted only while waiting on a stop";
}

TEST_F(CharacterControlTest, StartAttachesTheArrivalAndDepartureHandlers) {
  EXPECT_EQ(hub.ArriveCar.Count(), 1u);
  EXPECT_EQ(hub.OutCar.Count(), 1u);
  EXPECT_EQ(hub.InCar.Count(), 0u);
  // Raising them leaves movement working.
  hub.GetOutCar();
  hub.ArrivingCar();
  Deflect({1.0f, 0.0f});
  Step(2, kDt);
  EXPECT_GT(Position().x, 0.0f);
}

TEST_F(CharacterControlTest, TheFirstPlayerKeepsTheSlotAndASecondIsReported) {
  EXPECT_EQ(CharacterControl::Instance.Get(), &control);
  SceneObject& second = world.CreateObject("Player (1)");
  second.Add<RigidBody>().isKinematic = true;
  second.Add<Animator>("player");
  second.Add<AnimatorController>().workEffect = &effect;
  CharacterControl& other = second.Add<CharacterControl>();
  other._playerSpeed = 4.0f;
  EXPECT_EQ(CharacterControl::Instance.Get(), &control);
  EXPECT_EQ(Log::Count("Double script CharacterControl on Player & Player (1)"), 1);

  // The unregistered one still starts and moves.
  Deflect({1.0f, 0.0f});
  Step(3, kDt);
  EXPECT_GT(second.transform.Position().x, 0.0f);
  EXPECT_EQ(hub.ArriveCar.Count(), 2u);

  // Once the registered player is gone, the slot counts as empty for the next one.
  world.Destroy(player);
  Step(1, kDt);
  CharacterControl& third = world.CreateObject("Player (2)").Add<CharacterControl>();
  EXPECT_EQ(CharacterControl::Instance.Get(), &third);
}

TEST_F(CharacterControlTest, AFrameOfMovementOrIdlingAllocatesNothing) {
  anim.haveFinds = true;
  for (glm::vec2 stick : {glm::vec2(0.6f, -0.8f), glm::vec2(0.0f)}) {
    Deflect(stick);
    Step(2, kDt);  // warmed up: every lookup and report has happened once
    const AllocationScope scope;
    for (int frame = 0; frame < 10; ++frame) control.OnFrame();
    EXPECT_EQ(scope.Count(), 0) << "stick " << stick.x << "," << stick.y;
  }
}

class CharacterControlSceneTest : public WorldTest {};

TEST_F(CharacterControlSceneTest, SceneFilesSetTheTuningValues) {
  auto roots = world.assets().BuildFromText("player", R"({"objects": [
    {"name": "Arrival"},
    {"name": "Player", "components": [{"type": "CharacterControl", "_playerSpeed": 6.5,
      "_rotationSpeed": 12, "timerTeleport": 1.5, "carOutPosition": "Arrival"}]}
  ]})");
  world.AdoptScene("player", roots);
  auto* control = world.Find("Player")->Get<CharacterControl>();
  ASSERT_NE(control, nullptr);
  EXPECT_FLOAT_EQ(control->_playerSpeed, 6.5f);
  EXPECT_FLOAT_EQ(control->_rotationSpeed, 12.0f);
  EXPECT_FLOAT_EQ(control->timerTeleport, 1.5f);
  EXPECT_EQ(control->carOutPosition.Get(), &world.Find("Arrival")->transform);
  EXPECT_TRUE(control->canMove);
  EXPECT_FALSE(control->teleporting);
}

}  // namespace
}  // namespace relic::testing
