// The scene graph: handles, lifecycle order, copies, destruction, tags, transforms,
// events and the error catching of the frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/epsilon.hpp>

#include "platform/event.h"
#include "support/alloc_counter.h"
#include "support/probe.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

class SceneTest : public WorldTest {
 protected:
  SceneTest() { Probe::Calls().clear(); }
  Probe& AddProbe(const std::string& name, Transform* parent = nullptr) {
    return world.CreateObject(name, parent).Add<Probe>();
  }
};

bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

TEST_F(SceneTest, RefsReadEmptyFromTheEndOfTheFrameOfDestroy) {
  Probe& probe = AddProbe("A");
  Ref<SceneObject> object(probe.Object());
  Ref<Probe> component(probe);
  Ref<Transform> transform(probe.GetTransform());
  SceneObject& child = world.CreateObject("Child", &probe.GetTransform());
  Ref<SceneObject> childRef(child);

  Destroy(probe.Object());
  EXPECT_TRUE(object) << "destroy is deferred to the end of the frame";
  EXPECT_TRUE(object->IsDestroying());
  Step();
  EXPECT_FALSE(object);
  EXPECT_FALSE(component);
  EXPECT_FALSE(transform);
  EXPECT_FALSE(childRef) << "children go with their parent";
  EXPECT_EQ(component.Get(), nullptr);
  EXPECT_THROW(component->Ping(), MissingReference);
}

TEST_F(SceneTest, ReusedSlotsDoNotRevivOldRefs) {
  Ref<SceneObject> old(world.CreateObject("Old"));
  Destroy(*old);
  Step();
  // The freed slot is taken by the next object; the old handle's generation is stale.
  SceneObject& fresh = world.CreateObject("Fresh");
  EXPECT_FALSE(old);
  EXPECT_TRUE(Ref<SceneObject>(fresh));
}

TEST_F(SceneTest, ObjectsAndComponentsLiveInLineAlignedPoolBlocksThatAreReused) {
  if (!ScenePool::Pooled(sizeof(SceneObject))) GTEST_SKIP() << "sanitized builds use the plain heap";
  const size_t before = ScenePool::InUse(sizeof(SceneObject));
  std::vector<SceneObject*> objects;
  for (int i = 0; i < 8; ++i) objects.push_back(&world.CreateObject("O" + std::to_string(i)));
  EXPECT_EQ(ScenePool::InUse(sizeof(SceneObject)), before + 8);
  // Blocks of a cache line or more start on a line, so an object's first line holds its
  // flags and local placement, and a component's the flags the frame checks.
  for (SceneObject* object : objects) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % 64, 0u);
    const Probe& probe = object->Add<Probe>();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&probe) % (sizeof(Probe) >= 64 ? 64 : 16), 0u);
  }
  const size_t withProbes = ScenePool::InUse(sizeof(SceneObject));
  SceneObject* gone = objects[3];
  Ref<SceneObject> kept(*objects[4]);
  Destroy(*gone);
  Step();
  EXPECT_LT(ScenePool::InUse(sizeof(SceneObject)), withProbes);
  // The newest block given back is the next one of its size handed out; the other objects
  // stay where they are.
  SceneObject& next = world.CreateObject("Next");
  EXPECT_EQ(&next, gone);
  EXPECT_EQ(kept.Get(), objects[4]);
  EXPECT_EQ(next.Tag(), "Untagged");
}

// What a placement and a tween's write read of an object (its flags, then the transform's
// first kHotBytes) fit its first cache line, wherever its block lies.
TEST_F(SceneTest, AnObjectsFlagsAndItsTransformsHotPartFitOneCacheLine) {
  const SceneObject& object = world.CreateObject("O");
  const auto at = [&](const void* p) { return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(&object); };
  EXPECT_LE(at(&object.transform) + Transform::kHotBytes, 64u);
  EXPECT_LE(at(&object.transform.LocalScale() + 1), at(&object.transform) + Transform::kHotBytes);
}

