// Physics: which contacts are reported and when, silent drops, bodies on the ground and
// against stands and edges, the sphere query, taps through the camera, and scene files.
#include "platform/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <glm/gtc/epsilon.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "platform/screen.h"
#include "platform/tween.h"
#include "support/probe.h"
#include "support/world_fixture.h"

// Sections: which pairs report, triggers over time, bumps, bodies, queries and taps, scene files

namespace relic::testing {
namespace {

// Records every contact and tap call it receives as "<own object>.<call>(<other object>)".
class ContactLog : public Component {
 public:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static int Count(const std::string& line) {
    return static_cast<int>(std::count(Lines().begin(), Lines().end(), line));
  }
  // Lines that mention a call, whatever the objects.
  static int CountCall(const std::string& call) {
    const std::string mark = "." + call + "(";
    auto mentions = [&](const std::string& l) { return l.find(mark) != std::string::npos; };
    return static_cast<int>(std::count_if(Lines().begin(), Lines().end(), mentions));
  }

  bool throwOnStart = false;
  Collider* switchOffOnStart = nullptr;
  Collision lastCollision;
  // Run after each call is noted, with the call's name ("TriggerStart").
  std::function<void(const std::string& call)> after;

  void OnTriggerStart(Collider& other) override {
    Note("TriggerStart", other);
    if (switchOffOnStart) switchOffOnStart->enabled = false;
    if (throwOnStart) throw std::out_of_range("no case for this tag");
  }
  void OnTriggerStay(Collider& other) override { Note("TriggerStay", other); }
  void OnTriggerEnd(Collider& other) override { Note("TriggerEnd", other); }
  void OnCollisionStart(Collision& collision) override {
    lastCollision = collision;
    Note("CollisionStart", *collision.collider);
  }
  void OnTapped() override { Lines().push_back(Object().name + ".Tapped"); }

 private:
  void Note(const std::string& call, Collider& other) {
    Lines().push_back(Object().name + "." + call + "(" + other.Object().name + ")");
    if (after) after(call);
  }
};

// In its first physics step, makes a trigger volume with a contact log around a point.
class VolumeMaker : public Component {
 public:
  glm::vec3 at{0.0f};
  void OnPhysicsStep() override {
    if (made_) return;
    made_ = true;
    SceneObject& o = GetWorld().CreateObject("Made");
    o.transform.SetLocalPosition(at);
    o.Add<ContactLog>();
    o.Add<BoxCollider>().SetIsTrigger(true);
  }

 private:
  bool made_ = false;
};

// Writes one field of a component through its type's reflection table, the way a scene
// file's value reaches it.
void WriteField(Component& component, const std::string& field, const Json& value) {
  struct Context final : LoadContext {
    [[noreturn]] void Fail(std::string_view message) override {
      throw std::runtime_error(std::string(message));
    }
    void DeferObject(std::string, std::function<void(SceneObject&)>) override {}
    SceneObject& Template(std::string_view) override { Fail("no templates here"); }
    std::shared_ptr<DataAsset> Asset(std::string_view) override { Fail("no data assets here"); }
    void PushField(std::string) override {}
    void PopField() override {}
  } context;
  const TypeInfo& type = component.Type();
  const FieldInfo* info = type.FindField(field);
  if (!info) throw std::runtime_error(type.name + " has no field " + field);
  info->read(type.self(component), value, context);
}

bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

class PhysicsTest : public WorldTest {
 protected:
  PhysicsTest() {
    ContactLog::Lines().clear();
    Probe::Calls().clear();
  }

  // One physics step per frame.
  void Steps(int n) { Step(n, 0.02f); }
  // Destroys everything, for the next case of a table.
  void Reset() {
    for (Transform* root : world.Roots()) world.Destroy(root->Object());
    Steps(1);
    ContactLog::Lines().clear();
    Probe::Calls().clear();
  }

