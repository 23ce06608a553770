// The world: owner of every scene object and of the services the game calls, and the
// frame loop that drives them.
//
// One world runs at a time (`World::Current()`); the game reaches its services through the
// accessors at the bottom (`Clock()`, `Storage()`, `Analytics()`, `Audio()` ...). Tests make their own
// world with a memory store; the shells make one with the file store.
//
// The frame, in order:
//   1. input (taps become OnTapped calls);  2. pending starts;
//   3. physics steps, each: OnPhysicsStep of all, the simulation, then the contact calls
//      the simulation returned (pending starts first; physics.h says what each one means);
//   4. OnFrame of all;  5. due delayed calls and routines;  6. tweens;
//   7. animation;  8. OnLateFrame of all;  9. render (the shell's callback);
//  10. end of frame: destroys, then a requested scene load, then the store's write-behind.
// Pending starts also run at the beginning of every later phase, so a component copied in
// one phase is started before the next phase calls into it. A component that cannot start
// yet (its object inactive, or itself disabled) is looked at again only once an object
// becomes active; the few disabled ones on active objects at every look, since `enabled`
// is a plain field that tells no one when it changes.
//
// The per-frame calls go only to the components whose type has its own OnFrame, OnLateFrame
// or OnPhysicsStep: each call has its list of them, in creation order, so a phase visits
// just those (and among them the started, enabled ones on active objects). Destroyed
// objects and components leave every list at the end of the frame in constant time each
// (slot_list.h), whatever the size of the scene. Before destroying any, the end of frame
// asks for the memory all of the frame's dying trees will read (their objects, component
// lists, components, list positions and handles), one link of that chain at a time over all
// of them, so a large crowd's departures wait on memory once per link rather than once per
// line.
//
// Drawing between physics steps. Steps come at their own fixed rate, so a frame may have
// none (at 60 frames a second one frame in six) or several. What moves on physics steps is
// drawn at its pose interpolated between the last two steps, by how far game time has gone
// from the last step towards the next one (the fraction left in the step accumulator): the
// objects of components that have an `OnPhysicsStep` of their own (rigid bodies count: the
// physics moves them) whose local pose changed during the frame's last step. Their drawn
// poses are put on for the late frames and the render (phases 8 and 9), so the camera, the
// HUD and the picture all follow them, and taken off right after: every other phase, and so
// every rule of the game, sees the poses the steps left. Moves made per frame (a MoveTo, a
// tween) are drawn as they are; only what a step moved is offset.
//
// An exception thrown out of any call into a component is caught here and written as one
// error line naming the object, the component and the call; the frame goes on.
//
// It does NOT run two worlds at a time, run its phases on other threads (the navigation
// worker and the save writer are their modules' own), or draw: the render phase only calls
// the shell's callback.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/picture.h"
#include "platform/scene.h"
#include "platform/sdk.h"
#include "platform/slot_list.h"
#include "platform/store.h"

namespace relic {

class PhysicsWorld;
struct ContactEvent;
class TweenSystem;
class AnimationSystem;
class AssetLibrary;

// Where the running binary's assets are: `assets` beside the binary, else the installed
// tree's (`../share/relicroad/assets` from `bin/`), else `assets` beside the binary, for the
// error to name; the page's preloaded `/assets` in the browser.
std::filesystem::path DefaultAssetDir();

struct WorldOptions {
  // Where scenes, templates, data assets and animations are read from.
  std::filesystem::path assetDir = DefaultAssetDir();
  // Where the store keeps its values; a memory store when null.
  std::unique_ptr<StoreBackend> storeBackend;
  // Where the analytics log goes; no file when empty.
  std::filesystem::path dataDir;
};

// Where a component or root keeps its position in each of the world's lists.
struct CallSlots {
  static uint32_t& InPlay(Component& c) { return c.playSlot_; }
  static uint32_t& Frame(Component& c) { return c.frameSlot_; }
  static uint32_t& LateFrame(Component& c) { return c.lateFrameSlot_; }
  static uint32_t& PhysicsStep(Component& c) { return c.physicsStepSlot_; }
  static uint32_t& Root(Transform& t) { return t.Object().rootSlot_; }
};

class World {
  // First, so it outlives every object of the world and every handle into it.
  HandleTable handles_;

 public:
  // The components in play and the scene's roots, in order (holes skipped).
  using ComponentList = SlotList<Component, &CallSlots::InPlay>;
  using RootList = SlotList<Transform, &CallSlots::Root>;

  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The running world.
  static World& Current();
  static bool HasCurrent();

