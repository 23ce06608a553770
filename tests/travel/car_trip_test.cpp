// The car trip between the dig area and the museum: the player walks into a car stop (a real
// trigger contact), walks onto it, waits, vanishes, the car drives off and along its leg,
// and the player gets out at the other end in the other costume. Covered: the order of the
// three status events and what holds at each, the trip's duration, the alternating legs,
// the walk flag and the costume flipped once per trip, the joystick ignored throughout, the
// carried stack hidden and shown again with the same finds, the smoke, the animations of
// the car and the stops, and the rise of the upright player at the arrival point.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>
#include <string>
#include <vector>

#include "digging/find_thing.h"
#include "digging/finds_controller.h"
#include "digging/finds_stack.h"
#include "hud/in_game_ui_controller.h"
#include "money/money_stack.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "platform/ui.h"
#include "player/animator_controller.h"
#include "player/character_control.h"
#include "player/character_status.h"
#include "player/costume_controller.h"
#include "support/world_fixture.h"
#include "travel/car.h"
#include "travel/teleport_controller.h"
#include "workers/worker_stack.h"

// Sections: trips, scene files

namespace relic::testing {
namespace {

constexpr float kDt = 0.02f;  // one physics step per frame

bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) {
  return glm::all(glm::epsilonEqual(a, b, eps));
}

// What holds when one of the trip's events is raised, seen by a handler attached after the
// car's and the player's own.
struct Seen {
  std::string event;
  double time = 0.0;
  glm::vec3 player{0.0f};
  glm::vec3 car{0.0f};
  bool bodyShown = false;
  bool stackShown = false;
  bool canMove = false;
  bool contacts = false;
  bool smoke = false;
};

class TripRecorder : public Component {
 public:
  std::vector<Seen> seen;
  SceneObject* player = nullptr;
  SceneObject* body = nullptr;
  SceneObject* stack = nullptr;
  Car* car = nullptr;

  void OnStart() override {
    CharacterStatus& hub = *CharacterStatus::Instance;
    hub.InCar.Add(this, &TripRecorder::InCar);
    hub.OutCar.Add(this, &TripRecorder::OutCar);
    hub.ArriveCar.Add(this, &TripRecorder::ArriveCar);
  }
  void InCar() { Record("InCar"); }
  void OutCar() { Record("OutCar"); }
  void ArriveCar() { Record("ArriveCar"); }
  std::vector<std::string> Events() const {
    std::vector<std::string> names;
    for (const Seen& s : seen) names.push_back(s.event);
    return names;
  }

 private:
  void Record(const char* event) {
    seen.push_back({event, GetWorld().clock.time, player->transform.Position(),
                    car->GetTransform().Position(), body->ActiveInHierarchy(),
                    stack->ActiveInHierarchy(), player->Get<CharacterControl>()->canMove,
                    static_cast<bool>(player->Get<CapsuleCollider>()->enabled),
                    car->smockEffect->IsPlaying()});
  }
};

// Two areas with a car stop each, the car with its two legs, and the player with its rig,
// costumes and an empty carried stack. The held stick walks the player into the dig stop,
// and after the trip, from the museum's arrival point straight into the museum stop.
class CarTripTest : public WorldTest {
 protected:
  CarTripTest() {
    Input::Reset();
    world.CreateObject("Hub").Add<CharacterStatus>();
    BuildPlayer();
    BuildCar();
    digStop = &BuildStop("DigStop", {0.0f, 0.0f, 0.0f}, "ArriveMuseum", {100.0f, 0.0f, 30.0f});
    museumStop = &BuildStop("MuseumStop", {100.0f, 0.0f, 35.0f}, "ArriveDig", {0.0f, 0.0f, -6.0f});
    recorder = &world.CreateObject("Recorder").Add<TripRecorder>();
    recorder->player = player;
    recorder->body = body;
    recorder->stack = &stack->Object();
    recorder->car = car;
    control->timerTeleport = 0.5f;
    car->moveDuration = 0.8f;
  }
  ~CarTripTest() override { Input::Reset(); }
  // A call that throws is caught and logged by the frame loop; no test may hide one.
  void TearDown() override { ExpectNoErrorLines(); }