  SceneObject& Object(const std::string& name, glm::vec3 position, Transform* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    o.transform.SetLocalPosition(position);
    o.Add<ContactLog>();
    return o;
  }
  BoxCollider& Box(const std::string& name, glm::vec3 position, glm::vec3 size,
                   bool trigger = false, Transform* parent = nullptr) {
    BoxCollider& box = Object(name, position, parent).Add<BoxCollider>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    return box;
  }
  BoxCollider& Volume(const std::string& name, glm::vec3 position,
                      glm::vec3 size = glm::vec3(2.0f)) {
    return Box(name, position, size, true);
  }
  // The player's shape: an upright capsule 2 high, radius 0.5, on a body.
  RigidBody& Player(glm::vec3 position, bool gravity = true) {
    SceneObject& o = Object("Player", position);
    RigidBody& body = o.Add<RigidBody>();
    body.useGravity = gravity;
    o.Add<CapsuleCollider>();
    return body;
  }
  // A ground slab whose top is at y = 0.
  BoxCollider& Ground(glm::vec3 size = {40.0f, 1.0f, 40.0f}) {
    return Box("Ground", {0.0f, -0.5f, 0.0f}, size);
  }
  // Moves a body by a step's worth each physics step, the way the joystick drives the player.
  void Walk(RigidBody& body, glm::vec3 perStep, int steps) {
    for (int i = 0; i < steps; ++i) {
      body.MoveTo(body.GetTransform().Position() + perStep);
      Steps(1);
    }
  }
  static CapsuleCollider& Capsule(RigidBody& body) { return *body.Get<CapsuleCollider>(); }
  // A floating player standing in a site's volume after two steps, from an empty world.
  struct PlayerInSite {
    RigidBody& player;
    BoxCollider& site;
  };
  // A trigger volume "Site" (1 unit from its middle to each side) hung under Holder under Top,
  // at x = 10 (Top at x = 5, Holder 5 further), with `links` transforms between the two, and
  // the floating player at the origin, from an empty world.
  struct HungSite {
    BoxCollider& site;
    Transform& holder;
    Transform& top;
  };
  HungSite HangSite(int links = 0) {
    Reset();
    Player({0, 0, 0}, false);
    Transform& top = world.CreateObject("Top").transform;
    top.SetLocalPosition({5, 0, 0});
    Transform* above = &top;
    for (int i = 0; i < links; ++i) above = &world.CreateObject("Link", above).transform;
    Transform& holder = world.CreateObject("Holder", above).transform;
    holder.SetLocalPosition({5, 0, 0});
    return {Box("Site", {0, 0, 0}, glm::vec3(2.0f), true, &holder), holder, top};
  }
  PlayerInSite StandInSite() {
    Reset();
    PlayerInSite both{Player({0, 0, 0}, false), Volume("Site", {0, 0, 0})};
    Steps(2);
    return both;
  }
};

// --- which pairs report -----------------------------------------------------------------

TEST_F(PhysicsTest, ReportsEachKindOfPairToBothObjects) {
  struct Case {
    const char* name;
    std::function<void()> build;
    std::vector<std::string> expected;  // after one step
  };
  const Case cases[] = {
      {"body solid meets static solid",
       [this] {
         Player({0, 0, 0}, false);
         Box("Stand", {0.9f, 0, 0}, glm::vec3(1.0f));
       },
       {"Player.CollisionStart(Stand)", "Stand.CollisionStart(Player)"}},
      {"body solid enters static trigger",
       [this] {
         Player({0, 0, 0}, false);
         Volume("Site", {0, 0, 0});
       },
       {"Player.TriggerStart(Site)", "Site.TriggerStart(Player)"}},
      {"body trigger meets static solid",
       [this] {
         Capsule(Player({0, 0, 0}, false)).SetIsTrigger(true);
         Box("Wall", {0, 0, 0}, glm::vec3(1.0f));
       },
       {"Player.TriggerStart(Wall)", "Wall.TriggerStart(Player)"}},
      {"two bodies touch",
       [this] {
         Player({0, 0, 0}, false);
         SceneObject& other = Object("Worker", {0.9f, 0, 0});
         other.Add<RigidBody>().useGravity = false;
         other.Add<SphereCollider>();
       },
       {"Player.CollisionStart(Worker)", "Worker.CollisionStart(Player)"}},
      {"a body's child collider reports to its own object",
       [this] {
         RigidBody& body = Player({0, 0, 0}, false);
         Capsule(body).enabled = false;
         Object("Feet", {0, -1, 0}, &body.GetTransform()).Add<SphereCollider>().SetRadius(0.3f);
         Volume("Pad", {0, -1, 0}, glm::vec3(1.0f));
       },
       {"Feet.TriggerStart(Pad)", "Pad.TriggerStart(Feet)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.build();
    Steps(1);
    EXPECT_EQ(ContactLog::Lines(), c.expected);
  }
}

TEST_F(PhysicsTest, NeverReportsStaticPairsTriggerPairsOrPairsWithinOneBody) {
  struct Case {
    const char* name;
    std::function<void()> build;
  };
  const Case cases[] = {
      {"two overlapping static solids",
       [this] {
         Box("A", {0, 0, 0}, glm::vec3(2.0f));
         Box("B", {0.5f, 0, 0}, glm::vec3(2.0f));
       }},
      {"a static solid in a static trigger",
       [this] {
         Volume("Site", {0, 0, 0});
         Box("Stone", {0, 0, 0}, glm::vec3(0.5f));
       }},
      {"a body's trigger in a static trigger",
       [this] {
         Capsule(Player({0, 0, 0}, false)).SetIsTrigger(true);
         Volume("Site", {0, 0, 0});
       }},
      {"a body's own colliders overlapping each other",
       [this] {
         RigidBody& body = Player({0, 0, 0}, false);
         Box("Hand", {0.3f, 0, 0}, glm::vec3(1.0f), true, &body.GetTransform());
         Object("Foot", {0, -0.5f, 0}, &body.GetTransform()).Add<SphereCollider>();
         Object("Deep", {0, 0, 0}, &world.Find("Player/Foot")->transform)
             .Add<BoxCollider>();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.build();
    Steps(5);
    EXPECT_TRUE(ContactLog::Lines().empty()) << ContactLog::Lines().front();
    EXPECT_EQ(world.physics().ContactCount(), 0u);
  }
}

// --- triggers over time -----------------------------------------------------------------

TEST_F(PhysicsTest, TriggerStartsOnceStaysEveryLaterStepAndEndsOnLeaving) {
  RigidBody& player = Player({-5, 0, 0}, false);
  Volume("Site", {0, 0, 0});
  Steps(2);
  EXPECT_TRUE(ContactLog::Lines().empty());

  player.MoveTo({0, 0, 0});
  Steps(1);
  EXPECT_EQ(ContactLog::Lines(),
            (std::vector<std::string>{"Player.TriggerStart(Site)", "Site.TriggerStart(Player)"}));
  Steps(3);
  EXPECT_EQ(ContactLog::Count("Player.TriggerStay(Site)"), 3);
  EXPECT_EQ(ContactLog::Count("Site.TriggerStay(Player)"), 3);
  EXPECT_EQ(ContactLog::CountCall("TriggerStart"), 2) << "no second start while inside";

  player.MoveTo({5, 0, 0});
  Steps(2);
  EXPECT_EQ(ContactLog::Count("Player.TriggerEnd(Site)"), 1);
  EXPECT_EQ(ContactLog::Count("Site.TriggerEnd(Player)"), 1);
  EXPECT_EQ(ContactLog::CountCall("TriggerStay"), 6) << "no stay after leaving";
}

// Every world hands out its own handles, so the order of contact calls (several volumes left
// in one step) follows the world's own history, not what other worlds made and destroyed
// before it in the process.
TEST(PhysicsOrderTest, ContactCallsComeInTheSameOrderWhateverWorldsRanBefore) {
  // A world that makes objects and destroys them, first to last or last to first.
  auto churn = [](bool firstToLast) {
    World world;
    std::vector<SceneObject*> made;
    for (int i = 0; i < 40; ++i) made.push_back(&world.CreateObject("Churn"));
    if (!firstToLast) std::reverse(made.begin(), made.end());
    for (SceneObject* o : made) world.Destroy(*o);
    world.Frame(0.02f);
  };
  // A body standing in three volumes leaves them all in one step.
  auto leaveThree = [] {
    World world;
    ContactLog::Lines().clear();
    SceneObject& player = world.CreateObject("Player");
    player.Add<ContactLog>();
    player.Add<RigidBody>().useGravity = false;
    player.Add<SphereCollider>();
    for (const char* name : {"A", "B", "C"}) {
      SceneObject& volume = world.CreateObject(name);
      volume.Add<ContactLog>();
      volume.Add<BoxCollider>().SetIsTrigger(true);
    }
    world.Frame(0.02f);
    player.transform.SetPosition({10, 0, 0});
    world.Frame(0.02f);
    return ContactLog::Lines();
  };
  churn(false);
  const std::vector<std::string> first = leaveThree();
  churn(true);
  EXPECT_EQ(leaveThree(), first);
  EXPECT_EQ(std::count(first.begin(), first.end(), "Player.TriggerEnd(B)"), 1);
}

TEST_F(PhysicsTest, AStepReportsWhatEndedBeforeWhatStarted) {
  // Stepping from one site straight into the next: the first one's end comes first.
  RigidBody& player = Player({0, 0, 0}, false);
  Volume("First", {0, 0, 0});
  Volume("Second", {5, 0, 0});
  Steps(1);
  ContactLog::Lines().clear();
  player.MoveTo({5, 0, 0});
  Steps(1);
  const std::vector<std::string> expected{"Player.TriggerEnd(First)", "First.TriggerEnd(Player)",
                                          "Player.TriggerStart(Second)",
                                          "Second.TriggerStart(Player)"};
  EXPECT_EQ(ContactLog::Lines(), expected);
}

// Two bodies change places in one step: one leaves a volume for another, the other leaves
// its own volume for the first one and comes to rest against a stand. Every call of the
// step comes in one fixed order (the ends, then the starts in the order the bodies and the
// colliders were made), and a handler that takes an object out of play mid-way silences
// exactly the calls still due to it. Each case plays in a world of its own, so the handles
// (which order the ends) are the same in every case.
TEST(PhysicsOrderTest, OneStepsCallsComeInOrderAndStopForWhatAHandlerTookOut) {
  struct Case {
    const char* name;
    const char* actor;  // whose handler acts
    const char* call;   // after which of its calls
    const char* target;
    bool destroy;  // else deactivate
    std::vector<std::string> expected;
  };
  const std::vector<std::string> all{
      "Runner.TriggerEnd(Old)",       "Old.TriggerEnd(Runner)",
      "Walker.TriggerEnd(Far)",       "Far.TriggerEnd(Walker)",
      "Runner.TriggerStart(New)",     "New.TriggerStart(Runner)",
      "Walker.TriggerStart(Old)",     "Old.TriggerStart(Walker)",
      "Walker.CollisionStart(Stand)", "Stand.CollisionStart(Walker)"};
  auto without = [&](std::vector<std::string> gone) {
    std::vector<std::string> out;
    for (const std::string& line : all)
      if (std::find(gone.begin(), gone.end(), line) == gone.end()) out.push_back(line);
    return out;
  };
  const Case cases[] = {
      {"nobody interferes", "", "", "", false, all},
      {"the first side destroys the other", "Runner", "TriggerStart", "New", true,
       without({"New.TriggerStart(Runner)"})},
      {"an end destroys a body due later", "Old", "TriggerEnd", "Walker", true,
       {all[0], all[1], all[4], all[5]}},
      {"a start deactivates a stand due later", "New", "TriggerStart", "Stand", false,
       without({all[8], all[9]})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    ContactLog::Lines().clear();
    auto object = [&](const char* name, glm::vec3 at) -> SceneObject& {
      SceneObject& o = world.CreateObject(name);
      o.transform.SetLocalPosition(at);
      o.Add<ContactLog>();
      return o;
    };
    auto body = [&](const char* name, glm::vec3 at) -> RigidBody& {
      SceneObject& o = object(name, at);
      RigidBody& b = o.Add<RigidBody>();
      b.useGravity = false;
      o.Add<SphereCollider>();
      return b;
    };
    auto box = [&](const char* name, glm::vec3 at, glm::vec3 size, bool trigger) {
      BoxCollider& b = object(name, at).Add<BoxCollider>();
      b.SetSize(size);
      b.SetIsTrigger(trigger);
    };
    RigidBody& runner = body("Runner", {0, 0, -0.5f});
    RigidBody& walker = body("Walker", {20, 0, 0});
    box("Old", {0, 0, 0}, glm::vec3(2.0f), true);
    box("Far", {20, 0, 0}, glm::vec3(2.0f), true);
    box("New", {5, 0, 0}, glm::vec3(2.0f), true);
    box("Stand", {0, 0, 1}, glm::vec3(1.0f), false);  // its face at z = 0.5, in Old
    world.Frame(0.02f);
    ASSERT_EQ(ContactLog::Lines().size(), 4u) << "each body in its volume";
    ContactLog::Lines().clear();
    if (*c.actor) {
      SceneObject& target = *world.Find(c.target);
      world.Find(c.actor)->Get<ContactLog>()->after = [&, c](const std::string& call) {
        if (call != c.call) return;
        if (c.destroy)
          world.Destroy(target);
        else
          target.SetActive(false);
      };
    }
    runner.MoveTo({5, 0, -0.5f});
    walker.MoveTo({0, 0, 0});
    world.Frame(0.02f);
    EXPECT_EQ(ContactLog::Lines(), c.expected);
  }
}

TEST_F(PhysicsTest, AColliderMadeDuringAPhysicsStepIsStartedBeforeItsContactCalls) {
  Player({0, 0, 0}, false);
  world.CreateObject("Maker").Add<VolumeMaker>();
  Steps(2);  // the maker starts in the first frame and makes the volume in its step
  EXPECT_EQ(ContactLog::Count("Made.TriggerStart(Player)"), 1);
  EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Made)"), 1);
}

TEST_F(PhysicsTest, StaticCollidersMovedOrResizedAreSeenAtTheNextStep) {
  // Every way the game moves a static collider: its own transform or an ancestor's, moved,
  // turned, scaled or given another parent, by code or by a tween; and its own fields. The
  // site hangs under Holder under Top (Top at x = 5, Holder 5 further: the site at x = 10,
  // 1 unit from its middle to each side); each change brings it over the player at the
  // origin, then back. A tween's write comes after the frame's step, so it shows one step
  // later than code's.
  struct Scene {
    BoxCollider& site;
    Transform& holder;
    Transform& top;
    Transform& elsewhere;  // a root at the origin
    Transform& left;       // a root at x = -5
  };
  struct Case {
    const char* name;
    std::function<void(Scene& scene, bool over)> change;
    bool tween = false;
    int depth = 0;  // transforms between Top and Holder
  };
  auto x = [](float v) { return glm::vec3(v, 0, 0); };
  auto turned = [](float degrees) { return FromEuler({0, degrees, 0}); };
  const Case cases[] = {
      {"own local position",
       [&](Scene& s, bool over) { s.site.GetTransform().SetLocalPosition(x(over ? -10 : 0)); }},
      {"own world position",
       [&](Scene& s, bool over) { s.site.GetTransform().SetPosition(x(over ? 0 : 10)); }},
      {"own scale",
       [](Scene& s, bool over) { s.site.GetTransform().SetLocalScale({over ? 11 : 1, 1, 1}); }},
      {"own parent",
       [](Scene& s, bool over) {
         s.site.GetTransform().SetParent(over ? &s.elsewhere : &s.holder, false);
       }},
      {"parent's position", [&](Scene& s, bool over) { s.holder.SetLocalPosition(x(over ? -5 : 5)); }},
      {"parent's scale", [](Scene& s, bool over) { s.holder.SetLocalScale({over ? 11 : 1, 1, 1}); }},
      {"parent's parent",
       [](Scene& s, bool over) { s.holder.SetParent(over ? &s.left : &s.top, false); }},
      {"grandparent's position", [&](Scene& s, bool over) { s.top.SetLocalPosition(x(over ? -5 : 5)); }},
      {"grandparent turned", [&](Scene& s, bool over) { s.top.SetLocalRotation(turned(over ? 180 : 0)); }},
      {"grandparent turned in the world",
       [&](Scene& s, bool over) { s.top.SetEulerAngles({0, over ? 180 : 0, 0}); }},
      {"an ancestor eight up", [&](Scene& s, bool over) { s.top.SetLocalPosition(x(over ? -5 : 5)); },
       false, 7},
      {"tween of the parent's place",
       [&](Scene& s, bool over) { s.site.GetWorld().tweens().Move(s.holder, x(over ? 0 : 10), 0.01f); },
       true},
      {"tween of the parent's local x",
       [](Scene& s, bool over) { s.site.GetWorld().tweens().LocalX(s.holder, over ? -5 : 5, 0.01f); },
       true},
      {"tween of the own scale",
       [](Scene& s, bool over) {
         s.site.GetWorld().tweens().Scale(s.site.GetTransform(), glm::vec3(over ? 11 : 1, 1, 1), 0.01f);
       },
       true},
      {"centre", [&](Scene& s, bool over) { s.site.SetCenter(x(over ? -10 : 0)); }},
      {"size", [](Scene& s, bool over) { s.site.SetSize(over ? glm::vec3(22, 2, 2) : glm::vec3(2.0f)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HungSite hung = HangSite(c.depth);
    Scene scene{hung.site, hung.holder, hung.top, world.CreateObject("Elsewhere").transform,
                world.CreateObject("Left").transform};
    scene.left.SetLocalPosition(x(-5));
    Steps(2);
    ASSERT_TRUE(ContactLog::Lines().empty());
    ASSERT_NEAR(scene.site.GetTransform().Position().x, 10.0f, 1e-5f);

    const int steps = c.tween ? 2 : 1;
    c.change(scene, true);
    Steps(steps);
    EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Site)"), 1);
    c.change(scene, false);
    Steps(steps);
    EXPECT_EQ(ContactLog::Count("Player.TriggerEnd(Site)"), 1);
  }
}

// A static collider carried for a while by a body (the way a find goes from a tent onto the
// player's stack) and then static again is met where it goes next: its own transform or its
// holder moved after it was put down, under its old holder or somewhere new.
TEST_F(PhysicsTest, AStaticColliderPutDownByABodyIsSeenWhereItMovesNext) {
  struct Case {
    const char* name;
    bool backUnderTop;  // else put down at the root
    bool moveHolder;    // else the collider's own transform
  };
  const Case cases[] = {
      {"back under its holder's parent, moved itself", true, false},
      {"back under its holder's parent, its holder moved", true, true},
      {"put down at the root, moved itself", false, false},
      {"put down at the root, its holder moved", false, true},
  };
  auto x = [](float v) { return glm::vec3(v, 0, 0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [site, holder, top] = HangSite();
    SceneObject& carrier = Object("Carrier", {30, 0, 0});
    carrier.Add<RigidBody>().isKinematic = true;
    Steps(2);
    holder.SetParent(&carrier.transform);  // taken: the site is the carrier's now
    Steps(2);
    holder.SetParent(c.backUnderTop ? &top : nullptr);  // put down where it was
    Steps(2);
    ASSERT_TRUE(ContactLog::Lines().empty());
    ASSERT_NEAR(site.GetTransform().Position().x, 10.0f, 1e-4f);

    Transform& moved = c.moveHolder ? holder : site.GetTransform();
    moved.SetPosition(x(0));
    Steps(1);
    EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Site)"), 1);
    moved.SetPosition(x(10));
    Steps(1);
    EXPECT_EQ(ContactLog::Count("Player.TriggerEnd(Site)"), 1);
  }
}

TEST_F(PhysicsTest, AStaticCollidersOwnFieldsAreSeenAtTheNextStep) {
  // Each change of a static collider's own fields, made by code or through the reflection
  // table (as a scene file or a debug tool writes), shows in the very next step's calls,
  // with nothing else in the scene changing. The floating player stands at the origin.
  const std::vector<std::string> starts{"Player.TriggerStart(Site)", "Site.TriggerStart(Player)"};
  struct Case {
    const char* name;
    std::function<Collider&()> build;        // the site, settled by two steps
    std::function<void(Collider&)> change;   // by code
    const char* field;                       // the same through reflection (none: code only)
    Json value;
    std::vector<std::string> expected;  // the calls of the step after the change
  };
  auto sphere = [this](glm::vec3 at) -> SphereCollider& {
    SphereCollider& s = Object("Site", at).Add<SphereCollider>();
    s.SetIsTrigger(true);
    return s;
  };
  auto capsule = [this](glm::vec3 at) -> CapsuleCollider& {
    CapsuleCollider& c = Object("Site", at).Add<CapsuleCollider>();
    c.SetIsTrigger(true);
    return c;
  };
  const Case cases[] = {
      {"switched on",
       [this]() -> Collider& {
         BoxCollider& site = Volume("Site", {0, 0, 0});
         site.enabled = false;
         return site;
       },
       [](Collider& c) { c.enabled = true; }, nullptr, nullptr, starts},
      {"switched off", [this]() -> Collider& { return Volume("Site", {0, 0, 0}); },
       [](Collider& c) { c.enabled = false; }, nullptr, nullptr, {}},
      {"centre brought over the player", [this]() -> Collider& { return Volume("Site", {10, 0, 0}); },
       [](Collider& c) { c.SetCenter({-10, 0, 0}); }, "center", Json::array({-10, 0, 0}), starts},
      {"size grown to the player", [this]() -> Collider& { return Volume("Site", {10, 0, 0}); },
       [](Collider& c) { static_cast<BoxCollider&>(c).SetSize({22, 2, 2}); }, "size",
       Json::array({22, 2, 2}), starts},
      {"sphere's radius grown", [&]() -> Collider& { return sphere({3, 0, 0}); },
       [](Collider& c) { static_cast<SphereCollider&>(c).SetRadius(3.0f); }, "radius", 3.0, starts},
      {"capsule's radius grown", [&]() -> Collider& { return capsule({3, 0, 0}); },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).SetRadius(3.0f); }, "radius", 3.0, starts},
      {"capsule's height grown down to the player", [&]() -> Collider& { return capsule({0, 4, 0}); },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).SetHeight(8.0f); }, "height", 8.0, starts},
      {"solid made a trigger", [this]() -> Collider& { return Box("Site", {0, 0, 0.9f}, glm::vec3(1.0f)); },
       [](Collider& c) { c.SetIsTrigger(true); }, "isTrigger", true, starts},
      {"trigger made solid", [this]() -> Collider& { return Volume("Site", {0, 0, 0}); },
       [](Collider& c) { c.SetIsTrigger(false); }, "isTrigger", false,
       {"Player.TriggerEnd(Site)", "Site.TriggerEnd(Player)", "Player.CollisionStart(Site)",
        "Site.CollisionStart(Player)"}},
  };
  for (const Case& c : cases)
    for (bool reflected : {false, true}) {
      if (reflected && !c.field) continue;
      SCOPED_TRACE(std::string(c.name) + (reflected ? ", through reflection" : ", by code"));
      Reset();
      Player({0, 0, 0}, false);
      Collider& site = c.build();
      Steps(2);
      ContactLog::Lines().clear();
      if (reflected)
        WriteField(site, c.field, c.value);
      else
        c.change(site);
      Steps(1);
      EXPECT_EQ(ContactLog::Lines(), c.expected);
      EXPECT_EQ(world.physics().ContactCount(), c.expected.empty() ? 0u : 1u)
          << "the physics itself keeps the contact or drops it";
    }
}

TEST_F(PhysicsTest, SwitchingAColliderOffAndOnStartsTheContactAnewWithoutAnEnd) {
  // The excavation site restarts the player's contact by switching its collider off and
  // on; the player's capsule goes off and on around payments and car trips.
  struct Case {
    const char* name;
    bool switchSite;     // else the player's capsule
    bool stepWhileOff;   // else off and on within one call
  };
  const Case cases[] = {
      {"site, off and on at once", true, false},
      {"site, off for a step", true, true},
      {"capsule, off and on at once", false, false},
      {"capsule, off for a step", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [player, site] = StandInSite();
    ASSERT_EQ(ContactLog::Count("Player.TriggerStart(Site)"), 1);
    Collider& switched = c.switchSite ? static_cast<Collider&>(site) : Capsule(player);

    switched.enabled = false;
    if (c.stepWhileOff) {
      Steps(1);
      EXPECT_EQ(ContactLog::CountCall("TriggerStay"), 2) << "the step while off says nothing";
    }
    switched.enabled = true;
    Steps(1);
    EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Site)"), 2);
    EXPECT_EQ(ContactLog::Count("Site.TriggerStart(Player)"), 2);
    EXPECT_EQ(ContactLog::CountCall("TriggerEnd"), 0);
    Steps(1);
    EXPECT_EQ(ContactLog::CountCall("TriggerStart"), 4) << "then it stays";
  }
}

TEST_F(PhysicsTest, DisablingDeactivatingOrDestroyingDropsContactsSilently) {
  enum class Action { Disable, Deactivate, Destroy };
  struct Case {
    const char* name;
    bool onSite;  // else on the player
    Action action;
  };
  const Case cases[] = {
      {"site collider disabled", true, Action::Disable},
      {"site object deactivated", true, Action::Deactivate},
      {"site object destroyed", true, Action::Destroy},
      {"player capsule disabled", false, Action::Disable},
      {"player object deactivated", false, Action::Deactivate},
      {"player object destroyed", false, Action::Destroy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [player, site] = StandInSite();
    ASSERT_EQ(ContactLog::Count("Site.TriggerStart(Player)"), 1);
    Collider& collider = c.onSite ? static_cast<Collider&>(site) : Capsule(player);
    SceneObject& object = collider.Object();

    switch (c.action) {
      case Action::Disable: collider.enabled = false; break;
      case Action::Deactivate: object.SetActive(false); break;
      case Action::Destroy: world.Destroy(object); break;
    }
    Steps(3);
    EXPECT_EQ(ContactLog::CountCall("TriggerEnd"), 0);
    EXPECT_EQ(ContactLog::CountCall("TriggerStay"), 2) << "only the stay of the step before";
    EXPECT_EQ(world.physics().ContactCount(), 0u);
    if (c.action == Action::Destroy) continue;

    if (c.action == Action::Disable) collider.enabled = true;
    if (c.action == Action::Deactivate) object.SetActive(true);
    Steps(1);
    EXPECT_EQ(ContactLog::Count("Site.TriggerStart(Player)"), 2) << "back on: a new start";
    EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Site)"), 2);
  }
}

TEST_F(PhysicsTest, ACopiedColliderIsItsOwnAndJoinsAtOnce) {
  // Finds and banknotes are copies of templates; each copy's switch is its own.
  Player({0, 0, 0}, false);
  BoxCollider& original = Volume("Find", {10, 0, 0});
  SceneObject& copy = world.Copy(original.Object(), glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
  BoxCollider& copied = *copy.Get<BoxCollider>();
  EXPECT_TRUE(copied.IsTrigger());
  EXPECT_EQ(copied.Size(), glm::vec3(2.0f));
  copied.enabled = false;
  EXPECT_TRUE(original.enabled) << "switching the copy leaves the original alone";
  EXPECT_EQ(original.SwitchOffCount(), 0u);
  copied.enabled = true;
  Steps(1);
  EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Find)"), 1) << "only the copy is at the player";
}

TEST_F(PhysicsTest, AHandlerThatSwitchesItsColliderOffStopsTheStepsRemainingCalls) {
  RigidBody& player = Player({0, 0, 0}, false);
  Volume("Worker", {0, 0, 0});
  Volume("Stop", {0.5f, 0, 0});
  player.Get<ContactLog>()->switchOffOnStart = &Capsule(player);
  Steps(1);
  EXPECT_EQ(ContactLog::Lines(), (std::vector<std::string>{"Player.TriggerStart(Worker)"}));
  Steps(2);
  EXPECT_EQ(ContactLog::Lines().size(), 1u) << "no call while the capsule is off";

  player.Get<ContactLog>()->switchOffOnStart = nullptr;
  Capsule(player).enabled = true;
  Steps(1);
  EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Worker)"), 2);
  EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Stop)"), 1);
  EXPECT_EQ(ContactLog::Count("Stop.TriggerStart(Player)"), 1);
}

TEST_F(PhysicsTest, AThrowingHandlerIsLoggedAndTheOtherSideIsStillCalled) {
  RigidBody& player = Player({0, 0, 0}, false);
  Volume("Site", {0, 0, 0});
  player.Get<ContactLog>()->throwOnStart = true;
  Steps(1);
  EXPECT_TRUE(Log::Contains("Player: ") && Log::Contains("OnTriggerStart: no case for this tag"));
  EXPECT_EQ(ContactLog::Count("Site.TriggerStart(Player)"), 1);
  Steps(1);
  EXPECT_EQ(ContactLog::Count("Player.TriggerStay(Site)"), 1) << "the contact itself goes on";
}

// --- bumps ------------------------------------------------------------------------------

TEST_F(PhysicsTest, CollisionStartsOncePerBump) {
  RigidBody& player = Player({0, 0, 0}, false);
  Box("Stand", {2, 0, 0}, glm::vec3(1.0f));
  Walk(player, {0.1f, 0, 0}, 20);  // reaches the stand after 10 steps, then keeps pushing
  EXPECT_EQ(ContactLog::Count("Player.CollisionStart(Stand)"), 1);
  EXPECT_EQ(ContactLog::Count("Stand.CollisionStart(Player)"), 1);
  const Collision& seen = player.Get<ContactLog>()->lastCollision;
  EXPECT_EQ(seen.object, world.Find("Stand"));
  EXPECT_EQ(seen.own, &Capsule(player));
  EXPECT_TRUE(Near(seen.normal, {-1, 0, 0})) << "from the stand towards the player";

  Walk(player, {0, 0, 0}, 5);  // standing still against it is the same bump
  EXPECT_EQ(ContactLog::CountCall("CollisionStart"), 2);
  Walk(player, {-0.1f, 0, 0}, 5);
  Walk(player, {0.1f, 0, 0}, 10);
  EXPECT_EQ(ContactLog::Count("Player.CollisionStart(Stand)"), 2) << "a second bump";
  EXPECT_EQ(ContactLog::Count("Stand.CollisionStart(Player)"), 2);
}

TEST_F(PhysicsTest, SolidsWithinContactDistanceTouch) {
  struct Case {
    float gap;
    bool touches;
  };
  const float reach = world.physics().contactDistance;
  for (const Case c : {Case{reach * 0.5f, true}, Case{reach * 3.0f, false}}) {
    SCOPED_TRACE(c.gap);
    Reset();
    Player({1.0f - c.gap, 0, 0}, false);
    Box("Stand", {2, 0, 0}, glm::vec3(1.0f));  // its near face at x = 1.5
    Steps(2);
    EXPECT_EQ(ContactLog::Count("Player.CollisionStart(Stand)"), c.touches ? 1 : 0);
  }
}

TEST_F(PhysicsTest, ATiltedCapsuleTouchesABoxAtItsTrueDistance) {
  // The player's capsule (its segment 1 long, radius 0.5) turned every way against a box 2
  // wide at the origin, its nearest point at an end of the segment, in its middle, or all
  // along it; each arrangement also turned about the vertical with the box.
  struct Arrangement {
    const char* name;
    glm::vec3 turn;                            // the capsule's, in degrees (before the box's)
    std::function<glm::vec3(float)> centre;    // for a gap
  };
  // Out from the edge at x = y = 1 along the diagonal, the segment at that distance.
  auto overTheEdge = [](float gap) {
    const float out = (0.5f + gap) * std::sqrt(0.5f);
    return glm::vec3(1.0f + out, 1.0f + out, 0);
  };
  const Arrangement arrangements[] = {
      {"lying over the top face", {0, 0, 90}, [](float gap) { return glm::vec3(0, 1.5f + gap, 0); }},
      {"lying along the top edge", {90, 0, 0}, overTheEdge},
      {"tilted across the top edge, nearest at its middle", {0, 0, 45}, overTheEdge},
      {"tilted, its lower end over the top face", {0, 0, 30},
       [](float gap) {
         const glm::vec3 lowerEnd(0.2f, 1.5f + gap, 0);
         return lowerEnd + 0.5f * glm::vec3(-0.5f, std::sqrt(0.75f), 0);  // half the segment up
       }},
  };
  const float reach = world.physics().contactDistance;
  for (const Arrangement& a : arrangements)
    for (float boxTurn : {0.0f, 30.0f})
      for (const bool touches : {true, false}) {
        const float gap = touches ? reach * 0.5f : reach * 3.0f;
        SCOPED_TRACE(std::string(a.name) + ", turned " + std::to_string(boxTurn) + ", gap " +
                     std::to_string(gap));
        Reset();
        const glm::quat turned = FromEuler({0, boxTurn, 0});
        RigidBody& player = Player(turned * a.centre(gap), false);
        player.GetTransform().SetLocalRotation(FromEuler({a.turn.x, boxTurn, a.turn.z}));
        Box("Stand", {0, 0, 0}, glm::vec3(2.0f)).GetTransform().SetLocalRotation(turned);
        Steps(1);
        EXPECT_EQ(ContactLog::Count("Player.CollisionStart(Stand)"), touches ? 1 : 0);
      }
}

// --- bodies -----------------------------------------------------------------------------

TEST_F(PhysicsTest, ABodyThrownAtAWallStopsAgainstIt) {
  RigidBody& player = Player({0, 0, 0}, false);
  Box("Wall", {3, 0, 0}, {1, 4, 4});
  player.velocity = {5, 0, 0};
  Steps(30);
  EXPECT_NEAR(player.GetTransform().Position().x, 2.0f, 1e-3f);
  EXPECT_NEAR(player.velocity.x, 0.0f, 1e-5f) << "the speed into the wall is gone";
}

TEST_F(PhysicsTest, ABodyFallsOntoTheGroundAndStandsStill) {
  struct Case {
    const char* name;
    float tiltDegrees;  // of the ground, about Z
  };
  for (const Case c : {Case{"flat ground", 0.0f}, Case{"sloping ground", 15.0f}}) {
    SCOPED_TRACE(c.name);
    Reset();
    RigidBody& player = Player({0.3f, 3.0f, -0.2f});
    Ground().GetTransform().SetLocalEulerAngles({0, 0, c.tiltDegrees});
    Steps(60);
    const glm::vec3 landed = player.GetTransform().Position();
    EXPECT_TRUE(player.IsGrounded());
    if (c.tiltDegrees == 0.0f) {
      EXPECT_TRUE(Near(landed, {0.3f, 1.0f, -0.2f}, 1e-3f)) << "the capsule's foot on the top";
    }
    Steps(200);
    EXPECT_TRUE(Near(player.GetTransform().Position(), landed, 1e-4f)) << "no sinking, no drift";
    EXPECT_NEAR(glm::length(player.velocity), 0.0f, 1e-3f);
    EXPECT_EQ(ContactLog::Count("Player.CollisionStart(Ground)"), 1);
    EXPECT_EQ(player.GetTransform().LocalRotation(), glm::quat(1, 0, 0, 0));
  }
}

TEST_F(PhysicsTest, StandsAndWallsStopAWalkingBody) {
  struct Case {
    const char* name;
    glm::vec3 scale;
    glm::vec3 eulerDegrees;
    glm::vec3 size;
    float stopX;  // the stand's near face minus the capsule's radius
  };
  const Case cases[] = {
      {"plain stand", glm::vec3(1.0f), glm::vec3(0.0f), {1, 2, 1}, 2.0f},
      {"stand scaled along X", {2, 1, 1}, glm::vec3(0.0f), {1, 2, 1}, 1.5f},
      {"stand turned a quarter", glm::vec3(1.0f), {0, 90, 0}, {3, 2, 1}, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    RigidBody& player = Player({0, 1, 0});
    Ground();
    BoxCollider& stand = Box("Stand", {3, 1, 0}, c.size);
    stand.GetTransform().SetLocalScale(c.scale);
    stand.GetTransform().SetLocalEulerAngles(c.eulerDegrees);
    Steps(5);
    Walk(player, {0.1f, 0, 0}, 60);
    const glm::vec3 p = player.GetTransform().Position();
    EXPECT_NEAR(p.x, c.stopX, 1e-3f);
    EXPECT_NEAR(p.y, 1.0f, 1e-3f) << "still on the ground";
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
  }
}

TEST_F(PhysicsTest, ABodyWalkingOffTheEdgeKeepsFalling) {
  RigidBody& player = Player({0, 1, 0});
  Ground({4, 1, 4});  // its edge at x = 2
  Steps(5);
  Walk(player, {0.1f, 0, 0}, 35);
  float previous = player.GetTransform().Position().y;
  for (int i = 0; i < 40; ++i) {
    Steps(1);
    const float y = player.GetTransform().Position().y;
    ASSERT_LT(y, previous) << "step " << i;
    previous = y;
  }
  EXPECT_LT(previous, -2.0f);
  EXPECT_FALSE(player.IsGrounded());
}

TEST_F(PhysicsTest, MovesMadeEveryFrameAddUpWhenFramesOutnumberSteps) {
  RigidBody& player = Player({0, 1, 0});
  Ground();
  Steps(5);
  // One second at 60 frames over 50 steps, moving 1 unit a second along X, as the joystick
  // does from the frame update.
  for (int frame = 0; frame < 60; ++frame) {
    player.MoveTo(player.GetTransform().Position() + glm::vec3(1.0f / 60.0f, 0, 0));
    Step(1, 1.0f / 60.0f);
  }
  EXPECT_NEAR(player.GetTransform().Position().x, 1.0f, 1e-3f);
}

// However long a move, a body never passes through a solid: walked by MoveTo up to 100
// units a frame, or thrown that far in one step, against walls as thin as a fence and far
// thinner, at the clock's longest frame and at 60 frames a second.
TEST_F(PhysicsTest, NoMoveOfAnyLengthPassesThroughAThinWall) {
  enum class Shape { Capsule, Sphere };
  enum class How { MoveTo, Thrown };
  struct Case {
    Shape shape;
    How how;
    float perFrame;   // units the body is sent each frame
    float thickness;  // of the wall, along X
    float dt;         // frame time
  };
  std::vector<Case> cases;
  for (Shape shape : {Shape::Capsule, Shape::Sphere})
    for (How how : {How::MoveTo, How::Thrown})
      for (float perFrame : {0.3f, 2.0f, 15.0f, 100.0f})
        for (float thickness : {0.4f, 0.02f})
          for (float dt : {1.0f / 60.0f, 1.0f / 3.0f}) cases.push_back({shape, how, perFrame, thickness, dt});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.shape == Shape::Capsule ? "capsule" : "sphere")
                                    << (c.how == How::MoveTo ? " sent " : " thrown ") << c.perFrame
                                    << " a frame at a wall " << c.thickness << " thick, frame "
                                    << c.dt << " s");
    Reset();
    // A thrown body flies (on the ground it would keep no sideways speed).
    const bool thrown = c.how == How::Thrown;
    const float y = thrown ? 5.0f : 1.0f;
    SceneObject& o = Object("Body", {0, y, 0});
    RigidBody& body = o.Add<RigidBody>();
    body.useGravity = !thrown;
    float radius = 0.5f;
    if (c.shape == Shape::Capsule) {
      o.Add<CapsuleCollider>();
    } else {
      radius = 0.3f;
      SphereCollider& sphere = o.Add<SphereCollider>();
      sphere.SetRadius(radius);
      sphere.SetCenter({0, -0.7f, 0});
    }
    Ground({400, 1, 400});
    Box("Wall", {3, 5, 0}, {c.thickness, 10, 400});
    Step(5, c.dt);
    const float stop = 3.0f - c.thickness / 2.0f - radius;
    for (int frame = 0; frame < 12; ++frame) {
      // A little sideways too: the body slides along the wall instead of sticking.
      const glm::vec3 move(c.perFrame, 0, 0.1f);
      if (thrown)
        body.velocity = move / (c.dt > 0.02f ? 0.02f : c.dt);  // that far in one step
      else
        body.MoveTo(body.GetTransform().Position() + move);
      Step(1, c.dt);
      const glm::vec3 p = body.GetTransform().Position();
      ASSERT_LE(p.x, stop + 1e-3f) << "frame " << frame;
      ASSERT_NEAR(p.y, y, 1e-3f) << "frame " << frame << ": on the ground, or in flight";
    }
    EXPECT_NEAR(body.GetTransform().Position().x, stop, 2e-3f) << "stopped at the wall";
    EXPECT_GT(body.GetTransform().Position().z, 0.0f) << "slid along it";
  }
}

