#include "platform/world.h"

#include <algorithm>
#include <chrono>

#include "platform/animation.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "platform/tween.h"

// Sections: objects, scenes, the frame

namespace relic {
namespace {

World* current = nullptr;

// How many callers ahead a per-frame phase fetches what it will read.
constexpr size_t kFetchAhead = 16;

// The slot pairs of a copied tree (the world's kept buffer), sorted for lookup.
class CopyRemap final : public RemapTable {
 public:
  using Pairs = std::vector<std::pair<HandleId, HandleId>>;
  explicit CopyRemap(Pairs& pairs) : pairs_(pairs) {}
  void Seal() {
    std::sort(pairs_.begin(), pairs_.end(), [](const auto& a, const auto& b) { return Less(a.first, b.first); });
  }
  HandleId Map(HandleId id) const override {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), id,
                               [](const auto& p, HandleId v) { return Less(p.first, v); });
    return it != pairs_.end() && it->first == id ? it->second : id;
  }

 private:
  static bool Less(HandleId a, HandleId b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
  }
  Pairs& pairs_;
};

}  // namespace

std::filesystem::path DefaultAssetDir() {
#ifdef __EMSCRIPTEN__
  return "/assets";
#else
  std::error_code ec;
  const std::filesystem::path binaryDir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::filesystem::path beside = binaryDir / "assets";
  for (const std::filesystem::path& candidate :
       {beside, (binaryDir / RELIC_INSTALLED_ASSETS).lexically_normal()})
    if (std::filesystem::is_directory(candidate / "scenes", ec)) return candidate;
  return beside;
#endif
}

World::World(WorldOptions options)
    : options_(std::move(options)), pictures_(options_.assetDir / "pictures") {
  previous_ = current;
  current = this;
  store_ = std::make_unique<Store>(options_.storeBackend ? std::move(options_.storeBackend)
                                                         : std::make_unique<MemoryStoreBackend>());
  physics_ = std::make_unique<PhysicsWorld>();
  tweens_ = std::make_unique<TweenSystem>(*this);
  animation_ = std::make_unique<AnimationSystem>(*this);
  assets_ = std::make_unique<AssetLibrary>(*this);
  // Room for the disabled components waiting to start, so that the first one in a quiet
  // frame allocates nothing.
  startsDisabled_.reserve(16);
  dying_.reserve(256);
  if (!options_.dataDir.empty()) analytics.SetLogFile(options_.dataDir / "analytics.jsonl");
}

World::~World() {
  current = this;
  UnloadScene();
  scheduler.Clear();
  assets_->Clear();
  objects_.clear();
  store_->FlushAndWait();
  current = previous_;
}

World& World::Current() {
  if (!current) throw std::logic_error("no world is running");
  return *current;
}

bool World::HasCurrent() { return current != nullptr; }

// --- objects ----------------------------------------------------------------------------

SceneObject& World::NewDetachedObject(std::string name) {
  auto object = std::make_unique<SceneObject>(*this, std::move(name));
  object->storageIndex_ = static_cast<uint32_t>(objects_.size());
  objects_.push_back(std::move(object));
  return *objects_.back();
}

void World::DeleteDetached(SceneObject& object) {
  // The list's buffer is kept between calls, so destroying objects allocates nothing once it
  // has grown; taken out while in use, in case a destructor destroys objects in turn.
  std::vector<SceneObject*> tree = std::move(deleteScratch_);
  tree.clear();
  object.ForEachInTree([&](SceneObject& o) { tree.push_back(&o); });
  if (Transform* p = object.transform.Parent()) p->RemoveChild(object.transform);
  // Children first, so no parent outlives the unlinking of its children.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    SceneObject* o = *it;
    const uint32_t index = o->storageIndex_;
    if (index != objects_.size() - 1) {
      std::swap(objects_[index], objects_.back());
      objects_[index]->storageIndex_ = index;
    }
    objects_.pop_back();
  }
  tree.clear();
  deleteScratch_ = std::move(tree);
}

SceneObject& World::CreateObject(std::string name, Transform* parent) {
  SceneObject& object = NewDetachedObject(std::move(name));
  if (parent) {
    object.transform.parent_ = parent;
    parent->AddChild(object.transform);
  }
  EnterPlay(object);
  return object;
}

