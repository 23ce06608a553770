// The navigation-mesh refresher: one full build at start, then refreshes on its period of
// game time only when switched on, every frame for a period of 0 or less, and the new
// geometry reaching the mesh without anyone waiting for it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "hud/nav_mesh_settings.h"
#include "platform/log.h"
#include "platform/navmesh.h"
#include "platform/physics.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// A 10 x 10 m surface over a ground box, the refresher on the same object.
class NavMeshSettingsTest : public WorldTest {
 protected:
  NavMeshSettingsTest() {
    SceneObject& object = world.CreateObject("Ground");
    surface = &object.Add<NavSurface>();
    surface->size = {10.0f, 10.0f};
    surface->agentRadius = 0.25f;
    object.transform.SetPosition({0, 0, 0});
    SceneObject& box = world.CreateObject("Box", &object.transform);
    // The box is 1 m high, so a centre at y -0.5 puts its top at y 0, level with the surface that
    // is built over it.
    box.transform.SetPosition({0, -0.5f, 0});
    box.Add<BoxCollider>().SetSize({10, 1, 10});
    settings = &object.Add<NavMeshSettings>();
  }

  // Runs frames (at most `frames`) until `done` holds, giving the background build real
  // time between them.
  bool StepUntil(const std::function<bool()>& done, int frames, float dt) {
    // The condition is tested before each frame, so no frame runs if it already holds. The 1 ms
    // sleep matters because simulated frames pass much faster than the build thread works: 2000
    // frames give it at least 2 s of real time.
    for (int i = 0; i < frames && !done(); ++i) {
      Step(1, dt);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  NavSurface* surface = nullptr;
  NavMeshSettings* settings = nullptr;
};

TEST_F(NavMeshSettingsTest, StartFindsTheSurfaceAndBuildsItInFull) {
  Step(1);
  // The fixture never assigns `_surface`, so a match here means the component looked it up on its
  // own object when it started.
  EXPECT_EQ(settings->_surface.Get(), surface);
  EXPECT_EQ(surface->Stats().fullBuilds, 1);
  EXPECT_TRUE(surface->IsWalkable({1, 0, 1}));
  EXPECT_TRUE(NavigationSystem::Contains(*surface));
}

// One row of the period table. `frames` includes the frame in which the copy starts, and
// `refreshes` counts requested updates only; the full build at start is checked apart from it.
struct RefreshCase {
  const char* what;
  bool isUpdate;
  float timeUpdate;
  float frameSeconds;
  float timeScale;
  int frames;
  int refreshes;
};

TEST_F(NavMeshSettingsTest, RefreshesAreRequestedOnThePeriodOfGameTime) {
  const RefreshCase cases[] = {
      {"switched off: built once, never refreshed", false, 0.5f, 0.125f, 1.0f, 40, 0},
      {"switched off, even with no period", false, 0.0f, 0.125f, 1.0f, 40, 0},
      {"a period of 0 refreshes every frame", true, 0.0f, 1.0f / 60.0f, 1.0f, 10, 10},
      {"a negative period refreshes every frame", true, -1.0f, 1.0f / 60.0f, 1.0f, 10, 10},
      {"a period of 0 refreshes every frame, clock frozen or not", true, 0.0f, 0.125f, 0.0f, 10, 10},
      {"one refresh per period of game time", true, 0.5f, 0.125f, 1.0f, 12, 3},
      {"half speed takes twice the frames", true, 0.5f, 0.125f, 0.5f, 16, 2},
      {"a frozen clock never reaches the period", true, 0.5f, 0.125f, 0.0f, 100, 0},
      // 0.25 s frames, 0.375 s period: the timer restarts from 0 at each refresh, so the
      // overshoot is dropped and every second frame refreshes.
      {"the timer restarts from zero", true, 0.375f, 0.25f, 1.0f, 8, 4},
  };
  for (const RefreshCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs on a new copy of the ground, which goes through its own start and has its own
    // build counters, so the expected numbers do not add up from case to case.
    SceneObject& object = world.Copy(surface->Object());
    NavMeshSettings& copy = *object.Get<NavMeshSettings>();
    copy._isUpdate = c.isUpdate;
    copy._timeUpdate = c.timeUpdate;
    // Set explicitly so that the arithmetic of the case starts from 0, whatever the copy brought
    // along.
    copy._timerUpdate = 0.0f;
    world.clock.timeScale = c.timeScale;
    // Period 0.5 with frames of 0.125 refreshes every 4th frame, so 12 frames give 3. At half
    // speed a frame adds 0.0625 and it takes 8, so 16 give 2. With period 0.375 and frames of 0.25
    // the timer reads 0.25, then 0.5, and restarts: 4 refreshes in 8 frames, where carrying the
    // overshoot over would give 5.
    Step(c.frames, c.frameSeconds);

    const NavSurface& copied = *object.Get<NavSurface>();
    EXPECT_EQ(copied.Stats().fullBuilds, 1);
    EXPECT_EQ(copied.Stats().updatesRequested, c.refreshes);
    if (c.refreshes > 0) {
      EXPECT_TRUE(NavigationSystem::Contains(copied));
    }
    world.Destroy(object);
    // The scale is restored before the extra frame, so neither a frozen clock nor the old copy is
    // carried into the next case.
    world.clock.timeScale = 1.0f;
    Step(1);
  }
}

TEST_F(NavMeshSettingsTest, ARefreshBringsNewGeometryIntoTheMeshOnlyWhenSwitchedOn) {
  // The two runs need each other: the switched-on one proves that this wall does block the origin
  // once the mesh is refreshed, so a walkable origin in the other one really means that no refresh
  // came.
  for (const bool isUpdate : {true, false}) {
    SCOPED_TRACE(isUpdate ? "switched on" : "switched off");
    SceneObject& object = world.Copy(surface->Object());
    NavMeshSettings& copy = *object.Get<NavMeshSettings>();
    const NavSurface& copied = *object.Get<NavSurface>();
    copy._isUpdate = isUpdate;
    copy._timeUpdate = 0.5f;
    // The first full build has to happen before the wall exists; otherwise the wall would be in
    // the mesh from the start.
    Step(1);
    ASSERT_TRUE(copied.IsWalkable({0, 0, 0}));

    SceneObject& wall = world.CreateObject("Wall");
    // The wall is 2 m high and centred at y 1, so it stands on the ground and covers the origin.
    wall.transform.SetPosition({0, 1, 0});
    wall.Add<BoxCollider>().SetSize({0.5f, 2, 4});
    // Switched on, the refresh comes every 4 frames; switched off, 10 s of game time pass.
    const bool landed =
        StepUntil([&] { return !copied.IsWalkable({0, 0, 0}); }, isUpdate ? 2000 : 80, 0.125f);
    // Switched off, all 80 frames must run out with the origin still walkable. Switched on, the
    // frame in which the background build lands is not fixed, so only the outcome is checked.
    EXPECT_EQ(landed, isUpdate);
    if (!isUpdate) {
      EXPECT_EQ(copied.Stats().updatesRequested, 0);
    }
    world.Destroy(object);
    world.Destroy(wall);
    // Runs a frame after both are destroyed, so that the wall is gone before the next copy makes
    // its first build.
    Step(1);
  }
}

TEST_F(NavMeshSettingsTest, ReadsItsFieldsFromASceneFile) {
  TempAssets assets;
  assets.Write("scenes/Nav.json", R"({"objects": [{"name": "Ground", "components": [
    {"type": "NavSurface", "cellSize": 0.25, "size": [4, 6], "agentRadius": 0.3,
     "agentHeight": 1.8, "agentClimb": 0.2, "includeTriggers": true, "childrenOnly": true},
    {"type": "NavMeshSettings", "_isUpdate": true, "_timeUpdate": 2.5, "_timerUpdate": 1}]}]})");
  WorldOptions options;
  options.assetDir = assets.Dir();
  World loaded(std::move(options));
  ASSERT_TRUE(loaded.LoadSceneNow("Nav"));
  SceneObject* object = loaded.Find("Ground");
  ASSERT_NE(object, nullptr);
  // The fields are read before the first frame, while the timer still holds the value from the
  // scene.
  const NavMeshSettings& s = *object->Get<NavMeshSettings>();
  EXPECT_TRUE(s._isUpdate);
  EXPECT_FLOAT_EQ(s._timeUpdate, 2.5f);
  EXPECT_FLOAT_EQ(s._timerUpdate, 1.0f);
  const NavSurface& n = *object->Get<NavSurface>();
  EXPECT_FLOAT_EQ(n.cellSize, 0.25f);
  EXPECT_EQ(n.size, glm::vec2(4, 6));
  EXPECT_FLOAT_EQ(n.agentRadius, 0.3f);
  EXPECT_FLOAT_EQ(n.agentHeight, 1.8f);
  EXPECT_FLOAT_EQ(n.agentClimb, 0.2f);
  EXPECT_TRUE(n.includeTriggers);
  EXPECT_TRUE(n.childrenOnly);

  loaded.Frame(0.5f);
  EXPECT_EQ(s._surface.Get(), &n);
  // The grid is the size divided by the cell size: 4 / 0.25 = 16 cells wide and 6 / 0.25 = 24
  // deep.
  EXPECT_EQ(n.Grid().width, 16);
  EXPECT_EQ(n.Grid().depth, 24);
  // The frame asks for 0.5 s but only 1/3 s is counted. The sum, about 1.33, is below the period
  // of 2.5, so no refresh resets the timer.
  EXPECT_FLOAT_EQ(s._timerUpdate, 1.0f + 1.0f / 3.0f) << "a long frame counts as the longest one";
}

TEST_F(NavMeshSettingsTest, WithoutASurfaceTheStartReportsOneErrorAndTheGameGoesOn) {
  SceneObject& bare = world.CreateObject("Bare");
  bare.Add<NavMeshSettings>();
  Step(1);
  EXPECT_EQ(Log::Count("Bare: NavMeshSettings.OnStart"), 1);
  // The fixture's own ground starts in the same frame and still gets its build, so the failed
  // start of one object does not stop the others.
  EXPECT_EQ(surface->Stats().fullBuilds, 1);
}

}  // namespace
}  // namespace relic::testing
