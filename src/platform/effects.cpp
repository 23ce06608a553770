/*
 * Simulates a component's particles on the CPU, one step per late frame. Play and Stop set flags
 * in `run_`; OnLateFrame then has Simulate age and move the live particles before Emit appends new
 * ones. Live particles stay packed at the front of the pool, so a birth takes the slot at
 * `run_.count` and a death is filled from the end.
 */
#include "platform/effects.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/physics.h"
#include "platform/world.h"

namespace relic {

void ParticleEffect::Reflect(TypeBuilder<ParticleEffect>& t) {
  t.Field("duration", &ParticleEffect::duration)
      .Field("looping", &ParticleEffect::looping)
      .Field("playOnStart", &ParticleEffect::playOnStart)
      .Field("rateOverTime", &ParticleEffect::rateOverTime)
      .Field("burstCount", &ParticleEffect::burstCount)
      .Field("lifetime", &ParticleEffect::lifetime)
      .Field("startSpeed", &ParticleEffect::startSpeed)
      .Field("startSize", &ParticleEffect::startSize)
      .Field("color", &ParticleEffect::color)
      .Field("gravity", &ParticleEffect::gravity)
      .Field("spread", &ParticleEffect::spread)
      .Field("radius", &ParticleEffect::radius)
      .Field("simulationSpace", &ParticleEffect::simulationSpace)
      .Field("maxParticles", &ParticleEffect::maxParticles)
      .Operation("Play", &ParticleEffect::Play)
      .Operation("Stop", &ParticleEffect::Stop);
}
static const RegisterType<ParticleEffect> registered("ParticleEffect");

void ParticleEffect::EnsurePool() {
  // A negative `maxParticles` becomes an empty pool, in which Emit's loop makes nothing.
  const size_t capacity = static_cast<size_t>(std::clamp(maxParticles, 0, kMaxParticles));
  if (run_.particles.size() == capacity) return;
  run_.particles.assign(capacity, Particle{});
  run_.count = std::min(run_.count, capacity);
}

void ParticleEffect::Play() {
  EnsurePool();
  // Set before the early return, so that a call on an effect still marked as emitting also keeps
  // OnLateFrame from stopping it after a gap.
  run_.playedSinceStep = true;
  if (run_.emitting) return;
  run_.playing = true;
  run_.emitting = true;
  run_.burstDue = true;
  run_.elapsed = 0.0f;
  run_.emitDebt = 0.0f;
}

void ParticleEffect::Stop() {
  run_.playing = false;
  run_.emitting = false;
  run_.burstDue = false;
}

glm::mat4 ParticleEffect::SimulationToWorld() const {
  return simulationSpace == SimulationSpace::Local ? GetTransform().LocalToWorld() : glm::mat4(1.0f);
}

void ParticleEffect::OnStart() {
  EnsurePool();
  if (playOnStart) Play();
}

void ParticleEffect::OnLateFrame() {
  EnsurePool();
  const int64_t frame = GetWorld().clock.frameCount;
  // Steps on frames 10 and 11 differ by 1; a step on 12 after one on 10 differs by 2, so a frame
  // was missed. The initial -1 keeps the first step from counting as a return.
  if (run_.lastFrame >= 0 && frame - run_.lastFrame > 1) {
    // Back from being hidden or disabled: what was shown is gone.
    run_.count = 0;
    if (!run_.playedSinceStep) Stop();
    if (playOnStart && !run_.playing) Play();
  }
  run_.lastFrame = frame;
  run_.playedSinceStep = false;
  Simulate(GetWorld().clock.frameTime);
}

float ParticleEffect::Random01() {
  if (run_.random == 0) {
    // Each effect gets its own sequence, in the order effects first draw.
    static uint32_t next = 0x9E3779B9u;
    next = next * 1664525u + 1013904223u;
    // The low bit is forced on because the xorshift below would turn a state of 0 into 0 forever.
    run_.random = next | 1u;
  }
  uint32_t x = run_.random;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  run_.random = x;
  // The top 24 bits fit a float exactly, so the result runs from 0 to 16777215/16777216 and never
  // rounds up to 1.
  return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffect::Emit(int count) {
  if (count <= 0) return;
  const Transform& t = GetTransform();
  const bool local = simulationSpace == SimulationSpace::Local;
  const glm::vec3 origin = local ? glm::vec3(0.0f) : t.Position();
  const glm::quat turn = local ? glm::quat(1.0f, 0.0f, 0.0f, 0.0f) : t.Rotation();
  // Spread 0 gives cosine 1, so every direction is straight up; 180 gives -1, so `cosTheta` below
  // covers the whole sphere.
  const float cosSpread = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
  for (int k = 0; k < count && run_.count < run_.particles.size(); ++k) {
    // A direction within the cone around +Y, uniform over the cap of the sphere.
    const float cosTheta = 1.0f - Random01() * (1.0f - cosSpread);
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const float phi = glm::two_pi<float>() * Random01();
    const glm::vec3 dir(sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi));
    glm::vec3 offset(0.0f);
    if (radius > 0.0f) {
      const float z = 2.0f * Random01() - 1.0f;
      const float a = glm::two_pi<float>() * Random01();
      const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
      // The cube root spreads the starts evenly through the ball's volume; a plain random factor
      // would crowd them at the centre.
      offset = glm::vec3(r * std::cos(a), z, r * std::sin(a)) * (radius * std::cbrt(Random01()));
    }
    Particle& p = run_.particles[run_.count++];
    p.position = origin + turn * offset;
    p.velocity = turn * dir * startSpeed;
    p.age = 0.0f;
    p.lifetime = lifetime;
    p.size = startSize;
    p.color = color;
  }
}

void ParticleEffect::Simulate(float dt) {
  if (dt > 0.0f && run_.count > 0) {
    glm::vec3 g = GetWorld().physics().gravity * gravity;
    if (simulationSpace == SimulationSpace::Local) {
      const Transform& t = GetTransform();
      // Undoes the object's rotation and scale, which SimulationToWorld applies again later. The
      // floor of 1e-6 avoids dividing by a zero scale.
      g = (glm::inverse(t.Rotation()) * g) / glm::max(glm::abs(t.LossyScale()), glm::vec3(1e-6f));
    }
    for (size_t i = 0; i < run_.count;) {
      Particle& p = run_.particles[i];
      p.age += dt;
      if (p.age >= p.lifetime) {
        // With 5 alive and index 1 dying, particle 4 moves into slot 1 and 4 remain. `i` stays
        // put, since the moved particle has not been aged yet in this step.
        p = run_.particles[--run_.count];
        continue;
      }
      p.velocity += g * dt;
      p.position += p.velocity * dt;
      ++i;
    }
  }
  if (run_.emitting) {
    // The burst of a cycle's start comes out even on a frozen clock: time 0 has come.
    if (run_.burstDue) {
      Emit(burstCount);
      run_.burstDue = false;
    }
    float emitTime = std::max(dt, 0.0f);
    // With `duration` 1, `elapsed` 0.9 and a step of 0.3, a single cycle emits for just the 0.1
    // seconds it has left.
    if (!looping) emitTime = std::clamp(duration - run_.elapsed, 0.0f, emitTime);
    // Carries fractions between frames: at rate 10 and steps of 0.25, 2.5 are owed, 2 come out and
    // 0.5 stays, so the next step emits 3.
    run_.emitDebt += std::max(rateOverTime, 0.0f) * emitTime;
    const float whole = std::floor(run_.emitDebt);
    run_.emitDebt -= whole;
    // More than the pool holds is dropped anyway; a huge or NaN rate converts to no more.
    const float room = static_cast<float>(run_.particles.size());
    // An infinite debt minus its infinite floor is NaN, which would otherwise stay in the debt and
    // stop the rate for good.
    if (!std::isfinite(run_.emitDebt)) run_.emitDebt = 0.0f;
    Emit(whole >= 1.0f ? static_cast<int>(std::min(whole, room)) : 0);
    run_.elapsed += std::max(dt, 0.0f);
    // A looping cycle of 1 second that reaches 3.2 resumes at 0.2. With a duration of 0 or less
    // there is no cycle to wrap, so the rate goes on without further bursts.
    if (run_.elapsed >= duration) {
      if (!looping) {
        run_.emitting = false;
      } else if (duration > 0.0f) {
        // The next cycle begins within this frame; one burst however many cycles passed.
        run_.elapsed = std::fmod(run_.elapsed, duration);
        Emit(burstCount);
      }
    }
  }
  if (run_.playing && !run_.emitting && run_.count == 0) run_.playing = false;
}

}  // namespace relic