void World::EnterPlay(SceneObject& root) {
  const Transform* parent = root.transform.Parent();
  root.RefreshActiveSilently(parent ? parent->Object().ActiveInHierarchy() : true);
  if (!parent) roots_.Add(root.transform);
  root.ForEachInTree([&](SceneObject& o) {
    o.inScene_ = true;
    o.template_ = false;
    if (o.Tag() != "Untagged") tagged_[o.Tag()].push_back(&o);
  });
  CreateTree(root);
}

void World::CreateTree(SceneObject& object) {
  if (!object.ActiveInHierarchy()) return;
  for (const auto& c : object.Components()) AddToPlay(*c);
  for (size_t i = 0; i < object.transform.Children().size(); ++i)
    CreateTree(object.transform.Children()[i]->Object());
}

void World::AddToPlay(Component& c) {
  if (c.created_) return;
  c.created_ = true;
  components_.Add(c);
  if (c.Type().hasFrame) frameCallers_.Add(c);
  if (c.Type().hasLateFrame) lateFrameCallers_.Add(c);
  if (c.Type().hasPhysicsStep) physicsStepCallers_.Add(c);
  pendingStarts_.push_back(&c);
  Guard(c, "OnCreate", [&] { c.OnCreate(); });
}

SceneObject& World::Copy(const SceneObject& source, Transform* parent) {
  return CopyTree(source, parent, nullptr, nullptr);
}

SceneObject& World::Copy(const SceneObject& source, glm::vec3 position, glm::quat rotation,
                         Transform* parent) {
  return CopyTree(source, parent, &position, &rotation);
}

SceneObject& World::CopyTree(const SceneObject& source, Transform* parent,
                             const glm::vec3* position, const glm::quat* rotation) {
  // The kept buffers, taken out while in use, so a copy allocates for its objects and
  // components alone and a copy made while another is under way still has its own.
  CopyScratch scratch = std::move(copyScratch_);
  scratch.pairs.clear();
  scratch.cloned.clear();
  SceneObject& root = CloneTree(source, scratch);
  CopyRemap remap(scratch.pairs);
  remap.Seal();
  for (auto& [from, to] : scratch.cloned) to->Type().RemapFields(to->Type().self(*to), remap);
  copyScratch_ = std::move(scratch);
  if (parent) {
    root.transform.parent_ = parent;
    parent->AddChild(root.transform);
  }
  // Placed before its components are created, so their creation calls see where it stands.
  if (position) root.transform.SetPosition(*position);
  if (rotation) root.transform.SetRotation(*rotation);
  EnterPlay(root);
  return root;
}

SceneObject& World::CloneTree(const SceneObject& from, CopyScratch& scratch) {
  SceneObject& to = NewDetachedObject(from.name);
  to.tag_ = from.tag_;
  to.activeSelf_ = from.activeSelf_;
  to.transform.SetLocalPosition(from.transform.LocalPosition());
  to.transform.SetLocalRotation(from.transform.LocalRotation());
  to.transform.SetLocalScale(from.transform.LocalScale());
  scratch.pairs.push_back({from.Handle(), to.Handle()});
  to.components_.reserve(from.Components().size());
  for (const auto& c : from.Components()) {
    if (!c->Type().clone) {
      Log::Error(from.Path() + ": " + c->Type().name + " cannot be copied; the copy lacks it");
      continue;
    }
    Component& copy = to.AddComponent(c->Type().clone(*c), c->Type());
    scratch.pairs.push_back({c->Handle(), copy.Handle()});
    scratch.cloned.push_back({c.get(), &copy});
  }
  to.transform.MakeRoomForChildren(from.transform.Children().size());
  for (const Transform* child : from.transform.Children()) {
    SceneObject& childCopy = CloneTree(child->Object(), scratch);
    childCopy.transform.parent_ = &to.transform;
    to.transform.AddChild(childCopy.transform);
  }
  return to;
}

void World::Destroy(SceneObject& object) {
  if (object.IsDestroying() || !object.inScene_) return;
  object.ForEachInTree([](SceneObject& o) { o.MarkDestroying(); });
  destroyQueue_.push_back(Ref<SceneObject>(object));
}

