// Particle effects: the ParticleEffect component, simulated headless.
//
// An effect emits small coloured particles from its object: `burstCount` at once when a
// cycle begins and `rateOverTime` per second while it emits. A cycle lasts `duration`
// seconds; a looping effect starts the next cycle (and its burst) at once, one that does
// not loop stops emitting at the end of its first. Particles start at the object (or
// anywhere within `radius` of it), fly off in a random direction within `spread` degrees
// of the object's up axis at `startSpeed`, fall by `gravity` times the physics gravity and
// die after `lifetime` seconds. In the local simulation space they live in the object's own
// coordinates and move with it (their speeds and sizes scale with it too; gravity still
// pulls straight down); in world space they are left behind where they were born.
//
// Play() starts a cycle unless the effect is already emitting (playing it again while it
// emits changes nothing, as a burst from several calls in one frame should come out once).
// Stop() ends the emission; the particles alive finish their lives. IsPlaying() is true from
// Play() until Stop(), or, for an effect that does not loop, until its last particle has
// died. `playOnStart` plays it at its start. An object that is deactivated (or a component
// disabled) for a frame or more drops its particles and its playing state, like a hidden
// effect does, and plays again on its return only with `playOnStart` or when Play() was
// called after its last step (say, right after it was shown again).
//
// The simulation runs in OnLateFrame, on game time (so it freezes at time scale 0, though a
// cycle's burst still comes out: its time 0 has come): after the tweens and the animation
// have placed the effect's object and after clip events have played or stopped it, so
// this frame's emission starts where the object ends up this frame. Particles live in a pool of `maxParticles` made at the start (and again only if
// that setting changes): no frame allocates, and emission beyond the pool is dropped. The
// pool holds at most `kMaxParticles`, whatever a scene asks for.
// The renderer reads Particles() and maps them to the world with SimulationToWorld().
// Random directions come from the effect's own generator, so effects never disturb the
// game's random sequence.
//
// It does NOT draw (the renderer does, fading each particle out over the last third of its
// life), collide particles with the scene, or change their size or hue as they age; there
// are no textures, trails or sub-emitters.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <span>
#include <vector>

#include "platform/reflect.h"
#include "platform/scene.h"

namespace relic {

enum class SimulationSpace : int32_t { Local = 0, World = 1 };

template <>
struct EnumNames<SimulationSpace> {
  static constexpr std::array<std::string_view, 2> names{"Local", "World"};
};

struct Particle {
  glm::vec3 position{0.0f};  // in the simulation space
  glm::vec3 velocity{0.0f};
  float age = 0.0f;
  float lifetime = 1.0f;
  float size = 0.1f;
  Color color{1.0f};
};

class ParticleEffect : public Component {
 public:
  // --- emission settings, from the scene
  float duration = 1.0f;        // seconds per cycle
  bool looping = true;
  bool playOnStart = true;
  float rateOverTime = 10.0f;   // particles per second while emitting
  int burstCount = 0;           // particles at the start of each cycle
  float lifetime = 1.0f;        // seconds
  float startSpeed = 1.0f;      // world units per second
  float startSize = 0.1f;       // world units
  Color color{1.0f};
  float gravity = 0.0f;         // times the physics gravity
  float spread = 25.0f;         // degrees from the up axis; 180 sends particles every way
  float radius = 0.0f;          // particles start within this distance of the object
  SimulationSpace simulationSpace = SimulationSpace::Local;
  int maxParticles = 100;
  // The largest pool an effect gets.
  static constexpr int kMaxParticles = 10000;

  // Starts emitting, unless it already is.
  void Play();
  // Stops emitting; the live particles finish.
  void Stop();
  // True from Play until Stop, or until a finished effect's last particle has died.
  bool IsPlaying() const { return run_.playing; }
  // True while new particles are being made.
  bool IsEmitting() const { return run_.emitting; }
  // Removes every live particle at once (the playing state stays).
  void Clear() { run_.count = 0; }

  // The live particles, in the simulation space.
  std::span<const Particle> Particles() const { return {run_.particles.data(), run_.count}; }
  // Maps particle positions to the world: the object's matrix in the local space, the
  // identity in world space.
  glm::mat4 SimulationToWorld() const;

  void OnStart() override;
  void OnLateFrame() override;

  static void Reflect(TypeBuilder<ParticleEffect>& t);

 private:
  void Simulate(float dt);
  void Emit(int count);
  float Random01();
  void EnsurePool();

  // What the effect is doing. A copied effect starts fresh: copies carry the settings only.
  struct Runtime {
    std::vector<Particle> particles;  // the pool; the first `count` are alive
    size_t count = 0;
    float elapsed = 0.0f;    // seconds into the current cycle
    float emitDebt = 0.0f;   // fractional particles owed by the rate
    bool playing = false;
    bool emitting = false;
    bool burstDue = false;
    int64_t lastFrame = -1;  // frame of the last simulation step
    bool playedSinceStep = false;
    uint32_t random = 0;     // generator state; 0 until first used

    Runtime() = default;
    Runtime(const Runtime&) {}
    Runtime& operator=(const Runtime&) = delete;
  };
  Runtime run_;
};

}  // namespace relic
