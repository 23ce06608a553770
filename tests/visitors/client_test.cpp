// Visitors: the entry path and the ticket, the stand visits from the random start (full
// stands skipped, closed stands never looked at), the look timer in physics steps, the two
// ways out, the end of the visitor, the animation parameters and the controller file, and a
// walk between stands that allocates nothing.
#include "visitors/client.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <set>
#include <string>
#include <vector>

#include "money/cash_stack.h"
#include "museum/stand.h"
#include "platform/animation.h"
#include "platform/tween.h"
#include "player/character_status.h"
#include "support/alloc_counter.h"
#include "support/probe.h"
#include "support/world_fixture.h"
#include "visitors/client_animator.h"

// Sections: visits, the animation parameters

namespace relic::testing {
namespace {

// Drives simulated visitors through a small museum frame by frame and compares what they did with
// tables of expected looks, stops and payments. ClientTest builds the route and a visitor template
// once per test; MakeStands adds stands, MakeVisitor copies the template and sends the copy off,
// and Follow steps the world until that visitor is gone and returns a Trace. Tests that need a
// finer view step the world themselves. MakeVisitor reads durationWalk, timerToGo and ticketPrice
// from the fixture, so a test has to set them before calling it. The last two tests need no route
// and drive only the animation components.
constexpr float kDt = 1.0f / 64.0f;
const glm::quat kNoRotation(1.0f, 0.0f, 0.0f, 0.0f);

// Compares axis by axis, not by distance: each coordinate may differ by up to eps.
bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

// True when p lies on the straight segment from a to b.
bool OnSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
  // A detour through p is as long as the direct way only when p lies on it. The slack absorbs
  // rounding and still catches small offsets: halfway along a 6 unit segment, 0.055 to the side
  // already adds about 0.001.
  return glm::distance(a, p) + glm::distance(p, b) <= glm::distance(a, b) + 1e-3f;
}

// One row of a test table. A stand counts as full when held equals points, so {true, 1, 1} is open
// but has no point left.
struct StandSetup {
  bool open;
  int points;
  int held;  // the first `held` points are already taken by other visitors
};

// The route of a museum: spawn point, entrance, ticket window, two room entrances, a cash
// pile, stands built to order, and visitors made from a template as the spawner makes them.
class ClientTest : public WorldTest {
 protected:
  ClientTest() {
    // Physics step and frame have the same length by default. The look timer test changes this
    // value to show that the timer follows physics steps and not frames.
    world.clock.physicsStep = kDt;
    world.CreateObject("Hub").Add<CharacterStatus>();
    museumEnter = &Point("Enter", {0, 0, 10});
    ticketWindow = &Point("TicketWindow", {6, 0, 10});
    firstRoom = &Point("FirstRoom", {0, 0, 20});
    secondRoom = &Point("SecondRoom", {12, 0, 20});
    SceneObject& pile = world.CreateObject("Cash");
    pile.transform.SetPosition({8, 0.5f, 10});
    cash = &pile.Add<CashStack>();
    for (int i = 0; i < 3; ++i) {
      SceneObject& model = world.CreateObject("Note" + std::to_string(i), &pile.transform);
      model.SetActive(false);
      cash->moneyList.push_back(model);
    }

    banknote = &world.NewDetachedObject("Banknote");
    visitorTemplate = &world.NewDetachedObject("Visitor");
    SceneObject& place = world.NewDetachedObject("MoneyPlace");
    place.transform.SetParent(&visitorTemplate->transform, false);
    // Set after the parent, so the height is relative to the visitor: one standing at (-4, 0, 0)
    // pays from (-4, 1.5, 0).
    place.transform.SetLocalPosition({0, 1.5f, 0});
    Client& client = visitorTemplate->Add<Client>();
    client.moneyTemplate = *banknote;
    // Refers to a child of the template. Each copied visitor has to end up with its own child
    // here, otherwise its banknotes would start at the template; the test of the banknote's start
    // position depends on that.
    client.moneyPlace = place.transform;
    visitorTemplate->Add<ClientAnimator>();
    visitorTemplate->Add<Animator>("visitor");
  }

  void TearDown() override { ExpectNoErrorLines(); }

  Transform& Point(const std::string& name, glm::vec3 at) {
    SceneObject& object = world.CreateObject(name);
    object.transform.SetPosition(at);
    return object.transform;
  }