SceneObject* World::Find(std::string_view path) const {
  const Transform* node = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    const Transform* next = nullptr;
    auto look = [&](const Transform* t) {
      if (!next && t->Object().name == part) next = t;
    };
    if (node) {
      for (const Transform* t : node->Children()) look(t);
    } else {
      for (const Transform* t : roots_) look(t);
    }
    if (!next) return nullptr;
    node = next;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return node ? &node->Object() : nullptr;
}

void World::FindWithTag(std::string_view tag, std::vector<SceneObject*>& out) const {
  auto it = tagged_.find(std::string(tag));
  if (it == tagged_.end()) return;
  for (SceneObject* o : it->second)
    if (o->ActiveInHierarchy()) out.push_back(o);
}

SceneObject* World::FindWithTag(std::string_view tag) const {
  // Tags are short, so the key fits the small-string buffer and this does not allocate.
  auto it = tagged_.find(std::string(tag));
  if (it == tagged_.end()) return nullptr;
  for (SceneObject* o : it->second)
    if (o->ActiveInHierarchy()) return o;
  return nullptr;
}

void World::ForEachObject(const std::function<void(SceneObject&)>& f) const {
  for (Transform* root : roots_) root->Object().ForEachInTree(f);
}

void World::OnActiveChanged(SceneObject& object, bool nowActive) {
  if (!object.inScene_) return;
  if (nowActive) {
    startsRecheck_ = true;  // its components that wait for their start may start now
    for (const auto& c : object.Components()) AddToPlay(*c);
  } else {
    for (const auto& c : object.Components()) scheduler.StopAll(*c);
  }
}

void World::OnTagChanged(SceneObject& object, const std::string& oldTag) {
  if (!object.inScene_) return;
  if (oldTag != "Untagged") {
    auto it = tagged_.find(oldTag);
    if (it != tagged_.end()) std::erase(it->second, &object);
  }
  if (object.Tag() != "Untagged") tagged_[object.Tag()].push_back(&object);
}

void World::OnParentChanged(Transform& transform, Transform* oldParent) {
  if (!transform.Object().inScene_) return;
  if (!oldParent && transform.Parent()) roots_.Remove(transform);
  if (oldParent && !transform.Parent()) roots_.Add(transform);
}

// --- scenes -----------------------------------------------------------------------------

void World::LoadScene(std::string_view name) {
  requestedScene_ = std::string(name);
  sceneRequested_ = true;
}

std::vector<std::string> World::SceneNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(options_.assetDir / "scenes", ec))
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool World::LoadSceneNow(std::string_view name) {
  const std::vector<std::string> names = SceneNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    Log::Error("Cannot load scene '" + std::string(name) + "': no such scene in the build (" +
               (options_.assetDir / "scenes").string() + ")");
    return false;
  }
  std::vector<SceneObject*> roots;
  try {
    roots = assets_->BuildScene(name);
  } catch (const SceneError& e) {
    Log::Error(std::string("Cannot load scene '") + std::string(name) + "': " + e.what());
    return false;
  }
  store_->Flush();
  UnloadScene();
  AdoptScene(std::string(name), std::move(roots));
  return true;
}

void World::AdoptScene(std::string name, std::vector<SceneObject*> roots) {
  activeScene_ = std::move(name);
  // Every object of the scene is in play before any creation call runs.
  for (SceneObject* root : roots) {
    root->RefreshActiveSilently(true);
    roots_.Add(root->transform);
    root->ForEachInTree([&](SceneObject& o) {
      o.inScene_ = true;
      if (o.Tag() != "Untagged") tagged_[o.Tag()].push_back(&o);
    });
  }
  for (SceneObject* root : roots) CreateTree(*root);
}

void World::UnloadScene() {
  stepMoved_.clear();
  drawn_.clear();
  scheduler.Clear();
  tweens_->Clear();
  physics_->Clear();
  animation_->Clear();
  std::vector<Transform*> roots;
  for (Transform* root : roots_) {
    root->Object().ForEachInTree([](SceneObject& o) { o.MarkDestroying(); });
    roots.push_back(root);
  }
  roots_.Clear();
  components_.Clear();
  frameCallers_.Clear();
  lateFrameCallers_.Clear();
  physicsStepCallers_.Clear();
  pendingStarts_.clear();
  startsDisabled_.clear();
  startsChecked_ = 0;
  startsRecheck_ = false;
  destroyQueue_.clear();
  tagged_.clear();
  for (Transform* root : roots) DeleteDetached(root->Object());
}

