// The camera rig: the four modes, a missing target, the level's win and loss.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "flow/level_manager.h"
#include "platform/effects.h"
#include "player/cam_follower.h"
#include "support/alloc_counter.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

constexpr float kTolerance = 1e-3f;
// A frame of 1/60 s is deliberately not a whole number of 0.02 s physics steps, the unit in which
// the Vector mode's speed is applied.
constexpr float kFrame = 1.0f / 60.0f;

// Compares each axis separately, so a failure names the one that is off along with the case.
void ExpectVec(glm::vec3 actual, glm::vec3 expected, const std::string& where) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << where;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << where;
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << where;
}

// Moves its object by a fixed amount in every frame update.
class Walker : public Component {
 public:
  // Distance per frame, not per second, which makes the expected lag of a late camera exactly one
  // step.
  glm::vec3 step{0.0f};
  void OnFrame() override { GetTransform().SetLocalPosition(GetTransform().LocalPosition() + step); }
};

// The world owns the objects; the fixture keeps plain pointers, filled in the constructor's body.
// Tests share one starting picture: the camera at (1, 2, 3) and its target at (4, 1, 6).
class CamFollowerTest : public WorldTest {
 protected:
  CamFollowerTest() {
    level = &world.CreateObject("Level").Add<LevelManager>();
    cameraObject = &world.CreateObject("Camera");
    cameraObject->transform.SetLocalPosition({1.0f, 2.0f, 3.0f});
    rig = &cameraObject->Add<CamFollower>();
    player = &world.CreateObject("Player");
    player->transform.SetLocalPosition({4.0f, 1.0f, 6.0f});
    rig->Target = player->transform;
    Step();  // started; the level manager froze the clock at its creation
    // Without this the clock would stay frozen, and modes that use scaled time, such as MovePoint,
    // would not move.
    world.clock.timeScale = 1.0f;
  }

  Transform& Cam() { return cameraObject->transform; }

  LevelManager* level = nullptr;
  SceneObject* cameraObject = nullptr;
  CamFollower* rig = nullptr;
  SceneObject* player = nullptr;
};

TEST_F(CamFollowerTest, ANewRigHasTheSceneDefaultsAndLeavesTheCameraAlone) {
  EXPECT_EQ(rig->_typeCam, TypeCam::NotWork);
  EXPECT_FLOAT_EQ(rig->_distance, 2.0f);
  EXPECT_FLOAT_EQ(rig->_height, 2.0f);
  EXPECT_FLOAT_EQ(rig->_heightDamping, 2.0f);
  EXPECT_FLOAT_EQ(rig->_rotationDamping, 0.6f);
  EXPECT_FLOAT_EQ(rig->_speedVector, 0.0f);
  EXPECT_FLOAT_EQ(rig->_vectorY, 10.0f);
  EXPECT_FLOAT_EQ(rig->_vectorZ, 10.0f);
  EXPECT_FLOAT_EQ(rig->_vectorX, 0.0f);
  EXPECT_FALSE(rig->_vectorXFrom0);
  EXPECT_FALSE(rig->_lookAtTarget);
  EXPECT_FALSE(rig->_dropTarget);
  // The target moves away below, and the rotation is compared exactly, so any turn at all in the
  // NotWork mode is caught.
  const glm::quat rotation = Cam().Rotation();
  player->transform.SetLocalPosition({-5.0f, 0.0f, 9.0f});
  Step(10);
  ExpectVec(Cam().Position(), {1.0f, 2.0f, 3.0f}, "NotWork");
  EXPECT_EQ(Cam().Rotation(), rotation);
}