// Every way children come and go keeps HasChildren in step with Children().
TEST_F(SceneTest, HasChildrenFollowsEveryChangeOfChildren) {
  SceneObject& a = world.CreateObject("A");
  SceneObject& b = world.CreateObject("B");
  const auto agrees = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const SceneObject* o : {&a, &b}) EXPECT_EQ(o->transform.HasChildren(), !o->transform.Children().empty());
  };
  agrees("made");
  EXPECT_FALSE(a.transform.HasChildren());
  SceneObject& child = world.CreateObject("Child", &a.transform);
  agrees("made under a parent");
  child.transform.SetParent(&b.transform);
  agrees("moved to another parent");
  EXPECT_TRUE(b.transform.HasChildren());
  child.transform.SetParent(nullptr);
  agrees("moved to the root");
  child.transform.SetParent(&a.transform);
  SceneObject& copy = world.Copy(a, &b.transform);
  EXPECT_TRUE(copy.transform.HasChildren()) << "a copy of a tree has its copied children";
  agrees("a copy made under a parent");
  Destroy(copy);
  Destroy(child);
  Step();
  agrees("the children destroyed");
  EXPECT_FALSE(a.transform.HasChildren());
}

TEST(ScenePoolTest, BlocksOfEverySizeCutFromSeveralArenasNeverOverlap) {
  if (!ScenePool::Pooled(64)) GTEST_SKIP() << "sanitized builds use the plain heap";
  // Sizes of every kind of class (16-byte steps, whole lines, the largest), interleaved, so
  // slabs of different sizes follow one another in an arena; over 4 MB in all, so the
  // blocks cross from one arena into the next.
  const size_t sizes[] = {16, 40, 64, 184, 200, 512, ScenePool::kLargest};
  struct Block {
    unsigned char* at;
    size_t size;
  };
  std::vector<Block> blocks;
  size_t bytes = 0;
  while (bytes < 5 * 1024 * 1024)
    for (size_t size : sizes) {
      auto* at = static_cast<unsigned char*>(ScenePool::Take(size));
      blocks.push_back({at, size});
      bytes += size;
      std::fill(at, at + size, static_cast<unsigned char>(blocks.size() % 251));
    }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.at) % (b.size >= 64 ? 64 : 16), 0u) << "block " << i;
    // Every block still holds its own mark: no later block was cut over it.
    const auto mark = static_cast<unsigned char>((i + 1) % 251);
    ASSERT_TRUE(std::all_of(b.at, b.at + b.size, [&](unsigned char c) { return c == mark; }))
        << "block " << i << " of " << b.size << " bytes was overwritten";
  }
  for (const Block& b : blocks) ScenePool::Give(b.at, b.size);
}

TEST_F(SceneTest, ObjectsShareTheKeptTextOfTheirTag) {
  SceneObject& a = world.CreateObject("A");
  SceneObject& b = world.CreateObject("B");
  a.SetTag(std::string("Find"));
  b.SetTag(std::string("Fi") + "nd");
  EXPECT_EQ(&a.Tag(), &b.Tag());
  EXPECT_TRUE(b.CompareTag("Find"));
  std::vector<SceneObject*> found;
  world.FindWithTag("Find", found);
  EXPECT_EQ(found.size(), 2u);
  a.SetTag("Untagged");
  found.clear();
  world.FindWithTag("Find", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &b);
}

