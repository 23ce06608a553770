// World labels turn to face the way the main camera looks.
#include <gtest/gtest.h>

#include <string>

#include "platform/camera.h"
#include "player/canvas_rotation.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Checks that an object carrying CanvasRotation ends a stepped frame with the same world forward
// direction as the main camera. The fixture sets up the tagged camera first; a test then adds
// elements, changes transforms and calls Step so that the component gets its frame. Directions are
// compared, not positions, so an element beside the camera looks parallel to it instead of towards
// it.
constexpr float kTolerance = 1e-4f;

void ExpectVec(glm::vec3 actual, glm::vec3 expected, const std::string& where) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << where;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << where;
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << where;
}

class CanvasRotationTest : public WorldTest {
 protected:
  // The camera must be tagged and in place before a test adds a CanvasRotation, because the
  // component picks its camera up at creation. cameraObject, though declared below, is already
  // initialised when this body runs.
  CanvasRotationTest() {
    cameraObject.SetTag("MainCamera");
    cameraObject.Add<Camera>();
    cameraObject.transform.SetLocalPosition({0.0f, 8.0f, -6.0f});
  }

  SceneObject& cameraObject = world.CreateObject("Main Camera");
};

TEST_F(CanvasRotationTest, TheElementLooksTheWayTheCameraLooksWhereverItStands) {
  struct Case {
    glm::vec3 cameraAngles;
    glm::vec3 elementPosition;
  } cases[] = {
      {{45.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},     // looking down at the ground
      {{45.0f, 0.0f, 0.0f}, {12.0f, 3.0f, 40.0f}},   // same camera, far to the side
      {{30.0f, 135.0f, 0.0f}, {-5.0f, 1.0f, 2.0f}},  // turned camera
      {{0.0f, 270.0f, 0.0f}, {0.0f, 20.0f, -3.0f}},  // level camera, element above it
  };
  SceneObject& label = world.CreateObject("Label");
  CanvasRotation& billboard = label.Add<CanvasRotation>();
  // Read before the first Step, so the lookup can't be waiting for a frame.
  EXPECT_EQ(billboard.camera.Get(), cameraObject.Get<Camera>()) << "taken at creation";
  for (const Case& c : cases) {
    cameraObject.transform.SetEulerAngles(c.cameraAngles);
    label.transform.SetLocalPosition(c.elementPosition);
    Step();
    const std::string where = "camera angles " + std::to_string(c.cameraAngles.x) + ", " +
                              std::to_string(c.cameraAngles.y);
    ExpectVec(label.transform.Forward(), cameraObject.transform.Forward(), where);
    // Matching forwards leave roll about that axis free; a right vector without a vertical part
    // rules out a tilted label.
    EXPECT_NEAR(label.transform.Right().y, 0.0f, kTolerance) << where << ": world up kept up";
  }
}

TEST_F(CanvasRotationTest, ElementsUnderATurnedParentStillFaceTheCameraInTheWorld) {
  SceneObject& site = world.CreateObject("Site");
  // With the parent at yaw 90 and the camera at yaw 20, the bar needs a local yaw of -70. Copying
  // the camera's angles into the local rotation would leave it at world yaw 110.
  site.transform.SetEulerAngles({0.0f, 90.0f, 0.0f});
  SceneObject& bar = world.CreateObject("PointsBar", &site.transform);
  bar.transform.SetLocalPosition({0.0f, 2.0f, 0.0f});
  bar.Add<CanvasRotation>();
  cameraObject.transform.SetEulerAngles({50.0f, 20.0f, 0.0f});
  Step();
  ExpectVec(bar.transform.Forward(), cameraObject.transform.Forward(), "world forward");
}

TEST_F(CanvasRotationTest, AfterSettlingItTurnsAgainWheneverAnythingItDependsOnChanges) {
  // The turn is skipped while nothing changed; each of these changes must bring it back.
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(SceneObject& camera, SceneObject& parent, SceneObject& label);
  };
  const Case cases[] = {
      {"the camera turns", [](auto& camera, auto&, auto&) { camera.transform.SetEulerAngles({20.0f, 60.0f, 0.0f}); }},
      {"the element moves", [](auto&, auto&, auto& label) { label.transform.SetLocalPosition({4.0f, 1.0f, -2.0f}); }},
      {"something else turns it", [](auto&, auto&, auto& label) { label.transform.SetEulerAngles({0.0f, 10.0f, 0.0f}); }},
      {"its parent turns", [](auto&, auto& parent, auto&) { parent.transform.SetEulerAngles({0.0f, 45.0f, 0.0f}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the first case, which leaves the camera at 20, 60.
    cameraObject.transform.SetEulerAngles({45.0f, 0.0f, 0.0f});
    SceneObject& parent = world.CreateObject("Parent");
    SceneObject& label = world.CreateObject("Label", &parent.transform);
    label.Add<CanvasRotation>();
    // The first frame turns the label and the second finds nothing changed, so the change below
    // meets a settled element.
    Step(2);
    c.change(cameraObject, parent, label);
    // A single frame has to be enough to catch up. In the parent case the label's local rotation
    // is untouched, yet its world forward has swung 45 degrees.
    Step();
    ExpectVec(label.transform.Forward(), cameraObject.transform.Forward(), c.name);
    Destroy(parent);
  }
}

}  // namespace
}  // namespace relic::testing