// Colliders too large for any cell count (a world-sized floor, a volume as large as a
// float allows on every axis) are still met like any other.
TEST_F(PhysicsTest, AColliderOfHugeSizeIsStoodOnAndQueried) {
  for (float size : {1e6f, 1e12f, 3e38f}) {
    SCOPED_TRACE(size);
    Reset();
    RigidBody& player = Player({0, 3, 0});
    Box("Floor", {0, -0.5f, 0}, {size, 1, size});
    Volume("Sky", {0, 0, 0}, glm::vec3(size));
    Box("Stand", {2, 1, 0}, {1, 2, 1});
    Steps(60);
    EXPECT_TRUE(player.IsGrounded());
    EXPECT_NEAR(player.GetTransform().Position().y, 1.0f, 1e-2f);
    std::vector<Collider*> hits;
    world.physics().QuerySphere({2, 1, 0}, 0.1f, hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0]->Object().name, "Sky");
    EXPECT_EQ(hits[1]->Object().name, "Stand");
    EXPECT_EQ(ContactLog::Count("Player.TriggerStart(Sky)"), 1);
  }
}

TEST_F(PhysicsTest, AKinematicBodyGoesWhereItIsSentAndPushesADynamicOne) {
  RigidBody& player = Player({0, 1, 0});
  Ground();
  SceneObject& door = Object("Door", {3, 1, 0});
  RigidBody& doorBody = door.Add<RigidBody>();
  doorBody.isKinematic = true;
  door.Add<BoxCollider>().SetSize({1, 2, 1});
  Steps(5);
  doorBody.MoveTo({0.8f, 1, 0});
  Steps(1);
  EXPECT_TRUE(Near(door.transform.Position(), {0.8f, 1, 0})) << "no gravity, no push-back";
  EXPECT_NEAR(player.GetTransform().Position().x, -0.2f, 1e-3f) << "pushed to the door's face";
  EXPECT_EQ(ContactLog::Count("Player.CollisionStart(Door)"), 1);
}

