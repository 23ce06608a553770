// Navigation surfaces: which cells the grid calls walkable, the paths found on it, the
// background update (it never holds up a frame, builds from the snapshot taken at the
// request, keeps only the latest queued request, never lets an old result replace a newer
// grid, and survives its surface being destroyed mid-build) and the navigation system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/navmesh.h"
#include "support/world_fixture.h"

// Sections: the grid, paths, the background update, the navigation system

namespace relic::testing {
namespace {

// Holds background builds at their start until they are let through, and counts them.
class BuildGate {
 public:
  // The build hook: counts this build, then waits until it is allowed on.
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    const int me = ++started_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return me <= allowed_; });
  }
  // Lets the first `builds` builds through.
  void Allow(int builds) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      allowed_ = builds;
    }
    changed_.notify_all();
  }
  // Waits (a few seconds at most) until `builds` builds have started.
  bool WaitForStarts(int builds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return started_ >= builds; });
  }
  int Started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int allowed_ = 0;
};

// Built before the world and gone after it, so a worker still in the gate when the world
// dies never touches a dead gate.
struct GateFirst {
  BuildGate gate;
};

// A 10 x 10 m surface of 0.5 m cells at the origin over a ground box whose top is at y = 0.
class NavSurfaceTest : public GateFirst, public WorldTest {
 protected:
  NavSurfaceTest() {
    SceneObject& object = world.CreateObject("Surface");
    surface = &object.Add<NavSurface>();
    surface->cellSize = 0.5f;
    surface->agentRadius = 0.25f;
    surface->agentHeight = 2.0f;
    surface->agentClimb = 0.4f;
    surface->size = {10.0f, 10.0f};
    ground = &AddBox("Ground", {-5, -1, -5}, {5, 0, 5}, &object.transform);
  }
  ~NavSurfaceTest() override { gate.Allow(INT_MAX); }

  BoxCollider& AddBox(const std::string& name, glm::vec3 min, glm::vec3 max,
                  Transform* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    o.transform.SetPosition((min + max) * 0.5f);
    BoxCollider& box = o.Add<BoxCollider>();
    box.SetSize(max - min);
    return box;
  }
  // A wall across x = 0 from the grid's near edge to z = 2, leaving a gap beyond it.
  BoxCollider& AddWall() { return AddBox("Wall", {-0.25f, -1, -5}, {0.25f, 2, 2}); }

  // Holds background builds in the gate (where they run on a worker thread).
  void HoldBuilds() {
    surface->SetBuildHook([this] { gate.Enter(); });
  }
  // Runs frames until `done` holds, giving a worker real time between them.
  bool StepUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      Step(1);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  NavSurface* surface = nullptr;
  BoxCollider* ground = nullptr;
};

// Every point along the path, at a fine step, lies over a walkable cell.
void ExpectPathOverWalkableCells(const NavSurface& surface, const std::vector<glm::vec3>& path) {
  for (size_t i = 1; i < path.size(); ++i)
    for (int s = 0; s <= 20; ++s) {
      const glm::vec3 p = glm::mix(path[i - 1], path[i], static_cast<float>(s) / 20.0f);
      EXPECT_TRUE(surface.IsWalkable(p)) << "segment " << i << " leaves the walkable cells at ("
                                         << p.x << ", " << p.z << ")";
    }
}

float PathLength(const std::vector<glm::vec3>& path) {
  float length = 0.0f;
  for (size_t i = 1; i < path.size(); ++i) length += glm::distance(path[i - 1], path[i]);
  return length;
}

// --- the grid ---------------------------------------------------------------------------