  // Stand i stands at x = 6i with its look points in a row in front of it, every other row
  // set back, so that no walk between two stands passes the points of a third.
  std::vector<Ref<Stand>> MakeStands(const std::vector<StandSetup>& setups) {
    std::vector<Ref<Stand>> stands;
    for (size_t i = 0; i < setups.size(); ++i) {
      const float x = 6.0f * static_cast<float>(i);
      SceneObject& object = world.CreateObject("Stand" + std::to_string(i));
      object.transform.SetPosition({x, 0, 34});
      Stand& stand = object.Add<Stand>();
      stand.arrowObj = world.CreateObject("Arrow", &object.transform);
      stand.isOpen = setups[i].open;
      for (int j = 0; j < setups[i].points; ++j) {
        SceneObject& point = world.CreateObject("Look" + std::to_string(j), &object.transform);
        // This is a world position although the point is a child of the stand. Point 1 of stand 1
        // lies at (7, 0, 32), in front of the stand at (6, 0, 34), while the points of stand 0
        // have z = 31.
        point.transform.SetPosition({x + static_cast<float>(j), 0, 31.0f + static_cast<float>(i % 2)});
        // With 3 points and held = 1 the flags become taken, free, free, so the lowest free point
        // has index 1.
        stand.clientsPoints.push_back({Ref<Transform>(point.transform), j >= setups[i].held});
      }
      stands.push_back(stand);
    }
    return stands;
  }

  // A visitor at the spawn point, handed its route and sent off; `start` replaces the random
  // start so the visits are known.
  Client& MakeVisitor(const std::vector<Ref<Stand>>& stands, const std::string& room, int start) {
    SceneObject& made = world.Copy(*visitorTemplate, spawn, kNoRotation);
    Client& client = *made.Get<Client>();
    // The entrance and the room name are passed separately and have to agree. A name other than
    // "first" selects the second room's entrance.
    client.Init(*museumEnter, *ticketWindow, cash->Object(), room == "first" ? *firstRoom : *secondRoom,
                stands, durationWalk, timerToGo, 0.5f, 1.0f, ticketPrice, room);
    // Has to come after Init, which draws its own start, and before Started, which sends the
    // visitor off. Both fields are set because Init leaves them equal.
    client.indexTarget = client.rndIndex = start;
    client.Started();
    return client;
  }

  // Flattens the flags in stand and point order, so lists taken before and after a visit can be
  // compared whole. That catches a point never given back as well as one freed although another
  // visitor held it.
  static std::vector<bool> FreeFlags(const std::vector<Ref<Stand>>& stands) {
    std::vector<bool> flags;
    for (const Ref<Stand>& stand : stands)
      for (const PointToLook& point : stand->clientsPoints) flags.push_back(point.isFree);
    return flags;
  }

  // What one visitor did, frame by frame, until it was gone.
  struct Trace {
    std::vector<int> looks;           // the stand index at each look
    std::vector<std::string> stops;   // the named points it stood exactly on, from its room on
    // Stays false when the time limit of Follow runs out first.
    bool gone = false;
    glm::vec3 lastSeen{0.0f};         // where it was in its last frame
    int badHolds = 0;                 // looks where the visitor was not on the point it held
    int badFacing = 0;                // looks where it did not face the stand
    int badIdle = 0;                  // looks without the idle look
  };

