/*
 * Builds scene text for a player and an excavation site, and drives the player through a running
 * world. The object functions return one JSON object each, with options spliced in, for a test to
 * place in a scene's "objects" list. The fixture prepares the templates and animation controller
 * those objects refer to. After loading a scene, a test steers through WalkTo, which turns the
 * distance to a target into a stick deflection, one frame at a time, and TearDown finally checks
 * the log for errors.
 */
#include "support/road_world.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/log.h"

namespace relic::testing {

// A file that cannot be opened yields an empty string and no error here.
std::string ReadShippedAsset(const std::string& relative) {
  std::ifstream in(std::string(RELIC_ASSET_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// A point as a JSON array.
std::string JsonPoint(glm::vec3 p) {
  std::ostringstream o;
  o << "[" << p.x << ", " << p.y << ", " << p.z << "]";
  return o.str();
}

}  // namespace

std::string PlayerRigObject(const PlayerRigOptions& options) {
  std::ostringstream o;
  // Optional fragments bring their own comma, so the JSON stays valid without them: the kinematic
  // flag starts with one because it follows "type", while the capsule centre and the feet end with
  // one because more follows. The references are paths that begin with "Player", so they depend on
  // the root object keeping that name.
  o << R"({"name": "Player", "tag": "Player", "position": [)" << options.x << ", 0, " << options.z
    << R"(], "components": [
    {"type": "RigidBody")" << (options.kinematic ? R"(, "isKinematic": true)" : "") << R"(},
    {"type": "CapsuleCollider", )" << (options.capsuleOnGround ? R"("center": [0, 1, 0], )" : "")
    << R"("radius": 0.5, "height": 2},
    {"type": "FindsController", "findsPlace": "Player/Finds", "jumpForce": 1, "jumpDuration": )"
    << options.jumpDuration << R"(,
     "boxpref": "@Box", "heightBox": 0.4, "moneyPlace": "Player/MoneyPlace", "jumpForceMoney": 1,
     "jumpDurationMoney": )" << options.jumpDurationMoney
    << R"(, "moneyTemplate": "@Banknote", "moneyOnStart": )" << options.moneyOnStart
    << R"(, "pointsInSec": )" << options.pointsInSec << R"(,
     "findsStack": "Player/Finds", "workerPlace": "Player/WorkerPlace"},
    {"type": "MoneyStack", "moneyTxt": "Player/Label", "moneyEffect": "Player/MoneyEffect"},
    {"type": "WorkerStack"},
    {"type": "CostumeController", "costumes": [
      {"costume": "Player/Body/Explorer", "type": "explorer"},
      {"costume": "Player/Body/Suit", "type": "museum"}]},
    {"type": "Animator", "controller": "player"},
    {"type": "AnimatorController", "workEffect": "Player/Dust"},
    {"type": "CharacterControl", "_playerSpeed": 5, "_rotationSpeed": )" << options.rotationSpeed
    << R"(, "timerTeleport": )" << options.timerTeleport << R"(}],
   "children": [)"
    << (options.feet ? R"(
    {"name": "Feet", "position": [0, 0.3, 0],
     "components": [{"type": "SphereCollider", "radius": 0.3}]},)"
                     : "")
    << R"(
    {"name": "Finds", "position": [0, 1.5, -0.5], "components": [{"type": "FindsStack"}]},
    {"name": "MoneyPlace", "position": [0, 2, 0]},
    {"name": "WorkerPlace", "position": [0, 0, -2]},
    {"name": "Label", "components": [{"type": "Text"}]},
    {"name": "MoneyEffect", "components": [{"type": "ParticleEffect", "playOnStart": false}]},
    {"name": "Dust", "components": [{"type": "ParticleEffect", "playOnStart": false}]},
    {"name": "Body", "children": [{"name": "Explorer"}, {"name": "Suit", "active": false}]}]})";
  return o.str();
}

std::string SiteObject(const SiteOptions& options) {
  const std::string& n = options.name;
  std::string places;
  std::string placeObjects;
  // Builds two texts in step: the list of paths and the child objects they point to. For a site
  // named "Site" with two places the list becomes "Site/P1", "Site/P2", with a comma before all
  // but the first. Each child object ends with a comma, since the price label follows them, so an
  // empty list of places also gives valid JSON.
  for (size_t i = 0; i < options.workerPlaces.size(); ++i) {
    const std::string place = "P" + std::to_string(i + 1);
    places += (i ? ", \"" : "\"") + n + "/" + place + "\"";
    placeObjects += R"(
    {"name": ")" + place + R"(", "position": )" + JsonPoint(options.workerPlaces[i]) + "},";
  }
  std::ostringstream o;
  // The site's name is repeated in its references, so sites with different names in one scene each
  // point at their own children.
  o << R"({"name": ")" << n << R"(", "tag": "Excavation", "position": )" << JsonPoint(options.position)
    << R"(, "components": [
    {"type": "BoxCollider", "isTrigger": true, )"
    << (options.volumeOnGround ? R"("center": [0, 1, 0], )" : "") << R"("size": [4, 2, 4]},
    {"type": "Excavation", "roomType": ")" << options.room << R"(", "price": )" << options.price
    << R"(, "workPlaceObj": ")" << n << R"(/WorkPlace",
     "fence": ")" << n << R"(/Fence", "stack": ")" << n << R"(/Tent", "plane": ")" << n << R"(/Plane",
     "tentFindsPosition": [")" << n << R"(/TentPlace"], "jumpForce": 1, "jumpDuration": )"
    << options.jumpDuration << R"(,
     "pointsBar": ")" << n << R"(/Bar", "workerPlaces": [)" << places << R"(], "priceText": ")" << n
    << R"(/Price",
     "finds": [")" << options.find << R"("], "radiusDetecting": )" << options.radiusDetecting << R"(},
    {"type": "ExcavationVariant"}],
   "children": [
    {"name": "WorkPlace", "tag": "WorkPlace", "position": )" << JsonPoint(options.workPlace) << R"(},
    {"name": "Fence"}, {"name": "Plane"}, {"name": "Tent"},
    {"name": "TentPlace", "position": )" << JsonPoint(options.tentPlace) << R"(},
    {"name": "Bar",
     "components": [{"type": "Slider"}, {"type": "PointsBar", "slider": ")" << n << R"(/Bar"}]},)"
    << placeObjects << R"(
    {"name": "Price", "components": [{"type": "Text"}]}]})";
  return o.str();
}

