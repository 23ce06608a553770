#include "platform/navmesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if RELIC_NAV_THREADED
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "platform/world.h"

// Sections: the grid, the background builder, the surface, the navigation system

namespace relic {
namespace {

constexpr float noGround = -std::numeric_limits<float>::infinity();
constexpr float minCellSize = 0.01f;
// A surface never grows past this many cells a side (about 4 million cells at most).
constexpr int maxCellsPerSide = 2048;
constexpr float diagonalCost = 1.41421356f;

int CellCount(float extent, float cellSize) {
  const float cells = std::ceil(std::max(extent, 0.0f) / cellSize);
  return static_cast<int>(std::clamp(cells, 1.0f, static_cast<float>(maxCellsPerSide)));
}

// The path found back from the goal to the start, as the cell centres of its ends and of the
// cells where its direction turns, in walking order.
void TraceTurns(const NavGrid& g, const std::vector<int32_t>& cameFrom, int32_t start, int32_t goal,
                std::vector<glm::vec3>& out) {
  const auto centre = [&](int32_t cell) { return g.CellCentre(cell % g.width, cell / g.width); };
  out.push_back(centre(goal));
  int lastDx = 0, lastDz = 0;
  for (int32_t cell = goal; cameFrom[static_cast<size_t>(cell)] != -1;) {
    const int32_t previous = cameFrom[static_cast<size_t>(cell)];
    const int dx = cell % g.width - previous % g.width;
    const int dz = cell / g.width - previous / g.width;
    if (cell != goal && (dx != lastDx || dz != lastDz)) out.push_back(centre(cell));
    lastDx = dx;
    lastDz = dz;
    cell = previous;
  }
  if (start != goal) out.push_back(centre(start));
  std::reverse(out.begin(), out.end());
}

// The cells of an axis whose centres may lie in [lo, hi]; callers test each centre exactly.
void CellSpan(float lo, float hi, float origin, float cellSize, int count, int& first, int& last) {
  const float top = static_cast<float>(count - 1);
  first = static_cast<int>(std::clamp(std::floor((lo - origin) / cellSize - 0.5f), 0.0f, top));
  last = static_cast<int>(std::clamp(std::ceil((hi - origin) / cellSize - 0.5f), 0.0f, top));
}

bool Overlaps(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

}  // namespace

// --- the grid ---------------------------------------------------------------------------

bool NavGrid::CellOf(glm::vec3 point, int& x, int& z) const {
  if (width <= 0 || depth <= 0) return false;
  const float fx = std::floor((point.x - origin.x) / cellSize);
  const float fz = std::floor((point.z - origin.z) / cellSize);
  if (!(fx >= 0.0f && fz >= 0.0f && fx < static_cast<float>(width) && fz < static_cast<float>(depth)))
    return false;
  x = static_cast<int>(fx);
  z = static_cast<int>(fz);
  return true;
}

glm::vec3 NavGrid::CellCentre(int x, int z) const {
  const size_t i = static_cast<size_t>(Index(x, z));
  const float y = i < ground.size() && ground[i] != noGround ? ground[i] : origin.y;
  return {origin.x + (static_cast<float>(x) + 0.5f) * cellSize, y,
          origin.z + (static_cast<float>(z) + 0.5f) * cellSize};
}

bool NavGrid::IsWalkable(int x, int z) const {
  return x >= 0 && z >= 0 && x < width && z < depth && walkable[static_cast<size_t>(Index(x, z))] != 0;
}

namespace {

// Sizes and clears a grid for a build input.
void StartGrid(const NavBuildInput& input, NavGrid& grid) {
  grid.origin = input.origin;
  grid.cellSize = input.cellSize;
  grid.climb = input.agentClimb;
  grid.width = input.width;
  grid.depth = input.depth;
  grid.ticket = input.ticket;
  const size_t cells = static_cast<size_t>(input.width) * static_cast<size_t>(input.depth);
  grid.walkable.assign(cells, 0);
  grid.ground.assign(cells, noGround);
}

// Builds rows [rowBegin, rowEnd) of a started grid: a plain function of its input, shared
// by the full build, the worker and the sliced build.
void BuildGridRows(const NavBuildInput& input, NavGrid& grid, int rowBegin, int rowEnd) {
  rowBegin = std::max(rowBegin, 0);
  rowEnd = std::min(rowEnd, grid.depth);
  if (rowBegin >= rowEnd) return;
  const float cs = grid.cellSize;
  const glm::vec3 o = grid.origin;
  const float climb = input.agentClimb;
  auto centreX = [&](int x) { return o.x + (static_cast<float>(x) + 0.5f) * cs; };
  auto centreZ = [&](int z) { return o.z + (static_cast<float>(z) + 0.5f) * cs; };

  // Ground: the highest collider top near the surface height under each cell centre.
  for (const Aabb& box : input.boxes) {
    if (box.max.y < o.y - climb || box.max.y > o.y + climb) continue;
    int x0, x1, z0, z1;
    CellSpan(box.min.x, box.max.x, o.x, cs, grid.width, x0, x1);
    CellSpan(box.min.z, box.max.z, o.z, cs, grid.depth, z0, z1);
    for (int z = std::max(z0, rowBegin); z <= std::min(z1, rowEnd - 1); ++z) {
      const float cz = centreZ(z);
      if (cz < box.min.z || cz > box.max.z) continue;
      for (int x = x0; x <= x1; ++x) {
        const float cx = centreX(x);
        if (cx < box.min.x || cx > box.max.x) continue;
        float& g = grid.ground[static_cast<size_t>(grid.Index(x, z))];
        g = std::max(g, box.max.y);
      }
    }
  }
  for (int z = rowBegin; z < rowEnd; ++z)
    for (int x = 0; x < grid.width; ++x) {
      const size_t i = static_cast<size_t>(grid.Index(x, z));
      grid.walkable[i] = grid.ground[i] != noGround ? 1 : 0;
    }

  // Blockers: colliders, widened by the agent's radius, that rise above a step inside the
  // agent's height band over the cell's ground.
  const float r = input.agentRadius;
  for (const Aabb& box : input.boxes) {
    int x0, x1, z0, z1;
    CellSpan(box.min.x - r, box.max.x + r, o.x, cs, grid.width, x0, x1);
    CellSpan(box.min.z - r, box.max.z + r, o.z, cs, grid.depth, z0, z1);
    for (int z = std::max(z0, rowBegin); z <= std::min(z1, rowEnd - 1); ++z) {
      const float cz = centreZ(z);
      if (!(cz > box.min.z - r && cz < box.max.z + r)) continue;
      for (int x = x0; x <= x1; ++x) {
        const float cx = centreX(x);
        if (!(cx > box.min.x - r && cx < box.max.x + r)) continue;
        const size_t i = static_cast<size_t>(grid.Index(x, z));
        const float g = grid.ground[i];
        if (g == noGround) continue;
        if (box.max.y > g + climb && box.min.y < g + input.agentHeight) grid.walkable[i] = 0;
      }
    }
  }
}

}  // namespace

// --- the background builder -------------------------------------------------------------
//
// Three buffers circulate by swapping, so no build allocates once warm: the surface's
// snapshot, the one-deep queue (`pending_`) and the input being built (`working_`); and
// likewise the grid being built, the finished one and the surface's grid in place.

#if RELIC_NAV_THREADED

class NavBuilder {
 public:
  explicit NavBuilder(const std::function<void()>& hook) : hook_(hook) {
    thread_ = std::thread([this] { Run(); });
  }
  ~NavBuilder() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Queues a snapshot, replacing a queued one; `input` gets a spare buffer back.
  void Request(NavBuildInput& input) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(pending_, input);
      hasPending_ = true;
    }
    wake_.notify_one();
  }