  void BuildPlayer() {
    player = &world.CreateObject("Player");
    player->SetTag("Player");
    player->transform.SetLocalPosition({0.0f, 0.0f, -3.0f});
    player->Add<RigidBody>().isKinematic = true;
    CapsuleCollider& capsule = player->Add<CapsuleCollider>();
    capsule.SetRadius(0.5f);
    capsule.SetHeight(2.0f);
    rig = &player->Add<FindsController>();
    MoneyStack& money = player->Add<MoneyStack>();
    money.moneyTxt = world.CreateObject("Label", &player->transform).Add<Text>();
    player->Add<WorkerStack>();
    CostumeController& costumes = player->Add<CostumeController>();
    body = &world.CreateObject("Body", &player->transform);
    explorer = &world.CreateObject("Explorer", &body->transform);
    suit = &world.CreateObject("Suit", &body->transform);
    suit->SetActive(false);
    costumes.costumes = {{*explorer, CostumeController::CostumeType::explorer},
                         {*suit, CostumeController::CostumeType::museum}};
    player->Add<Animator>("player");
    anim = &player->Add<AnimatorController>();
    ParticleEffect& dust = world.CreateObject("Dust", &player->transform).Add<ParticleEffect>();
    dust.playOnStart = false;
    anim->workEffect = dust;
    control = &player->Add<CharacterControl>();
    control->_playerSpeed = 5.0f;
    control->_rotationSpeed = 100.0f;
    SceneObject& anchor = world.CreateObject("Finds", &player->transform);
    anchor.transform.SetLocalPosition({0.0f, 1.5f, -0.5f});
    stack = &anchor.Add<FindsStack>();
    rig->findsStack = *stack;
    rig->findsPlace = anchor.transform;
    rig->boxpref = world.NewDetachedObject("Box");
    rig->moneyTemplate = world.NewDetachedObject("Banknote");
    rig->moneyPlace = player->transform;
    rig->jumpDuration = 0.1f;
    rig->heightBox = 0.4f;
  }

  void BuildCar() {
    SceneObject& carObject = world.CreateObject("Car");
    carObject.transform.SetLocalPosition({10.0f, 0.0f, -10.0f});
    carObject.Add<Animator>();
    car = &carObject.Add<Car>();
    car->moveDistance = 6.0f;
    ParticleEffect& smoke = world.CreateObject("Smoke", &carObject.transform).Add<ParticleEffect>();
    smoke.playOnStart = false;
    car->smockEffect = smoke;
    // Entry 0 leads to the dig area, entry 1 to the museum.
    car->cars = {Leg("DigLeg", {60.0f, 0.5f, -10.0f}, 180.0f, 12.0f),
                 Leg("MuseumLeg", {40.0f, 0.5f, 40.0f}, 0.0f, 95.0f)};
  }

  CarsControl Leg(const std::string& name, glm::vec3 start, float heading, float endX) {
    SceneObject& from = world.CreateObject(name + "Start");
    from.transform.SetLocalPosition(start);
    from.transform.SetEulerAngles({0.0f, heading, 0.0f});
    SceneObject& to = world.CreateObject(name + "End");
    to.transform.SetLocalPosition({endX, 7.0f, 99.0f});  // only its X counts
    return {from.transform, to.transform, CostumeController::CostumeType::explorer};
  }

  TeleportController& BuildStop(const std::string& name, glm::vec3 at, const std::string& arrival,
                                glm::vec3 arrivalAt) {
    SceneObject& point = world.CreateObject(arrival);
    point.transform.SetLocalPosition(arrivalAt);
    SceneObject& stop = world.CreateObject(name);
    stop.SetTag("Teleport");
    stop.transform.SetLocalPosition(at);
    BoxCollider& volume = stop.Add<BoxCollider>();
    volume.SetIsTrigger(true);
    volume.SetSize({2.0f, 2.0f, 2.0f});
    TeleportController& teleport = stop.Add<TeleportController>();
    teleport.arrivePosition = point.transform;
    teleport.animator = stop.Add<Animator>();
    return teleport;
  }