// --- the frame --------------------------------------------------------------------------

void World::ReportError(const Component& component, std::string_view call, std::string_view what) {
  Log::Error(component.Object().Path() + ": " + component.Type().name + "." + std::string(call) +
             ": " + std::string(what));
}

bool World::CallOperation(Component& component, std::string_view operation, const OpArg& arg) {
  const OperationInfo* op = component.Type().FindOperation(operation);
  if (!op) {
    ReportError(component, "CallOperation", "no operation named '" + std::string(operation) + "'");
    return false;
  }
  RunPendingStarts();
  return Guard(component, op->name, [&] { op->call(component, arg); });
}

void World::RunPendingStarts() {
  // The components left waiting by the last look wait on until an object becomes active or
  // one of them on an active object is enabled: `enabled` is a plain field with no signal,
  // so those few are looked at every time; the many on inactive objects are not. A look
  // from inside a start (a call the start makes) looks at every one.
  const bool nested = startsRunning_;
  const bool enabledSince = std::any_of(startsDisabled_.begin(), startsDisabled_.end(),
                                        [](const Component* c) { return c->IsActiveAndEnabled(); });
  const bool again = nested || startsRecheck_ || enabledSince;
  if (!again && startsChecked_ == pendingStarts_.size()) return;
  const size_t from = again ? 0 : startsChecked_;
  if (again) startsDisabled_.clear();
  startsRecheck_ = false;
  startsRunning_ = true;
  // Starts can create further components; those are started in the same pass.
  for (size_t i = from; i < pendingStarts_.size(); ++i) {
    Component* c = pendingStarts_[i];
    if (!c || c->started_ || c->Object().IsDestroying()) {
      pendingStarts_[i] = nullptr;
      continue;
    }
    if (!c->IsActiveAndEnabled()) {  // waits until it is
      if (c->Object().ActiveInHierarchy()) startsDisabled_.push_back(c);
      continue;
    }
    c->started_ = true;
    pendingStarts_[i] = nullptr;
    Guard(*c, "OnStart", [&] { c->OnStart(); });
  }
  startsRunning_ = nested;
  std::erase(pendingStarts_, nullptr);
  // An object made active by one of these starts may let an earlier one start, and a look
  // from inside a start shortened the list under the look it interrupted: next time, all.
  if (nested) startsRecheck_ = true;
  startsChecked_ = startsRecheck_ ? 0 : pendingStarts_.size();
}

template <class List, class Call>
void World::Dispatch(const List& callers, Call call, const char* name) {
  RunPendingStarts();
  // Components that join during the phase get their first call in the next one; a scene
  // loaded from inside a call may leave fewer.
  const size_t count = callers.Slots();
  for (size_t i = 0; i < count && i < callers.Slots(); ++i) {
    // A crowd's components and objects lie far apart: fetch the component a few calls
    // ahead, and the object of the one half as far ahead, whose line has arrived by then.
    if (i + 2 * kFetchAhead < callers.Slots()) __builtin_prefetch(callers.Slot(i + 2 * kFetchAhead));
    if (i + kFetchAhead < callers.Slots())
      if (const Component* ahead = callers.Slot(i + kFetchAhead)) __builtin_prefetch(ahead->object_);
    Component* c = callers.Slot(i);
    if (c && c->started_ && c->enabled && c->Object().ActiveInHierarchy())
      Guard(*c, name, [&] { call(*c); });
  }
}