TEST_F(SceneTest, RetaggingWithTagsAlreadyKeptAllocatesNothing) {
  SceneObject& find = world.CreateObject("Find");
  find.SetTag("Find");  // both texts kept and the tag lists grown
  find.SetTag("Untagged");
  const AllocationScope allocations;
  for (int i = 0; i < 3; ++i) {
    find.SetTag("Find");
    find.SetTag("Untagged");
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_TRUE(find.CompareTag("Untagged"));
}

TEST_F(SceneTest, LifecycleOrderWithinAFrame) {
  AddProbe("A");
  AddProbe("B");
  world.clock.timeScale = 1.0f;
  Step(1, 0.02f);
  const std::vector<std::string> expected = {
      "A.OnCreate", "B.OnCreate", "A.OnStart", "B.OnStart", "A.OnPhysicsStep", "B.OnPhysicsStep",
      "A.OnFrame", "B.OnFrame", "A.OnLateFrame", "B.OnLateFrame"};
  EXPECT_EQ(Probe::Calls(), expected);
}

// Types with and without calls of their own, one of them hidden behind a private override.
class StartsOnly : public Component {
 public:
  void OnStart() override {}
};
class HiddenFrame : public Component {
  void OnFrame() override {}
};
class LateOfProbe : public Probe {
 public:
  void OnLateFrame() override { Probe::OnLateFrame(); }
};

TEST_F(SceneTest, EachPerFrameCallKnowsTheTypesThatHaveIt) {
  struct Case {
    const TypeInfo& type;
    bool frame, lateFrame, physicsStep;
  };
  const Case cases[] = {{TypeOf<StartsOnly>(), false, false, false},
                        {TypeOf<HiddenFrame>(), true, false, false},
                        {TypeOf<Probe>(), true, true, true},
                        {TypeOf<LateOfProbe>(), true, true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.type.hasFrame, c.frame) << c.type.name;
    EXPECT_EQ(c.type.hasLateFrame, c.lateFrame) << c.type.name;
    EXPECT_EQ(c.type.hasPhysicsStep, c.physicsStep) << c.type.name;
  }
}

// Moves an object along X in its physics steps (its own, or another one) and its own in its
// frames, and records where its own object is in the frames and the late frames.
class StepMover : public Component {
 public:
  SceneObject* target = nullptr;  // moved in the steps; its own object when null
  float stepMove = 0.0f;
  bool stepReturns = false;  // moves back to where it stood in the same step
  float frameMove = 0.0f;
  std::vector<float> frames, lateFrames;

  void OnPhysicsStep() override {
    if (stepMove == 0.0f) return;
    Transform& t = target ? target->transform : GetTransform();
    const glm::vec3 from = t.LocalPosition();
    t.SetLocalPosition(from + glm::vec3(stepMove, 0, 0));
    if (stepReturns) t.SetLocalPosition(from);
  }
  void OnFrame() override {
    frames.push_back(GetTransform().LocalPosition().x);
    GetTransform().SetLocalPosition(GetTransform().LocalPosition() + glm::vec3(frameMove, 0, 0));
  }
  void OnLateFrame() override { lateFrames.push_back(GetTransform().LocalPosition().x); }
};

TEST_F(SceneTest, OnlyWhatTheLastStepMovedIsDrawnBetweenTheSteps) {
  struct Case {
    const char* what;
    float stepMove;
    bool stepReturns;
    float frameMove;
    bool movedByAnother;  // another object's step moves it
    float frameSees, lateFrameSees, after;
  };
  // A 30 ms frame has one 20 ms step and is drawn half-way to the next one.
  const Case cases[] = {
      {"moved by its own step", 1.0f, false, 0.0f, false, 1.0f, 0.5f, 1.0f},
      {"moved and back in its step", 1.0f, true, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {"moved in its frame only", 0.0f, false, 1.0f, false, 0.0f, 1.0f, 1.0f},
      {"moved in its step and its frame", 1.0f, false, 1.0f, false, 1.0f, 1.5f, 2.0f},
      {"moved by another object's step", 1.0f, false, 0.0f, true, 1.0f, 0.5f, 1.0f},
  };
  world.clock.timeScale = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepMover& mover = world.CreateObject(c.what).Add<StepMover>();
    StepMover& stepping = c.movedByAnother ? world.CreateObject("Other").Add<StepMover>() : mover;
    if (c.movedByAnother) stepping.target = &mover.Object();
    Step();  // started
    mover.frameMove = c.frameMove;
    stepping.stepMove = c.stepMove;
    stepping.stepReturns = c.stepReturns;
    mover.frames.clear();
    mover.lateFrames.clear();
    world.clock.physicsAccumulator = 0.0;
    Step(1, 0.03f);
    ASSERT_EQ(mover.lateFrames.size(), 1u);
    EXPECT_FLOAT_EQ(mover.frames[0], c.frameSees) << "every rule sees the step's pose";
    EXPECT_FLOAT_EQ(mover.lateFrames[0], c.lateFrameSees) << "the late frames see the drawn pose";
    EXPECT_FLOAT_EQ(mover.GetTransform().LocalPosition().x, c.after) << "and the pose is put back";
    stepping.stepMove = 0.0f;
    Destroy(mover.Object());
    if (c.movedByAnother) Destroy(stepping.Object());
    Step(1, 0.0f);
  }
}

TEST_F(SceneTest, AnObjectRememberedLongAgoIsNotDrawnBetweenStepsWhenAnotherStepMovesIt) {
  // A's pose is remembered at a step, then A's component no longer runs; tens of thousands
  // of steps later, when the marks of the steps come round again, B's step moves A. A has
  // no step call of its own any more, so it is drawn where it stands.
  world.clock.timeScale = 1.0f;
  StepMover& a = world.CreateObject("A").Add<StepMover>();
  StepMover& b = world.CreateObject("B").Add<StepMover>();
  b.target = &a.Object();
  Step(1, 0.02f);  // started, and A remembered at the step
  a.enabled = false;
  for (int frame = 0; frame < 0xFFFE - 1; ++frame) Step(1, 0.02f);
  b.stepMove = 1.0f;
  float drawn = -1.0f;
  world.render = [&] { drawn = a.GetTransform().LocalPosition().x; };
  Step(1, 0.03f);
  EXPECT_FLOAT_EQ(drawn, 1.0f);
}

TEST_F(SceneTest, CallsKeepCreationOrderWhileManyObjectsComeAndGo) {
  // Probes among objects whose components have no per-frame calls, most of them destroyed
  // over a few frames (so the lists close their holes), then new ones made.
  std::vector<Probe*> probes;
  for (int i = 0; i < 40; ++i) {
    world.CreateObject("Quiet" + std::to_string(i)).Add<StartsOnly>();
    probes.push_back(&AddProbe("P" + std::to_string(i)));
  }
  Step();
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 3) {
      expected.push_back("P" + std::to_string(i) + ".OnFrame");
      continue;
    }
    Destroy(probes[static_cast<size_t>(i)]->Object());
    if (i % 8 == 0) Step();
  }
  Step();
  AddProbe("New0");
  AddProbe("New1", &world.Find("P39")->transform);
  expected.push_back("New0.OnFrame");
  expected.push_back("New1.OnFrame");
  Step();  // starts the new ones
  Probe::Calls().clear();
  Step();
  std::vector<std::string> frames;
  for (const std::string& call : Probe::Calls())
    if (call.ends_with(".OnFrame")) frames.push_back(call);
  EXPECT_EQ(frames, expected);
  size_t roots = 0;
  for (const Transform* root : world.Roots()) roots += root->Object().name.starts_with("P");
  EXPECT_EQ(roots, 10u);
}

