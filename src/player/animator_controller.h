// The player's animation driver: the state-machine parameters and the digging effect.
//
// Movement asks each frame for the run or the idle animation; three flags that the rest of
// the game sets decide what that means. `working` turns idling into digging, `haveFinds`
// raises the carrying pose (layer 1) the next time the player runs, and `walk` makes the
// player walk instead of run (in the museum). The digging effect's object is shown while
// the player digs and hidden as soon as the player moves; two events on the "work" clip
// play the effect when the spade first bites and stop it near the end of the dig.
//
// The state machine (assets/animation/player.json) has the bool parameters "IsRun",
// "Work", "Idle" and "Walk", a state for each and a second layer with the carrying pose.
#pragma once

#include <string_view>

#include "platform/animation.h"
#include "platform/scene.h"

namespace relic {

class ParticleEffect;

class AnimatorController : public Component {
 public:
  // The state machine on the player's own object.
  Ref<Animator> animator;
  // The player digs at a site; moving clears it.
  bool working = false;
  // The player carries at least one find.
  bool haveFinds = false;
  // The player walks instead of running.
  bool walk = false;
  // The digging effect; its object shows while the player digs.
  Ref<ParticleEffect> workEffect;
  // The clip named "work", or none when the state machine lacks it.
  const AnimationClip* workClip = nullptr;
  // At 1.13 s into "work": the spade bites, the effect plays.
  ClipEvent evtStart;
  // At 5 s into "work": the dig winds down, the effect stops.
  ClipEvent evtEnd;

  // Seconds into "work" at which the effect plays and stops.
  static constexpr float kEffectStartTime = 1.13f;
  static constexpr float kEffectEndTime = 5.0f;

  // Finds the state machine and adds the effect's two events to its "work" clip.
  void OnStart() override;

  // The player moves: run (or walk), stop digging, and show or drop the carrying pose.
  void RunAnimation();
  // The player stands: idle, or dig while `working`.
  void IdleAnimation();
  // The walking parameters.
  void WalkAnimation();
  // The digging parameters, with the effect's object shown.
  void WorkAnimation();
  // The carrying pose on: layer 1 at full weight.
  void RunWithFindsAnimation();
  // The carrying pose off: layer 1 at no weight.
  void RunEmptyAnimation();
  // Plays the digging effect (clip event).
  void WorkingEffect();
  // Stops the digging effect (clip event).
  void StopWorkingEffect();

  // The first clip of the state machine's clip list with this name, or nullptr.
  static const AnimationClip* FindAnimation(const Animator& animator, std::string_view name);

  static void Reflect(TypeBuilder<AnimatorController>& t);

 private:
  // Sets the four movement parameters at once.
  void SetParameters(bool isRun, bool work, bool idle, bool walking);
};

}  // namespace relic