  // At the landing frame (`due`), waits until the worker has built request `wanted` and
  // swaps that grid into `grid`; before it, does nothing.
  bool Poll(NavGrid& grid, uint64_t wanted, bool due) {
    if (!due) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    built_.wait(lock, [&] { return hasFinished_ && finished_.ticket >= wanted; });
    hasFinished_ = false;
    std::swap(grid, finished_);
    return true;
  }

 private:
  void Run() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || hasPending_; });
        if (stop_) return;
        std::swap(working_, pending_);
        hasPending_ = false;
      }
      if (hook_) hook_();
      StartGrid(working_, building_);
      for (int row = 0; row < working_.depth; ++row) {
        if (stop_.load(std::memory_order_relaxed)) return;
        BuildGridRows(working_, building_, row, row + 1);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(finished_, building_);
        hasFinished_ = true;
      }
      built_.notify_one();
    }
  }

  const std::function<void()>& hook_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable built_;
  std::atomic<bool> stop_{false};
  bool hasPending_ = false;
  bool hasFinished_ = false;
  NavBuildInput pending_;
  NavBuildInput working_;
  NavGrid building_;
  NavGrid finished_;
  std::thread thread_;
};

#else

class NavBuilder {
 public:
  explicit NavBuilder(const std::function<void()>& hook) : hook_(hook) {}

