// The player on a ground plane, driven by the runner's scripted joystick, walks off the
// edge and loses the level: "Level Lost" shows once the lost panel's delay has passed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "support/game_binary.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// A ground 10 units wide, the player at its middle, the level's panels.
constexpr const char* kScene = R"({"objects": [
  {"name": "LevelManager", "components": [
    {"type": "LevelManager", "LevelLoader": "$LevelLoader", "_timeWaitLose": 2.0, "_timeWaitWin": 1.0}]},
  {"name": "Canvas", "components": [{"type": "CanvasControl", "_panelMenu": "Canvas/Menu",
    "_panelInGame": "Canvas/InGame", "_panelWin": "Canvas/Win", "_panelLost": "Canvas/Lost"}],
   "children": [{"name": "Menu"}, {"name": "InGame"}, {"name": "Win"}, {"name": "Lost"}]},
  {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
  {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
  {"name": "Player", "tag": "Player", "position": [0, 0.05, 0], "components": [
    {"type": "RigidBody"}, {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.4, "height": 1.8},
    {"type": "Animator", "controller": "player"},
    {"type": "AnimatorController", "workEffect": "Player/DigEffect"},
    {"type": "CharacterControl", "_playerSpeed": 5.0, "_rotationSpeed": 10.0}],
   "children": [{"name": "DigEffect", "components": [{"type": "ParticleEffect"}]}]}
]})";


TEST(WalkOff, TheScriptedJoystickWalksThePlayerOffTheEdgeAndTheLevelIsLostAfterItsDelay) {
  TempAssets assets;
  assets.Write("scenes/Plane.json", kScene);
  assets.Write("data/LevelLoader.json", R"({"type": "LevelLoader", "NameScene": ["Plane"]})");
  std::filesystem::copy_file(std::filesystem::path(RELIC_ASSET_DIR) / "animation" / "player.json",
                             assets.Dir() / "animation" / "player.json");
  // At 5 units a second from the middle the player reaches the edge after about a second and
  // falls below the kill height some 0.7 s later; the lost panel follows 2 s after that.
  const std::string base = "--headless --assets " + assets.Dir().string() + " --scene Plane --data-dir " +
                           (assets.Dir() / "save").string() +
                           " --press CanvasControl.LevelStart@0.2 --axis 1,0@0.5 --seconds ";
  const GameRun early = RunGame(base + "3.5");
  ASSERT_EQ(early.status, 0) << early.output;
  EXPECT_EQ(early.output.find("ERROR"), std::string::npos) << early.output;
  EXPECT_EQ(early.output.find("Level Lost"), std::string::npos)
      << "the lost panel waits for _timeWaitLose\n" << early.output;
  const GameRun late = RunGame(base + "6");
  ASSERT_EQ(late.status, 0) << late.output;
  EXPECT_NE(late.output.find("Level Lost"), std::string::npos) << late.output;

  // Standing still on the plane loses nothing.
  const GameRun still = RunGame("--headless --assets " + assets.Dir().string() +
                               " --scene Plane --data-dir " + (assets.Dir() / "save").string() +
                               " --press CanvasControl.LevelStart@0.2 --seconds 6");
  EXPECT_EQ(still.output.find("Level Lost"), std::string::npos) << still.output;
}

}  // namespace
}  // namespace relic::testing
