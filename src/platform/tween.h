// Tweens: timed changes of transforms and display values, with start, waypoint and
// completion handlers.
//
// A tween moves one value from a start to an end over a fixed duration of game time:
// a world position (of a transform, or of a rigid body through its MoveTo), a jump (arcs
// that land on the end point), a path through waypoints, a local scale, a world rotation,
// the local X coordinate, or a display value through a setter (a float, an image's opacity,
// a text label counting between two whole numbers). Every tween eases out quadratically;
// the game asks for no other curve, so there is no setting for one. The start value is
// taken when the tween is made.
//
// Each frame, in the world's tween phase, `Update` advances every running tween by the
// frame's game time (0 while the clock is frozen, so nothing moves and no handler runs).
// Tweens are advanced in the order they were made, so of two tweens on one value the later
// one is applied last and wins. A tween made while the tween phase runs (inside a handler)
// joins at the next frame. A tween whose target is destroyed, or marked for destruction,
// ends silently: no completion handler runs.
//
// The handlers: start runs the first time the tween plays (in its first update); waypoint
// runs each time a path reaches one of its points, by index, 0 being the starting point;
// completion runs when the duration is over. A tween ends and its handle reads as dead
// after completion, unless `SetAutoKill(false)` keeps it: a kept tween can be given a new
// end (`ChangeEndValue`, taking the start from the current value), new handlers, and be
// played again with `Restart`. Restart of a finished tween runs its start handler at once;
// restart of a running tween whose start handler already ran does not run it again.
//
// Storage: tweens live in slots of a pool that grows to the most tweens alive at once and
// is recycled, handlers included; a frame allocates nothing once the pool is warm. Handlers
// and setters are InlineFunctions, so their captures (up to 48 bytes) live in the slot. A
// `Tween` is a handle (slot index and generation); it reads as dead once its tween is
// gone, and every operation on a dead handle does nothing. Handle operations reach the
// running world's tween system (`Tweens()`).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inline_function.h"
#include "platform/ref.h"

namespace relic {

class World;
class Component;
class SceneObject;
class Transform;
class RigidBody;
class Image;
class TweenSystem;

// A handle to one tween. Copies refer to the same tween.
class Tween {
 public:
  Tween() = default;

  // True while the tween exists: running, or kept after its completion.
  bool IsAlive() const;
  // True while it runs towards its end (not finished, not killed).
  bool IsPlaying() const;
  // Replaces the start handler.
  Tween OnStart(InlineFunction<void()> handler) const;
  // Replaces the waypoint handler of a path (called with the index of the point reached).
  Tween OnWaypoint(InlineFunction<void(int)> handler) const;
  // Replaces the completion handler.
  Tween OnComplete(InlineFunction<void()> handler) const;
  // False keeps the tween after its completion, so it can be retargeted and restarted.
  Tween SetAutoKill(bool autoKill) const;
  // Gives a move, jump or scale a new end; with snapStart its start becomes the current
  // value. The elapsed time stays: follow with Restart to play the new leg from its start.
  Tween ChangeEndValue(glm::vec3 end, bool snapStart = true) const;
  // The same for a local X, value or fade tween.
  Tween ChangeEndValue(float end, bool snapStart = true) const;
  // Plays the tween again from its start (see the start handler rule above).
  Tween Restart() const;
  // Ends the tween silently.
  void Kill() const;

  // The same tween (or both none).
  bool operator==(const Tween&) const = default;

 private:
  friend class TweenSystem;
  Tween(uint32_t index, uint32_t generation) : index_(index), generation_(generation) {}
  uint32_t index_ = 0;
  uint32_t generation_ = 0;  // 0: no tween
};

// How a path tween faces while it moves.
struct PathOptions {
  // Full 3D facing: the look-ahead direction may pitch; false keeps the facing level.
  bool full3D = true;
  // Above 0: face the point this fraction of the path's length ahead; 0: facing untouched.
  float lookAhead = 0.0f;
  // Samples per segment for measuring curved paths. Paths here are straight segments,
  // measured exactly, so the value is accepted and changes nothing.
  int resolution = 10;
};

// A whole number with ',' between groups of three digits, on every locale ("-12,345").
std::string FormatThousands(int value);

class TweenSystem {
 public:
  explicit TweenSystem(World& world);
  ~TweenSystem();
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // Moves a transform's world position to `end`.
  Tween Move(Transform& target, glm::vec3 end, float duration);
  // Moves a rigid body to `end` through its MoveTo (applied at each next physics step).
  Tween Move(RigidBody& body, glm::vec3 end, float duration);
  // Jumps a transform to `end`: `jumps` arcs of `height` above the straight line, the last
  // one landing on `end`.
  Tween Jump(Transform& target, glm::vec3 end, float height, int jumps, float duration);
  // Moves a transform along straight segments from where it stands through `waypoints`,
  // at an even speed over the whole length. Waypoint reports number the start 0 and the
  // given points 1..n, also when the start lies on the first of them.
  Tween Path(Transform& target, std::span<const glm::vec3> waypoints, float duration,
             const PathOptions& options = {});
  // Scales a transform's local scale to `end`.
  Tween Scale(Transform& target, glm::vec3 end, float duration);
  // Scales a transform's local scale to the uniform `end`.
  Tween Scale(Transform& target, float end, float duration);
  // Turns a transform's world rotation to `end` (the shorter way).
  Tween Rotate(Transform& target, glm::quat end, float duration);
  // Turns a transform to look along `direction` (a zero direction keeps its rotation).
  Tween LookAlong(Transform& target, glm::vec3 direction, float duration);
  // Moves a transform's local X coordinate to `end`.
  Tween LocalX(Transform& target, float end, float duration);
  // Runs a float from `from` to `to` through `set`. With a target, `set` is called only
  // while the target lives (so it may keep a plain pointer to it); an empty target never
  // ends the tween.
  Tween Value(Ref<Component> target, float from, float to, float duration,
              InlineFunction<void(float)> set);
  // Fades an image's opacity (the alpha of its tint) from where it stands to `end`.
  Tween Fade(Image& image, float end, float duration);
  // Counts a text label from `from` to `to`: `setText` receives each shown whole number
  // with thousands groups ("12,345") whenever it changes, and only while `target` lives.
  Tween Counter(Ref<Component> target, int from, int to, float duration,
                InlineFunction<void(std::string_view)> setText);