TEST_F(SceneTest, InactiveObjectsAreCreatedWhenFirstActiveAndGetNoCalls) {
  SceneObject& parent = world.CreateObject("Parent");
  parent.SetActive(false);
  AddProbe("Child", &parent.transform);
  Step(3);
  EXPECT_TRUE(Probe::Calls().empty());
  parent.SetActive(true);
  EXPECT_EQ(Probe::Calls(), std::vector<std::string>{"Child.OnCreate"});
  Step();
  EXPECT_EQ(Probe::CountCalls("Child.OnStart"), 1);
  EXPECT_EQ(Probe::CountCalls("Child.OnFrame"), 1);
  parent.SetActive(false);
  parent.SetActive(true);
  EXPECT_EQ(Probe::CountCalls("Child.OnCreate"), 1) << "created once only";
}

TEST_F(SceneTest, DisabledComponentStartsWhenEnabled) {
  Probe& probe = AddProbe("A");
  probe.enabled = false;
  Step(2);
  EXPECT_EQ(Probe::CountCalls("A.OnStart"), 0);
  probe.enabled = true;
  Step();
  EXPECT_EQ(Probe::CountCalls("A.OnStart"), 1);
  EXPECT_EQ(Probe::CountCalls("A.OnFrame"), 1);
}

// A component that copies an inactive prefab during its frame and brings it into play.
class Spawner : public Component {
 public:
  Ref<SceneObject> prefab;
  void OnFrame() override {
    if (spawned) return;
    spawned = true;
    SceneObject& copy = Copy(*prefab, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    copy.name = "Copy";
    copy.SetActive(true);
    copy.Get<Probe>()->Record("Direct");
  }
  bool spawned = false;
};

TEST_F(SceneTest, CopyMadeInOnePhaseIsStartedBeforeTheNextPhaseCallsIt) {
  SceneObject& prefab = world.CreateObject("Prefab");
  prefab.SetActive(false);
  prefab.Add<Probe>();
  world.CreateObject("Spawner").Add<Spawner>().prefab = prefab;
  Step();
  // Created when it becomes active, called directly by its maker before its start, started
  // before the next phase, and not given the frame call of the phase it was made in.
  const std::vector<std::string> expected = {"Copy.OnCreate", "Copy.Direct", "Copy.OnStart",
                                             "Copy.OnLateFrame"};
  EXPECT_EQ(Probe::Calls(), expected);
}

TEST_F(SceneTest, CopyRemapsReferencesInsideTheTreeAndKeepsOutsideOnes) {
  SceneObject& outside = world.CreateObject("Outside");
  SceneObject& root = world.CreateObject("Root");
  SceneObject& child = world.CreateObject("Child", &root.transform);
  Probe& rootProbe = root.Add<Probe>();
  Probe& childProbe = child.Add<Probe>();
  rootProbe.value = 7;
  rootProbe.text = "copied";
  rootProbe.target = child;
  rootProbe.point = child.transform;
  rootProbe.other = childProbe;
  rootProbe.list = {Ref<SceneObject>(outside), Ref<SceneObject>(root)};
  rootProbe.records = {ProbeRecord{"r", Ref<SceneObject>(child)}};
  childProbe.target = outside;

  SceneObject& copy = world.Copy(root, {5, 0, 0}, glm::quat(1, 0, 0, 0));
  Probe& copyProbe = *copy.Get<Probe>();
  SceneObject& copyChild = copy.transform.Child(0)->Object();
  EXPECT_NE(&copy, &root);
  EXPECT_EQ(copyProbe.value, 7);
  EXPECT_EQ(copyProbe.text, "copied");
  EXPECT_EQ(copyProbe.target.Get(), &copyChild);
  EXPECT_EQ(copyProbe.point.Get(), &copyChild.transform);
  EXPECT_EQ(copyProbe.other.Get(), copyChild.Get<Probe>());
  EXPECT_EQ(copyProbe.list[0].Get(), &outside) << "outside references stay";
  EXPECT_EQ(copyProbe.list[1].Get(), &copy);
  EXPECT_EQ(copyProbe.records[0].target.Get(), &copyChild) << "records are remapped too";
  EXPECT_EQ(copyChild.Get<Probe>()->target.Get(), &outside);
  EXPECT_TRUE(Near(copy.transform.Position(), {5, 0, 0}));
  EXPECT_EQ(rootProbe.target.Get(), &child) << "the source is untouched";
}

// Copies the source tree when it is created, as a spawner's part might.
class CopiesOnCreate : public Component {
 public:
  Ref<SceneObject> source;
  Ref<SceneObject> made;
  void OnCreate() override {
    if (source) made = Ref<SceneObject>(GetWorld().Copy(*source));
  }
};

TEST_F(SceneTest, EveryCopyRemapsToItsOwnObjectsWhateverWasCopiedBefore) {
  // A tree whose root probe points at its child; each copy must point at its own child,
  // also when a copy is made from inside another copy's creation calls.
  SceneObject& root = world.CreateObject("Root");
  SceneObject& child = world.CreateObject("Child", &root.transform);
  Probe& probe = root.Add<Probe>();
  probe.target = child;
  probe.other = child.Add<Probe>();
  SceneObject& spawner = world.CreateObject("Spawner");
  spawner.SetActive(false);
  spawner.Add<CopiesOnCreate>().source = root;

  std::vector<SceneObject*> copies;
  for (int i = 0; i < 3; ++i) copies.push_back(&world.Copy(root));
  SceneObject& spawnerCopy = world.Copy(spawner);
  spawnerCopy.SetActive(true);  // created now: copies the root from inside its creation
  SceneObject* inner = spawnerCopy.Get<CopiesOnCreate>()->made.Get();
  ASSERT_NE(inner, nullptr);
  copies.push_back(inner);
  copies.push_back(&world.Copy(root));
  for (size_t i = 0; i < copies.size(); ++i) {
    SceneObject& copy = *copies[i];
    SceneObject& copyChild = copy.transform.Child(0)->Object();
    EXPECT_EQ(copy.Get<Probe>()->target.Get(), &copyChild) << "copy " << i;
    EXPECT_EQ(copy.Get<Probe>()->other.Get(), copyChild.Get<Probe>()) << "copy " << i;
  }
  EXPECT_EQ(probe.target.Get(), &child) << "the source is untouched";
}

TEST_F(SceneTest, OneFrameDestroysOverlappingTreesAndKeepsTheRestInOrder) {
  // Trees destroyed together: a child before its parent, a parent before its child, a root
  // twice, among objects that stay and keep their calls in creation order.
  std::vector<Probe*> roots;
  for (int i = 0; i < 12; ++i) {
    roots.push_back(&AddProbe("R" + std::to_string(i)));
    for (int k = 0; k < 3; ++k) AddProbe("R" + std::to_string(i) + "C" + std::to_string(k), &roots.back()->GetTransform());
  }
  Step();
  const size_t objectsBefore = world.ObjectCount();
  std::vector<Ref<SceneObject>> gone;
  auto destroy = [&](SceneObject& o) {
    gone.emplace_back(o);
    Destroy(o);
  };
  destroy(roots[1]->GetTransform().Child(2)->Object());  // a child, then its parent
  destroy(roots[1]->Object());
  destroy(roots[4]->Object());  // a parent, then its child (already going)
  destroy(roots[4]->GetTransform().Child(0)->Object());
  destroy(roots[7]->Object());
  destroy(roots[7]->Object());
  destroy(roots[9]->GetTransform().Child(1)->Object());  // a child alone
  Probe::Calls().clear();
  Step();
  for (size_t i = 0; i < gone.size(); ++i) EXPECT_FALSE(gone[i]) << "destroyed " << i;
  EXPECT_EQ(world.ObjectCount(), objectsBefore - 3 * 4 - 1);
  EXPECT_EQ(world.Find("R9")->transform.ChildCount(), 2);
  Probe::Calls().clear();
  Step();
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    if (i == 1 || i == 4 || i == 7) continue;
    expected.push_back("R" + std::to_string(i) + ".OnFrame");
    for (int k = 0; k < 3; ++k)
      if (i != 9 || k != 1) expected.push_back("R" + std::to_string(i) + "C" + std::to_string(k) + ".OnFrame");
  }
  std::vector<std::string> frames;
  for (const std::string& call : Probe::Calls())
    if (call.ends_with(".OnFrame")) frames.push_back(call);
  EXPECT_EQ(frames, expected);
}

