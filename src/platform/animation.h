// Animation state machines: the Animator component, its controller files and the system
// that advances them.
//
// An `Animator` plays a controller, assets/animation/<controller>.json, read once per world
// and shared by every animator that names it. A controller declares parameters (bool, int,
// float, trigger), clips and layers. Each layer is a state machine: states play a clip at a
// speed, transitions move between states when all their conditions on the parameters hold.
// The file format:
//
//   {
//     "parameters": [{"name": "IsRun", "type": "bool", "default": false},
//                    {"name": "workNum", "type": "int"}, {"name": "speed", "type": "float"},
//                    {"name": "anim", "type": "trigger"}],
//     "clips": [{"name": "work", "length": 6.0, "loop": true,
//                "parts": {"Body/ArmR": {"position": [{"time": 0, "value": [0, 1, 0]}, ...],
//                                        "rotation": [{"time": 0.5, "value": [0, 0, 90]}],
//                                        "scale": [...]}},
//                "events": [{"time": 1.13, "operation": "WorkingEffect", "argument": 1}]}],
//     "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle",
//                 "states": [{"name": "Idle", "clip": "idle", "speed": 1}, {"name": "Empty"}],
//                 "transitions": [{"from": "Any", "to": "Run", "exitTime": 0.9,
//                                  "conditions": [{"parameter": "IsRun", "is": true}]}]}]
//   }
//
// Clips live inline in their controller: the game's clips are small and each belongs to one
// model, so one file per model is easier to keep consistent than a folder of clip files.
// Conditions: a bool takes {"is": true|false}; an int {"equals" | "notEquals" | "greater" |
// "less": n}; a float {"greater" | "less": x}; a trigger takes nothing and holds while set.
// A transition fires when every condition holds and, with an `exitTime`, once the state has
// played that many lengths of its clip (1 = one full play, counted across loops). Transitions
// from "Any" are tried first, in file order, then those of the current state; the first that
// holds fires, at most one per layer per frame, and it resets the triggers it tested. An
// "Any" transition never re-enters the state it leads to; write a state-to-itself transition
// to restart a state. States switch at once, without a cross-fade. A state without a clip
// counts one second as one length. The first layer's weight defaults to 1, the others to 0.
// Every mistake in a file (bad JSON, an unknown key, a missing name, a transition to an
// unknown state, a condition that does not fit its parameter, keys out of order) is one
// error line naming the file and the place; the animators of that controller then do
// nothing. A missing or broken file is reported once per world.
//
// Poses: a clip keys the position, rotation (Euler degrees, Z then X then Y) and scale of
// named model parts: the paths of the parts below the animator's object. Values between keys
// are linear; before the first key and after the last the end value holds. Rotation keys
// become rotations when the file is read; a step between two keys that turns an angle by
// more than a quarter circle is cut into steps of at most a quarter, placed where the angles
// move linearly, so a key may still turn more than half a circle (a step that turns one
// angle alone follows the angle exactly; one that turns several at once follows the
// shortest turn between its ends). A pose blends every layer at its state's time upwards by
// weight: a layer overrides the channels its clip keys, mixed with what the layers below
// made by its weight. A `Pose` carries, per channel, the value and how much of it applies
// (0: no layer animates it, keep the part's rest value), so the renderer takes
// mix(rest, value, weight). The animator never moves scene objects itself; the renderer
// reads `PartPose` or `Poses`, and only those calls sample: an animator nobody draws (every
// one in a headless game) costs no pose at all. The first read after an update samples;
// later reads in the same frame return the same buffers.
//
// Events: a clip event calls a named operation on the first component of the animator's
// object that has one (the guarded World::CallOperation; no receiver is an error line). An
// event fires each time the playing clip passes its time: once per loop of a looping clip,
// an event at 0 or at the clip's length included; a frame that ends exactly on an event's
// time fires it in the next frame, never twice. A frame that spans several loops fires each
// event once per loop it passed, in time order (at most kMaxLoopsPerFrame loops; beyond that
// whole loops are skipped silently). An event after the clip's length never fires. Events
// of every layer fire, whatever the layer's weight. `AddEvent` adds an event to one
// animator only; other animators of the same controller are not touched.
//
// The frame: AnimationSystem::Update runs in the animation phase, after the tweens, with the
// game's frame time: each animator in play (object active, component enabled and started),
// in creation order, tries its layers' transitions and advances their states (firing
// events); its pose is sampled when it is next read. Parameters set during the frame are
// seen by this frame's transitions; an event that sets one is seen in the next frame (by the
// animators before the event's own; those after it see it in the same frame). Nothing
// allocates per frame: parameter values, layer states and pose buffers are sized when the
// controller is loaded.
//
// Sleeping: an animator whose frame cannot change anything until a parameter does (no
// transition fired, and no layer's state plays a clip with events or has a transition with
// an exit time) falls asleep, and the update no longer visits it, so a crowd standing in such
// states costs the frame nothing. Setting any parameter, adding an event or loading wakes it
// for that frame's transitions. A sleeper's clock moves on when it is read (state times,
// poses) or woken, by the game time since; all that is lost is the time spent out of play
// while asleep, which counts unless the animator is still out of play when read.
//
// It does NOT blend between states (they switch at once), sample poses for animators nobody
// reads, move or draw scene objects, run root motion, inverse kinematics or skinning, or
// read clips from files of their own; nor does it hot-reload a changed controller file
// within a world.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/slot_list.h"