  // Queues a snapshot, replacing a queued one; `input` gets a spare buffer back.
  void Request(NavBuildInput& input) {
    std::swap(pending_, input);
    hasPending_ = true;
  }

  // Builds the next slice of rows (a newer request replaces the one under way); at the
  // landing frame (`due`) builds what is left and swaps the grid into `grid`.
  bool Poll(NavGrid& grid, uint64_t wanted, bool due) {
    if (hasPending_) {
      std::swap(working_, pending_);
      hasPending_ = false;
      if (hook_) hook_();
      StartGrid(working_, grid_);
      row_ = 0;
      building_ = true;
    }
    if (!building_) return false;
    const int rows = std::max(1, cellsPerSlice / std::max(1, working_.width));
    const int end = due ? working_.depth : std::min(working_.depth, row_ + rows);
    if (end > row_) BuildGridRows(working_, grid_, row_, end);
    row_ = end;
    if (!due || grid_.ticket < wanted) return false;
    building_ = false;
    std::swap(grid, grid_);
    return true;
  }

 private:
  // Cells built per frame: a small share of a frame's time on a phone.
  static constexpr int cellsPerSlice = 4096;

  const std::function<void()>& hook_;
  bool hasPending_ = false;
  bool building_ = false;
  int row_ = 0;
  NavBuildInput pending_;
  NavBuildInput working_;
  NavGrid grid_;
};

#endif

// --- the surface ------------------------------------------------------------------------

void NavSurface::Reflect(TypeBuilder<NavSurface>& t) {
  t.Field("cellSize", &NavSurface::cellSize)
      .Field("agentRadius", &NavSurface::agentRadius)
      .Field("agentHeight", &NavSurface::agentHeight)
      .Field("agentClimb", &NavSurface::agentClimb)
      .Field("size", &NavSurface::size)
      .Field("includeTriggers", &NavSurface::includeTriggers)
      .Field("childrenOnly", &NavSurface::childrenOnly)
      .Operation("BuildNavMesh", &NavSurface::BuildNavMesh)
      .Operation("AddData", &NavSurface::AddData);
}
static const RegisterType<NavSurface> registered("NavSurface");

NavSurface::NavSurface() = default;

// A copy carries the settings only; it has no grid or builder of its own until it builds.
NavSurface::NavSurface(const NavSurface& other)
    : Component(other),
      cellSize(other.cellSize),
      agentRadius(other.agentRadius),
      agentHeight(other.agentHeight),
      agentClimb(other.agentClimb),
      size(other.size),
      includeTriggers(other.includeTriggers),
      childrenOnly(other.childrenOnly) {}

// The builder goes first: its destructor stops and joins the worker, which reads the hook.
NavSurface::~NavSurface() { builder_.reset(); }

