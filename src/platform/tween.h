// Tweens: timed changes of transforms and display values, with start, waypoint and
// completion handlers.
//
// A tween moves one value from a start to an end over a fixed duration of game time:
// a world position (of a transform, or of a rigid body through its MoveTo), a jump (arcs
// that land on the end point), a path through waypoints, a local scale, a world rotation,
// the local X coordinate, or a display value: a plain float written in place (an image's
// opacity), a float through a setter, or a text label counting between two whole numbers. Every tween eases out quadratically;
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
// Storage: each kind keeps its tweens in a list of its own, in creation order, so a frame
// walks the live tweens of a kind through packed records (a kind's own few fields, no
// unused room for the others) and the lists side by side in the one creation order. An
// ended tween is left in place, skipped, until a quarter of the records have ended; then
// the lists are packed in one pass. Records sit in blocks that are never moved or freed,
// walked by pointer a block at a time, so the pools grow to the most tweens alive at once,
// are recycled, handlers included, and a frame allocates nothing once they are warm. What a
// frame reads is in the record; the start, waypoint and completion handlers, read only when
// they run, are kept apart by slot. A plain float's record (48 bytes) holds the float's
// address and is written with no call; a setter is an InlineFunction in its record (its
// capture, up to 48 bytes, inline). A path's record holds its walk (the segments reached, the
// facing it wrote) and its points side by side (point, length so far, facing along the
// segment ending there): up to four (a visitor's walk) in the record itself, read with it,
// more in a pooled buffer it points at. A frame fetches the lines it will read of the tween a
// few ahead into the cache (the target object's first line, which holds its flags and its
// transform's placement, parent and has-children flag; the target slot's release round; and
// the record a few ahead in its kind's list), so a crowd's scattered objects have arrived
// when their turn comes.
//
// Targets: a tween keeps its target's address from when it was made, and a frame follows it
// without reading the handle table's slot while the table's release rounds (ref.h) show that
// the slot was not released since the tween last looked: every frame with time starts a
// round and looks at every tween's target, and every release (the one way a target goes: a
// destroyed object or component, a scene unloaded) stamps its slot with the round, so a
// stamp older than this round and the one before means the address holds; the object's flag
// then tells a target marked for destruction. Otherwise the slot is read: a recent stamp
// (a target destroyed in a handler after its tweens ran, or at the end of a frame, or while
// the clock was frozen, which starts no rounds; its slot perhaps reused since by a new object
// in the same block), a stamp that wrapped round to look recent, a target that was already
// gone when the tween was made (no address kept), a target in another world's table, and
// every tween of a frame after one that stopped early (a setter that threw) and so did not
// look at them all.
//
// A `Tween` is a handle (slot index and
// generation); the slot names the record, wherever packing moved it. A handle reads as dead
// once its tween is gone, and every operation on a dead handle does nothing. Handle
// operations reach the running world's tween system (`Tweens()`).
//
// Writes to transforms: a target's world placement is turned into its local one with its
// parent's inverted placement, worked out as Transform::SetPosition and SetRotation work it
// out and kept while nothing can have moved the parent: from the start of the tween phase
// until any handler or setter runs or a tween writes a transform that has children (a plain
// float moves nothing, so it keeps them). A path looks its parent's placement up once for
// its position and its facing. A path's segments know their facing, so a path facing ahead
// along a straight segment writes it without working it out each frame; a turn interpolates
// in its target's parent's space. Positions are the same numbers as SetPosition gives;
// facings and turns agree with SetRotation's to rounding (a turn lands exactly on
// SetRotation's end rotation).
//
// It does NOT ease on any curve but ease-out quadratic, delay, loop or run tweens on real
// time; it does not sample curved paths (the resolution changes nothing); it does not own
// its targets or keep them alive, and it does not notice a target's destruction before its
// next frame; it does not write a float in place behind a setter (a setter is always
// called); it does not run on more than one thread; and it does not shrink its pools.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inline_function.h"
#include "platform/ref.h"