TEST_F(NavSurfaceTest, WallCellsAreBlockedAndThePathGoesAroundTheWall) {
  AddWall();
  surface->BuildNavMesh();

  EXPECT_FALSE(surface->IsWalkable({0, 0, 0}));
  EXPECT_FALSE(surface->IsWalkable({0.2f, 0, -4}));
  EXPECT_TRUE(surface->IsWalkable({0.6f, 0, 0}));  // beyond the agent's radius
  EXPECT_TRUE(surface->IsWalkable({0, 0, 3}));     // the gap past the wall's end
  EXPECT_FALSE(surface->IsWalkable({6, 0, 0}));    // off the grid

  // From one cell centre to another, either side of the wall.
  const glm::vec3 from{-2.75f, 0, 0.25f}, to{2.75f, 0, 0.25f};
  std::vector<glm::vec3> path;
  ASSERT_TRUE(surface->FindPath(from, to, path));
  ASSERT_GE(path.size(), 3u);
  EXPECT_EQ(path.front(), from);
  EXPECT_EQ(path.back(), to);
  float furthest = -10.0f;
  for (const glm::vec3& p : path) {
    furthest = std::max(furthest, p.z);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
  }
  EXPECT_GT(furthest, 2.0f) << "the path must pass through the gap";
  ExpectPathOverWalkableCells(*surface, path);
  // The shortest way on the grid: 4 diagonal cells up to the gap, 3 cells through it and
  // 4 diagonal cells down, at 0.5 m a cell.
  EXPECT_NEAR(PathLength(path), (8.0f * std::sqrt(2.0f) + 3.0f) * 0.5f, 1e-3f);
}

struct WalkCase {
  const char* what;
  glm::vec3 boxMin;
  glm::vec3 boxMax;
  glm::vec3 probe;
  bool walkable;
  float ground = 0.0f;  // the ground height expected under a walkable probe
  float radius = 0.25f;
  bool trigger = false;
  bool includeTriggers = false;
  bool disabled = false;
  bool inactive = false;
  bool childrenOnly = false;
  bool underSurface = false;
};

TEST_F(NavSurfaceTest, ACellIsWalkableOnlyOverGroundAndClearOfBlockers) {
  // A post from x = -0.4 to 0.1; the probe `onPost` is over the cell centred at x = -0.25.
  const glm::vec3 post0{-0.4f, -1, -0.5f}, post1{0.1f, 2, 0.5f}, onPost{-0.2f, 0, 0.1f};
  const WalkCase cases[] = {
      {.what = "a post blocks the cell it stands on", .boxMin = post0, .boxMax = post1,
       .probe = onPost, .walkable = false},
      {.what = "a post blocks a cell within the agent's radius", .boxMin = post0,
       .boxMax = post1, .probe = {0.3f, 0, 0.1f}, .walkable = false},  // centre x = 0.25
      {.what = "a cell beyond the agent's radius stays walkable", .boxMin = post0,
       .boxMax = post1, .probe = {0.8f, 0, 0.1f}, .walkable = true},
      {.what = "a wider agent keeps further from a post", .boxMin = post0, .boxMax = post1,
       .probe = {0.8f, 0, 0.1f}, .walkable = false, .radius = 1.0f},
      {.what = "a trigger does not block", .boxMin = post0, .boxMax = post1,
       .probe = onPost, .walkable = true, .trigger = true},
      {.what = "a trigger blocks when triggers count", .boxMin = post0, .boxMax = post1,
       .probe = onPost, .walkable = false, .trigger = true, .includeTriggers = true},
      {.what = "a disabled collider does not block", .boxMin = post0, .boxMax = post1,
       .probe = onPost, .walkable = true, .disabled = true},
      {.what = "a collider on an inactive object does not block", .boxMin = post0,
       .boxMax = post1, .probe = onPost, .walkable = true, .inactive = true},
      {.what = "a bar at head height blocks", .boxMin = {-1, 1, -1}, .boxMax = {1, 1.5f, 1},
       .probe = {0, 0, 0}, .walkable = false},
      {.what = "a roof above the agent's height does not block", .boxMin = {-1, 2.1f, -1},
       .boxMax = {1, 3, 1}, .probe = {0, 0, 0}, .walkable = true},
      {.what = "a step lower than the climb is ground", .boxMin = {-1, -1, -1},
       .boxMax = {1, 0.3f, 1}, .probe = {0, 0, 0}, .walkable = true, .ground = 0.3f},
      {.what = "a step higher than the climb blocks", .boxMin = {-1, -1, -1},
       .boxMax = {1, 0.6f, 1}, .probe = {0, 0, 0}, .walkable = false},
      {.what = "with childrenOnly a collider elsewhere is left out", .boxMin = post0,
       .boxMax = post1, .probe = onPost, .walkable = true, .childrenOnly = true},
      {.what = "with childrenOnly a collider under the surface counts", .boxMin = post0,
       .boxMax = post1, .probe = onPost, .walkable = false, .childrenOnly = true,
       .underSurface = true},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    BoxCollider& box = AddBox("Box", c.boxMin, c.boxMax,
                          c.underSurface ? &surface->GetTransform() : nullptr);
    box.SetIsTrigger(c.trigger);
    box.enabled = !c.disabled;
    box.Object().SetActive(!c.inactive);
    surface->agentRadius = c.radius;
    surface->includeTriggers = c.includeTriggers;
    surface->childrenOnly = c.childrenOnly;
    surface->BuildNavMesh();

    EXPECT_EQ(surface->IsWalkable(c.probe), c.walkable);
    int x, z;
    ASSERT_TRUE(surface->Grid().CellOf(c.probe, x, z));
    if (c.walkable) {
      EXPECT_FLOAT_EQ(surface->Grid().CellCentre(x, z).y, c.ground);
    }
    world.Destroy(box.Object());
    Step(1);
  }
}