TEST_F(SceneTest, TagQueriesSeeActiveObjectsOnly) {
  SceneObject& a = world.CreateObject("A");
  SceneObject& b = world.CreateObject("B");
  a.SetTag("Worker");
  b.SetTag("Worker");
  std::vector<SceneObject*> found;
  world.FindWithTag("Worker", found);
  EXPECT_EQ(found.size(), 2u);
  b.SetActive(false);
  found.clear();
  world.FindWithTag("Worker", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &a);
  a.SetTag("Find");
  EXPECT_EQ(world.FindWithTag("Worker"), nullptr);
  EXPECT_EQ(world.FindWithTag("Find"), &a);
  Destroy(a);
  Step();
  EXPECT_EQ(world.FindWithTag("Find"), nullptr);
}

TEST_F(SceneTest, TransformsComposeThroughParents) {
  SceneObject& parent = world.CreateObject("Parent");
  parent.transform.SetLocalPosition({10, 0, 0});
  parent.transform.SetLocalEulerAngles({0, 90, 0});
  parent.transform.SetLocalScale(glm::vec3(2.0f));
  SceneObject& child = world.CreateObject("Child", &parent.transform);
  child.transform.SetLocalPosition({0, 0, 1});
  // +Z turned by 90 degrees about Y points along +X; the parent's scale doubles the offset.
  EXPECT_TRUE(Near(child.transform.Position(), {12, 0, 0}));
  EXPECT_TRUE(Near(child.transform.Forward(), {1, 0, 0}));

  child.transform.SetPosition({10, 4, 0});
  EXPECT_TRUE(Near(child.transform.Position(), {10, 4, 0}));
  child.transform.SetParent(nullptr);
  EXPECT_TRUE(Near(child.transform.Position(), {10, 4, 0})) << "reparenting keeps the world place";
  EXPECT_EQ(world.Find("Child"), &child);
  EXPECT_EQ(world.Find("Parent/Child"), nullptr);

  child.transform.LookAt({10, 4, 10});
  EXPECT_TRUE(Near(child.transform.Forward(), {0, 0, 1}));
  child.transform.LookAt({0, 4, 0});
  EXPECT_TRUE(Near(child.transform.Forward(), {-1, 0, 0}));
  const glm::vec3 euler = ToEuler(FromEuler({30, 45, 10}));
  EXPECT_TRUE(Near(euler, {30, 45, 10}, 1e-3f));
}