void NavSurface::Snapshot(NavBuildInput& input) const {
  const glm::vec3 centre = GetTransform().Position();
  input.cellSize = std::max(cellSize, minCellSize);
  input.width = CellCount(size.x, input.cellSize);
  input.depth = CellCount(size.y, input.cellSize);
  input.origin = {centre.x - static_cast<float>(input.width) * input.cellSize * 0.5f, centre.y,
                  centre.z - static_cast<float>(input.depth) * input.cellSize * 0.5f};
  input.agentRadius = std::max(agentRadius, 0.0f);
  input.agentHeight = std::max(agentHeight, 0.0f);
  input.agentClimb = std::max(agentClimb, 0.0f);

  // Only bounds that can be ground or a blocker somewhere on the grid are kept.
  const float r = input.agentRadius;
  const Aabb region{
      {input.origin.x - r, centre.y - input.agentClimb, input.origin.z - r},
      {input.origin.x + static_cast<float>(input.width) * input.cellSize + r,
       centre.y + input.agentClimb + input.agentHeight,
       input.origin.z + static_cast<float>(input.depth) * input.cellSize + r}};
  input.boxes.clear();
  for (Component* c : GetWorld().Components()) {
    const auto* collider = dynamic_cast<const Collider*>(c);
    if (!collider || !collider->enabled) continue;
    const SceneObject& object = collider->Object();
    // Objects marked for destruction are already gone from the walkable geometry.
    if (!object.ActiveInHierarchy() || object.IsDestroying()) continue;
    if (collider->IsTrigger() && !includeTriggers) continue;
    if (childrenOnly && !object.transform.IsChildOf(GetTransform())) continue;
    const Aabb bounds = collider->WorldBounds();
    if (Overlaps(bounds, region)) input.boxes.push_back(bounds);
  }
}

NavBuilder& NavSurface::Builder() {
  if (!builder_) builder_ = std::make_unique<NavBuilder>(buildHook_);
  return *builder_;
}

void NavSurface::BuildNavMesh() {
  Snapshot(request_);
  request_.ticket = nextTicket_++;
  StartGrid(request_, grid_);
  BuildGridRows(request_, grid_, 0, grid_.depth);
  ++stats_.fullBuilds;
  if (IsActiveAndEnabled()) AddData();
}

NavUpdate NavSurface::UpdateNavMesh() {
  Snapshot(request_);
  request_.ticket = nextTicket_++;
  lastUpdate_ = request_.ticket;
  landFrame_ = GetWorld().clock.frameCount + kFramesToLand;
  Builder().Request(request_);
  ++stats_.updatesRequested;
  return NavUpdate(Ref<NavSurface>(this), lastUpdate_);
}

void NavSurface::AddData() { NavigationSystem::Add(*this); }

void NavSurface::OnFrame() {
  if (!builder_ || !IsUpdating()) return;
  const bool due = GetWorld().clock.frameCount >= landFrame_;
  if (builder_->Poll(grid_, lastUpdate_, due)) ++stats_.updatesApplied;
}

void NavSurface::SetBuildHook(std::function<void()> hook) { buildHook_ = std::move(hook); }

bool NavSurface::IsWalkable(glm::vec3 point) const {
  int x, z;
  return grid_.CellOf(point, x, z) && grid_.IsWalkable(x, z);
}

bool NavSurface::FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& out) {
  out.clear();
  const NavGrid& g = grid_;
  int sx, sz, gx, gz;
  if (!g.CellOf(from, sx, sz) || !g.CellOf(to, gx, gz) || !g.IsWalkable(sx, sz) ||
      !g.IsWalkable(gx, gz))
    return false;
  const int32_t start = g.Index(sx, sz);
  const int32_t goal = g.Index(gx, gz);
  if (!Search(start, goal)) return false;
  TraceTurns(g, cameFrom_, start, goal, out);
  return true;
}