// --- queries and taps -------------------------------------------------------------------

TEST_F(PhysicsTest, QuerySphereFindsLiveCollidersTriggersIncluded) {
  Player({-1.5f, 0, 0}, false);
  Volume("Site", {0, 0, 0});
  Object("Ball", {1.5f, 0, 0}).Add<SphereCollider>();
  Box("Off", {0, 0, 1}, glm::vec3(1.0f)).enabled = false;
  Box("Hidden", {0, 1, 0}, glm::vec3(1.0f)).Object().SetActive(false);
  Box("Far", {10, 0, 0}, glm::vec3(1.0f));
  auto names = [&] {
    std::vector<Collider*> found;
    world.physics().QuerySphere({0, 0, 0}, 1.2f, found);
    std::vector<std::string> out;
    for (Collider* c : found) out.push_back(c->Object().name);
    return out;
  };
  const std::vector<std::string> expected{"Player", "Site", "Ball"};
  EXPECT_EQ(names(), expected) << "before any step";
  Steps(2);
  EXPECT_EQ(names(), expected) << "after steps";
  Object("Late", {0, -1, 0}).Add<SphereCollider>();
  EXPECT_EQ(names(), (std::vector<std::string>{"Player", "Site", "Ball", "Late"}))
      << "created since the last step";
}

