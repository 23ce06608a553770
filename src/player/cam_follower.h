// The camera rig: the camera follows a target, normally the player.
//
// `CamFollower` sits on the camera and, after every component's frame update (so it sees
// where the player stands in this frame), moves the camera after `Target` in the mode the
// scene chose:
//   - `NotWork`: the camera stays where it is;
//   - `Follower`: the camera hangs `_distance` behind the target and `_height` above it,
//     its heading and height catching up with the target's at damped rates (game time, so
//     both freeze at time scale 0 while the camera keeps its place behind the target);
//   - `Vector`: the camera slides towards a fixed offset from the target, covering the
//     share `_speedVector` x the physics step length of the way in every physics step's
//     worth of real time (exponential smoothing by the frame's real length, so the camera
//     trails the player alike at any frame rate and keeps settling while the level waits
//     behind its menu with the clock stopped); on a landscape screen the offset is scaled
//     by `_landscapeDistance`;
//   - `MovePoint`: the camera chases the target's own position and rotation at capped
//     speeds (game time).
// An unset or destroyed target leaves the camera standing still. On a win the rig plays
// its particle effect; on a loss it lets go of the target for good when `_dropTarget` is
// set, so the camera stays where it was while the player falls.
//
// `CanvasRotation`, in canvas_rotation.h, is the billboard that turns world labels to the
// camera.
#pragma once

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>

#include "platform/scene.h"

namespace relic {

class ParticleEffect;

// How the camera follows its target.
enum class TypeCam : int32_t { NotWork = 0, Follower = 1, Vector = 2, MovePoint = 3 };

template <>
struct EnumNames<TypeCam> {
  static constexpr std::array<std::string_view, 4> names{"NotWork", "Follower", "Vector",
                                                         "MovePoint"};
};

class CamFollower : public Component {
 public:
  // The global instance: the last one created takes it.
  static inline Ref<CamFollower> Instance;

  // The mode.
  relic::TypeCam _typeCam = relic::TypeCam::NotWork;
  // The followed transform.
  Ref<Transform> Target;

  // Follower: distance behind the target and height above it, world units.
  float _distance = 2.0f;
  float _height = 2.0f;
  // Follower: rates at which the camera's height and heading catch up, per second.
  float _heightDamping = 2.0f;
  float _rotationDamping = 0.6f;

  // Vector: rate of approach to the goal, per physics step length.
  float _speedVector = 0.0f;
  // Vector: goal height above the target and distance from it towards -Z.
  float _vectorY = 10.0f;
  float _vectorZ = 10.0f;
  // Vector: goal offset from the target along X, or the goal's X itself (_vectorXFrom0).
  float _vectorX = 0.0f;
  bool _vectorXFrom0 = false;
  // Vector: the offset is scaled by this on a screen wider than tall.
  float _landscapeDistance = 1.0f;
  // Vector: the camera turns to look at the target.
  bool _lookAtTarget = false;

  // MovePoint: move speed (world units per second) and turn speed (degrees per second).
  float _speedMovePoint = 0.0f;
  float _speedRotatePoint = 0.0f;

  // Let go of the target when the level is lost.
  bool _dropTarget = false;
  // Played on a win; optional.
  Ref<ParticleEffect> _particleWin;

  // Vector: the goal position of the current frame.
  glm::vec3 _temp{0.0f};

  // Chooses the mode (the write-only property TypeCam).
  void SetTypeCam(relic::TypeCam value) { _typeCam = value; }
  // Lets go of the target when _dropTarget is set.
  void SetStop();
  // Handler of the level's win: plays the win effect.
  void OnLevelWin();
  // Handler of the level's loss: the same as SetStop.
  void OnLevelLost();

  // Takes the global slot.
  void OnCreate() override;
  // Adds the win and loss handlers to the global LevelManager's events.
  void OnStart() override;
  // One step of the chosen mode; a mode outside the enumeration raises std::out_of_range.
  void OnLateFrame() override;

  static void Reflect(TypeBuilder<CamFollower>& t);

 private:
  void MoveFollow(Transform& target);
  void MoveVector(Transform& target);
  void MovePoint(Transform& target);
};

}  // namespace relic