namespace relic {

class World;
class AnimationSystem;

// --- controller data (read from files, shared, never changed) ---------------------------

enum class ParameterType { Bool, Int, Float, Trigger };

struct AnimatorParameter {
  std::string name;
  ParameterType type = ParameterType::Bool;
  bool boolValue = false;  // the default of a bool; triggers start unset
  int intValue = 0;
  float floatValue = 0.0f;
};

enum class PoseChannel { Position, Rotation, Scale };

struct Keyframe {
  float time = 0.0f;
  glm::vec3 value{0.0f};
};

// A rotation key as the poses use it.
struct RotationKey {
  float time = 0.0f;
  glm::quat value{1.0f, 0.0f, 0.0f, 0.0f};
};

struct PoseTrack {
  int part = 0;  // index into the controller's part names
  PoseChannel channel = PoseChannel::Position;
  std::vector<Keyframe> keys;  // ascending times, at least one, as the file has them
  // Rotation tracks: the keys as rotations, cut so no step turns an angle by more than a
  // quarter circle (empty for the other channels).
  std::vector<RotationKey> rotations;
};

struct ClipEvent {
  float time = 0.0f;
  std::string operation;
  OpArg argument;
};

struct AnimationClip {
  std::string name;
  float length = 1.0f;  // seconds, > 0
  bool loop = false;
  std::vector<PoseTrack> tracks;
  std::vector<ClipEvent> events;  // ascending times
};

// The whole of one controller file (defined in animation.cpp).
struct AnimatorControllerData;

// The pose of one model part: per channel a value and the share of it that applies.
struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 scale{1.0f};
  float positionWeight = 0.0f;
  float rotationWeight = 0.0f;
  float scaleWeight = 0.0f;

  // The part's local position, given its rest position.
  glm::vec3 Position(glm::vec3 rest) const { return glm::mix(rest, position, positionWeight); }
  // The part's local rotation, given its rest rotation.
  glm::quat Rotation(glm::quat rest) const { return glm::slerp(rest, rotation, rotationWeight); }
  // The part's local scale, given its rest scale.
  glm::vec3 Scale(glm::vec3 rest) const { return glm::mix(rest, scale, scaleWeight); }
};

// An operation argument written in a data file: absent or null, an integer, a number,
// true/false or a string. False for anything else.
bool ReadOpArg(const nlohmann::json& j, OpArg& out);

// --- the component ----------------------------------------------------------------------

class Animator : public Component {
 public:
  // Loops of one clip fired in one frame at most; longer frames skip whole loops.
  static constexpr int kMaxLoopsPerFrame = 16;

  Animator() = default;
  // An animator of a named controller, for objects built in code.
  explicit Animator(std::string controllerName) : controller(std::move(controllerName)) {}
  // Copies carry the controller's name only; the copy loads and plays on its own.
  Animator(const Animator& other) : Component(other), controller(other.controller) {}
  ~Animator() override;