// The queries against a plain measure of every collider, over a scene that keeps changing
// the way a game does: static balls moved a few at a time or many at once (past what the
// physics keeps in its list of moved ones), at negative coordinates and across cell edges,
// destroyed and made, and a body carrying balls that go out of play and back. After each
// step, QuerySphere lists exactly the live balls a probe overlaps, in creation order, and
// SummarizeSphere gives the same answer as that list.
TEST_F(PhysicsTest, QueriesMeetEveryLiveColliderWhereItIsAsTheSceneChanges) {
  uint32_t seed = 12345u;
  auto uniform = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  auto somewhere = [&] {
    return glm::vec3(uniform(-30, 30), uniform(-9, 9), uniform(-30, 30));
  };
  std::vector<SphereCollider*> balls;  // creation order, as the queries answer
  auto ball = [&](const std::string& name, glm::vec3 at, Transform* parent = nullptr) {
    SphereCollider& c = Object(name, at, parent).Add<SphereCollider>();
    c.SetRadius(uniform(0.2f, 3.0f));
    if (uniform(0, 1) < 0.3f) c.Object().SetTag("Tagged");
    if (uniform(0, 1) < 0.3f) c.SetIsTrigger(true);
    balls.push_back(&c);
    return &c;
  };
  for (int i = 0; i < 40; ++i) ball("Ball" + std::to_string(i), somewhere());
  // Some sit exactly on cell edges (the broad phase's cells are 4 units), on both sides of 0.
  for (float edge : {-8.0f, -4.0f, 0.0f, 4.0f}) ball("Edge", {edge, edge, -edge});
  SceneObject& carrier = Object("Carrier", {-12, 0, -12});
  carrier.Add<RigidBody>().useGravity = false;
  for (int i = 0; i < 6; ++i)
    ball("Carried" + std::to_string(i), {0, 1.0f + static_cast<float>(i), 0}, &carrier.transform);

  auto check = [&](const std::string& round) {
    for (int p = 0; p < 60; ++p) {
      const glm::vec3 centre = somewhere();
      const float radius = p == 0 ? 1e6f : uniform(0.1f, 12.0f);  // the first one spans all
      std::vector<std::string> expected;
      bool ambiguous = false;
      SphereSummary plain;
      for (SphereCollider* c : balls) {
        if (!c->IsLive()) continue;
        const float gap = glm::length(centre - c->GetTransform().Position()) - radius - c->Radius();
        if (std::abs(gap) < 1e-3f) ambiguous = true;  // too close to call by this measure
        if (gap > 0.0f) continue;
        expected.push_back(c->Object().name);
        plain.any = true;
        plain.tagged = plain.tagged || c->Object().CompareTag("Tagged");
      }
      if (ambiguous) continue;
      std::vector<Collider*> found;
      world.physics().QuerySphere(centre, radius, found);
      std::vector<std::string> names;
      for (Collider* c : found) names.push_back(c->Object().name);
      ASSERT_EQ(names, expected) << round << ", probe " << p;
      const SphereSummary summary = world.physics().SummarizeSphere(centre, radius, "Tagged");
      ASSERT_EQ(summary.any, plain.any) << round << ", probe " << p;
      ASSERT_EQ(summary.tagged, plain.tagged) << round << ", probe " << p;
    }
  };
  Steps(1);
  check("the first step");
  for (int moving : {1, 3, 10, 30}) {
    for (int i = 0; i < moving; ++i)
      balls[static_cast<size_t>(i * 7 % 40)]->GetTransform().SetPosition(somewhere());
    Steps(1);
    check(std::to_string(moving) + " moved");
  }
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // A few keep moving at every step, as finds jumping into a tent do.
    for (int i = 0; i < 3; ++i) balls[static_cast<size_t>(i + round)]->GetTransform().SetPosition(somewhere());
    // Earlier balls go (the later ones' places in the physics' lists shift), new ones come.
    if (round % 2 == 0) {
      world.Destroy(balls[static_cast<size_t>(round)]->Object());
      balls.erase(balls.begin() + round);
    }
    ball("New" + std::to_string(round), somewhere());
    // The carried balls go out of play and back, and the carrier moves.
    for (size_t i = 0; i < balls.size(); ++i)
      if (balls[i]->Object().name.rfind("Carried", 0) == 0)
        balls[i]->Object().SetActive((i + static_cast<size_t>(round)) % 3 != 0);
    carrier.transform.SetPosition(somewhere());
    Steps(1);
    check("round " + std::to_string(round));
  }
}