  // Runs one frame at a time and returns early once the visitor is destroyed. At the default 80
  // seconds it gives up after 80 * 64 = 5120 frames, so a visitor that gets stuck fails the test
  // instead of hanging it.
  Trace Follow(Client& client, const std::vector<Ref<Stand>>& stands, float maxSeconds = 80.0f) {
    Trace trace;
    // The client reference dangles once the visitor is destroyed, while this Ref then tests false.
    // The check right after each step therefore has to come before client or anim is touched.
    const Ref<SceneObject> object(client.Object());
    const Animator& anim = *client.Object().Get<Animator>();
    bool inRoom = false;
    bool looking = false;
    int lookFrames = 0;
    for (int frame = 0; frame < static_cast<int>(maxSeconds / kDt); ++frame) {
      Step(1, kDt);
      if (!object) {
        trace.gone = true;
        return trace;
      }
      const glm::vec3 at = client.GetTransform().Position();
      trace.lastSeen = at;
      const std::string name = NameOf(at, stands);
      // Recording starts at a room entrance, so the museum entrance and the ticket window passed
      // on the way in are left out. An "Enter" in the stops is the way out.
      if (name == "FirstRoom" || name == "SecondRoom") inRoom = true;
      // Standing still for many frames gives one entry, but returning to a point after another
      // stop gives a second one, as in SecondRoom, S1.0, SecondRoom, Enter.
      if (inRoom && !name.empty() && (trace.stops.empty() || trace.stops.back() != name))
        trace.stops.push_back(name);
      // Once leaving has begun there is no stand to look at, whatever onPlace says.
      const bool atStand = static_cast<size_t>(client.indexTarget) < stands.size();
      // Acts only on the first frame of a look. Without the looking flag each frame spent at a
      // stand would count as another look.
      if (client.onPlace && !looking && atStand) {
        trace.looks.push_back(client.indexTarget);
        const Stand& stand = *stands[static_cast<size_t>(client.indexTarget)];
        const PointToLook& held = stand.clientsPoints[static_cast<size_t>(client.nexPosition.index)];
        // The point has to be marked as taken and be the very one the visitor stands on; either
        // mismatch counts as a bad hold.
        if (held.isFree || !Near(held.point->Position(), at)) ++trace.badHolds;
        const int idleNum = anim.GetInteger("IdleNum");
        if (!anim.GetBool("Idle") || anim.GetBool("Walk") || idleNum < 1 || idleNum > 3) ++trace.badIdle;
        lookFrames = 0;
      }
      looking = client.onPlace && atStand;
      // The 48th frame comes about 0.75 seconds into a look, and the default look of 1 second has
      // 64 frames. With a timerToGo below 0.75 the facing check would not run, so tests that rely
      // on badFacing need a longer look.
      if (looking && ++lookFrames == 48) {  // the turn toward the stand is over by now
        glm::vec3 toStand = stands[static_cast<size_t>(client.indexTarget)]->GetTransform().Position() - at;
        // Only the heading matters, so height is dropped before normalizing. The limit of 0.999
        // allows about 2.5 degrees.
        toStand.y = 0.0f;
        if (glm::dot(glm::normalize(toStand), client.GetTransform().Forward()) < 0.999f) ++trace.badFacing;
      }
    }
    return trace;
  }

  // Returns the first match, or an empty string while the visitor is between named points. "S1.0"
  // means point 0 of stand 1, counted by position in the list handed in.
  std::string NameOf(glm::vec3 at, const std::vector<Ref<Stand>>& stands) const {
    if (Near(at, spawn)) return "Spawn";
    if (Near(at, museumEnter->Position())) return "Enter";
    if (Near(at, ticketWindow->Position())) return "TicketWindow";
    if (Near(at, firstRoom->Position())) return "FirstRoom";
    if (Near(at, secondRoom->Position())) return "SecondRoom";
    for (size_t i = 0; i < stands.size(); ++i)
      for (size_t j = 0; j < stands[i]->clientsPoints.size(); ++j)
        if (Near(at, stands[i]->clientsPoints[j].point->Position()))
          return "S" + std::to_string(i) + "." + std::to_string(j);
    return "";
  }

  // Counts by component type over the world's list, passing over empty entries. The Client on the
  // detached template must not be in that list, since a test expects 0 once its only visitor has
  // gone.
  int Visitors() const {
    int count = 0;
    for (const Component* c : world.Components())
      if (c && dynamic_cast<const Client*>(c)) ++count;
    return count;
  }