// Sections: handles, the tween system, records and storage

namespace relic {

class World;
class Component;
class SceneObject;
class Transform;
class RigidBody;
class Image;
class TweenSystem;

// --- handles ----------------------------------------------------------------------------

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

// --- the tween system -------------------------------------------------------------------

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
  // Runs a plain float (a member of `target`, or anything that outlives the tween when the
  // target is empty) from `from` to `to`, written directly with no setter call; it is
  // written only while the target lives.
  Tween Value(Ref<Component> target, float* value, float from, float to, float duration);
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

// --- records and storage ----------------------------------------------------------------

 private:
  friend class Tween;
  enum class Kind : uint8_t { Move, MoveBody, Jump, Path, Scale, Rotate, LocalX, Value, Counter, Float };
  static constexpr size_t kKinds = 10;
  enum class Phase : uint8_t { Free, Playing, Finished };
  enum class TargetKind : uint8_t { None, Object, Component };
  template <class F>
  struct Handler {
    InlineFunction<F> fn;
    uint32_t version = 0;  // bumped on every replacement
  };
  // What every tween has, at the head of its record.
  struct Common {
    HandleId target;
    double elapsed = 0.0;
    float duration = 0.0f;
    uint32_t slot = 0;  // its handle's slot
    Kind kind = Kind::Value;
    Phase phase = Phase::Free;  // Free: ended, left in its list until the next compaction
    TargetKind targetKind = TargetKind::None;
    bool autoKill = true;
    bool started = false;
    uint16_t plays = 0;  // bumped by Restart, so a handler's restart is noticed
  };
  // The records of the kinds, each kind in a list of its own.
  struct VectorTween {  // move, body move, scale
    Common c;
    glm::vec3 from{0.0f}, to{0.0f};
  };
  struct JumpTween {
    Common c;
    glm::vec3 from{0.0f}, to{0.0f};
    float height = 0.0f;
    int32_t jumps = 1;
  };
  // A point of a path: where it lies, the length from the start to it, and the facing along
  // the segment that ends there (none for one of no length, or for the start): while the
  // point and the look-ahead point lie on one segment, they face along it.
  struct PathPoint {
    glm::vec3 at{0.0f};
    float distance = 0.0f;
    glm::quat facing{0.0f, 0.0f, 0.0f, 0.0f};
  };
  // A path keeps what a frame reads in its record: its points too while they are few (a
  // visitor's walk has four), read with the record, or else in a pooled buffer.
  struct PathTween {
    static constexpr uint32_t kNearPoints = 4;
    Common c;
    // The start, then the waypoints: `near`, or pathPoints_[pool] when there are more.
    const PathPoint* Points() const { return pooled ? pooled : near.data(); }
    std::array<PathPoint, kNearPoints> near;
    const PathPoint* pooled = nullptr;
    uint32_t count = 0;
    uint32_t pool = 0;
    float total = 0.0f;  // the length of the whole path
    float lookAhead = 0.0f;
    bool full3D = true;
    int32_t nextWaypoint = 0;
    // The segments where the point and the look-ahead point were found last: both only
    // move forward while the path plays, so each search goes on from there.
    uint32_t segment = 1, aheadSegment = 1;
    // The last facing written along a segment, in the parent's space, and what it came from:
    // while neither changes, the same local rotation is written again without working it out.
    uint32_t facedSegment = 0;  // 0: none yet
    glm::quat facedParent{1.0f, 0.0f, 0.0f, 0.0f};  // the parent's inverse rotation then
    glm::quat localFacing{1.0f, 0.0f, 0.0f, 0.0f};
  };
  // A turn keeps the parts of its spherical interpolation that do not change as it plays.
  struct RotateTween {
    Common c;
    glm::quat from{1.0f, 0.0f, 0.0f, 0.0f}, to{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat towards{1.0f, 0.0f, 0.0f, 0.0f};  // `to`, or its negation for the shorter way
    float angle = 0.0f;
    float cotAngle = 0.0f, invSinAngle = 0.0f;  // cos/sin and 1/sin of the angle
    bool linear = false;  // the ends lie so close that it interpolates straight
    // `from` and `towards` in the parent's space, for the parent's inverse rotation
    // `localParent`: the interpolation is linear in them, so it runs there directly.
    bool local = false;  // whether they are worked out
    glm::quat localParent{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat localFrom{1.0f, 0.0f, 0.0f, 0.0f}, localTowards{1.0f, 0.0f, 0.0f, 0.0f};
  };
  struct LocalXTween {
    Common c;
    float from = 0.0f, to = 0.0f;
  };
  struct ValueTween {
    Common c;
    float from = 0.0f, to = 0.0f;
    InlineFunction<void(float)> set;
  };
  // A plain float written in place: no call, a record of 48 bytes.
  struct FloatTween {
    Common c;
    float from = 0.0f, to = 0.0f;
    float* value = nullptr;
  };
  struct CounterTween {
    Common c;
    int32_t from = 0, to = 0, shown = 0;
    bool written = false;
    InlineFunction<void(std::string_view)> setText;
  };
  // A list of records in blocks that are never moved or freed: a handler that makes tweens
  // while the frame runs appends without moving the record being advanced, and a list
  // shrunk by compaction keeps its blocks for the next records.
  template <class T>
  class Blocks {
   public:
    T& operator[](size_t i) { return blocks_[i / kPerBlock][i % kPerBlock]; }
    size_t size() const { return size_; }
    // How many records from `i` on lie in i's block, side by side.
    static size_t LeftInBlock(size_t i) { return kPerBlock - i % kPerBlock; }
    // A record at the end, holding whatever its element held before: assign all of it.
    T& Append() {
      if (size_ == blocks_.size() * kPerBlock) blocks_.push_back(std::make_unique<T[]>(kPerBlock));
      return (*this)[size_++];
    }
    // Drops the records from `size` on; their elements stay for reuse.
    void Shrink(size_t size) { size_ = size; }

   private:
    static constexpr size_t kPerBlock = 64;
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
  };
  // A handle's slot: which record of which list it names.
  struct Slot {
    uint32_t generation = 0;  // 0: free, or its tween ended
    Kind kind = Kind::Value;
    uint32_t at = 0;  // index in the kind's list
  };
  // What only handle operations and the rare events read, by slot.
  struct Extra {
    Handler<void()> start;
    Handler<void(int)> waypoint;
    Handler<void()> complete;
  };
  // Where a tween's target stood when it was made: fetched into the cache a few tweens ahead
  // (it may be gone since), and followed in place of the handle's slot while the table's
  // release rounds show it still holds (TargetAt).
  struct Hint {
    void* target = nullptr;
    HandleId id;
  };
  // A parent's world placement, inverted, kept while nothing can have changed it.
  struct ParentPose {
    const Transform* parent = nullptr;
    uint64_t epoch = 0;
    glm::mat4 worldToLocal{1.0f};
    glm::quat inverseRotation{1.0f, 0.0f, 0.0f, 0.0f};
  };

  Common* Find(Tween tween);
  const Common* Find(Tween tween) const;
  Common& CommonAt(uint32_t slot);
  template <class F>
  decltype(auto) OnList(Kind kind, F&& f);
  template <class Rec>
  Rec& Create(Blocks<Rec>& list, Kind kind, TargetKind targetKind, HandleId target, float duration);
  template <class Rec>
  Rec& Create(Blocks<Rec>& list, Kind kind, Transform& target, float duration);
  Tween HandleOf(const Common& c) const { return Tween(c.slot, slots_[c.slot].generation); }
  template <class Rec>
  void AdvanceRun(Blocks<Rec>& list, uint32_t& i, size_t k, size_t end, double step);
  template <class Rec>
  void Advance(Rec& rec, Hint hint, double step);
  bool Start(Common& c);
  void Apply(VectorTween& rec, void* target, float progress);
  void Apply(JumpTween& rec, void* target, float progress);
  void Apply(PathTween& rec, void* target, float progress);
  void Apply(RotateTween& rec, void* target, float progress);
  void Apply(LocalXTween& rec, void* target, float progress);
  void Apply(ValueTween& rec, void* target, float progress);
  void Apply(CounterTween& rec, void* target, float progress);
  void Apply(FloatTween& rec, void* target, float progress);
  [[gnu::noinline]] void FaceAhead(PathTween& rec, Transform& transform, const ParentPose* pose,
                                   glm::vec3 position, float ahead);
  [[gnu::noinline]] void ReportWaypoints(PathTween& rec, float progress, float distance);
  void SetWorldPosition(Transform& transform, glm::vec3 world);
  void SetWorldRotation(Transform& transform, glm::quat world);
  const ParentPose& PoseOf(const Transform& parent);
  void Place(ParentPose& pose, const Transform& parent) const;
  void Finish(Common& c);
  void Release(uint32_t slot);
  void Sweep();
  void Compact();
  template <class Target>
  int KillTweensOf(TargetKind kind, const Target& target);
  void* TargetAt(const Common& c, const Hint& hint) const;
  void* LiveTarget(const Common& c, void* target) const;
  void* LiveTarget(const Common& c) const { return LiveTarget(c, Handles::Resolve(c.target)); }
  void ChangeEnd(Tween tween, glm::vec3 end, bool snapStart);
  void ChangeEnd(Tween tween, float end, bool snapStart);
  void Restart(Tween tween);
  template <class F>
  void SetHandler(Tween tween, Handler<F> Extra::*handler, InlineFunction<F> fn);
  template <class F, class... Args>
  void Invoke(const Common& c, Handler<F> Extra::*handler, const char* call, Args... args);
  void ReportError(TargetKind kind, HandleId target, const char* call, std::string_view what);

  World& world_;
  HandleTable& handles_;  // the world's, whose rounds this system counts
  // One list per kind, each in creation order; `order_` holds the kind of every tween in
  // creation order, so the frame walks the lists side by side and advances every tween in
  // the order it was made. Ended tweens stay in place (skipped) until enough have ended to
  // compact the lists, so an end costs no move of the others.
  Blocks<VectorTween> moves_, bodyMoves_, scales_;
  Blocks<JumpTween> jumps_;
  Blocks<PathTween> paths_;
  Blocks<RotateTween> rotations_;
  Blocks<LocalXTween> localXs_;
  Blocks<ValueTween> values_;
  Blocks<CounterTween> counters_;
  Blocks<FloatTween> floats_;
  std::vector<Kind> order_;
  // Beside `order_`: where each tween's target stood when it was made (hints_).
  std::vector<Hint> hints_;
  size_t ended_ = 0;  // records in the lists whose tween has ended
  std::vector<Slot> slots_;
  std::vector<Extra> extras_;      // by slot
  std::vector<uint32_t> free_;     // slots to reuse
  std::vector<uint32_t> released_; // slots ended since the last sweep
  // The points of paths, pooled so their buffers pass from path to path. A buffer is only
  // refilled for a new path after its last one is swept, so a record's pointer holds while
  // handlers make paths mid-walk (a moved vector keeps its buffer).
  std::vector<std::vector<PathPoint>> pathPoints_;
  std::vector<uint32_t> freePathPoints_;
  // Parents' placements, valid while `epoch_` stands: it moves on at every frame, after
  // every handler or setter (they may move anything) and after every write to a transform
  // that has children.
  std::array<ParentPose, 8> parents_;
  uint64_t epoch_ = 1;
  bool updating_ = false;
  // Whether the last frame that moved tweens checked every one of them (ran to its end), so
  // this frame may follow the hints whose slots were not released lately, and whether it may.
  bool walked_ = true;
  bool trustHints_ = false;
};

// The running world's tween system.
TweenSystem& Tweens();

}  // namespace relic