// A body's collider that was out of play at the last step was not placed by it: once back in
// play, by its object's activation or by its own switch, it is queried where it stands, while
// the colliders in play at the step are queried where the step left them.
TEST_F(PhysicsTest, ABodysColliderOutOfPlayAtTheLastStepIsQueriedWhereItStands) {
  struct Case {
    const char* name;
    bool bySwitch;  // else by its object's activation
  };
  for (const Case& c : {Case{"object activated", false}, Case{"switched on", true}}) {
    SCOPED_TRACE(c.name);
    Reset();
    RigidBody& player = Player({0, 0, 0}, false);
    SceneObject& find = Object("Find", {0, 2, 0}, &player.GetTransform());
    SphereCollider& ball = find.Add<SphereCollider>();
    ball.SetRadius(0.3f);
    find.SetTag("Find");
    Steps(2);  // in play: placed at x = 0
    if (c.bySwitch) ball.enabled = false; else find.SetActive(false);
    Steps(2);
    player.GetTransform().SetPosition({10, 0, 0});
    auto names = [&](glm::vec3 centre) {
      std::vector<Collider*> found;
      world.physics().QuerySphere(centre, 0.1f, found);
      std::vector<std::string> out;
      for (Collider* collider : found) out.push_back(collider->Object().name);
      return out;
    };
    EXPECT_TRUE(names({10, 2, 0}).empty()) << "out of play";
    if (c.bySwitch) ball.enabled = true; else find.SetActive(true);
    EXPECT_EQ(names({10, 2, 0}), std::vector<std::string>{"Find"});
    EXPECT_TRUE(names({0, 2, 0}).empty());
    EXPECT_TRUE(world.physics().SummarizeSphere({10, 2, 0}, 0.1f, "Find").tagged);
    EXPECT_FALSE(world.physics().SummarizeSphere({0, 2, 0}, 0.1f, "Find").any);
    EXPECT_EQ(names({0, 0, 0}), std::vector<std::string>{"Player"}) << "where the step left it";
    EXPECT_TRUE(names({10, 0, 0}).empty());
    Steps(1);
    EXPECT_EQ(names({10, 0, 0}), std::vector<std::string>{"Player"});
  }
}