  GameClock clock;
  Scheduler scheduler;
  AnalyticsSdk analytics;
  SocialSdk social;
  HapticsPlugin haptics;
  AudioSystem audio;
  Store& store() { return *store_; }
  PhysicsWorld& physics() { return *physics_; }
  TweenSystem& tweens() { return *tweens_; }
  AnimationSystem& animation() { return *animation_; }
  AssetLibrary& assets() { return *assets_; }
  // The vector pictures of the asset folder, for the renderer to draw Images by name.
  PictureLibrary& pictures() { return pictures_; }
  // The world's own handle table: its objects and components take their slots here.
  HandleTable& handles() { return handles_; }
  const std::filesystem::path& AssetDir() const { return options_.assetDir; }

  // --- objects -------------------------------------------------------------------------
  // Makes an empty active object in play (at the root, or under a parent).
  SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
  // A deep copy of an object tree with its components' field values; references that point
  // inside the tree are remapped to the copies. The copy's components are created at once.
  SceneObject& Copy(const SceneObject& source, glm::vec3 position, glm::quat rotation,
                    Transform* parent = nullptr);
  // The same, keeping the source's local placement under the new parent.
  SceneObject& Copy(const SceneObject& source, Transform* parent = nullptr);
  // Marks an object tree for destruction at the end of the frame.
  void Destroy(SceneObject& object);
  // The object at a path ("Museum/Room2/Stand_Dino") in play, or nullptr.
  SceneObject* Find(std::string_view path) const;
  // Active objects with a tag, appended to `out` in creation order.
  void FindWithTag(std::string_view tag, std::vector<SceneObject*>& out) const;
  // The first active object with a tag, or nullptr.
  SceneObject* FindWithTag(std::string_view tag) const;
  // True when an active object with the tag exists.
  bool AnyWithTag(std::string_view tag) const { return FindWithTag(tag) != nullptr; }
  // The root objects of the scene, in order.
  const RootList& Roots() const { return roots_; }
  // Calls f for every object in play, depth-first in scene order.
  void ForEachObject(const std::function<void(SceneObject&)>& f) const;
  size_t ObjectCount() const { return objects_.size(); }

  // --- scenes --------------------------------------------------------------------------
  // Asks for a scene to replace the loaded one at the end of the frame.
  void LoadScene(std::string_view name);
  // Replaces the loaded scene now; false (and one error line) when the name is unknown or
  // the file is broken, in which case the loaded scene stays.
  bool LoadSceneNow(std::string_view name);
  const std::string& ActiveSceneName() const { return activeScene_; }
  // The scene files in assets/scenes, by name.
  std::vector<std::string> SceneNames() const;
  // Adopts objects built outside play (by the scene loader) as the scene's roots and runs
  // their creation calls.
  void AdoptScene(std::string name, std::vector<SceneObject*> roots);

  // --- the frame -----------------------------------------------------------------------
  // Runs one frame with this much real time since the last one.
  void Frame(float realSeconds);
  // Called at the render phase of each frame.
  std::function<void()> render;
  // Called at the input phase: turns the shells' taps into OnTapped calls.
  std::function<void()> input;
  // Starts every component waiting for its first frame.
  void RunPendingStarts();
  // Runs a call into a component, catching and logging what it throws.
  template <class F>
  bool Guard(Component& component, std::string_view call, F&& f);
  // Calls a named operation of a component; false (logged) when it has none of that name.
  bool CallOperation(Component& component, std::string_view operation, const OpArg& arg = {});
  // Every component that has been created and not destroyed, in creation order.
  const ComponentList& Components() const { return components_; }

  // The parts of a frame, as timed for the frame benchmark (OnPhysicsStep calls and the
  // simulation apart, the poses remembered around the last step with the calls; pending
  // starts count with the part they run before).
  enum Phase { kInput, kStarts, kPhysicsCalls, kSimulation, kFrameCalls, kScheduled, kTweens,
               kAnimation, kLateFrameCalls, kRender, kEndFrame, kPhaseCount };
  // While set, every frame adds the seconds each of its parts took to `phaseSeconds`.
  bool timePhases = false;
  std::array<double, kPhaseCount> phaseSeconds{};

  // --- used by the platform ------------------------------------------------------------
  SceneObject& NewDetachedObject(std::string name);  // not in play (loaders, templates)
  void DeleteDetached(SceneObject& object);
  void ReportError(const Component& component, std::string_view call, std::string_view what);
  void OnActiveChanged(SceneObject& object, bool nowActive);
  void OnTagChanged(SceneObject& object, const std::string& oldTag);
  void OnParentChanged(Transform& transform, Transform* oldParent);
  void AddToPlay(Component& component);
  // A remembered pose is about to move for the first time in the frame's last step.
  void OnStepMove(SceneObject& object);