void World::Frame(float realSeconds) {
  const World* outer = current;
  current = this;
  realSeconds = std::max(realSeconds, 0.0f);
  clock.realFrameTime = realSeconds;
  clock.frameTime = std::min(realSeconds, clock.maxFrameTime) * std::max(clock.timeScale, 0.0f);
  clock.time += static_cast<double>(clock.frameTime);
  clock.realTime += static_cast<double>(realSeconds);
  ++clock.frameCount;
  using Watch = std::chrono::steady_clock;
  Watch::time_point last = timePhases ? Watch::now() : Watch::time_point{};
  auto done = [&](Phase phase) {
    if (!timePhases) return;
    const Watch::time_point now = Watch::now();
    phaseSeconds[static_cast<size_t>(phase)] += std::chrono::duration<double>(now - last).count();
    last = now;
  };

  // 1. input; the sounds' time moves on first, so a sound ended by now frees its voice
  audio.Update(realSeconds);
  social.Tick();
  if (input) input();
  done(kInput);
  // 2. pending starts
  RunPendingStarts();
  done(kStarts);
  // 3. physics steps on game time
  clock.physicsAccumulator += static_cast<double>(clock.frameTime);
  const double step = static_cast<double>(clock.physicsStep);
  while (step > 0.0 && clock.physicsAccumulator >= step) {
    clock.physicsAccumulator -= step;
    const bool lastStep = clock.physicsAccumulator < step;
    if (lastStep) {
      // Each object's pose is remembered as its first call reaches it, while the call is
      // about to read it anyway: one pass over the callers, not two.
      StartRememberingSteps();
      Dispatch(physicsStepCallers_, [this](Component& c) {
        RememberStepStart(c.Object());
        c.OnPhysicsStep();
      }, "OnPhysicsStep");
    } else {
      Dispatch(physicsStepCallers_, [](Component& c) { c.OnPhysicsStep(); }, "OnPhysicsStep");
    }
    done(kPhysicsCalls);
    DeliverContacts(physics_->Step(clock.physicsStep));
    done(kSimulation);
    if (lastStep) {
      RememberStepEnd();
      done(kPhysicsCalls);  // counted with the calls whose poses it remembered
    }
  }
  // 4. frames
  Dispatch(frameCallers_, [](Component& c) { c.OnFrame(); }, "OnFrame");
  done(kFrameCalls);
  // 5. delayed calls and routines
  RunPendingStarts();
  scheduler.Run(clock);
  done(kScheduled);
  // 6. tweens
  RunPendingStarts();
  tweens_->Update(clock.frameTime);
  done(kTweens);
  // 7. animation
  RunPendingStarts();
  animation_->Update(clock.frameTime);
  done(kAnimation);
  // 8. late frames and 9. render, with what moves on steps at its drawn pose
  PutOnDrawnPoses();
  Dispatch(lateFrameCallers_, [](Component& c) { c.OnLateFrame(); }, "OnLateFrame");
  done(kLateFrameCalls);
  if (render) render();
  TakeOffDrawnPoses();
  done(kRender);
  // 10. end of frame
  EndFrame();
  done(kEndFrame);
  current = const_cast<World*>(outer);
}

// A step's contact calls, to both sides. Handlers may switch colliders off, destroy, copy or
// move things, even load a scene: every call looks its colliders up again, a pair is skipped
// from the moment either side is out of play, and the list is read afresh at each event.
void World::DeliverContacts(const std::vector<ContactEvent>& events) {
  // A component made during the step's earlier calls is started before contacts reach it.
  RunPendingStarts();
  for (size_t k = 0; k < events.size(); ++k) {
    const ContactEvent event = events[k];
    for (int side = 0; side < 2; ++side) {
      Collider* own = Ref<Collider>::FromId(side == 0 ? event.first : event.second).Get();
      Collider* other = Ref<Collider>::FromId(side == 0 ? event.second : event.first).Get();
      if (!own || !other || !own->IsLive() || !other->IsLive()) break;
      SceneObject& object = own->Object();
      Collision collision{other, &other->Object(), own, event.point,
                          side == 0 ? event.normal : -event.normal};
      // Components added by a handler wait for the next step, when they have started.
      const size_t count = object.Components().size();
      for (size_t c = 0; c < count && c < object.Components().size(); ++c) {
        Component& target = *object.Components()[c];
        if (!target.IsStarted() || !target.IsActiveAndEnabled()) continue;
        switch (event.call) {
          case ContactCall::TriggerStart:
            Guard(target, "OnTriggerStart", [&] { target.OnTriggerStart(*other); });
            break;
          case ContactCall::TriggerStay:
            Guard(target, "OnTriggerStay", [&] { target.OnTriggerStay(*other); });
            break;
          case ContactCall::TriggerEnd:
            Guard(target, "OnTriggerEnd", [&] { target.OnTriggerEnd(*other); });
            break;
          case ContactCall::CollisionStart:
            Guard(target, "OnCollisionStart", [&] { target.OnCollisionStart(collision); });
            break;
        }
      }
    }
  }
}