  // The controller file's name, assets/animation/<controller>.json. Read at creation (or
  // at start, when it was set in between).
  std::string controller;

  void OnCreate() override;
  void OnStart() override;

  // True once the controller has loaded; a broken or missing one leaves this false.
  bool IsLoaded() const;

  // --- parameters: an unknown name or a parameter of another type is an error line (once
  // per name) and changes nothing.
  // Sets a bool parameter.
  void SetBool(std::string_view name, bool value);
  // A bool parameter, or whether a trigger is set; false when unknown.
  bool GetBool(std::string_view name) const;
  // Sets an int parameter.
  void SetInteger(std::string_view name, int value);
  // An int parameter; 0 when unknown.
  int GetInteger(std::string_view name) const;
  // Sets a float parameter.
  void SetFloat(std::string_view name, float value);
  // A float parameter; 0 when unknown.
  float GetFloat(std::string_view name) const;
  // Sets a trigger: it holds until a transition that tests it fires, or until reset.
  void SetTrigger(std::string_view name);
  // Clears a trigger.
  void ResetTrigger(std::string_view name);

  // --- layers
  // Number of layers of the controller (0 when not loaded).
  int LayerCount() const { return static_cast<int>(layers_.size()); }
  // The index of the layer with that name, or -1.
  int LayerIndex(std::string_view name) const;
  // Sets a layer's weight, clamped to 0..1; an index out of range is an error line (once).
  void SetLayerWeight(int layer, float weight);
  // A layer's weight; 0 for an index out of range.
  float GetLayerWeight(int layer) const;
  // The name of a layer's current state; empty when not loaded or out of range.
  std::string_view CurrentState(int layer = 0) const;
  // Seconds into the current loop of a layer's state.
  float StateTime(int layer = 0) const;
  // How many lengths of its clip a layer's state has played (1.5: half-way through the
  // second loop; a finished clip that does not loop stays at 1).
  float NormalizedTime(int layer = 0) const;

  // --- clips and events
  // The controller's clips (name, length, loop, keys, events); empty when not loaded.
  std::span<const AnimationClip> Clips() const;
  // Adds an event to a clip of this animator only; false (an error line) when the clip is
  // unknown. An event after the clip's length is kept but never fires.
  bool AddEvent(std::string_view clip, float time, std::string_view operation, OpArg argument = {});

  // --- poses, for the renderer
  // The names of the parts the controller's clips animate, in index order.
  std::span<const std::string> PartNames() const;
  // The blended pose of every part, by part index, as of the last update (sampled now when
  // it is not yet).
  std::span<const Pose> Poses() const {
    SamplePoses();
    return poses_;
  }
  // The pose of one layer alone (layer weight not applied), by part index.
  std::span<const Pose> LayerPoses(int layer) const;
  // The blended pose of a part by name, or nullptr when no clip of the controller keys it.
  const Pose* PartPose(std::string_view part) const;

  static void Reflect(TypeBuilder<Animator>& t);

 private:
  friend class AnimationSystem;

  struct ParameterValue {
    bool boolValue = false;
    int intValue = 0;
    float floatValue = 0.0f;
  };
  struct LayerState {
    int state = 0;
    float time = 0.0f;  // seconds into the current loop
    int loops = 0;      // whole loops played in this state
    float weight = 0.0f;
  };
  struct PendingEvent {
    int clip;
    const ClipEvent* event;
  };

  // Reads the controller (once) and sizes every per-frame buffer.
  void Load();
  // A parameter of a type by name, or nullptr (reported once).
  ParameterValue* Find(std::string_view name, ParameterType type, bool triggerAsBool = false);
  const ParameterValue* Find(std::string_view name, ParameterType type, bool triggerAsBool = false) const;
  // True the first time a key is reported by this animator (so repeats cost nothing).
  bool FirstReport(std::string_view key) const;