TEST_F(NavSurfaceTest, OnlyGroundNearTheSurfaceHeightIsWalkable) {
  // The ground box covers x < 0 only; a pit floor 1 m down covers 0 < x < 3.
  ground->Object().transform.SetPosition({-2.5f, -0.5f, 0});
  ground->SetSize({5, 1, 10});
  AddBox("PitFloor", {0, -2, -5}, {3, -1, 5});
  surface->BuildNavMesh();

  EXPECT_TRUE(surface->IsWalkable({-2, 0, 0}));
  EXPECT_FALSE(surface->IsWalkable({1.5f, 0, 0}));  // the pit's floor is too far down
  EXPECT_FALSE(surface->IsWalkable({4, 0, 0}));     // nothing under it at all
  EXPECT_EQ(surface->Grid().width, 20);
  EXPECT_EQ(surface->Grid().depth, 20);
}

// --- paths ------------------------------------------------------------------------------

struct PathCase {
  const char* what;
  glm::vec3 from;
  glm::vec3 to;
  bool found;
  size_t points = 0;  // checked when found and not 0
};

TEST_F(NavSurfaceTest, PathQueriesFailWhereNoWalkableWayExists) {
  // A wall across the whole grid at x = 0; a ledge splits the far side at x = 3: the ground
  // steps from -0.3 to 0.3, both near the surface but more than a climb apart.
  AddBox("Wall", {-0.25f, -1, -5}, {0.25f, 2, 5});
  ground->Object().transform.SetPosition({-2.5f, -0.5f, 0});
  ground->SetSize({5, 1, 10});
  AddBox("Low", {0.25f, -1, -5}, {3, -0.3f, 5});
  AddBox("High", {3, -1, -5}, {5, 0.3f, 5});
  surface->BuildNavMesh();
  ASSERT_TRUE(surface->IsWalkable({2.75f, 0, 0}));
  ASSERT_TRUE(surface->IsWalkable({3.25f, 0, 0}));

  const PathCase cases[] = {
      {"across a wall with no gap", {-3, 0, 0}, {2, 0, 0}, false},
      {"up a ledge higher than the climb", {2, 0, 0}, {4, 0, 0}, false},
      {"from a blocked cell", {0, 0, 0}, {-3, 0, 0}, false},
      {"to a point off the grid", {-3, 0, 0}, {-7, 0, 0}, false},
      {"within one cell", {-3, 0, 0}, {-2.9f, 0, 0.1f}, true, 1},
      {"along a straight row", {-4.5f, 0, 0.1f}, {-1.5f, 0, 0.1f}, true, 2},
      {"along the low side", {1, 0, -4}, {2.5f, 0, 4}, true},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<glm::vec3> path(3, glm::vec3(9.0f));  // stale content must go
    EXPECT_EQ(surface->FindPath(c.from, c.to, path), c.found);
    if (!c.found) {
      EXPECT_TRUE(path.empty());
      continue;
    }
    if (c.points) {
      EXPECT_EQ(path.size(), c.points);
    }
    ExpectPathOverWalkableCells(*surface, path);
  }
}