SiteOptions CentredSite(glm::vec3 position) {
  SiteOptions site;
  site.position = position;
  // Drops the collider's raised centre of [0, 1, 0], so the 2 high volume reaches 1 above and 1
  // below the position.
  site.volumeOnGround = false;
  // These are offsets from the site, so zero puts both places on the site's own position.
  site.workPlace = site.tentPlace = {0.0f, 0.0f, 0.0f};
  site.radiusDetecting = 3.0f;
  return site;
}

std::string WalletPlayerObject(int moneyOnStart) {
  std::ostringstream o;
  // There is no RigidBody in this list, so unlike the player rig this one is not moved by gravity
  // or by contacts.
  o << R"({"name": "Player", "tag": "Player", "components": [
    {"type": "CapsuleCollider"},
    {"type": "FindsController", "moneyPlace": "Player/MoneyPlace", "jumpForceMoney": 1,
     "jumpDurationMoney": )" << kWalletFirstFlight << R"(, "moneyTemplate": "@Banknote", "moneyOnStart": )"
    << moneyOnStart << R"(,
     "findsStack": "Player/Stack", "workerPlace": "Player/WorkerPlace", "pointsInSec": 1},
    {"type": "MoneyStack", "moneyTxt": "Player/Label", "moneyEffect": "Player/Effect"},
    {"type": "WorkerStack"}],
   "children": [
    {"name": "MoneyPlace", "position": [0, 2, 0]},
    {"name": "WorkerPlace", "position": [0, 0, -2]},
    {"name": "Stack", "components": [{"type": "FindsStack"}]},
    {"name": "Label", "components": [{"type": "Text"}]},
    {"name": "Effect",
     "components": [{"type": "ParticleEffect", "playOnStart": false, "looping": false}]}]})";
  return o.str();
}

RoadWorldTest::RoadWorldTest() {
  // The stick is shared by the whole binary, so a deflection left by another test must be gone
  // before the first frame.
  Input::Reset();
  // Bare named objects are enough here: they give "@Box" and "@Banknote" something to resolve to.
  assets.Write("templates/Box.json", R"({"name": "Box"})");
  assets.Write("templates/Banknote.json", R"({"name": "Banknote"})");
  assets.Write("animation/player.json", ReadShippedAsset("animation/player.json"));
}

RoadWorldTest::~RoadWorldTest() { Input::Reset(); }

void RoadWorldTest::TearDown() { ExpectNoErrorLines(); }

// Goes through Playing() and looks the player up anew each time, so it follows a test that swaps
// the world. The scene must contain an object named "Player", as the result is dereferenced
// unchecked.
SceneObject& RoadWorldTest::Player() { return *Playing().Find("Player"); }

glm::vec2 RoadWorldTest::PlayerAtFlat() {
  const glm::vec3 at = Player().transform.Position();
  // World z becomes the y of the result, the same order in which StickTowards and WalkTo build
  // their targets.
  return {at.x, at.z};
}

void RoadWorldTest::Frames(int count) {
  for (int i = 0; i < count; ++i) Playing().Frame(kRoadDt);
}

glm::vec2 RoadWorldTest::StickTowards(float x, float z) {
  const glm::vec2 way = glm::vec2(x, z) - PlayerAtFlat();
  // From 4 units away the vector is divided by 4 and has length 1; from 0.25 away it is divided by
  // 0.5 and has length 0.5. The floor of 0.5 also prevents a division by zero when the player
  // stands on the target.
  return way / std::max(glm::length(way), 0.5f);
}

bool RoadWorldTest::WalkTo(float x, float z, float radius, int maxFrames) {
  // Distance is measured in the ground plane, so the player's height does not matter. The lambda
  // may capture the arguments by reference because SteerUntil finishes with it before this call
  // returns.
  return SteerUntil(x, z, [&] { return glm::distance(PlayerAtFlat(), glm::vec2(x, z)) < radius; },
                    maxFrames);
}

}  // namespace relic::testing
