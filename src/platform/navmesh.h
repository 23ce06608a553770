// Navigation surfaces: walkability grids built from the scene's colliders, and the small
// navigation system that answers path queries on them.
//
// A `NavSurface` covers a rectangle of `size` (x, z) centred on its object, split into
// square cells of `cellSize`. The surface's object stands at the height of the walkable
// ground. A cell is walkable when the top of some solid collider lies under its centre
// within `agentClimb` of that height (the highest such top is the cell's ground), and no
// solid collider, widened by `agentRadius`, rises more than `agentClimb` above that
// ground inside the agent's height band (up to `agentHeight`). Triggers count only with
// `includeTriggers`; with `childrenOnly` only colliders on the surface's own object tree
// count (so moving bodies elsewhere in the scene never carve holes in it).
//
// Three calls, as the game uses them:
//   - `BuildNavMesh()` builds the grid in full, now, on the main thread;
//   - `UpdateNavMesh()` takes a cheap snapshot of the collider bounds (into a reused
//     buffer) and rebuilds the grid from that snapshot in the background: on a worker
//     thread natively, in slices of rows per frame on the web. It returns a `NavUpdate`
//     that need not be awaited. A request made while a build runs waits in a one-deep
//     queue where the latest request replaces an earlier one. The new grid lands in the
//     surface's `OnFrame` of the frame `kFramesToLand` frames after the latest request
//     (the game's frame count, not the clock on the wall), never earlier; if the build is
//     not done by then, that frame waits for it (in slices: builds the rest at once).
//     So the game plays the same whether frames run faster or slower than the worker,
//     natively and on the web alike; the frames before the landing never wait;
//   - `AddData()` puts the surface into the `NavigationSystem`, which from then on sees
//     whatever grid the surface holds.
// The worker only ever reads its snapshot and writes its own grid; it never touches the
// scene. Destroying a surface stops its worker (a running build gives up at its next row)
// and joins it. A result older than the grid in place (a full build made after the
// request) is dropped.
//
// Paths are A* over the grid with 8 neighbours, without cutting corners, and steps between
// cells at most `agentClimb` apart in height. Query buffers are kept between calls, so
// neither the refresh nor the queries allocate once they are warm.
//
// It does NOT build a polygon mesh (a surface is a grid of cells), smooth a path beyond
// keeping its turns, join surfaces (a path is found on the first surface that holds both
// ends), avoid other agents, or move anything: agents follow their paths themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "platform/physics.h"
#include "platform/scene.h"

// Background builds run in slices on the main thread on the web (no threads there), and
// wherever RELIC_NAV_SLICED is defined.
#if defined(__EMSCRIPTEN__) || defined(RELIC_NAV_SLICED)
#define RELIC_NAV_THREADED 0
#else
#define RELIC_NAV_THREADED 1
#endif

namespace relic {

class NavSurface;
class NavBuilder;

// A walkability grid over the XZ plane, cells in rows along x, one row per z step.
struct NavGrid {
  glm::vec3 origin{0.0f};  // the corner of cell (0, 0): least x and z; y is the surface height
  float cellSize = 0.5f;
  float climb = 0.0f;  // the greatest height step between neighbouring cells
  int width = 0;  // cells along x
  int depth = 0;  // cells along z
  std::vector<uint8_t> walkable;  // width * depth, 1 when walkable
  std::vector<float> ground;      // the top of the ground under each walkable cell
  uint64_t ticket = 0;            // the request that built it; 0 before any build

  // The cell under a world point (ignoring height); false when outside the grid.
  bool CellOf(glm::vec3 point, int& x, int& z) const;
  // The world point at the centre of a cell, on its ground.
  glm::vec3 CellCentre(int x, int z) const;
  // True when the cell exists and is walkable.
  bool IsWalkable(int x, int z) const;
  // The position of a cell in the arrays.
  int Index(int x, int z) const { return z * width + x; }
};

// What a build works from: the grid's placement, the agent and the bounds of every
// collider that can matter, copied on the main thread.
struct NavBuildInput {
  glm::vec3 origin{0.0f};
  float cellSize = 0.5f;
  int width = 0;
  int depth = 0;
  float agentRadius = 0.0f;
  float agentHeight = 0.0f;
  float agentClimb = 0.0f;
  std::vector<Aabb> boxes;
  uint64_t ticket = 0;
};

// A background update's handle. Nobody has to wait for it; it can say when it landed.
class NavUpdate {
 public:
  NavUpdate() = default;
  // The handle of one request of a surface.
  NavUpdate(Ref<NavSurface> surface, uint64_t ticket) : surface_(surface), ticket_(ticket) {}
  // True once the surface's grid holds this request's geometry or newer; false while the
  // build runs and when the surface is gone.
  bool IsDone() const;
  // The request's number; later requests have larger ones.
  uint64_t Ticket() const { return ticket_; }