TEST_F(NavSurfaceTest, APathDoesNotDependOnTheQueriesAskedBeforeIt) {
  // The search keeps its scratch between queries: what one query reached or closed must not
  // leak into the next, in whatever order they come, nor outlive a rebuild of the grid.
  AddBox("Block", {-1, -1, -3}, {1, 2, 3});
  surface->BuildNavMesh();
  const std::pair<glm::vec3, glm::vec3> queries[] = {
      {{-4, 0, 0}, {4, 0, 0}},      // round the block
      {{4, 0, 4}, {-4, 0, -4}},     // across, the other way
      {{-4, 0, -4}, {-4, 0, 4}},    // along one side
      {{0, 0, 0}, {4, 0, 0}},       // from inside the block: none
      {{-4.5f, 0, 0}, {-4.5f, 0, 0.2f}},
  };
  std::vector<std::vector<glm::vec3>> forward, backward;
  std::vector<bool> foundForward, foundBackward;
  for (const auto& [from, to] : queries) {
    forward.emplace_back();
    foundForward.push_back(surface->FindPath(from, to, forward.back()));
  }
  for (size_t i = std::size(queries); i-- > 0;) {
    backward.emplace_back();
    foundBackward.push_back(surface->FindPath(queries[i].first, queries[i].second, backward.back()));
  }
  std::reverse(backward.begin(), backward.end());
  std::reverse(foundBackward.begin(), foundBackward.end());
  EXPECT_EQ(foundForward, (std::vector<bool>{true, true, true, false, true}));
  EXPECT_EQ(foundBackward, foundForward);
  EXPECT_EQ(backward, forward);

  // A wall across the whole grid: the way round the block is gone, and comes back with it.
  SceneObject& wall = AddBox("Wall", {2, -1, -5}, {2.5f, 2, 5}).Object();
  surface->BuildNavMesh();
  std::vector<glm::vec3> path;
  EXPECT_FALSE(surface->FindPath(queries[0].first, queries[0].second, path));
  wall.SetActive(false);
  surface->BuildNavMesh();
  ASSERT_TRUE(surface->FindPath(queries[0].first, queries[0].second, path));
  EXPECT_EQ(path, forward[0]);
}

TEST_F(NavSurfaceTest, PathsNeverSqueezeThroughTheCornerOfTwoBlockedCells) {
  // Two tall blocks meet corner to corner at the origin; with no agent radius the free
  // cells either side touch only at that corner.
  surface->agentRadius = 0.0f;
  AddBox("NearLeft", {-5, -1, 0}, {0, 2, 5});
  AddBox("FarRight", {0, -1, -5}, {5, 2, 0});
  surface->BuildNavMesh();
  ASSERT_TRUE(surface->IsWalkable({-0.25f, 0, -0.25f}));
  ASSERT_TRUE(surface->IsWalkable({0.25f, 0, 0.25f}));

  std::vector<glm::vec3> path;
  EXPECT_FALSE(surface->FindPath({-2, 0, -2}, {2, 0, 2}, path));
  EXPECT_TRUE(path.empty());
}

// --- the background update --------------------------------------------------------------