// Where the camera ends up, from (1, 2, 3), with the player at (4, 1, 6).
TEST_F(CamFollowerTest, ModesMoveTheCameraOrLeaveItWhereItIs) {
  struct Case {
    const char* name;
    std::function<void(CamFollower&, SceneObject& player)> setUp;
    float timeScale;
    int frames;
    glm::vec3 expected;
  } cases[] = {
      {"Vector with _speedVector 0 never moves",
       [](CamFollower& r, SceneObject&) { r._typeCam = TypeCam::Vector; }, 1.0f, 30,
       {1.0f, 2.0f, 3.0f}},
      {"Vector with speed x step = 1 jumps onto the goal",
       [](CamFollower& r, SceneObject&) {
         // The goal is the target plus _vectorX and _vectorY, minus _vectorZ: (4 + 0, 1 + 10, 6 -
         // 10) = (4, 11, -4). A speed of 50 times the 0.02 s step is 1, the whole way in one go.
         r._typeCam = TypeCam::Vector;
         r._speedVector = 50.0f;
       },
       1.0f, 1, {4.0f, 11.0f, -4.0f}},
      {"Vector with speed x step above 1 lands on the goal, not beyond",
       [](CamFollower& r, SceneObject&) {
         // 500 x 0.02 is 10, which must count as 1. The negative _vectorZ puts the camera on the
         // other side: 6 + 1 = 7.
         r._typeCam = TypeCam::Vector;
         r._speedVector = 500.0f;
         r._vectorX = 2.0f;
         r._vectorY = 3.0f;
         r._vectorZ = -1.0f;
       },
       1.0f, 1, {6.0f, 4.0f, 7.0f}},
      {"Vector with _vectorXFrom0 holds the fixed X",
       [](CamFollower& r, SceneObject&) {
         // X is taken as it stands, -7, instead of being added to the target's 4, which would give
         // -3; Y and Z still follow the target.
         r._typeCam = TypeCam::Vector;
         r._speedVector = 50.0f;
         r._vectorX = -7.0f;
         r._vectorXFrom0 = true;
       },
       1.0f, 1, {-7.0f, 11.0f, -4.0f}},
      {"Vector keeps approaching at time scale 0: half the way per physics step of real time",
       [](CamFollower& r, SceneObject&) {
         // The goal (4, 11, -4) is 3, 9 and -7 away from the start. The expected row covers 1 -
         // 0.5^2.5 = 0.8232233 of each distance.
         r._typeCam = TypeCam::Vector;
         r._speedVector = 25.0f;
       },
       // 3 frames of 1/60 s are 2.5 physics steps: 0.5^2.5 of the way is left.
       0.0f, 3, {1.0f + 3.0f * 0.8232233f, 2.0f + 9.0f * 0.8232233f, 3.0f - 7.0f * 0.8232233f}},
      {"an unset target keeps the camera still",
       [](CamFollower& r, SceneObject&) {
         // With this speed a target would pull the camera to its goal in the first frame, so
         // standing still shows that the empty reference was noticed.
         r._typeCam = TypeCam::Vector;
         r._speedVector = 50.0f;
         r.Target.Reset();
       },
       1.0f, 3, {1.0f, 2.0f, 3.0f}},
      {"MovePoint moves at most its speed times the frame time",
       [](CamFollower& r, SceneObject& p) {
         // The target is moved 10 units straight ahead along z, so 30 frames of 0.1 make 3 and the
         // camera ends at z = 6.
         r._typeCam = TypeCam::MovePoint;
         r._speedMovePoint = 6.0f;  // 0.1 per frame
         p.transform.SetLocalPosition({1.0f, 2.0f, 13.0f});
       },
       1.0f, 30, {1.0f, 2.0f, 6.0f}},
      {"MovePoint lands on the target without overshooting",
       [](CamFollower& r, SceneObject&) {
         // The allowance of 100 units per frame is far above the distance of about 4.4, so the
         // move has to be cut short at the target.
         r._typeCam = TypeCam::MovePoint;
         r._speedMovePoint = 6000.0f;
       },
       1.0f, 2, {4.0f, 1.0f, 6.0f}},
      {"MovePoint stands still at time scale 0",
       [](CamFollower& r, SceneObject&) {
         // MovePoint runs on scaled time, unlike Vector above, so even this speed gives no
         // movement while the clock is stopped.
         r._typeCam = TypeCam::MovePoint;
         r._speedMovePoint = 6000.0f;
       },
       0.0f, 5, {1.0f, 2.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SceneObject& camera = world.CreateObject(std::string("Camera ") + c.name);
    camera.transform.SetLocalPosition({1.0f, 2.0f, 3.0f});
    CamFollower& r = camera.Add<CamFollower>();
    SceneObject& target = world.CreateObject(std::string("Target ") + c.name);
    target.transform.SetLocalPosition({4.0f, 1.0f, 6.0f});
    r.Target = target.transform;
    // A previous case may have left the clock stopped, so it is set running again before the new
    // rig starts.
    world.clock.timeScale = 1.0f;
    Step();  // started, with NotWork: nothing moves yet
    c.setUp(r, target);
    world.clock.timeScale = c.timeScale;
    Step(c.frames, kFrame);
    ExpectVec(camera.transform.Position(), c.expected, c.name);
    Destroy(camera);
    Destroy(target);
    Step();
  }
}

// The camera trails the same way whatever the frame rate: the same real time played in
// frames of 1/60, 1/20 and 1/5 s leaves it at the same place.
TEST_F(CamFollowerTest, VectorSettlesAlikeAtAnyFrameRate) {
  // At speed 3 each 0.02 s step covers 0.06 of the way. The 0.6 s are 30 such steps, leaving
  // 0.94^30, about 16 percent, of the distance however they are cut into frames.
  rig->_typeCam = TypeCam::Vector;
  rig->_speedVector = 3.0f;
  glm::vec3 first{0.0f};
  for (int frames : {36, 12, 3}) {
    Cam().SetLocalPosition({1.0f, 2.0f, 3.0f});
    Step(frames, 0.6f / static_cast<float>(frames));
    // The finest run is the reference for the other two; its own comparison passes trivially.
    if (frames == 36) first = Cam().Position();
    ExpectVec(Cam().Position(), first, "after 0.6 s in " + std::to_string(frames) + " frames");
  }
  // Three cameras that all stood still would agree as well, so the distance covered is checked
  // too.
  EXPECT_GT(glm::length(first - glm::vec3(1.0f, 2.0f, 3.0f)), 1.0f) << "it moved";
}

TEST_F(CamFollowerTest, VectorStoresItsGoalAndLooksAtTheTargetOnlyWhenAsked) {
  rig->_typeCam = TypeCam::Vector;
  rig->_speedVector = 10.0f;  // a fifth of the way per frame
  const glm::quat rotation = Cam().Rotation();
  Step();
  ExpectVec(rig->_temp, {4.0f, 11.0f, -4.0f}, "goal");
  EXPECT_EQ(Cam().Rotation(), rotation) << "rotation left alone";

  rig->_lookAtTarget = true;
  Step();
  // The direction is measured from where the camera ended up, so the rig must turn after it moves;
  // turning first would aim from the old place.
  const glm::vec3 toTarget = glm::normalize(player->transform.Position() - Cam().Position());
  ExpectVec(Cam().Forward(), toTarget, "looks at the target");
}

TEST_F(CamFollowerTest, ADestroyedTargetKeepsTheCameraStill) {
  Destroy(*player);
  Step();  // gone at the end of this frame
  rig->_typeCam = TypeCam::MovePoint;
  // Fast enough to reach a live target within a frame. The log is cleared next because a vanished
  // target must also pass without a message.
  rig->_speedMovePoint = 1000.0f;
  Log::ClearCapture();
  Step(3);
  ExpectVec(Cam().Position(), {1.0f, 2.0f, 3.0f}, "unmoved");
  EXPECT_TRUE(Log::Captured().empty());
}

// Heading and height each cover a fraction of the remaining way, damping times frame time, capped
// at 1. The camera is then put _distance behind the target along the new heading and aimed at it.
TEST_F(CamFollowerTest, FollowerTurnsTheShorterWayAndClimbsByTheDampedFractions) {
  rig->_typeCam = TypeCam::Follower;
  rig->_rotationDamping = 30.0f;  // half the way per 1/60 s frame
  rig->_heightDamping = 30.0f;
  rig->_distance = 4.0f;
  struct Case {
    // From 350 to 10 the short way is +20, and half of it gives 360, or 0. From 300 to 100 the
    // plain difference is -200, so the turn goes +160 the other way: half is 80, giving 380, or
    // 20.
    float cameraYaw, targetYaw, expectedHeading;
  } cases[] = {{350.0f, 10.0f, 0.0f}, {10.0f, 350.0f, 0.0f}, {0.0f, 90.0f, 45.0f},
               {300.0f, 100.0f, 20.0f}};
  const glm::vec3 target = player->transform.Position();
  for (const Case& c : cases) {
    const std::string where = std::to_string(c.cameraYaw) + " -> " + std::to_string(c.targetYaw);
    Cam().SetLocalPosition({0.0f, 0.0f, 0.0f});
    Cam().SetEulerAngles({0.0f, c.cameraYaw, 0.0f});
    player->transform.SetEulerAngles({0.0f, c.targetYaw, 0.0f});
    Step(1, kFrame);
    // Height 0 -> 1 + 2: half the way is 1.5; 4 units behind at the heading reached.
    const float heading = glm::radians(c.expectedHeading);
    ExpectVec(Cam().Position(),
              {target.x - 4.0f * std::sin(heading), 1.5f, target.z - 4.0f * std::cos(heading)}, where);
    ExpectVec(Cam().Forward(), glm::normalize(target - Cam().Position()), where + ": looks at it");
  }

  // Damping fractions above 1 stop at the wanted heading and height.
  rig->_rotationDamping = 600.0f;
  // 600 / 60 is 10, capped at 1. The player still has the last row's yaw of 100, and the wanted
  // height is 1 + 2 = 3.
  rig->_heightDamping = 600.0f;
  Step(1, kFrame);
  const float heading = glm::radians(100.0f);
  ExpectVec(Cam().Position(),
            {target.x - 4.0f * std::sin(heading), 3.0f, target.z - 4.0f * std::cos(heading)},
            "at the wanted heading and height");
}

TEST_F(CamFollowerTest, FollowerAtTimeScaleZeroKeepsHeadingAndHeightButStaysBehind) {
  rig->_typeCam = TypeCam::Follower;
  rig->_distance = 5.0f;
  // This start is far from where the camera belongs. Its height of 7 is kept, but its horizontal
  // position is corrected at once, since the distance behind the target is not damped.
  Cam().SetLocalPosition({20.0f, 7.0f, -3.0f});
  Cam().SetEulerAngles({0.0f, 90.0f, 0.0f});
  player->transform.SetEulerAngles({0.0f, 200.0f, 0.0f});
  world.clock.timeScale = 0.0f;
  for (int frame = 0; frame < 3; ++frame) {
    Step();
    // Heading 90 is kept: the camera sits 5 units towards -X of the target, at height 7,
    // and keeps up with the target as it moves.
    const float z = 6.0f + static_cast<float>(frame);
    ExpectVec(Cam().Position(), {-1.0f, 7.0f, z}, "frame " + std::to_string(frame));
    EXPECT_NEAR(Cam().EulerAngles().y, 90.0f, 0.01f);
    player->transform.SetLocalPosition(player->transform.LocalPosition() + glm::vec3(0.0f, 0.0f, 1.0f));
  }
}

// The turn advances at a steady rate, not by a fraction: 30 frames give 30 degrees. The next 90
// would reach 120 if the turn did not stop at the target's 90.
TEST_F(CamFollowerTest, MovePointTurnsTowardsTheTargetRotationAtItsTurnSpeed) {
  rig->_typeCam = TypeCam::MovePoint;
  rig->_speedRotatePoint = 60.0f;  // one degree per frame
  player->transform.SetEulerAngles({0.0f, 90.0f, 0.0f});
  Step(30, kFrame);
  EXPECT_NEAR(Cam().EulerAngles().y, 30.0f, 0.01f);
  Step(90, kFrame);
  EXPECT_NEAR(Cam().EulerAngles().y, 90.0f, 0.01f) << "stops on the target's rotation";
}

TEST_F(CamFollowerTest, TheCameraSeesTheTargetWhereThisFramesUpdatesPutIt) {
  rig->_typeCam = TypeCam::Vector;
  rig->_speedVector = 50.0f;
  // The walker is added after the rig, so following plain creation order would leave the camera
  // one unit behind in X. The rig must therefore read the target after the frame updates.
  player->Add<Walker>().step = {1.0f, 0.0f, 0.0f};
  Step();  // the walker starts and moves in this frame already
  Step();
  ExpectVec(Cam().Position(), player->transform.Position() + glm::vec3(0.0f, 10.0f, -10.0f),
            "same frame");
}

TEST_F(CamFollowerTest, AModeOutsideTheEnumerationIsAnErrorInEveryFrameAndMovesNothing) {
  // A value read from outside the code can fall beyond the named modes; the rig reports it once
  // per frame, hence three messages for three steps.
  rig->_typeCam = static_cast<TypeCam>(7);
  Log::ClearCapture();
  Step(3);
  EXPECT_EQ(Log::Count("TypeCam value 7"), 3);
  ExpectVec(Cam().Position(), {1.0f, 2.0f, 3.0f}, "unmoved");
}

TEST_F(CamFollowerTest, AWinPlaysTheEffectAndKeepsTheTarget) {
  SceneObject& sparkles = world.CreateObject("Sparkles");
  ParticleEffect& effect = sparkles.Add<ParticleEffect>();
  effect.playOnStart = false;
  rig->_particleWin = effect;
  // Set on purpose: this flag releases the target on a loss, and a win must ignore it.
  rig->_dropTarget = true;
  Step();
  ASSERT_FALSE(effect.IsPlaying());
  // Handlers run during Raise itself, so the effect is checked without stepping a frame.
  level->OnLevelWin.Raise();
  EXPECT_TRUE(effect.IsPlaying());
  EXPECT_TRUE(rig->Target) << "a win lets go of nothing";

  rig->_particleWin.Reset();
  Log::ClearCapture();
  level->OnLevelWin.Raise();  // no effect: nothing to play, no error
  EXPECT_TRUE(Log::Captured().empty());
}

// Each rig first settles on its goal above the player. After the loss the player drops 20 units: a
// rig that let go stays put, the other ends 10 above and 10 behind the fallen player.
TEST_F(CamFollowerTest, ALossLetsGoOfTheTargetOnlyWithDropTarget) {
  for (bool drop : {true, false}) {
    SceneObject& camera = world.CreateObject("Camera drop " + std::to_string(drop));
    CamFollower& r = camera.Add<CamFollower>();
    r._typeCam = TypeCam::Vector;
    r._speedVector = 50.0f;
    r._dropTarget = drop;
    r.Target = player->transform;
    Step();
    const glm::vec3 before = camera.transform.Position();
    level->OnLevelLost.Raise();
    player->transform.SetLocalPosition(player->transform.LocalPosition() - glm::vec3(0.0f, 20.0f, 0.0f));  // the player falls
    Step(5);
    EXPECT_EQ(static_cast<bool>(r.Target), !drop);
    if (drop)
      ExpectVec(camera.transform.Position(), before, "stays where it was");
    else
      ExpectVec(camera.transform.Position(), player->transform.Position() + glm::vec3(0, 10, -10),
                "follows the falling player");
    Destroy(camera);
    // The player is shared by both passes, so the fall is undone before the next rig takes its
    // bearings.
    player->transform.SetLocalPosition(player->transform.LocalPosition() + glm::vec3(0.0f, 20.0f, 0.0f));
    Step();
  }
}

TEST_F(CamFollowerTest, SetStopHonoursDropTarget) {
  rig->SetStop();
  EXPECT_TRUE(rig->Target);
  rig->_dropTarget = true;
  // The second call goes by name, the way a scene binding would reach it, so this also checks that
  // the operation is registered.
  ASSERT_TRUE(world.CallOperation(*rig, "SetStop"));
  EXPECT_FALSE(rig->Target);
}

// All the speeds are non-zero and looking is switched on, so that the measured frames run the
// moving and turning code instead of leaving early.
TEST_F(CamFollowerTest, FollowingAllocatesNothingPerFrame) {
  rig->_speedVector = 5.0f;
  rig->_speedMovePoint = 1.0f;
  rig->_speedRotatePoint = 10.0f;
  rig->_lookAtTarget = true;
  for (TypeCam mode : {TypeCam::Follower, TypeCam::Vector, TypeCam::MovePoint}) {
    rig->_typeCam = mode;
    Step(5);  // warm up
    // Counting starts after the warm-up, so one-time allocations from the first frames in a mode
    // are left out.
    AllocationScope scope;
    Step(30);
    EXPECT_EQ(scope.Count(), 0) << EnumName(mode);
  }
}

// The slot is taken at creation, not at the first frame: no step runs before the second check. A
// later rig replaces an earlier one without an error.
TEST_F(CamFollowerTest, TheLastRigCreatedTakesTheSlot) {
  EXPECT_EQ(CamFollower::Instance.Get(), rig);
  CamFollower& second = world.CreateObject("Second camera").Add<CamFollower>();
  EXPECT_EQ(CamFollower::Instance.Get(), &second);
}

}  // namespace
}  // namespace relic::testing