bool NavSurface::Search(int32_t start, int32_t goal) {
  const NavGrid& g = grid_;
  const int gx = goal % g.width;
  const int gz = goal / g.width;
  const size_t cells = g.walkable.size();
  // A cell's cost, way back and closed mark count only when it carries this search's number:
  // a search touches the cells around its way, not the whole grid, which it would otherwise
  // reset at every query. The numbers start again when they wrap or the grid's size changes.
  if (searchOf_.size() != cells || ++search_ == 0) {
    searchOf_.assign(cells, 0);
    cost_.resize(cells);
    cameFrom_.resize(cells);
    closed_.resize(cells);
    search_ = 1;
  }
  const auto reach = [&](size_t cell) {
    if (searchOf_[cell] == search_) return;
    searchOf_[cell] = search_;
    cost_[cell] = std::numeric_limits<float>::infinity();
    cameFrom_[cell] = -1;
    closed_[cell] = 0;
  };
  open_.clear();
  // Octile distance: admissible for unit straight steps and diagonal steps of sqrt(2).
  auto estimate = [&](int x, int z) {
    const int dx = std::abs(x - gx);
    const int dz = std::abs(z - gz);
    return static_cast<float>(std::max(dx, dz) - std::min(dx, dz)) +
           diagonalCost * static_cast<float>(std::min(dx, dz));
  };
  auto later = [](const std::pair<float, int32_t>& a, const std::pair<float, int32_t>& b) {
    return a.first > b.first;
  };
  reach(static_cast<size_t>(start));
  reach(static_cast<size_t>(goal));
  cost_[static_cast<size_t>(start)] = 0.0f;
  open_.push_back({estimate(start % g.width, start / g.width), start});

  while (!open_.empty()) {
    std::pop_heap(open_.begin(), open_.end(), later);
    const int32_t current = open_.back().second;
    open_.pop_back();
    const size_t ci = static_cast<size_t>(current);
    if (closed_[ci]) continue;
    closed_[ci] = 1;
    if (current == goal) break;
    const int cx = current % g.width;
    const int cz = current / g.width;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        const int nx = cx + dx;
        const int nz = cz + dz;
        if (!g.IsWalkable(nx, nz)) continue;
        const bool diagonal = dx != 0 && dz != 0;
        // No cutting corners: a diagonal step needs both cells beside it.
        if (diagonal && (!g.IsWalkable(cx + dx, cz) || !g.IsWalkable(cx, cz + dz))) continue;
        const size_t ni = static_cast<size_t>(g.Index(nx, nz));
        reach(ni);
        if (closed_[ni] || std::abs(g.ground[ni] - g.ground[ci]) > g.climb) continue;
        const float reached = cost_[ci] + (diagonal ? diagonalCost : 1.0f);
        if (reached >= cost_[ni]) continue;
        cost_[ni] = reached;
        cameFrom_[ni] = current;
        open_.push_back({reached + estimate(nx, nz), static_cast<int32_t>(ni)});
        std::push_heap(open_.begin(), open_.end(), later);
      }
  }
  return closed_[static_cast<size_t>(goal)] != 0;
}

bool NavUpdate::IsDone() const {
  const NavSurface* surface = surface_.Get();
  return surface && surface->Grid().ticket >= ticket_;
}

// --- the navigation system --------------------------------------------------------------

namespace {

std::vector<Ref<NavSurface>>& Registered() {
  static std::vector<Ref<NavSurface>> surfaces;
  return surfaces;
}

// A registered surface that can answer queries in the running world, or nullptr.
NavSurface* Usable(const Ref<NavSurface>& ref) {
  NavSurface* surface = ref.Get();
  if (!surface || !World::HasCurrent() || &surface->GetWorld() != &World::Current()) return nullptr;
  return surface->IsActiveAndEnabled() ? surface : nullptr;
}

}  // namespace

void NavigationSystem::Add(NavSurface& surface) {
  std::vector<Ref<NavSurface>>& surfaces = Registered();
  std::erase_if(surfaces, [](const Ref<NavSurface>& r) { return !r; });
  if (!Contains(surface)) surfaces.push_back(Ref<NavSurface>(surface));
}

bool NavigationSystem::Contains(const NavSurface& surface) {
  for (const Ref<NavSurface>& r : Registered())
    if (r.Get() == &surface) return true;
  return false;
}

int NavigationSystem::SurfaceCount() {
  int count = 0;
  for (const Ref<NavSurface>& r : Registered())
    if (Usable(r)) ++count;
  return count;
}

bool NavigationSystem::IsWalkable(glm::vec3 point) {
  for (const Ref<NavSurface>& r : Registered())
    if (NavSurface* s = Usable(r); s && s->IsWalkable(point)) return true;
  return false;
}

bool NavigationSystem::FindPath(glm::vec3 from, glm::vec3 to, std::vector<glm::vec3>& out) {
  out.clear();
  for (const Ref<NavSurface>& r : Registered())
    if (NavSurface* s = Usable(r); s && s->IsWalkable(from) && s->IsWalkable(to))
      return s->FindPath(from, to, out);
  return false;
}

}  // namespace relic