TEST_F(NavSurfaceTest, AnUpdateRunsWithoutHoldingTheFrameAndLandsWhenFinished) {
  if (!NavSurface::buildsOnThread) GTEST_SKIP() << "builds run in slices here";
  HoldBuilds();
  surface->BuildNavMesh();
  BoxCollider& wall = AddWall();

  const NavUpdate first = surface->UpdateNavMesh();
  ASSERT_TRUE(gate.WaitForStarts(1));
  Step(NavSurface::kFramesToLand - 1);  // the worker is held inside its build; the frames go on
  EXPECT_FALSE(first.IsDone());
  EXPECT_TRUE(surface->IsUpdating());
  EXPECT_TRUE(surface->IsWalkable({0, 0, 0})) << "the old grid stays until the new one lands";

  // Requests while it runs queue up, the latest replacing the earlier ones.
  const NavUpdate second = surface->UpdateNavMesh();
  wall.Object().transform.SetPosition({2, 0.5f, -1.5f});
  const NavUpdate third = surface->UpdateNavMesh();
  Step(3);
  EXPECT_FALSE(third.IsDone());

  gate.Allow(INT_MAX);
  ASSERT_TRUE(StepUntil([&] { return third.IsDone(); }));
  EXPECT_TRUE(first.IsDone());
  EXPECT_TRUE(second.IsDone());
  EXPECT_FALSE(surface->IsUpdating());
  EXPECT_EQ(gate.Started(), 2) << "the second request was replaced by the third";
  EXPECT_EQ(surface->Stats().updatesRequested, 3);
  EXPECT_TRUE(surface->IsWalkable({0, 0, 0}));
  EXPECT_FALSE(surface->IsWalkable({2, 0, 0}));
  EXPECT_EQ(surface->Stats().fullBuilds, 1);
}

TEST_F(NavSurfaceTest, AnUpdateLandsAFixedNumberOfFramesAfterItsRequestWhateverTheBuildTakes) {
  surface->BuildNavMesh();
  AddWall();
  // A build that is done long before its frame waits for it.
  const NavUpdate quick = surface->UpdateNavMesh();
  for (int frame = 1; frame < NavSurface::kFramesToLand; ++frame) {
    Step(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(quick.IsDone()) << "frame " << frame;
  }
  Step(1);
  EXPECT_TRUE(quick.IsDone());
  EXPECT_FALSE(surface->IsWalkable({0, 0, 0}));

  // A build still under way at its frame holds that frame until it is done.
  if (!NavSurface::buildsOnThread) return;
  HoldBuilds();
  world.Destroy(*world.Find("Wall"));
  const NavUpdate slow = surface->UpdateNavMesh();
  Step(NavSurface::kFramesToLand - 1);
  EXPECT_FALSE(slow.IsDone());
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Allow(INT_MAX);
  });
  Step(1);
  opener.join();
  EXPECT_TRUE(slow.IsDone());
  EXPECT_TRUE(surface->IsWalkable({0, 0, 0}));
  EXPECT_EQ(surface->Stats().updatesApplied, 2);
}

TEST_F(NavSurfaceTest, AnUpdateBuildsFromTheCollidersAsTheyWereAtTheRequest) {
  if (NavSurface::buildsOnThread) HoldBuilds();
  surface->BuildNavMesh();
  BoxCollider& wall = AddWall();

  const NavUpdate update = surface->UpdateNavMesh();
  wall.Object().transform.SetPosition({3, 0.5f, -1.5f});
  wall.Object().SetActive(false);
  gate.Allow(INT_MAX);
  ASSERT_TRUE(StepUntil([&] { return update.IsDone(); }));

  EXPECT_FALSE(surface->IsWalkable({0, 0, 0}));
  EXPECT_TRUE(surface->IsWalkable({3, 0, 0}));
  EXPECT_EQ(surface->Stats().updatesApplied, 1);
}

TEST_F(NavSurfaceTest, InSlicesABigGridIsBuiltOverSeveralFrames) {
  if (NavSurface::buildsOnThread) GTEST_SKIP() << "builds run on a worker thread here";
  surface->size = {50.0f, 50.0f};  // 100 x 100 cells, more than one frame's share
  surface->BuildNavMesh();
  AddWall();
  const NavUpdate update = surface->UpdateNavMesh();
  Step(1);
  EXPECT_FALSE(update.IsDone());
  EXPECT_TRUE(surface->IsWalkable({0, 0, 0}));
  Step(3);
  EXPECT_TRUE(update.IsDone());
  EXPECT_FALSE(surface->IsWalkable({0, 0, 0}));
}

