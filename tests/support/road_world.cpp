#include "support/road_world.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace relic::testing {

std::string ReadShippedAsset(const std::string& relative) {
  std::ifstream in(std::string(RELIC_ASSET_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PlayerRigObject(const PlayerRigOptions& options) {
  std::ostringstream o;
  o << R"({"name": "Player", "tag": "Player", "position": [)" << options.x << ", 0, " << options.z
    << R"(], "components": [
    {"type": "RigidBody"},
    {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.5, "height": 2},
    {"type": "FindsController", "findsPlace": "Player/Finds", "jumpForce": 1, "jumpDuration": 0.3,
     "boxpref": "@Box", "heightBox": 0.4, "moneyPlace": "Player/MoneyPlace", "jumpForceMoney": 1,
     "jumpDurationMoney": 0.3, "moneyTemplate": "@Banknote", "moneyOnStart": )"
    << options.moneyOnStart << R"(, "pointsInSec": )" << options.pointsInSec << R"(,
     "findsStack": "Player/Finds", "workerPlace": "Player/WorkerPlace"},
    {"type": "MoneyStack", "moneyTxt": "Player/Label", "moneyEffect": "Player/MoneyEffect"},
    {"type": "WorkerStack"},
    {"type": "CostumeController", "costumes": [
      {"costume": "Player/Body/Explorer", "type": "explorer"},
      {"costume": "Player/Body/Suit", "type": "museum"}]},
    {"type": "Animator", "controller": "player"},
    {"type": "AnimatorController", "workEffect": "Player/Dust"},
    {"type": "CharacterControl", "_playerSpeed": 5, "_rotationSpeed": 20, "timerTeleport": )"
    << options.timerTeleport << R"(}],
   "children": [
    {"name": "Feet", "position": [0, 0.3, 0],
     "components": [{"type": "SphereCollider", "radius": 0.3}]},
    {"name": "Finds", "position": [0, 1.5, -0.5], "components": [{"type": "FindsStack"}]},
    {"name": "MoneyPlace", "position": [0, 2, 0]},
    {"name": "WorkerPlace", "position": [0, 0, -2]},
    {"name": "Label", "components": [{"type": "Text"}]},
    {"name": "MoneyEffect", "components": [{"type": "ParticleEffect", "playOnStart": false}]},
    {"name": "Dust", "components": [{"type": "ParticleEffect", "playOnStart": false}]},
    {"name": "Body", "children": [{"name": "Explorer"}, {"name": "Suit", "active": false}]}]})";
  return o.str();
}

RoadWorldTest::RoadWorldTest() : WorldTest(TestWorldOptions{assets.Dir()}) {
  Input::Reset();
  assets.Write("templates/Box.json", R"({"name": "Box"})");
  assets.Write("templates/Banknote.json", R"({"name": "Banknote"})");
  assets.Write("animation/player.json", ReadShippedAsset("animation/player.json"));
}

RoadWorldTest::~RoadWorldTest() { Input::Reset(); }

void RoadWorldTest::TearDown() { ExpectNoErrorLines(); }

SceneObject& RoadWorldTest::Player() { return *Playing().Find("Player"); }

glm::vec2 RoadWorldTest::PlayerAtFlat() {
  const glm::vec3 at = Player().transform.Position();
  return {at.x, at.z};
}

void RoadWorldTest::Frames(int count) {
  for (int i = 0; i < count; ++i) Playing().Frame(kRoadDt);
}

glm::vec2 RoadWorldTest::StickTowards(float x, float z) {
  const glm::vec2 way = glm::vec2(x, z) - PlayerAtFlat();
  return way / std::max(glm::length(way), 0.5f);
}

bool RoadWorldTest::WalkTo(float x, float z, float radius, int maxFrames) {
  return SteerUntil(x, z, [&] { return glm::distance(PlayerAtFlat(), glm::vec2(x, z)) < radius; },
                    maxFrames);
}

}  // namespace relic::testing