TEST_F(SceneTest, ErrorsInCallsAreLoggedWithObjectComponentAndCallAndPlayGoesOn) {
  Probe& bad = AddProbe("Bad");
  AddProbe("Good");
  bad.throwOnFrame = true;
  Step(2);
  EXPECT_EQ(Log::Count("Bad: Probe.OnFrame: no case for this value"), 2);
  EXPECT_EQ(Probe::CountCalls("Good.OnFrame"), 2);
  EXPECT_EQ(Probe::CountCalls("Bad.OnLateFrame"), 2);
}

TEST_F(SceneTest, OperationsAreCalledByNameWithAnArgument) {
  Probe& probe = AddProbe("A");
  EXPECT_TRUE(world.CallOperation(probe, "SetValue", OpArg{42}));
  EXPECT_EQ(probe.value, 42);
  EXPECT_TRUE(world.CallOperation(probe, "SetValue", OpArg{std::string("7")}));
  EXPECT_EQ(probe.value, 7);
  EXPECT_FALSE(world.CallOperation(probe, "Missing"));
  EXPECT_TRUE(Log::Contains("A: Probe.CallOperation: no operation named 'Missing'"));
}

// An argument that is not a whole 32-bit number (text, a float beyond the range of int, NaN)
// is refused with a line that names it, instead of a bare "stoi" or an undefined conversion.
TEST_F(SceneTest, OperationArgumentsThatDoNotFitAreRefusedByName) {
  Probe& probe = AddProbe("A");
  const std::pair<OpArg, std::string> refused[] = {
      {OpArg{std::string("lots")}, "the argument 'lots' is not a 32-bit whole number"},
      {OpArg{std::string("7x")}, "the argument '7x' is not a 32-bit whole number"},
      {OpArg{std::string("")}, "the argument '' is not a 32-bit whole number"},
      {OpArg{std::string("1e30")}, "the argument '1e30' is not a 32-bit whole number"},
      {OpArg{1e30f}, "is not a 32-bit whole number"},
      {OpArg{std::nanf("")}, "is not a 32-bit whole number"},
  };
  for (const auto& [arg, says] : refused) {
    Log::ClearCapture();
    probe.value = 5;
    EXPECT_FALSE(world.CallOperation(probe, "SetValue", arg)) << says;
    EXPECT_EQ(probe.value, 5);
    EXPECT_TRUE(Log::Contains(says)) << says;
  }
  Log::ClearCapture();
  EXPECT_TRUE(world.CallOperation(probe, "SetValue", OpArg{-2.7f}));
  EXPECT_EQ(probe.value, -2) << "a float in range is truncated as before";
}

class Listener : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  std::string label;
  void Heard() { log->push_back(label); }
  void HeardTwice() { log->push_back(label + "2"); }
};

TEST_F(SceneTest, EventsCallHandlersInOrderAndRemoveTheLastOccurrence) {
  std::vector<std::string> heard;
  Listener& a = world.CreateObject("A").Add<Listener>();
  Listener& b = world.CreateObject("B").Add<Listener>();
  a.log = b.log = &heard;
  a.label = "a";
  b.label = "b";
  Event<> event;
  event.Raise();  // nothing to call
  event.Add(&a, &Listener::Heard);
  event.Add(&b, &Listener::Heard);
  event.Add(&a, &Listener::Heard);
  event.Add(&a, &Listener::HeardTwice);
  event.Raise();
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "a", "a2"}));
  heard.clear();
  event.Remove(&a, &Listener::Heard);
  event.Raise();
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "a2"}));
  heard.clear();
  Destroy(b.Object());
  Step();
  event.Raise();
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "a2"})) << "a destroyed handler is skipped";
}

}  // namespace
}  // namespace relic::testing