class TapTest : public PhysicsTest {
 protected:
  TapTest() { Screen() = ScreenInfo{}; }
  ~TapTest() override { Screen() = ScreenInfo{}; }
  Camera& AddCamera(const std::string& name, glm::vec3 position,
                    const std::string& tag = "Untagged") {
    SceneObject& o = world.CreateObject(name);
    o.transform.SetLocalPosition(position);
    o.SetTag(tag);
    return o.Add<Camera>();
  }
  glm::vec2 Centre() const { return Screen().Size() * 0.5f; }
};

TEST_F(TapTest, ATapReachesOnTappedOfTheNearestColliderOnly) {
  AddCamera("Main", {0, 1, -10}, "MainCamera");
  Box("Button", {0, 1, 0}, glm::vec3(1.0f)).Object().Add<Probe>();
  Box("Behind", {0, 1, 5}, glm::vec3(4.0f));
  Steps(1);
  EXPECT_TRUE(DispatchTap(world, Centre()));
  EXPECT_EQ(ContactLog::Lines(), (std::vector<std::string>{"Button.Tapped"}));
  EXPECT_EQ(Probe::CountCalls("Button.OnTapped"), 1) << "every component of the object";
  EXPECT_FALSE(DispatchTap(world, {0, 0})) << "the corner's ray passes everything";

  RaycastHit hit;
  ASSERT_TRUE(world.physics().CastRay({0, 1, -10}, {0, 0, 1}, 100.0f, hit));
  EXPECT_NEAR(hit.distance, 9.5f, 1e-4f);
  EXPECT_TRUE(Near(hit.point, {0, 1, -0.5f}));
  EXPECT_FALSE(world.physics().CastRay({0, 1, -10}, {0, 0, 1}, 9.0f, hit)) << "out of range";
  EXPECT_FALSE(world.physics().CastRay({0, 1, 0}, {0, 0, -1}, 100.0f, hit))
      << "a ray starting inside a collider does not hit it";
}