// The objects of the components with an OnPhysicsStep of their own, as they stand before
// their calls of the frame's last step. Most do not move in the step (a crowd's visitors
// walk on tweens): rather than read every one again after the step, each remembered pose is
// marked, and its first move in the step (a setter that sees the mark) keeps the pose it
// moves from.
void World::StartRememberingSteps() {
  stepMoved_.clear();
  // Room for every caller's object (twice as many when it grows), so a step of many moves
  // allocates nothing.
  const size_t callers = physicsStepCallers_.Count();
  if (stepMoved_.capacity() < callers) stepMoved_.reserve(2 * callers);
  // An object with several such components is remembered once: the first marks it with
  // this step's count (never 0, which new objects carry).
  if (++stepMark_ == 0) stepMark_ = 1;
  // The transforms' mark is the count cut to 16 bits, never 0 (new transforms) nor
  // kNoTrackedStep; OnStepMove checks the full count.
  Transform::trackedStep_ = static_cast<uint16_t>(stepMark_ % (Transform::kNoTrackedStep - 1) + 1);
}

void World::RememberStepStart(SceneObject& o) {
  if (o.IsDestroying() || o.stepMark_ == stepMark_) return;
  o.stepMark_ = stepMark_;
  o.transform.stepTrack_ = Transform::trackedStep_;
}

void World::OnStepMove(SceneObject& o) {
  // A transform last marked 65,534 steps ago carries this step's cut mark too.
  if (o.stepMark_ != stepMark_ || Transform::trackedStep_ == Transform::kNoTrackedStep) return;
  stepMoved_.push_back({&o, o.transform.LocalPosition(), o.transform.LocalRotation()});
}

void World::RememberStepEnd() {
  Transform::trackedStep_ = Transform::kNoTrackedStep;
  drawn_.clear();
  // Objects are deleted only at the end of the frame (or with the scene, which forgets
  // these lists), so every remembered object is still there. One that moved back to where
  // it stood is not drawn.
  for (const StepPose& before : stepMoved_) {
    const Transform& t = before.object->transform;
    if (t.LocalPosition() == before.position && t.LocalRotation() == before.rotation) continue;
    DrawnPose d;
    d.ref = Ref<SceneObject>(*before.object);
    d.from = before.position;
    d.to = t.LocalPosition();
    d.fromRotation = before.rotation;
    d.toRotation = t.LocalRotation();
    drawn_.push_back(d);
  }
}

void World::PutOnDrawnPoses() {
  const double step = static_cast<double>(clock.physicsStep);
  const float along =
      step > 0.0 ? static_cast<float>(std::clamp(clock.physicsAccumulator / step, 0.0, 1.0)) : 1.0f;
  for (DrawnPose& d : drawn_) {
    SceneObject* o = d.ref.Get();
    if (!o) continue;
    Transform& t = o->transform;
    // What moved since the step (a move of this frame) is kept on top of the step's part.
    d.actual = t.LocalPosition();
    d.actualRotation = t.LocalRotation();
    d.drawn = d.actual + (glm::mix(d.from, d.to, along) - d.to);
    d.drawnRotation = glm::normalize(glm::slerp(d.fromRotation, d.toRotation, along) *
                                     glm::inverse(d.toRotation) * d.actualRotation);
    t.SetLocalPosition(d.drawn);
    t.SetLocalRotation(d.drawnRotation);
  }
}

void World::TakeOffDrawnPoses() {
  for (const DrawnPose& d : drawn_) {
    SceneObject* o = d.ref.Get();
    if (!o) continue;
    Transform& t = o->transform;
    // Moved in the meantime (a late frame placed it): that move stays, less the offset.
    t.SetLocalPosition(t.LocalPosition() == d.drawn ? d.actual : t.LocalPosition() - (d.drawn - d.actual));
    t.SetLocalRotation(t.LocalRotation() == d.drawnRotation
                          ? d.actualRotation
                          : glm::normalize(d.actualRotation * glm::inverse(d.drawnRotation) * t.LocalRotation()));
  }
}