  glm::vec3 spawn{-4, 0, 0};
  Transform* museumEnter = nullptr;
  Transform* ticketWindow = nullptr;
  Transform* firstRoom = nullptr;
  Transform* secondRoom = nullptr;
  CashStack* cash = nullptr;
  SceneObject* banknote = nullptr;
  SceneObject* visitorTemplate = nullptr;
  float durationWalk = 1.0f;
  float timerToGo = 1.0f;
  int ticketPrice = 2;
};

// --- visits -----------------------------------------------------------------------------

TEST_F(ClientTest, VisitsFollowTheRandomStartAndSkipFullAndClosedStands) {
  struct Case {
    const char* what;
    std::vector<StandSetup> stands;
    std::string room;
    int start;
    std::vector<int> looks;
    std::vector<std::string> stops;
  };
  // The closed stand has a free point, so when it is passed over, that is due to being closed and
  // not to a lack of room.
  const StandSetup open{true, 1, 0};
  const StandSetup full{true, 1, 1};
  const StandSetup closed{false, 1, 0};
  // Visits run upward from the start without wrapping: start 2 of five gives 2, 3, 4 and never 0
  // or 1. Looks and stops differ on purpose, since a visitor can reach the point of a closed stand
  // without looking. With open, closed, closed, open it stops at S2.0, yet the looks are only 0
  // and 3.
  const Case cases[] = {
      {"random start 2 among five open stands", {open, open, open, open, open}, "first", 2,
       {2, 3, 4}, {"FirstRoom", "S2.0", "S3.0", "S4.0", "Enter"}},
      {"random start 0 visits every stand", {open, open}, "first", 0,
       {0, 1}, {"FirstRoom", "S0.0", "S1.0", "Enter"}},
      {"the start stand is full, the next has a point", {full, open}, "first", 0,
       {1}, {"FirstRoom", "S1.0", "Enter"}},
      {"a full stand is passed by without walking to it", {open, full, open}, "first", 0,
       {0, 2}, {"FirstRoom", "S0.0", "S2.0", "Enter"}},
      {"the lowest free point of a stand is taken", {{true, 3, 1}}, "first", 0,
       {0}, {"FirstRoom", "S0.1", "Enter"}},
      {"every remaining stand is full: out from the room entrance", {open, full, full}, "first", 1,
       {}, {"FirstRoom", "Enter"}},
      {"a start past the end of the list", {open, open}, "first", 2,
       {}, {"FirstRoom", "Enter"}},
      {"a closed first stand is not walked to", {closed, open}, "first", 0,
       {1}, {"FirstRoom", "S1.0", "Enter"}},
      {"closed stands in a row: walked up to the last of them", {open, closed, closed, open}, "first", 0,
       {0, 3}, {"FirstRoom", "S0.0", "S2.0", "S3.0", "Enter"}},
      {"a closed last stand: the way out takes over at once", {open, closed}, "first", 0,
       {0}, {"FirstRoom", "S0.0", "Enter"}},
      {"a closed first stand and only full ones after: out while the first move runs",
       {closed, full}, "first", 0, {}, {"FirstRoom", "Enter"}},
      {"only closed stands", {closed, closed}, "first", 0,
       {}, {"FirstRoom", "S1.0", "Enter"}},
      {"second room: out through its entrance", {open, open}, "second", 1,
       {1}, {"SecondRoom", "S1.0", "SecondRoom", "Enter"}},
      {"second room, nothing to see", {full}, "second", 0,
       {}, {"SecondRoom", "Enter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Ref<Stand>> stands = MakeStands(c.stands);
    Step(1, kDt);
    const std::vector<bool> freeBefore = FreeFlags(stands);
    // The pile is shared by all cases and its total keeps growing, so each case checks the
    // difference.
    const int cashBefore = cash->totalCash;
    Client& client = MakeVisitor(stands, c.room, c.start);
    const Trace trace = Follow(client, stands);
    EXPECT_TRUE(trace.gone) << "destroyed at the end of the way out";
    // The last position seen is from the frame before the destruction, hence a distance limit and
    // not an exact match. Had the visitor stood exactly on the spawn point for a whole frame,
    // "Spawn" would also end the list of stops.
    EXPECT_LT(glm::distance(trace.lastSeen, spawn), 0.1f) << "back where it appeared";
    EXPECT_EQ(trace.looks, c.looks);
    EXPECT_EQ(trace.stops, c.stops);
    EXPECT_EQ(trace.badHolds, 0);
    EXPECT_EQ(trace.badIdle, 0);
    EXPECT_EQ(trace.badFacing, 0);
    EXPECT_EQ(FreeFlags(stands), freeBefore) << "every point it took is given back, no other";
    EXPECT_EQ(cash->totalCash - cashBefore, ticketPrice) << "one ticket";
    // The next case builds its stands at the same places, so these are removed first and a frame
    // is run before going on.
    for (const Ref<Stand>& stand : stands) world.Destroy(stand->Object());
    Step(1, kDt);
  }
  EXPECT_EQ(world.tweens().AliveCount(), 0) << "no walking move outlives its visitor";
}

// Detects the payment from outside, as a rise in the number of world objects, because each
// banknote in flight is an object of its own.
TEST_F(ClientTest, TheTicketIsPaidOnceWhenThePathPassesTheTicketWindow) {
  ticketPrice = 3;
  const std::vector<Ref<Stand>> stands = MakeStands({{true, 1, 0}});
  Step(1, kDt);
  Client& client = MakeVisitor(stands, "first", 0);
  const size_t withVisitor = world.ObjectCount();
  const glm::vec3 a = museumEnter->Position();
  const glm::vec3 b = ticketWindow->Position();
  const glm::vec3 r = firstRoom->Position();
  glm::vec3 before = client.GetTransform().Position();
  int payments = 0;
  size_t objectsThen = withVisitor;
  // These 576 frames must be enough for the banknotes to land but too few for the visitor to
  // leave, since the final object count still includes it.
  for (int frame = 0; frame < static_cast<int>(9.0f / kDt); ++frame) {
    Step(1, kDt);
    const glm::vec3 now = client.GetTransform().Position();
    if (world.ObjectCount() > objectsThen) {
      ++payments;
      EXPECT_EQ(world.ObjectCount(), objectsThen + 3) << "the whole ticket leaves together";
      // Reported in the frame that passed the window: from the way to it onto the way after it.
      EXPECT_TRUE(OnSegment(before, a, b));
      EXPECT_TRUE(OnSegment(now, b, r));
    }
    // Follows the count downward as banknotes land, so a second payment would show as a new rise
    // even if it came later.
    objectsThen = world.ObjectCount();
    before = now;
  }
  EXPECT_EQ(payments, 1);
  EXPECT_EQ(cash->totalCash, 3);
  EXPECT_EQ(cash->indexList, 3);
  EXPECT_EQ(world.ObjectCount(), withVisitor) << "every banknote is gone again";
}

TEST_F(ClientTest, TicketBanknotesLandOneTenthOfASecondApartOnThePile) {
  struct Case {
    int price;
    float firstFlight;
    std::vector<float> landings;
  };
  // Banknote k lands at firstFlight + 0.1 * k, so five of them with a first flight of 0.5 end at
  // 0.9. A price of zero or below sends none.
  const Case cases[] = {
      {5, 0.5f, {0.5f, 0.6f, 0.7f, 0.8f, 0.9f}},
      {1, 0.25f, {0.25f}},
      {0, 0.5f, {}},
      {-2, 0.5f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    SceneObject& made = world.Copy(*visitorTemplate, spawn, kNoRotation);
    Client& client = *made.Get<Client>();
    // Init is not called here. The fields the payment needs are set by hand, so the payment is
    // tested without a route.
    client.ticketPrice = c.price;
    client.jumpDurationMoney = c.firstFlight;
    client.jumpForceMoney = 1.0f;
    Step(1, kDt);
    const size_t objectsBefore = world.ObjectCount();
    const int cashBefore = cash->totalCash;
    const double paidAt = world.clock.time;
    client.GiveMoneyToEnter(cash->Object());
    // The clamp comes before the cast, because -2 turned into size_t would be a huge number.
    EXPECT_EQ(world.ObjectCount(), objectsBefore + static_cast<size_t>(std::max(c.price, 0)));
    std::vector<float> landings;
    // 80 frames are 1.25 seconds, well past the last expected landing at 0.9.
    for (int frame = 0; frame < 80; ++frame) {
      const int cashThen = cash->totalCash;
      Step(1, kDt);
      // Adds one entry per unit of cash, so two banknotes landing in the same frame would still be
      // counted as two.
      for (int k = cashThen; k < cash->totalCash; ++k)
        landings.push_back(static_cast<float>(world.clock.time - paidAt));
    }
    // Stops the test on a wrong count, because the loop below indexes the expected list by the
    // measured one.
    ASSERT_EQ(landings.size(), c.landings.size());
    for (size_t k = 0; k < landings.size(); ++k) EXPECT_NEAR(landings[k], c.landings[k], kDt);
    EXPECT_EQ(cash->totalCash - cashBefore, static_cast<int>(c.landings.size()));
    EXPECT_EQ(world.ObjectCount(), objectsBefore) << "each banknote is destroyed on landing";
    world.Destroy(made);
    Step(1, kDt);
  }
}

TEST_F(ClientTest, BanknotesStartAtTheMoneyPlaceUnturnedAndFlyToThePile) {
  // The visitor is turned by 90 degrees so that a banknote taking over its rotation would show.
  // The money place lies straight above the visitor, so the turn does not move it.
  SceneObject& made = world.Copy(*visitorTemplate, spawn, FromEuler({0, 90, 0}));
  Client& client = *made.Get<Client>();
  client.ticketPrice = 1;
  client.jumpDurationMoney = 0.5f;
  client.jumpForceMoney = 2.0f;
  Step(1, kDt);
  client.GiveMoneyToEnter(cash->Object());
  SceneObject* note = nullptr;
  world.ForEachObject([&](SceneObject& o) {
    if (o.name == "Banknote") note = &o;
  });
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(Near(note->transform.Position(), spawn + glm::vec3(0, 1.5f, 0)));
  EXPECT_TRUE(glm::all(glm::epsilonEqual(note->transform.Rotation(), kNoRotation, 1e-5f)));
  // The banknote is destroyed on landing, so from here on it is reached through a Ref and no
  // longer through the raw pointer.
  const Ref<SceneObject> flying(*note);
  StepSeconds(0.25f, kDt);
  ASSERT_TRUE(flying);
  const glm::vec3 midway = flying->transform.Position();
  // The flight starts at height 1.5 and the pile object is at 0.5, so a straight line would be at
  // about 1.0 halfway.
  EXPECT_GT(midway.y, 2.0f) << "an arc above the straight line";
  StepSeconds(0.3f, kDt);
  EXPECT_FALSE(flying);
  EXPECT_EQ(cash->totalCash, 1);
  EXPECT_EQ(cash->indexList, 1);
}

TEST_F(ClientTest, WhenTheWayOutBeginsWhileTheWalkingMoveRunsTheLaterMoveDecides) {
  // After the look at the open stand the next one is closed and last: the walking move sets
  // off toward its point and the way out starts in the same instant.
  const std::vector<Ref<Stand>> stands = MakeStands({{true, 1, 0}, {false, 1, 0}});
  Step(1, kDt);
  Client& client = MakeVisitor(stands, "first", 0);
  while (!client.onPlace) Step(1, kDt);
  while (client.onPlace) Step(1, kDt);
  // The way out runs along x = 0 from (0, 0, 31) to (0, 0, 10), while the closed stand's point is
  // at (6, 0, 32). A frame in which the walking move had the last word would therefore leave the
  // segment.
  const glm::vec3 from = stands[0]->clientsPoints[0].point->Position();
  const glm::vec3 to = museumEnter->Position();
  EXPECT_TRUE(client.tween.IsPlaying()) << "leaving does not stop the walking move";
  int offTheWayOut = 0;
  while (!Near(client.GetTransform().Position(), to)) {
    if (!OnSegment(client.GetTransform().Position(), from, to)) ++offTheWayOut;
    Step(1, kDt);
  }
  EXPECT_EQ(offTheWayOut, 0);
  EXPECT_FALSE(client.tween.IsPlaying());
  EXPECT_TRUE(stands[1]->clientsPoints[0].isFree);
}

// Counts the physics steps of the world: a probe on a plain object.
TEST_F(ClientTest, ALookLastsTimerToGoCountedInPhysicsSteps) {
  struct Case {
    float physicsStep;
    float look;
    int steps;
  };
  // The expected count is the look divided by the physics step, for example 0.5 / (1/64) = 32. The
  // values are powers of two, so the sums are exact in floating point and no step is gained or
  // lost by rounding.
  const Case cases[] = {{1.0f / 64.0f, 0.5f, 32}, {1.0f / 32.0f, 0.5f, 16}, {1.0f / 128.0f, 0.25f, 32}};
  SceneObject& counter = world.CreateObject("Counter");
  counter.Add<Probe>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.physicsStep);
    world.clock.physicsStep = c.physicsStep;
    timerToGo = c.look;
    const std::vector<Ref<Stand>> stands = MakeStands({{true, 2, 0}, {true, 1, 0}});
    Step(1, kDt);
    Client& client = MakeVisitor(stands, "first", 0);
    while (!client.onPlace) Step(1, kDt);
    EXPECT_FALSE(stands[0]->clientsPoints[0].isFree);
    // Cleared once the visitor has arrived, so only steps during the look are counted. Frames stay
    // at 1/64 throughout, so a physics step of 1/128 fits 32 steps into 16 frames.
    Probe::Calls().clear();
    while (client.onPlace) Step(1, kDt);
    EXPECT_EQ(Probe::CountCalls("Counter.OnPhysicsStep"), c.steps);
    EXPECT_EQ(client.indexTarget, 1);
    EXPECT_TRUE(stands[0]->clientsPoints[0].isFree) << "exactly the point it held is given back";
    EXPECT_TRUE(stands[0]->clientsPoints[1].isFree);
    EXPECT_FLOAT_EQ(client.time, 0.0f);
    world.Destroy(client.Object());
    for (const Ref<Stand>& stand : stands) world.Destroy(stand->Object());
    Step(1, kDt);
  }
}

TEST_F(ClientTest, ChangeTargetEndsTheLookAtOnce) {
  const std::vector<Ref<Stand>> stands = MakeStands({{true, 1, 0}, {true, 1, 0}});
  Step(1, kDt);
  Client& client = MakeVisitor(stands, "first", 0);
  while (!client.onPlace) Step(1, kDt);
  // No frame runs between this call and the checks, so giving back the old point, moving to the
  // next index and taking the new point all have to happen inside the call.
  client.ChangeTarget();
  EXPECT_FALSE(client.onPlace);
  EXPECT_EQ(client.indexTarget, 1);
  EXPECT_TRUE(stands[0]->clientsPoints[0].isFree);
  EXPECT_FALSE(stands[1]->clientsPoints[0].isFree) << "the next point is taken while walking there";
}

TEST_F(ClientTest, TheLastLegStopsTheLookTimerAndEndsTheVisitorAtItsSpawnPoint) {
  const std::vector<Ref<Stand>> stands = MakeStands({{true, 1, 0}});
  Step(1, kDt);
  Client& client = MakeVisitor(stands, "first", 0);
  const Ref<SceneObject> object(client.Object());
  while (!client.exit) Step(1, kDt);
  EXPECT_TRUE(Near(client.GetTransform().Position(), museumEnter->Position()));
  client.time = 100.0f;  // a running look timer would reset this at the next step
  // Stops 0.1 seconds before the end of the last leg. The 0.2 seconds further down then carry it
  // past the end, which brackets the moment of destruction.
  StepSeconds(durationWalk - 0.1f, kDt);
  ASSERT_TRUE(object);
  EXPECT_FLOAT_EQ(client.time, 100.0f);
  EXPECT_TRUE(client.Object().Get<Animator>()->GetBool("Walk"));
  glm::vec3 toSpawn = spawn - client.GetTransform().Position();
  EXPECT_GT(glm::dot(glm::normalize(toSpawn), client.GetTransform().Forward()), 0.999f);
  StepSeconds(0.2f, kDt);
  EXPECT_FALSE(object) << "destroyed when the last leg ends";
  EXPECT_EQ(Visitors(), 0);
}

TEST_F(ClientTest, InitCopiesTheStandListAndDrawsAStartOfZeroOneOrTwo) {
  const std::vector<Ref<Stand>> stands = MakeStands({{true, 1, 0}, {true, 1, 0}, {true, 1, 0}});
  std::set<int> starts;
  for (uint32_t seed = 0; seed < 40; ++seed) {
    // A fixed seed per round makes the drawn starts repeatable, so the set collected over 40
    // rounds does not vary from run to run.
    Random::Seed(seed);
    SceneObject& made = world.Copy(*visitorTemplate, spawn, kNoRotation);
    Client& client = *made.Get<Client>();
    client.Init(*museumEnter, *ticketWindow, cash->Object(), *firstRoom, stands, 1.0f, 2.0f, 3.0f, 4.0f, 5,
                "first");
    EXPECT_EQ(client.indexTarget, client.rndIndex);
    starts.insert(client.rndIndex);
    ASSERT_EQ(client.targets.size(), 3u);
    // Compares identity: the visitor has to refer to the same stands, since the flags of their
    // points are shared between visitors.
    for (size_t i = 0; i < stands.size(); ++i) EXPECT_EQ(client.targets[i].Get(), stands[i].Get());
    world.Destroy(made);
  }
  EXPECT_EQ(starts, (std::set<int>{0, 1, 2}));
}

TEST_F(ClientTest, WalkingAndLookingBetweenStandsAllocatesNothing) {
  ticketPrice = 5;
  durationWalk = 0.5f;
  timerToGo = 0.25f;
  // Three points per stand for three visitors means that no stand can be full, so none is skipped
  // and all of them keep walking and looking.
  std::vector<StandSetup> setups(10, StandSetup{true, 3, 0});
  const std::vector<Ref<Stand>> stands = MakeStands(setups);
  Step(1, kDt);
  std::vector<Client*> visitors;
  for (int start = 0; start < 3; ++start) visitors.push_back(&MakeVisitor(stands, "first", start));
  // Warm up: the entry path, the tickets and the first stands.
  StepSeconds(8.0f + 2.0f, kDt);
  int before = 0;
  for (const Client* v : visitors) before += v->indexTarget;
  AllocationScope scope;
  Step(150, kDt);
  // Read before the first expectation, so that nothing the test itself allocates afterwards gets
  // into the count.
  const long allocations = scope.Count();
  int after = 0;
  for (const Client* v : visitors) after += v->indexTarget;
  EXPECT_EQ(allocations, 0);
  EXPECT_GE(after - before, 6) << "the visitors moved on between stands meanwhile";
  // Index 10 is the end of the list, where the way out begins. Staying below it shows that only
  // walks and looks between stands were measured.
  for (const Client* v : visitors) EXPECT_LT(v->indexTarget, 10) << "still inside";
}

// --- the animation parameters -----------------------------------------------------------

class ClientAnimatorTest : public WorldTest {};

TEST_F(ClientAnimatorTest, IdleDrawsAVariantAndWalkingClearsIt) {
  SceneObject& visitor = world.CreateObject("Visitor");
  ClientAnimator& driver = visitor.Add<ClientAnimator>();
  Animator& anim = visitor.Add<Animator>("visitor");
  Step(1, kDt);
  std::set<int> variants;
  // With even draws the chance of missing one of three variants in 60 rounds is about 3 *
  // (2/3)^60, below one in a billion.
  for (int i = 0; i < 60; ++i) {
    driver.IdleAnimation();
    EXPECT_TRUE(anim.GetBool("Idle"));
    EXPECT_FALSE(anim.GetBool("Walk"));
    variants.insert(anim.GetInteger("IdleNum"));
    driver.WalkAnimation();
    EXPECT_TRUE(anim.GetBool("Walk"));
    EXPECT_FALSE(anim.GetBool("Idle"));
    EXPECT_EQ(anim.GetInteger("IdleNum"), 0);
  }
  EXPECT_EQ(variants, (std::set<int>{1, 2, 3}));
}

TEST_F(ClientAnimatorTest, TheControllerPlaysWalkAndEachIdleVariant) {
  SceneObject& visitor = world.CreateObject("Visitor");
  Animator& anim = visitor.Add<Animator>("visitor");
  Step(1, kDt);
  ASSERT_TRUE(anim.IsLoaded());
  struct Case {
    bool walk;
    bool idle;
    int idleNum;
    const char* state;
  };
  // The rows run in order on one animator, so each starts in the state left by the row before.
  // That covers changing from one idle variant straight to another, as from "idle" to
  // "idle_shift", without walking in between.
  const Case cases[] = {
      {true, false, 0, "walk"}, {false, true, 1, "idle"}, {false, true, 2, "idle_shift"},
      {true, false, 0, "walk"}, {false, true, 3, "look"},  {false, true, 1, "idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    anim.SetBool("Walk", c.walk);
    anim.SetBool("Idle", c.idle);
    anim.SetInteger("IdleNum", c.idleNum);
    // A single frame has to be enough for the controller to change state.
    Step(1, kDt);
    EXPECT_EQ(anim.CurrentState(), c.state);
  }
  std::set<std::string> parts(anim.PartNames().begin(), anim.PartNames().end());
  EXPECT_EQ(parts, (std::set<std::string>{"body", "head", "armL", "armR", "legL", "legR"}));
  // This fixture adds no log check after each test as ClientTest does, so errors from loading or
  // playing are looked for here.
  for (const LogLine& line : Log::Captured()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

}  // namespace
}  // namespace relic::testing