TEST_F(TapTest, CastRayMeetsEveryShape) {
  struct Case {
    const char* name;
    std::function<void(SceneObject&)> add;
    float distance;  // from (0, 0, -10) along +Z to the shape around the origin
  };
  const Case cases[] = {
      {"box", [](SceneObject& o) { o.Add<BoxCollider>().SetSize({2, 2, 2}); }, 9.0f},
      {"sphere", [](SceneObject& o) { o.Add<SphereCollider>().SetRadius(2.0f); }, 8.0f},
      {"capsule along the ray",
       [](SceneObject& o) {
         o.transform.SetLocalEulerAngles({90, 0, 0});
         o.Add<CapsuleCollider>();
       },
       9.0f},
      {"capsule across the ray", [](SceneObject& o) { o.Add<CapsuleCollider>().SetRadius(0.25f); },
       9.75f},
      {"trigger", [](SceneObject& o) { o.Add<BoxCollider>().SetIsTrigger(true); }, 9.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.add(world.CreateObject("Target"));
    RaycastHit hit;
    ASSERT_TRUE(world.physics().CastRay({0, 0, -10}, {0, 0, 2}, 100.0f, hit));
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_EQ(hit.collider->Object().name, "Target");
  }
}

TEST_F(TapTest, ScreenPointsMapToRaysAndBack) {
  Camera& camera = AddCamera("Cam", {1, 2, 3});
  camera.GetTransform().LookAt({1, 2, 13});  // along +Z
  glm::vec3 origin;
  glm::vec3 direction;
  camera.ScreenPointToRay(Centre(), origin, direction);
  EXPECT_TRUE(Near(direction, {0, 0, 1}));
  EXPECT_TRUE(Near(origin, {1, 2, 3.1f})) << "on the near plane";

  const glm::vec2 size = Screen().Size();
  struct Case {
    glm::vec2 point;
    float xSign;  // of the ray's direction
    float ySign;
  };
  for (const Case& c : {Case{{0, 0}, -1, 1}, Case{size, 1, -1}, Case{{size.x, 0}, 1, 1}}) {
    camera.ScreenPointToRay(c.point, origin, direction);
    EXPECT_GT(direction.x * c.xSign, 0.1f);
    EXPECT_GT(direction.y * c.ySign, 0.1f);
    const glm::vec3 back = camera.WorldToScreenPoint(origin + direction * 20.0f);
    EXPECT_NEAR(back.x, c.point.x, 0.05f);
    EXPECT_NEAR(back.y, c.point.y, 0.05f);
  }
  // The top edge of the picture is half the field of view above the forward axis.
  camera.ScreenPointToRay({size.x * 0.5f, 0}, origin, direction);
  EXPECT_NEAR(glm::degrees(std::atan2(direction.y, direction.z)), 30.0f, 1e-3f);

  // The view matrix puts what the camera faces in front of it, OpenGL style (-Z).
  const glm::vec4 ahead = camera.ViewMatrix() * glm::vec4(1, 2, 8, 1);
  EXPECT_TRUE(Near(glm::vec3(ahead), {0, 0, -5}));
  const glm::vec4 clip = camera.ProjectionMatrix(1.0f) * ahead;
  EXPECT_NEAR(clip.z / clip.w, (5.0f * (500.1f) - 2 * 500.0f * 0.1f) / (5.0f * 499.9f), 1e-4f);
}

TEST_F(TapTest, TheMainCameraIsTheTaggedOneElseTheFirstInPlay) {
  EXPECT_EQ(MainCamera(world), nullptr);
  Camera& side = AddCamera("Side", {0, 0, 0});
  EXPECT_EQ(MainCamera(world), &side);
  Camera& main = AddCamera("Main", {0, 0, 0}, "MainCamera");
  EXPECT_EQ(MainCamera(world), &main);
  main.enabled = false;
  EXPECT_EQ(MainCamera(world), &side);
  main.enabled = true;
  main.Object().SetActive(false);
  EXPECT_EQ(MainCamera(world), &side);
}

// --- scene files ------------------------------------------------------------------------

class PhysicsSceneTest : public AssetWorldTest {};

TEST_F(PhysicsSceneTest, SceneFilesSetColliderBodyAndCameraFields) {
  assets.Write("scenes/Yard.json", R"({"objects": [
    {"name": "Player", "components": [
      {"type": "RigidBody", "useGravity": false, "isKinematic": true},
      {"type": "CapsuleCollider", "center": [0, 1, 0], "radius": 0.4, "height": 1.8}]},
    {"name": "Site", "components": [
      {"type": "BoxCollider", "center": [1, 0, 0], "size": [4, 1, 3], "isTrigger": true}]},
    {"name": "Ball", "position": [10, 0, 0],
     "components": [{"type": "SphereCollider", "radius": 2}]},
    {"name": "Cam", "tag": "MainCamera", "components": [
      {"type": "Camera", "fieldOfView": 45, "nearClip": 0.3, "farClip": 200}]}
  ]})");
  ASSERT_TRUE(world.LoadSceneNow("Yard"));
  const RigidBody& body = *world.Find("Player")->Get<RigidBody>();
  EXPECT_FALSE(body.useGravity);
  EXPECT_TRUE(body.isKinematic);
  const CapsuleCollider& capsule = *world.Find("Player")->Get<CapsuleCollider>();
  EXPECT_EQ(capsule.Center(), glm::vec3(0, 1, 0));
  EXPECT_FLOAT_EQ(capsule.Radius(), 0.4f);
  EXPECT_FLOAT_EQ(capsule.Height(), 1.8f);
  const BoxCollider& site = *world.Find("Site")->Get<BoxCollider>();
  EXPECT_EQ(site.Center(), glm::vec3(1, 0, 0));
  EXPECT_EQ(site.Size(), glm::vec3(4, 1, 3));
  EXPECT_TRUE(site.IsTrigger());
  EXPECT_FLOAT_EQ(world.Find("Ball")->Get<SphereCollider>()->Radius(), 2.0f);
  const Camera* camera = MainCamera(world);
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 45.0f);
  EXPECT_FLOAT_EQ(camera->nearClip, 0.3f);
  EXPECT_FLOAT_EQ(camera->farClip, 200.0f);
  EXPECT_EQ(world.physics().ColliderCount(), 3u);
  EXPECT_EQ(world.physics().BodyCount(), 1u);

  world.Frame(0.02f);
  EXPECT_EQ(world.physics().ContactCount(), 1u) << "the capsule stands in the site";
  ASSERT_TRUE(world.LoadSceneNow("Yard"));
  EXPECT_EQ(world.physics().ContactCount(), 0u) << "a scene load forgets every contact";
  EXPECT_EQ(world.physics().ColliderCount(), 3u);
}

}  // namespace
}  // namespace relic::testing