  // One frame; false when the world unloaded its scene during an event (stop at once).
  bool Update(float dt);
  // Fires the first transition of a layer that holds; true when one did.
  bool TryTransitions(int layer);
  // True when, until a parameter changes, no frame can change this animator's state or fire
  // an event: no layer's state plays a clip with events or has a transition with an exit
  // time.
  bool Quiet() const;
  // A sleeping animator's clock, moved on to the time it would have now.
  void CatchUp() const;
  // Joins the animators the system updates every frame (after catching up).
  void Wake();
  bool Advance(int layer, float delta);
  // Fires this layer's clip events with from <= time < to (or <= to when `inclusive`).
  bool Fire(int clip, float from, float to, bool inclusive);
  bool CallEvent(const ClipEvent& event);
  // Samples and blends the layers' poses unless they are current.
  void SamplePoses() const;
  void InsertEvent(int clip, const ClipEvent* event);

  static constexpr int32_t kAsleep = -1;

  // What every frame reads comes first, side by side, so an update touches few cache lines.
  std::shared_ptr<const AnimatorControllerData> data_;
  std::vector<ParameterValue> parameters_;
  std::vector<LayerState> layers_;
  std::vector<PendingEvent> pendingEvents_;  // added while firing
  int32_t awakeSlot_ = kAsleep;                   // its position among the awake, or kAsleep
  bool sleepy_ = false;                      // quiet at its last update: sleeps after the pass
  bool firing_ = false;
  bool hasEvents_ = false;             // some clip of this animator has an event
  mutable bool posesCurrent_ = false;  // the buffers hold the layers' state as it is now
  bool loadTried_ = false;
  std::vector<std::vector<const ClipEvent*>> events_;    // per clip, by time
  std::vector<std::unique_ptr<ClipEvent>> addedEvents_;  // owned by this animator
  mutable std::vector<Pose> layerPoses_;                 // layer-major, parts per layer
  mutable std::vector<Pose> poses_;
  mutable std::vector<std::string> reported_;
  AnimationSystem* system_ = nullptr;
  uint32_t systemSlot_ = 0;  // its position in the system's list
  uint64_t order_ = 0;       // its place in the creation order
  mutable double asleepSince_ = 0.0;  // the system's time its clock last moved on, asleep
};

// --- the system -------------------------------------------------------------------------

class AnimationSystem {
 public:
  explicit AnimationSystem(World& world);
  ~AnimationSystem();
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  // Advances every animator in play by the frame's game time.
  void Update(float dt);
  // Forgets every animator (scene unload); loaded controllers stay for the next scene.
  void Clear();

  // The controller of that name, loaded on first use and shared; nullptr when it cannot be
  // loaded (reported once, naming `requester`).
  std::shared_ptr<const AnimatorControllerData> Controller(std::string_view name,
                                                           std::string_view requester);
  // Number of animators known to the system (for tests).
  size_t AnimatorCount() const { return animators_.Count(); }
  // Number of animators awake: those the next update visits (for tests).
  size_t AwakeCount() const { return awake_.size(); }

 private:
  friend class Animator;
  static uint32_t& SlotOf(Animator& animator) { return animator.systemSlot_; }
  void Add(Animator& animator);
  void Remove(Animator& animator);
  void AddAwake(Animator& animator);
  // The time an animator's clock would show now: inside an update, those whose turn has not
  // come yet are still at the last frame's.
  double TimeFor(const Animator& animator) const;

  World& world_;
  SlotList<Animator, &AnimationSystem::SlotOf> animators_;  // creation order
  // An awake animator with its place in the creation order, which the update sorts by.
  struct Awake {
    uint64_t order;
    Animator* animator;
  };
  std::vector<Awake> awake_;  // the animators each update visits
  double time_ = 0.0;             // the sum of the updates' frame times
  float passDt_ = 0.0f;           // inside an update: its frame time
  uint64_t passedOrder_ = 0;      // inside an update: the creation orders below this had their turn
  uint64_t nextOrder_ = 0;
  bool updating_ = false;
  bool awakeUnsorted_ = false;  // animators joined the awake during the update
  std::map<std::string, std::shared_ptr<const AnimatorControllerData>, std::less<>> controllers_;
  uint64_t generation_ = 0;  // moves on at every Clear
};

}  // namespace relic