 private:
  // What a copy collects as it goes: the slot pairs of its objects and components, and its
  // components beside their sources.
  struct CopyScratch {
    std::vector<std::pair<HandleId, HandleId>> pairs;
    std::vector<std::pair<const Component*, Component*>> cloned;
  };
  SceneObject& CopyTree(const SceneObject& source, Transform* parent, const glm::vec3* position,
                        const glm::quat* rotation);
  // Copies one object and, below it, its children, recording what the copy's remapping needs.
  SceneObject& CloneTree(const SceneObject& from, CopyScratch& scratch);
  void EnterPlay(SceneObject& root);
  void CreateTree(SceneObject& root);
  void DestroyNow(SceneObject& object);
  // Asks for the memory the end of frame's destroys will read, all of it before any is read.
  void FetchDying();
  void UnloadScene();
  void EndFrame();
  template <class List, class Call>
  void Dispatch(const List& callers, Call call, const char* name);
  // Takes a dying component out of the lists it is in.
  void LeavePlay(Component& component);
  // Makes a physics step's contact calls.
  void DeliverContacts(const std::vector<ContactEvent>& events);
  void StartRememberingSteps();
  void RememberStepStart(SceneObject& object);
  void RememberStepEnd();
  void PutOnDrawnPoses();
  void TakeOffDrawnPoses();

  // A local pose as it stood before its object's calls of the frame's last step, kept at
  // its first move in the step.
  struct StepPose {
    SceneObject* object = nullptr;  // alive until the end of the frame at least
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  // An object the last step moved: its local poses before and after the step, and, while
  // it is drawn, the pose it had and the one drawn.
  struct DrawnPose {
    Ref<SceneObject> ref;
    glm::vec3 from{0.0f}, to{0.0f}, actual{0.0f}, drawn{0.0f};
    glm::quat fromRotation{1, 0, 0, 0}, toRotation{1, 0, 0, 0};
    glm::quat actualRotation{1, 0, 0, 0}, drawnRotation{1, 0, 0, 0};
  };

  WorldOptions options_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<TweenSystem> tweens_;
  std::unique_ptr<AnimationSystem> animation_;
  std::unique_ptr<AssetLibrary> assets_;
  PictureLibrary pictures_;

  std::vector<std::unique_ptr<SceneObject>> objects_;  // every object, scene and templates
  RootList roots_;
  ComponentList components_;  // in play, creation order
  SlotList<Component, &CallSlots::Frame> frameCallers_;
  SlotList<Component, &CallSlots::LateFrame> lateFrameCallers_;
  SlotList<Component, &CallSlots::PhysicsStep> physicsStepCallers_;
  // The components waiting for their start, in creation order. Those before
  // `startsChecked_` were found waiting at the last look (inactive, or disabled: those on
  // active objects are also in `startsDisabled_`); they are looked at again only when
  // `startsRecheck_` says an object became active, or one of `startsDisabled_` is enabled.
  std::vector<Component*> pendingStarts_;
  std::vector<Component*> startsDisabled_;
  size_t startsChecked_ = 0;
  bool startsRecheck_ = false;
  bool startsRunning_ = false;  // a look is under way (a start may call for another)
  std::vector<Ref<SceneObject>> destroyQueue_;
  std::unordered_map<std::string, std::vector<SceneObject*>> tagged_;
  std::vector<SceneObject*> deleteScratch_;  // DeleteDetached's list, kept for its buffer
  std::vector<SceneObject*> dying_;          // FetchDying's list, kept for its buffer
  CopyScratch copyScratch_;                  // CopyTree's lists, kept for their buffers
  std::vector<StepPose> stepMoved_;          // kept for their buffers
  std::vector<DrawnPose> drawn_;
  uint32_t stepMark_ = 0;  // counts the steps whose poses were remembered
  std::string activeScene_;
  std::string requestedScene_;
  bool sceneRequested_ = false;
  World* previous_ = nullptr;
};

template <class F>
bool World::Guard(Component& component, std::string_view call, F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    ReportError(component, call, e.what());
  } catch (...) {
    ReportError(component, call, "unknown error");
  }
  return false;
}

// --- the services, for game code ------------------------------------------------------
inline Store& Storage() { return World::Current().store(); }
inline AnalyticsSdk& Analytics() { return World::Current().analytics; }
inline SocialSdk& Social() { return World::Current().social; }
inline HapticsPlugin& Haptics() { return World::Current().haptics; }
inline AudioSystem& Audio() { return World::Current().audio; }

// A copy of a template or object at a world placement (see World::Copy).
inline SceneObject& Copy(const SceneObject& source, glm::vec3 position, glm::quat rotation,
                         Transform* parent = nullptr) {
  return World::Current().Copy(source, position, rotation, parent);
}
// Destroys an object tree at the end of the frame.
inline void Destroy(SceneObject& object) { World::Current().Destroy(object); }

}  // namespace relic
