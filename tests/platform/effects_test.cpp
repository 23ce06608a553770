// Particle effects: play, stop and lifetimes, bursts and rates, the fixed pool, cycles,
// simulation spaces and gravity, hiding, scene fields, copies and a frame that allocates
// nothing.
#include <gtest/gtest.h>

#include <cmath>

#include <limits>

#include <glm/gtc/epsilon.hpp>

#include "platform/effects.h"
#include "platform/physics.h"
#include "platform/scene_loading.h"
#include "support/alloc_counter.h"
#include "support/world_fixture.h"

namespace relic::testing {
namespace {

// Builds particle effects that emit nothing by themselves, then lets each test switch on the one
// or two settings it measures. A test calls Play, advances the world with Step and reads the live
// particles back, turning their positions into world space where the simulation space matters.
// Particles are born in the first step after Play with age 0, so n further steps age them by n
// step lengths. Loops over cases destroy their effect and take a zero-length step before building
// the next.
class EffectsTest : public WorldTest {
 protected:
  // An effect that plays only when told, in one long cycle, with no emission of its own yet.
  ParticleEffect& Effect(const std::string& name = "Fx") {
    ParticleEffect& fx = world.CreateObject(name).Add<ParticleEffect>();
    fx.playOnStart = false;
    fx.rateOverTime = 0.0f;
    fx.burstCount = 0;
    fx.lifetime = 10.0f;
    fx.duration = 10.0f;
    // Without speed or gravity a particle stays where it was born, so any movement comes from what
    // the test sets.
    fx.startSpeed = 0.0f;
    return fx;
  }
  // Particle positions are kept in simulation space, local or world, and this matrix takes both to
  // world space. The index must be below the live count, which callers assert first.
  static glm::vec3 WorldPosition(const ParticleEffect& fx, size_t i) {
    return glm::vec3(fx.SimulationToWorld() * glm::vec4(fx.Particles()[i].position, 1.0f));
  }
};

// Compares each axis by itself, so the points may differ by up to eps on all three.
bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-3f) { return glm::all(glm::epsilonEqual(a, b, eps)); }

TEST_F(EffectsTest, PlayBurstsStopEndsEmissionAndParticlesFinish) {
  ParticleEffect& fx = Effect();
  fx.burstCount = 5;
  // Lies between two 0.1 s steps, so rounding cannot decide the result: the burst is 0.8 s old
  // after the eight steps that follow its birth, and 1.0 s old after ten.
  fx.lifetime = 0.95f;
  fx.looping = false;
  Step(2, 0.1f);
  EXPECT_FALSE(fx.IsPlaying()) << "playOnStart is off";
  EXPECT_TRUE(fx.Particles().empty());

  fx.Play();
  fx.Play();  // twice in one frame: one burst
  Step(1, 0.1f);
  EXPECT_TRUE(fx.IsPlaying());
  EXPECT_EQ(fx.Particles().size(), 5u);
  fx.Play();  // still emitting: nothing new
  Step(1, 0.1f);
  EXPECT_EQ(fx.Particles().size(), 5u);

  fx.Stop();
  EXPECT_FALSE(fx.IsPlaying());
  EXPECT_FALSE(fx.IsEmitting());
  Step(7, 0.1f);
  EXPECT_EQ(fx.Particles().size(), 5u) << "live particles finish their lives";
  Step(2, 0.1f);
  EXPECT_TRUE(fx.Particles().empty());
}

TEST_F(EffectsTest, RateEmitsPerSecondUpToThePool) {
  struct Case {
    const char* name;
    float rate;
    int pool;
    size_t expected;
  };
  // 10 per second for 1 s gives 10 particles. 1000 per second would give 1000, but the pool holds
  // 8. The 10 s lifetime keeps any from dying meanwhile.
  for (const Case& c : {Case{"ten a second for a second", 10.0f, 100, 10}, Case{"a pool of eight", 1000.0f, 8, 8}}) {
    SCOPED_TRACE(c.name);
    ParticleEffect& fx = Effect();
    fx.rateOverTime = c.rate;
    fx.maxParticles = c.pool;
    fx.duration = 5.0f;
    fx.Play();
    Step(10, 0.1f);
    EXPECT_EQ(fx.Particles().size(), c.expected);
    Destroy(fx.Object());
    Step(1, 0.0f);
  }
}

TEST_F(EffectsTest, CyclesBurstAgainWhenLoopingAndEndOtherwise) {
  ParticleEffect& looping = Effect("Looping");
  looping.burstCount = 3;
  looping.duration = 0.5f;
  looping.looping = true;
  ParticleEffect& once = Effect("Once");
  once.rateOverTime = 10.0f;
  once.duration = 0.5f;
  once.lifetime = 0.25f;
  once.looping = false;
  looping.Play();
  once.Play();
  // Three cycle starts with 3 particles each give 9, since none of them dies within 10 s. 0.125 is
  // exact in binary, so the steps meet the cycle edges without drift.
  Step(8, 0.125f);  // cycles begin at 0, 0.5 and 1.0
  EXPECT_EQ(looping.Particles().size(), 9u);
  EXPECT_TRUE(looping.IsEmitting());
  EXPECT_FALSE(once.IsEmitting()) << "a single cycle of 0.5 s is over";
  // The last particle can be born at 0.5 s and lives 0.25 s, so all are gone well before these
  // steps end.
  Step(3, 0.125f);
  EXPECT_TRUE(once.Particles().empty());
  EXPECT_FALSE(once.IsPlaying()) << "done once its last particle died";
}

TEST_F(EffectsTest, DirectionsStayWithinTheSpread) {
  struct Case {
    float spread;
    float maxAngle;
    bool someDown;
  };
  // A spread of 0 goes straight up, 45 stays in a cone around up, and 180 covers every direction,
  // so some of the 200 must point down. The extra 0.01 degrees allows for rounding.
  for (const Case& c : {Case{0.0f, 0.01f, false}, Case{45.0f, 45.01f, false}, Case{180.0f, 180.0f, true}}) {
    SCOPED_TRACE(c.spread);
    ParticleEffect& fx = Effect();
    fx.spread = c.spread;
    fx.startSpeed = 2.0f;
    fx.burstCount = 200;
    // The pool has to hold the whole burst, or the count below falls short.
    fx.maxParticles = 200;
    fx.Play();
    // A step of no length still lets the burst out, with the starting velocities untouched.
    Step(1, 0.0f);
    ASSERT_EQ(fx.Particles().size(), 200u);
    bool down = false;
    for (const Particle& p : fx.Particles()) {
      EXPECT_NEAR(glm::length(p.velocity), 2.0f, 1e-4f);
      // With speed 2, y / 2 is the cosine of the angle from straight up. Rounding can push it just
      // past 1, where acos would return NaN, hence the clamp.
      const float angle = glm::degrees(std::acos(std::clamp(p.velocity.y / 2.0f, -1.0f, 1.0f)));
      EXPECT_LE(angle, c.maxAngle);
      down = down || p.velocity.y < 0.0f;
    }
    EXPECT_EQ(down, c.someDown);
    Destroy(fx.Object());
    Step(1, 0.0f);
  }
}

TEST_F(EffectsTest, LocalParticlesMoveWithTheObjectAndWorldOnesStay) {
  struct Case {
    SimulationSpace space;
    glm::vec3 afterMove;
  };
  for (const Case& c : {Case{SimulationSpace::Local, {5, 1, 0}}, Case{SimulationSpace::World, {0, 1, 0}}}) {
    SCOPED_TRACE(static_cast<int>(c.space));
    ParticleEffect& fx = Effect();
    fx.simulationSpace = c.space;
    fx.burstCount = 1;
    // Placed before Play, because the birth position is taken from where the object is when the
    // burst comes out.
    fx.GetTransform().SetLocalPosition({0, 1, 0});
    fx.Play();
    Step(1, 0.1f);
    ASSERT_EQ(fx.Particles().size(), 1u);
    EXPECT_TRUE(Near(WorldPosition(fx, 0), {0, 1, 0})) << "born at the object";
    // The object moves 5 along x after the birth: a local particle follows to x = 5, a world one
    // stays at x = 0.
    fx.GetTransform().SetLocalPosition({5, 1, 0});
    Step(1, 0.1f);
    EXPECT_TRUE(Near(WorldPosition(fx, 0), c.afterMove));
    Destroy(fx.Object());
    Step(1, 0.0f);
  }
}

TEST_F(EffectsTest, GravityPullsDownInEverySpace) {
  for (SimulationSpace space : {SimulationSpace::World, SimulationSpace::Local}) {
    SCOPED_TRACE(static_cast<int>(space));
    ParticleEffect& fx = Effect();
    fx.simulationSpace = space;
    fx.gravity = 1.0f;
    fx.burstCount = 1;
    fx.GetTransform().SetEulerAngles({0, 0, 90});  // the object lies on its side
    // With the turn above, this makes local axes differ from world axes in direction and length,
    // so gravity must be converted before it acts on local particles.
    fx.GetTransform().SetLocalScale(glm::vec3(2.0f));
    fx.Play();
    Step(10, 0.1f);
    ASSERT_EQ(fx.Particles().size(), 1u);
    // The 3x3 part turns and scales without the translation, which must not be added to a
    // velocity.
    const glm::vec3 velocity = glm::mat3(fx.SimulationToWorld()) * fx.Particles()[0].velocity;
    // Born in the first frame, pulled for the nine after it.
    EXPECT_TRUE(Near(velocity, world.physics().gravity * 0.9f, 1e-2f));
    Destroy(fx.Object());
    Step(1, 0.0f);
  }
}

TEST_F(EffectsTest, AFrozenClockFreezesParticles) {
  ParticleEffect& fx = Effect();
  fx.burstCount = 2;
  fx.startSpeed = 1.0f;
  world.clock.timeScale = 0.0f;
  fx.Play();
  Step(5);
  ASSERT_EQ(fx.Particles().size(), 2u) << "the burst of time 0 comes out";
  // Age and position stay at their birth values although the start speed is 1, since no game time
  // passes.
  EXPECT_EQ(fx.Particles()[0].age, 0.0f);
  EXPECT_TRUE(Near(fx.Particles()[0].position, {0, 0, 0}));
}

TEST_F(EffectsTest, HidingDropsParticlesAndOnlyPlayOnStartReplays) {
  for (bool playOnStart : {false, true}) {
    SCOPED_TRACE(playOnStart);
    ParticleEffect& fx = Effect();
    fx.playOnStart = playOnStart;
    fx.rateOverTime = 10.0f;
    fx.Play();
    Step(5, 0.1f);
    ASSERT_FALSE(fx.Particles().empty());
    fx.Object().SetActive(false);
    Step(3, 0.1f);
    fx.Object().SetActive(true);
    Step(1, 0.1f);
    EXPECT_EQ(fx.IsPlaying(), playOnStart);
    // The effect that replays emits 10 per second * 0.1 s = 1 new particle in the single step
    // since it came back.
    EXPECT_EQ(fx.Particles().size(), playOnStart ? 1u : 0u) << "the earlier particles are gone";
    Destroy(fx.Object());
    Step(1, 0.0f);
  }
  // A Play made after its last step, while it comes back, counts.
  ParticleEffect& fx = Effect();
  fx.burstCount = 1;
  fx.Play();
  Step(1, 0.1f);
  fx.Object().SetActive(false);
  Step(2, 0.1f);
  fx.Object().SetActive(true);
  fx.Stop();
  fx.Play();
  Step(1, 0.1f);
  EXPECT_TRUE(fx.IsPlaying());
  EXPECT_EQ(fx.Particles().size(), 1u);
}

TEST_F(EffectsTest, SceneFieldsLoadAndCopiesStartFresh) {
  const auto roots = world.assets().BuildFromText("scenes/Fx.json", R"({"objects": [{"name": "Smoke",
      "components": [{"type": "ParticleEffect", "duration": 2, "looping": false, "playOnStart": true,
        "rateOverTime": 4, "burstCount": 3, "lifetime": 0.5, "startSpeed": 2, "startSize": 0.3,
        "color": [1, 0, 0, 1], "gravity": 0.5, "spread": 10, "radius": 0.2,
        "simulationSpace": "World", "maxParticles": 7}]}]})");
  // The objects are built from text, so they have to be handed to the world before Find and Step
  // can reach them.
  world.AdoptScene("Fx", roots);
  ParticleEffect* fx = world.Find("Smoke")->Get<ParticleEffect>();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->simulationSpace, SimulationSpace::World);
  EXPECT_EQ(fx->maxParticles, 7);
  EXPECT_EQ(fx->color, Color(1, 0, 0, 1));
  Step(1, 0.1f);
  EXPECT_TRUE(fx->IsPlaying()) << "played at its start";
  EXPECT_EQ(fx->Particles().size(), 3u);
  // The farthest a particle can be is the birth radius plus one step of travel: 0.2 + 2 * 0.1 =
  // 0.4.
  for (const Particle& p : fx->Particles()) EXPECT_LE(glm::length(p.position), 0.2f + 2.0f * 0.1f + 1e-4f);

  // A copy takes over the field values but none of the live particles.
  ParticleEffect* copy = world.Copy(fx->Object()).Get<ParticleEffect>();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Particles().empty());
  EXPECT_EQ(copy->burstCount, 3);
}