  // Takes finds onto the carried stack and lets them land.
  void Carry(int count) {
    Step(1, kDt);
    for (int i = 0; i < count; ++i) {
      SceneObject& find = world.CreateObject("Find" + std::to_string(i));
      find.Add<FindThing>().findsCategory = static_cast<FindsCategory>(i);
      stack->TakeFind(find);
    }
    Step(10, kDt);
  }

  // Runs frames until the recorder has seen `count` events; false when that takes too long.
  bool StepUntilSeen(size_t count, int maxFrames = 1000) {
    for (int i = 0; i < maxFrames && recorder->seen.size() < count; ++i) Step(1, kDt);
    return recorder->seen.size() >= count;
  }
  // Runs frames until the player has boarded (its contacts went off); the frame's time.
  double StepUntilBoarding(int maxFrames = 500) {
    for (int i = 0; i < maxFrames; ++i) {
      Step(1, kDt);
      if (!player->Get<CapsuleCollider>()->enabled) return world.clock.time;
    }
    ADD_FAILURE() << "the player never boarded";
    return 0.0;
  }

  SceneObject* player = nullptr;
  SceneObject* body = nullptr;
  SceneObject* explorer = nullptr;
  SceneObject* suit = nullptr;
  FindsController* rig = nullptr;
  AnimatorController* anim = nullptr;
  CharacterControl* control = nullptr;
  FindsStack* stack = nullptr;
  Car* car = nullptr;
  TeleportController* digStop = nullptr;
  TeleportController* museumStop = nullptr;
  TripRecorder* recorder = nullptr;
};

// --- trips ------------------------------------------------------------------------------

TEST_F(CarTripTest, OneTripRaisesInCarOutCarArriveCarWithThePlayerHiddenMovedAndReleased) {
  Carry(0);
  Input::SetScriptedStick(0.0f, 1.0f);  // held for the whole test
  StepUntilBoarding();
  ASSERT_TRUE(StepUntilSeen(3));
  Step(5, kDt);
  ASSERT_EQ(recorder->Events(), (std::vector<std::string>{"InCar", "OutCar", "ArriveCar"}));
  const Seen& inCar = recorder->seen[0];
  const Seen& outCar = recorder->seen[1];
  const Seen& arrive = recorder->seen[2];

  // InCar: the player has walked onto the stop and vanished; the car smokes and leaves.
  EXPECT_TRUE(Near(inCar.player, {0.0f, 0.0f, 0.0f})) << "on the stop";
  EXPECT_FALSE(inCar.bodyShown);
  EXPECT_FALSE(inCar.canMove);
  EXPECT_FALSE(inCar.contacts);
  EXPECT_TRUE(inCar.smoke);
  EXPECT_TRUE(Near(inCar.car, {10.0f, 0.0f, -10.0f})) << "the drive-off has just begun";

  // OutCar: the car has driven off by moveDistance and stands at the start of leg 1; the
  // player is at the museum's arrival point, still hidden.
  EXPECT_TRUE(Near(outCar.player, {100.0f, 0.0f, 30.0f}));
  EXPECT_TRUE(Near(outCar.car, {40.0f, 0.5f, 40.0f}));
  EXPECT_FALSE(outCar.bodyShown);
  EXPECT_FALSE(outCar.canMove);
  EXPECT_TRUE(outCar.smoke) << "stopped only once the OutCar handlers have run";

  // ArriveCar: the car has reached the leg's end X (Y and Z those of the start), without
  // smoke; the player is out, in the other costume, and may move.
  EXPECT_TRUE(Near(arrive.car, {95.0f, 0.5f, 40.0f}));
  EXPECT_FALSE(arrive.smoke);
  EXPECT_TRUE(arrive.bodyShown);
  EXPECT_TRUE(arrive.canMove);
  EXPECT_TRUE(arrive.contacts);
  EXPECT_TRUE(Near(arrive.player, {100.0f, 0.0f, 30.0f}));
  EXPECT_FALSE(explorer->ActiveSelf());
  EXPECT_TRUE(suit->ActiveSelf());

  // The stick, held throughout, moves the player again after the arrival.
  EXPECT_GT(player->transform.Position().z, 30.0f);
}

TEST_F(CarTripTest, ATripLastsOneSecondPlusTheWaitPlusTwoDrives) {
  struct Case {
    float timerTeleport;
    float moveDuration;
  } cases[] = {{0.5f, 0.8f}, {0.0f, 0.5f}, {1.2f, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "timer " << c.timerTeleport << ", drive " << c.moveDuration);
    control->timerTeleport = c.timerTeleport;
    car->moveDuration = c.moveDuration;
    recorder->seen.clear();
    player->transform.SetPosition({0.0f, 0.0f, -3.0f});
    Input::SetScriptedStick(0.0f, 1.0f);
    const double boarded = StepUntilBoarding();
    Input::SetScriptedStick(0.0f, 0.0f);
    ASSERT_TRUE(StepUntilSeen(3));
    const double expected = 1.0 + c.timerTeleport + 2.0 * c.moveDuration;
    const double took = recorder->seen[2].time - boarded;
    // Each hand-over between the steps may cost a frame.
    EXPECT_GE(took, expected - 1e-4);
    EXPECT_LE(took, expected + 3.0 * kDt);
    EXPECT_NEAR(recorder->seen[1].time - recorder->seen[0].time, c.moveDuration, 2.0 * kDt);
    EXPECT_NEAR(recorder->seen[0].time - boarded, 1.0 + c.timerTeleport, 2.0 * kDt);
    // Back to the dig area for the next case.
    Input::SetScriptedStick(0.0f, 1.0f);
    StepUntilBoarding();
    Input::SetScriptedStick(0.0f, 0.0f);
    ASSERT_TRUE(StepUntilSeen(6));
  }
}

TEST_F(CarTripTest, TripsAlternateTheLegsAndFlipWalkAndCostumeOncePerTrip) {
  Carry(0);
  struct Expected {
    size_t leg;
    glm::vec3 carAtOutCar;
    glm::vec3 arrival;
    bool walk;
    bool suitShown;
  } trips[] = {
      {Car::kLegToMuseum, {40.0f, 0.5f, 40.0f}, {100.0f, 0.0f, 30.0f}, true, true},
      {Car::kLegToDigArea, {60.0f, 0.5f, -10.0f}, {0.0f, 0.0f, -6.0f}, false, false},
      {Car::kLegToMuseum, {40.0f, 0.5f, 40.0f}, {100.0f, 0.0f, 30.0f}, true, true},
  };
  Input::SetScriptedStick(0.0f, 1.0f);  // from each arrival straight into the other stop
  for (size_t trip = 0; trip < std::size(trips); ++trip) {
    const Expected& e = trips[trip];
    SCOPED_TRACE(::testing::Message() << "trip " << trip + 1);
    StepUntilBoarding();
    EXPECT_EQ(anim->walk, e.walk) << "flipped at the touch of the stop";
    EXPECT_EQ(suit->ActiveSelf(), !e.suitShown) << "the costume waits for the arrival";
    ASSERT_TRUE(StepUntilSeen(3 * (trip + 1)));
    const Seen& outCar = recorder->seen[3 * trip + 1];
    EXPECT_TRUE(Near(outCar.car, e.carAtOutCar));
    EXPECT_TRUE(Near(outCar.player, e.arrival));
    EXPECT_EQ(car->toMuseum, e.leg == Car::kLegToMuseum);
    // Once at the arrival: the costume flips once, the walk flag stays.
    EXPECT_EQ(suit->ActiveSelf(), e.suitShown);
    EXPECT_EQ(explorer->ActiveSelf(), !e.suitShown);
    EXPECT_EQ(anim->walk, e.walk);
    const glm::quat car_rotation = car->GetTransform().Rotation();
    const glm::quat legStart = car->cars[e.leg].carStartPosition->Rotation();
    EXPECT_NEAR(std::abs(glm::dot(car_rotation, legStart)), 1.0f, 1e-4f) << "the leg's heading";
  }
  EXPECT_EQ(recorder->seen.size(), 9u) << "no extra trip while standing in a stop";
}

TEST_F(CarTripTest, TheJoystickHasNoEffectFromTheTouchOfTheStopUntilArrival) {
  Carry(0);
  Input::SetScriptedStick(0.3f, 1.0f);
  StepUntilBoarding();
  ASSERT_GT(player->transform.Position().x, 0.0f);
  // Walking onto the stop follows the move alone, straight to the stop's centre, whatever
  // the stick says; waiting there nothing moves at all.
  Input::SetScriptedStick(1.0f, -1.0f);
  glm::vec3 last = player->transform.Position();
  while (recorder->seen.empty()) {
    Step(1, kDt);
    const glm::vec3 now = player->transform.Position();
    EXPECT_LE(now.x, last.x + 1e-4f) << "heads for the stop's centre, never along the stick";
    EXPECT_GE(now.z, last.z - 1e-4f);
    last = now;
  }
  EXPECT_TRUE(Near(player->transform.Position(), {0.0f, 0.0f, 0.0f}));
  ASSERT_TRUE(StepUntilSeen(2));
  // Between OutCar and ArriveCar the player stays at the arrival point.
  while (recorder->seen.size() < 3) {
    Step(1, kDt);
    if (recorder->seen.size() < 3) {
      EXPECT_TRUE(Near(player->transform.Position(), {100.0f, 0.0f, 30.0f}));
    }
  }
  Step(3, kDt);
  EXPECT_GT(player->transform.Position().x, 100.0f) << "free again: the stick moves the player";
}

TEST_F(CarTripTest, ACarriedStackIsHiddenDuringTheTripAndShownAgainWithTheSameFinds) {
  Carry(2);
  ASSERT_EQ(stack->findsInside.size(), 2u);
  const std::vector<FindThing*> before = stack->findsInside;
  const size_t boxes = stack->boxesInside.size();
  Input::SetScriptedStick(0.0f, 1.0f);
  StepUntilBoarding();
  Input::SetScriptedStick(0.0f, 0.0f);
  EXPECT_TRUE(stack->Object().ActiveInHierarchy()) << "shown while walking onto the stop";
  ASSERT_TRUE(StepUntilSeen(3));
  EXPECT_FALSE(recorder->seen[0].stackShown);
  EXPECT_FALSE(recorder->seen[1].stackShown);
  EXPECT_TRUE(recorder->seen[2].stackShown);
  EXPECT_EQ(stack->findsInside, before);
  EXPECT_EQ(stack->boxesInside.size(), boxes);
  EXPECT_TRUE(anim->haveFinds);
}

TEST_F(CarTripTest, TheSmokePlaysWhileTheCarDrivesOffAndStopsWhenItIsOnItsLeg) {
  Carry(0);
  EXPECT_FALSE(car->smockEffect->IsPlaying());
  Input::SetScriptedStick(0.0f, 1.0f);
  StepUntilBoarding();
  Input::SetScriptedStick(0.0f, 0.0f);
  ASSERT_TRUE(StepUntilSeen(1));
  int smokyFrames = 0;
  while (recorder->seen.size() < 2) {
    EXPECT_TRUE(car->smockEffect->IsPlaying()) << "throughout the drive-off";
    Step(1, kDt);
    ++smokyFrames;
  }
  EXPECT_GE(smokyFrames, static_cast<int>(car->moveDuration / kDt) - 1);
  EXPECT_FALSE(car->smockEffect->IsPlaying()) << "stopped once the car is on its leg";
  while (recorder->seen.size() < 3) {
    Step(1, kDt);
    EXPECT_FALSE(car->smockEffect->IsPlaying()) << "the second drive runs without new smoke";
  }
}

TEST_F(CarTripTest, TheCarAndEachStopAnimateFromTheirFirstUse) {
  Animator& carAnimation = *car->Get<Animator>();
  Step(1, kDt);
  EXPECT_FALSE(carAnimation.enabled);
  EXPECT_FALSE(digStop->animator->enabled);
  EXPECT_FALSE(museumStop->animator->enabled);
  Input::SetScriptedStick(0.0f, 1.0f);
  StepUntilBoarding();
  EXPECT_TRUE(digStop->animator->enabled) << "the stop boarded at";
  EXPECT_FALSE(museumStop->animator->enabled);
  EXPECT_FALSE(carAnimation.enabled) << "until the car leaves";
  ASSERT_TRUE(StepUntilSeen(1));
  EXPECT_TRUE(carAnimation.enabled);
  ASSERT_TRUE(StepUntilSeen(3));
  StepUntilBoarding();
  ASSERT_TRUE(StepUntilSeen(6));
  EXPECT_TRUE(digStop->animator->enabled) << "never switched off again";
  EXPECT_TRUE(museumStop->animator->enabled);
  EXPECT_TRUE(carAnimation.enabled);
}

TEST_F(CarTripTest, AnArrivalPointTheBodySettlesAwayFromLeavesThePlayerUpright) {
  // Between OutCar and ArriveCar a body may settle onto the ground below the arrival point;
  // getting out still faces level.
  Carry(0);
  Input::SetScriptedStick(0.0f, 1.0f);
  StepUntilBoarding();
  Input::SetScriptedStick(0.0f, 0.0f);
  ASSERT_TRUE(StepUntilSeen(2));
  player->transform.SetPosition({100.0f, -0.3f, 30.0f});
  ASSERT_TRUE(StepUntilSeen(3));
  EXPECT_TRUE(Near(player->transform.Up(), {0.0f, 1.0f, 0.0f}));
}

TEST_F(CarTripTest, EventsRaisedOutsideATripLeaveThePlayerAlone) {
  // The screen fade raises OutCar without a trip: before any trip there is no arrival point,
  // and an ArriveCar without a boarding brings nothing back.
  Carry(1);
  CharacterStatus& hub = *CharacterStatus::Instance;
  const glm::vec3 at = player->transform.Position();
  hub.ArrivingCar();
  EXPECT_TRUE(stack->Object().ActiveSelf()) << "the stack is not flipped away";
  EXPECT_TRUE(explorer->ActiveSelf());
  EXPECT_FALSE(suit->ActiveSelf());
  EXPECT_TRUE(Near(player->transform.Position(), at));
  EXPECT_TRUE(control->canMove);
}

// --- scene files ------------------------------------------------------------------------

class TravelSceneTest : public WorldTest {};

TEST_F(TravelSceneTest, SceneFilesSetTheLegsTheStopsAndTheFade) {
  auto roots = world.assets().BuildFromText("travel", R"({"objects": [
    {"name": "Hub", "components": [{"type": "CharacterStatus"}]},
    {"name": "A"}, {"name": "B"}, {"name": "C"}, {"name": "D"}, {"name": "Out"},
    {"name": "Car", "components": [{"type": "Animator"},
      {"type": "Car", "moveDistance": 7, "moveDuration": 1.5, "smockEffect": "Car/Smoke",
       "cars": [{"carStartPosition": "A", "carEndPosition": "B", "type": "explorer"},
                {"carStartPosition": "C", "carEndPosition": "D", "type": "museum"}]}],
     "children": [{"name": "Smoke", "components": [{"type": "ParticleEffect"}]}]},
    {"name": "Stop", "tag": "Teleport", "components": [{"type": "Animator"},
      {"type": "TeleportController", "arrivePosition": "Out", "animator": "Stop"}]},
    {"name": "Hud", "components": [{"type": "Image"},
      {"type": "InGameUIController", "backoutUI": "Hud", "fadeoutTime": 0.4}]},
    {"name": "Player", "components": [{"type": "CharacterControl", "uIController": "Hud"}]}
  ]})");
  world.AdoptScene("travel", roots);
  const Car& carRead = *world.Find("Car")->Get<Car>();
  ASSERT_EQ(carRead.cars.size(), 2u);
  EXPECT_EQ(carRead.cars[1].carStartPosition.Get(), &world.Find("C")->transform);
  EXPECT_EQ(carRead.cars[0].carEndPosition.Get(), &world.Find("B")->transform);
  EXPECT_EQ(carRead.cars[1].type, CostumeController::CostumeType::museum);
  EXPECT_FLOAT_EQ(carRead.moveDistance, 7.0f);
  EXPECT_FLOAT_EQ(carRead.moveDuration, 1.5f);
  EXPECT_FALSE(carRead.toMuseum);
  const TeleportController& stop = *world.Find("Stop")->Get<TeleportController>();
  EXPECT_EQ(stop.arrivePosition.Get(), &world.Find("Out")->transform);
  const CharacterControl& control = *world.Find("Player")->Get<CharacterControl>();
  EXPECT_EQ(control.uIController.Get(), world.Find("Hud")->Get<InGameUIController>());
}

}  // namespace
}  // namespace relic::testing