void World::EndFrame() {
  if (!destroyQueue_.empty()) {
    std::erase_if(pendingStarts_, [](Component* c) { return c && c->Object().IsDestroying(); });
    // The dying ones leave the lists before they are deleted; the rest are looked at again.
    startsDisabled_.clear();
    startsRecheck_ = true;
    FetchDying();
    for (size_t i = 0; i < destroyQueue_.size(); ++i)
      if (SceneObject* o = destroyQueue_[i].Get()) DestroyNow(*o);
    destroyQueue_.clear();
    components_.CloseHolesIfMany();
    frameCallers_.CloseHolesIfMany();
    lateFrameCallers_.CloseHolesIfMany();
    physicsStepCallers_.CloseHolesIfMany();
    roots_.CloseHolesIfMany();
  }
  if (sceneRequested_) {
    sceneRequested_ = false;
    LoadSceneNow(requestedScene_);
  }
  store_->Tick(clock.realTime);
}

// A crowd's dying objects lie far apart, and destroying one is a chain of reads that each
// wait for the one before: the object, its list of components, each component, their
// positions in the world's lists and their handles. Taken tree by tree, each link is a wait
// of its own. So the frame's trees are walked first, one link of the chain at a time over
// all of them, only asking for the lines the destroys will read: the lines then arrive
// together, and the destroys themselves (in their usual order) find them at hand.
void World::FetchDying() {
  for (const Ref<SceneObject>& r : destroyQueue_) Handles::Prefetch(r.Id());
  for (const Ref<SceneObject>& r : destroyQueue_)
    if (const SceneObject* o = r.Get()) FetchLines(o, sizeof(SceneObject));
  dying_.clear();
  for (const Ref<SceneObject>& r : destroyQueue_)
    if (SceneObject* o = r.Get()) o->ForEachInTree([this](SceneObject& d) { dying_.push_back(&d); });
  for (const SceneObject* o : dying_) {
    FetchLines(o, sizeof(SceneObject));
    __builtin_prefetch(o->components_.data());
    __builtin_prefetch(&objects_[o->storageIndex_]);
    Handles::Prefetch(o->handle_);
  }
  // The objects that take the places of the deleted ones at the end of the list of objects.
  const size_t moved = std::min(dying_.size(), objects_.size());
  for (size_t k = objects_.size() - moved; k < objects_.size(); ++k)
    __builtin_prefetch(&objects_[k]->storageIndex_);
  for (const SceneObject* o : dying_)
    for (const auto& c : o->components_) FetchLines(c.get(), 2 * 64);
  for (const SceneObject* o : dying_)
    for (const auto& c : o->components_) {
      Handles::Prefetch(c->handle_);
      if (!c->created_) continue;
      components_.Fetch(*c);
      if (c->Type().hasFrame) frameCallers_.Fetch(*c);
      if (c->Type().hasLateFrame) lateFrameCallers_.Fetch(*c);
      if (c->Type().hasPhysicsStep) physicsStepCallers_.Fetch(*c);
    }
}

void World::DestroyNow(SceneObject& object) {
  object.ForEachInTree([&](SceneObject& o) {
    for (const auto& c : o.Components()) {
      scheduler.StopAll(*c);
      if (c->created_) LeavePlay(*c);
    }
    if (o.Tag() != "Untagged") {
      auto it = tagged_.find(o.Tag());
      if (it != tagged_.end()) std::erase(it->second, &o);
    }
  });
  if (!object.transform.Parent()) roots_.Remove(object.transform);
  DeleteDetached(object);
}

void World::LeavePlay(Component& c) {
  components_.Remove(c);
  if (c.Type().hasFrame) frameCallers_.Remove(c);
  if (c.Type().hasLateFrame) lateFrameCallers_.Remove(c);
  if (c.Type().hasPhysicsStep) physicsStepCallers_.Remove(c);
}

}  // namespace relic