TEST_F(EffectsTest, ASteadySimulationAllocatesNothing) {
  ParticleEffect& fx = Effect();
  // 200 per second * 0.3 s of life would keep 60 alive, more than the pool of 50, so the pool
  // stays full.
  fx.rateOverTime = 200.0f;
  fx.burstCount = 10;
  fx.lifetime = 0.3f;
  fx.duration = 0.5f;
  fx.gravity = 1.0f;
  fx.maxParticles = 50;
  fx.Play();
  // The start and the first burst happen here, before counting begins.
  Step(2);
  AllocationScope scope;
  for (int i = 0; i < 120; ++i) {
    // The effect's own frame step, without the rest of the world's frame.
    world.clock.frameTime = 1.0f / 60.0f;
    // The world is not stepping, so the frame number has to be moved on by hand with the frame
    // time.
    ++world.clock.frameCount;
    fx.OnLateFrame();
  }
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_EQ(fx.Particles().size(), 50u) << "the pool stayed full";
}


// A scene may ask for any pool size or rate: the pool stops at kMaxParticles and a huge or
// NaN rate emits no more than the pool holds.
TEST_F(EffectsTest, PoolsAndRatesFromAHostileSceneAreCapped) {
  for (const float rate : {1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    ParticleEffect& fx = Effect();
    fx.maxParticles = std::numeric_limits<int32_t>::max();
    fx.rateOverTime = rate;
    // The effect goes through a frame with these values before it plays as well.
    Step(1);
    fx.Play();
    Step(3);
    // An upper bound, not an exact count, so a rate of NaN may also emit nothing.
    EXPECT_LE(fx.Particles().size(), static_cast<size_t>(ParticleEffect::kMaxParticles));
    Destroy(fx.Object());
    Step(1);
  }
}

}  // namespace
}  // namespace relic::testing