  // Ends every tween of a transform (the object's tweens) silently; returns how many.
  int KillTweensOf(const SceneObject& target);
  // Ends every tween targeting a component (a body, an image, a label) silently.
  int KillTweensOf(const Component& target);
  // Tweens alive: running, or kept after completion.
  int AliveCount() const;

  // Advances every running tween by the frame's game time, in creation order.
  void Update(float dt);
  // Ends every tween silently (scene unload).
  void Clear();

 private:
  friend class Tween;
  enum class Kind : uint8_t { Move, MoveBody, Jump, Path, Scale, Rotate, LocalX, Value, Counter };
  enum class Phase : uint8_t { Free, Playing, Finished };
  enum class TargetKind : uint8_t { None, Object, Component };
  template <class F>
  struct Handler {
    InlineFunction<F> fn;
    uint32_t version = 0;  // bumped on every replacement
  };
  // What the frame loop reads for every tween: one cache line.
  struct State {
    uint32_t generation = 0;  // 0: free slot
    HandleId target;
    float duration = 0.0f;
    double elapsed = 0.0;
    Kind kind = Kind::Value;
    Phase phase = Phase::Free;
    TargetKind targetKind = TargetKind::None;
    bool autoKill = true;
    bool started = false;
    uint16_t plays = 0;    // bumped by Restart, so a handler's restart is noticed
    glm::vec4 from{0.0f};  // position / scale (xyz), rotation (xyzw), a float (x)
    glm::vec4 to{0.0f};
  };
  static constexpr uint32_t kNoPath = UINT32_MAX;
  // The rest of a slot: handlers and what only some kinds read, kept for reuse.
  struct Extra {
    Handler<void()> start;
    Handler<void(int)> waypoint;
    Handler<void()> complete;
    InlineFunction<void(std::string_view)> setText;
    uint32_t path = kNoPath;  // index in paths_
    float jumpHeight = 0.0f;
    int32_t jumps = 1;
    int32_t countFrom = 0;
    int32_t countTo = 0;
    int32_t countShown = 0;
    bool countWritten = false;
  };
  // The points of a path tween; pooled apart, so their buffers pass from path to path.
  struct PathData {
    std::vector<glm::vec3> points;  // the start, then the waypoints
    std::vector<float> distances;   // length from the start to each point
    PathOptions options;
    int nextWaypoint = 0;
  };

  State* Find(Tween tween);
  const State* Find(Tween tween) const;
  Tween Create(Kind kind, TargetKind targetKind, HandleId target, float duration);
  Tween Create(Kind kind, Transform& target, glm::vec4 end, float duration);
  bool Start(uint32_t index);
  void Apply(uint32_t index, float progress);
  void ApplyToTarget(uint32_t index, float progress);
  void ApplyCounter(uint32_t index, float progress);
  void ApplyPath(uint32_t index, float progress);
  void Finish(uint32_t index);
  void Release(uint32_t index);
  void Sweep();
  bool TargetGone(const State& state) const;
  glm::vec4 CurrentValue(const State& state) const;
  void Restart(Tween tween);
  template <class F>
  void SetHandler(Tween tween, Handler<F> Extra::*handler, InlineFunction<F> fn);
  template <class F, class... Args>
  void Invoke(uint32_t index, Handler<F> Extra::*handler, const char* call, Args... args);
  void ReportError(TargetKind kind, HandleId target, const char* call, std::string_view what);

  World& world_;
  // Slot by slot: the hot state, the float setters (called every frame), the rest. The
  // setters sit in a deque, so a setter that makes tweens never moves itself while it runs;
  // handlers and the text setter are moved out to run, and back, for the same reason.
  std::vector<State> states_;
  std::deque<InlineFunction<void(float)>> setters_;
  std::vector<Extra> extras_;
  std::deque<PathData> paths_;  // a deque: a waypoint handler may make paths mid-walk
  std::vector<uint32_t> freePaths_;
  std::vector<uint32_t> order_;  // running and kept tweens, in creation order
  std::vector<uint32_t> free_;   // slots to reuse
  bool updating_ = false;
  bool anyReleased_ = false;
};

// The running world's tween system.
TweenSystem& Tweens();

}  // namespace relic