 private:
  Ref<NavSurface> surface_;
  uint64_t ticket_ = 0;
};

// Counts of what a surface has done, for tools and tests.
struct NavSurfaceStats {
  int fullBuilds = 0;
  int updatesRequested = 0;
  int updatesApplied = 0;
};

class NavSurface : public Component {
 public:
  // Frames from a background request to the frame its grid lands in.
  static constexpr int64_t kFramesToLand = 4;
  // True where background builds run on a worker thread; false where they run in slices.
  static constexpr bool buildsOnThread = RELIC_NAV_THREADED;

  float cellSize = 0.5f;
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;
  glm::vec2 size{20.0f, 20.0f};  // x and z extents around the object's position
  bool includeTriggers = false;
  bool childrenOnly = false;

  NavSurface();
  // A copy carries the settings only; it has no grid until it builds one.
  NavSurface(const NavSurface& other);
  ~NavSurface() override;

  // Builds the grid in full now, and adds it to the navigation system when active.
  void BuildNavMesh();
  // Rebuilds the grid in the background from a snapshot of the colliders taken now.
  NavUpdate UpdateNavMesh();
  // Adds this surface's data to the navigation system (adding it again changes nothing).
  void AddData();
  // Swaps in a finished background build.
  void OnFrame() override;

  // True when the point lies over a walkable cell.
  bool IsWalkable(glm::vec3 point) const;
  // A walkable path between two points as cell centres on the ground (the start, the turns
  // and the end); false and an empty list when an end is not walkable or no path exists.
  bool FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& out);
  // The grid in place.
  const NavGrid& Grid() const { return grid_; }
  // True while a background request is queued or being built.
  bool IsUpdating() const { return lastUpdate_ > grid_.ticket; }
  // How many builds, requests and applied updates the surface has seen.
  const NavSurfaceStats& Stats() const { return stats_; }
  // Test seam: called as each background build begins (on the worker thread natively).
  // Set it before the first update.
  void SetBuildHook(std::function<void()> hook);

  static void Reflect(TypeBuilder<NavSurface>& t);

 private:
  void Snapshot(NavBuildInput& input) const;
  NavBuilder& Builder();
  // The cheapest walk between two walkable cells (A* over the grid), left in cameFrom_;
  // false when the goal cannot be reached.
  bool Search(int32_t start, int32_t goal);

  NavGrid grid_;
  NavBuildInput request_;  // the snapshot buffer, reused by every build
  std::unique_ptr<NavBuilder> builder_;
  std::function<void()> buildHook_;
  uint64_t nextTicket_ = 1;
  uint64_t lastUpdate_ = 0;
  int64_t landFrame_ = 0;  // the frame the latest request lands in
  NavSurfaceStats stats_;
  // A* scratch, sized to the grid and kept between queries; a cell's entries hold for the
  // search whose number it carries in searchOf_.
  std::vector<float> cost_;
  std::vector<int32_t> cameFrom_;
  std::vector<uint8_t> closed_;
  std::vector<uint32_t> searchOf_;
  uint32_t search_ = 0;
  std::vector<std::pair<float, int32_t>> open_;
};

// The surfaces whose data was added. Queries see only the running world's surfaces that
// are active and enabled; a destroyed surface leaves it by itself.
class NavigationSystem {
 public:
  // Adds a surface once.
  static void Add(NavSurface& surface);
  // True when the surface's data is in the system.
  static bool Contains(const NavSurface& surface);
  // The number of surfaces the queries see now.
  static int SurfaceCount();
  // True when a surface of the running world has the point over a walkable cell.
  static bool IsWalkable(glm::vec3 point);
  // A path on the first surface of the running world where both ends are walkable.
  static bool FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& out);
};

}  // namespace relic
