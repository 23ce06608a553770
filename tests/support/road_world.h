// Worlds in which a test plays the game the way a player does: a scene file written to a
// temporary asset folder, a player character that is a real body standing on the ground,
// the joystick held towards one point after another, and every action of the player coming
// from a physics contact. Nothing is called on the game's components; the test only reads
// their state between frames.
//
// `PlayerRigObject` gives the player character as one entry of a scene's "objects" list, so
// every such scene builds the same player; `SiteObject` does the same for an excavation site,
// and `WalletPlayerObject` for the bodiless player of the money and worker tests.
// `RoadWorldTest` is the fixture: the asset folder with the templates and animation the
// player needs, frame stepping at one physics step per frame, the joystick helpers, and a
// failure for every error line the log caught.
#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/world.h"
#include "support/world_fixture.h"

namespace relic::testing {

// One physics step per frame.
inline constexpr float kRoadDt = 0.02f;

// The text of a file of the shipped assets ("animation/player.json").
std::string ReadShippedAsset(const std::string& relative);

// The player's tuning values that the scene sets and a test may want to choose.
struct PlayerRigOptions {
  float x = 0.0f;
  float z = 0.0f;
  int moneyOnStart = 100;
  int pointsInSec = 5;
  // Seconds the player waits on a car stop before the car leaves.
  float timerTeleport = 1.0f;
  // Flight times of a find onto the stack and of a banknote.
  float jumpDuration = 0.3f;
  float jumpDurationMoney = 0.3f;
  float rotationSpeed = 20.0f;
  // A kinematic body is placed by the test; else gravity holds it on the ground.
  bool kinematic = false;
  // The capsule (2 high) stands on the player's position; else it is centred on it.
  bool capsuleOnGround = true;
  // The feet collider that keeps the body standing while its capsule is off.
  bool feet = true;
};

// A closed excavation site as one object of a scene file: its trigger volume, fence, plane,
// tent, points bar, price label and worker places (children "P1", "P2", ...), digging the
// `find` template.
struct SiteOptions {
  std::string name = "Site";
  std::string room = "FirstRoom";
  int price = 50;
  glm::vec3 position{0.0f, 0.0f, 10.0f};
  // The trigger volume (4 x 2 x 4) stands on the ground; else it is centred on the site.
  bool volumeOnGround = true;
  glm::vec3 workPlace{0.0f, 0.0f, 1.0f};
  glm::vec3 tentPlace{5.0f, 0.0f, 0.0f};
  std::vector<glm::vec3> workerPlaces{{-3.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 2.0f}};
  // Flight time of a find into the tent.
  float jumpDuration = 0.5f;
  float radiusDetecting = 4.0f;
  std::string find = "@Vase";
};

// The player character named "Player" as one object of a scene file: a body with gravity, a
// capsule that reports the contacts, and feet of its own (a collider on a child object,
// which no rule hears) that keep it standing while the capsule is off, during a payment to a
// worker or a car trip. Its parts: the rig, the money with its label and effect, the
// followers, the explorer costume shown and the museum one hidden, the animation driver with
// its dust effect, and joystick movement at 5 units a second. Templates "@Box" and
// "@Banknote" and the "player" animation controller must be in the asset folder.
std::string PlayerRigObject(const PlayerRigOptions& options = {});

// The site of `options` as scene-file text.
std::string SiteObject(const SiteOptions& options = {});

// A site laid out small: its volume, work place and tent place centred on `position`, its
// finds sensed within 3.
SiteOptions CentredSite(glm::vec3 position);

// The flight of the first banknote of a batch from or to the wallet player, in seconds.
inline constexpr float kWalletFirstFlight = 0.5f;

// A player named "Player" without a body, for tests that only pay and hire: the capsule, the
// rig's money settings (banknotes from "@Banknote", half a second's flight, a point a
// second), the money with its label and effect, the finds stack and the followers.
std::string WalletPlayerObject(int moneyOnStart);

class RoadWorldTest : public AssetWorldTest {
 protected:
  // A world over the temporary asset folder, which holds the box and banknote templates and
  // the player's animation controller; the joystick starts centred.
  RoadWorldTest();
  ~RoadWorldTest() override;
  // A call that throws is caught and logged by the frame loop: every error line fails the test.
  void TearDown() override;

  // The world being played; a test that starts the app again over the store overrides it.
  virtual World& Playing() { return world; }
  SceneObject& Player();
  // The player's position in the ground plane (x, z).
  glm::vec2 PlayerAtFlat();

  // Runs frames of one physics step each.
  void Frames(int count);

  // Runs frames until `done` holds; false when it does not within the cap.
  template <class F>
  bool FramesUntil(F done, int maxFrames = 1000) {
    for (int i = 0; i < maxFrames && !done(); ++i) Frames(1);
    return done();
  }

  // Holds the stick towards a point of the ground plane, frame by frame, until `done` holds,
  // then centres it; false when it does not hold within the cap. Near the point the stick is
  // deflected less, so the last step does not overshoot it.
  template <class F>
  bool SteerUntil(float x, float z, F done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) {
        Input::SetScriptedStick(0.0f, 0.0f);
        Frames(1);
        return true;
      }
      const glm::vec2 stick = StickTowards(x, z);
      Input::SetScriptedStick(stick.x, stick.y);
      Frames(1);
    }
    Input::SetScriptedStick(0.0f, 0.0f);
    return false;
  }

  // Walks the player to within `radius` of a point of the ground plane; false when walls,
  // a trip or the cap stop it.
  bool WalkTo(float x, float z, float radius = 0.1f, int maxFrames = 600);

 private:
  // The stick deflection that walks the player towards a point: at most 1, less near it.
  glm::vec2 StickTowards(float x, float z);
};

}  // namespace relic::testing