TEST_F(NavSurfaceTest, AnOlderResultNeverReplacesANewerFullBuild) {
  if (!NavSurface::buildsOnThread) GTEST_SKIP() << "builds run in slices here";
  HoldBuilds();
  BoxCollider& wall = AddWall();
  const NavUpdate stale = surface->UpdateNavMesh();  // sees the wall
  ASSERT_TRUE(gate.WaitForStarts(1));
  wall.enabled = false;
  surface->BuildNavMesh();  // newer, and without the wall
  EXPECT_TRUE(stale.IsDone()) << "the grid in place is newer than the request";
  EXPECT_FALSE(surface->IsUpdating());

  // Let the stale build finish; the next one waits at the gate, so the stale result sits
  // ready for the frame to look at.
  const NavUpdate next = surface->UpdateNavMesh();
  gate.Allow(1);
  ASSERT_TRUE(gate.WaitForStarts(2));
  Step(1);
  EXPECT_TRUE(surface->IsWalkable({0, 0, 0}));
  EXPECT_EQ(surface->Stats().updatesApplied, 0);

  gate.Allow(2);
  ASSERT_TRUE(StepUntil([&] { return next.IsDone(); }));
  EXPECT_EQ(surface->Stats().updatesApplied, 1);
  EXPECT_TRUE(surface->IsWalkable({0, 0, 0}));
}

TEST_F(NavSurfaceTest, DestroyingTheSurfaceDuringABuildIsSafe) {
  if (!NavSurface::buildsOnThread) GTEST_SKIP() << "builds run in slices here";
  HoldBuilds();
  surface->BuildNavMesh();
  AddWall();
  const NavUpdate update = surface->UpdateNavMesh();
  ASSERT_TRUE(gate.WaitForStarts(1));

  world.Destroy(surface->Object());
  // The end of the frame joins the worker, which is still held; let it go shortly.
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Allow(INT_MAX);
  });
  Step(1);
  opener.join();

  EXPECT_FALSE(update.IsDone());
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 0);
  Step(5);
}

// --- the navigation system --------------------------------------------------------------

TEST_F(NavSurfaceTest, TheNavigationSystemAnswersForItsLiveEnabledSurfaces) {
  AddWall();
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 0);
  EXPECT_FALSE(NavigationSystem::IsWalkable({-3, 0, 0}));

  surface->BuildNavMesh();  // a full build adds the data
  surface->AddData();
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 1);
  EXPECT_TRUE(NavigationSystem::IsWalkable({-3, 0, 0}));
  EXPECT_FALSE(NavigationSystem::IsWalkable({0, 0, 0}));
  std::vector<glm::vec3> path;
  ASSERT_TRUE(NavigationSystem::FindPath({-3, 0, 0}, {3, 0, 0}, path));
  EXPECT_GT(path.size(), 2u);

  surface->enabled = false;
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 0);
  EXPECT_FALSE(NavigationSystem::FindPath({-3, 0, 0}, {3, 0, 0}, path));
  EXPECT_TRUE(path.empty());
  surface->enabled = true;
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 1);

  world.Destroy(surface->Object());
  Step(1);
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 0);
  EXPECT_FALSE(NavigationSystem::IsWalkable({-3, 0, 0}));
}

TEST_F(NavSurfaceTest, ACopyCarriesTheSettingsButBuildsItsOwnGrid) {
  surface->cellSize = 0.25f;
  surface->includeTriggers = true;
  surface->BuildNavMesh();
  SceneObject& copy = world.Copy(surface->Object(), glm::vec3(0), glm::quat(1, 0, 0, 0));
  NavSurface* other = copy.Get<NavSurface>();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->cellSize, 0.25f);
  EXPECT_TRUE(other->includeTriggers);
  EXPECT_EQ(other->Grid().width, 0) << "no grid until it builds";
  EXPECT_FALSE(NavigationSystem::Contains(*other));
  other->BuildNavMesh();
  EXPECT_EQ(other->Grid().width, 40);
  EXPECT_EQ(NavigationSystem::SurfaceCount(), 2);
}

}  // namespace
}  // namespace relic::testing
