#include "player/cam_follower.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <stdexcept>
#include <string>

#include "flow/level_manager.h"
#include "platform/camera.h"
#include "platform/effects.h"
#include "platform/world.h"

namespace relic {

namespace {

// A fraction for an interpolation, limited to 0..1.
float Fraction(float t) { return std::clamp(t, 0.0f, 1.0f); }

// Interpolates between two angles in degrees the shorter way around the circle.
float LerpAngle(float from, float to, float t) {
  float delta = std::fmod(to - from, 360.0f);
  if (delta < 0.0f) delta += 360.0f;
  if (delta > 180.0f) delta -= 360.0f;
  return from + delta * Fraction(t);
}

// `from` moved straight towards `to` by at most `maxDistance`.
glm::vec3 MoveTowards(glm::vec3 from, glm::vec3 to, float maxDistance) {
  const glm::vec3 way = to - from;
  const float length = glm::length(way);
  if (length <= maxDistance || length == 0.0f) return to;
  return from + way / length * std::max(maxDistance, 0.0f);
}

// `from` turned towards `to` by at most `maxDegrees`.
glm::quat RotateTowards(glm::quat from, glm::quat to, float maxDegrees) {
  const float cosHalf = std::min(std::abs(glm::dot(from, to)), 1.0f);
  const float angle = glm::degrees(2.0f * std::acos(cosHalf));
  if (angle <= maxDegrees || angle == 0.0f) return to;
  return glm::slerp(from, to, std::max(maxDegrees, 0.0f) / angle);
}

}  // namespace

void CamFollower::Reflect(TypeBuilder<CamFollower>& t) {
  t.Field("_typeCam", &CamFollower::_typeCam)
      .Field("Target", &CamFollower::Target)
      .Field("_distance", &CamFollower::_distance)
      .Field("_height", &CamFollower::_height)
      .Field("_heightDamping", &CamFollower::_heightDamping)
      .Field("_rotationDamping", &CamFollower::_rotationDamping)
      .Field("_speedVector", &CamFollower::_speedVector)
      .Field("_vectorY", &CamFollower::_vectorY)
      .Field("_vectorZ", &CamFollower::_vectorZ)
      .Field("_vectorX", &CamFollower::_vectorX)
      .Field("_vectorXFrom0", &CamFollower::_vectorXFrom0)
      .Field("_landscapeDistance", &CamFollower::_landscapeDistance)
      .Field("_lookAtTarget", &CamFollower::_lookAtTarget)
      .Field("_speedMovePoint", &CamFollower::_speedMovePoint)
      .Field("_speedRotatePoint", &CamFollower::_speedRotatePoint)
      .Field("_dropTarget", &CamFollower::_dropTarget)
      .Field("_particleWin", &CamFollower::_particleWin)
      .Operation("SetStop", &CamFollower::SetStop)
      .Operation("OnLevelWin", &CamFollower::OnLevelWin)
      .Operation("OnLevelLost", &CamFollower::OnLevelLost);
}
static const RegisterType<CamFollower> registered("CamFollower");

void CamFollower::OnCreate() { Instance = this; }

void CamFollower::OnStart() {
  LevelManager& level = *LevelManager::Instance;
  level.OnLevelWin.Add(this, &CamFollower::OnLevelWin);
  level.OnLevelLost.Add(this, &CamFollower::OnLevelLost);
}

void CamFollower::SetStop() {
  if (_dropTarget) Target.Reset();
}

void CamFollower::OnLevelWin() {
  if (ParticleEffect* effect = _particleWin.Get()) effect->Play();
}

void CamFollower::OnLevelLost() { SetStop(); }

void CamFollower::OnLateFrame() {
  Transform* target = Target.Get();
  if (!target) return;
  switch (_typeCam) {
    case relic::TypeCam::NotWork: return;
    case relic::TypeCam::Follower: MoveFollow(*target); return;
    case relic::TypeCam::Vector: MoveVector(*target); return;
    case relic::TypeCam::MovePoint: MovePoint(*target); return;
  }
  throw std::out_of_range("TypeCam value " + std::to_string(static_cast<int>(_typeCam)) +
                          " has no case");
}

void CamFollower::MoveFollow(Transform& target) {
  const float dt = Clock().frameTime;
  Transform& self = GetTransform();
  const glm::vec3 targetPosition = target.Position();

  const float wantedHeading = target.EulerAngles().y;
  const float wantedHeight = targetPosition.y + _height;
  const float heading = LerpAngle(self.EulerAngles().y, wantedHeading, _rotationDamping * dt);
  const float height =
      glm::mix(self.Position().y, wantedHeight, Fraction(_heightDamping * dt));

  const glm::quat turn = glm::angleAxis(glm::radians(heading), glm::vec3(0.0f, 1.0f, 0.0f));
  glm::vec3 position = targetPosition - turn * glm::vec3(0.0f, 0.0f, 1.0f) * _distance;
  position.y = height;
  self.SetPosition(position);
  self.LookAt(targetPosition);
}

void CamFollower::MoveVector(Transform& target) {
  Transform& self = GetTransform();
  const glm::vec3 targetPosition = target.Position();
  _temp = glm::vec3(_vectorXFrom0 ? _vectorX : targetPosition.x + _vectorX,
                    targetPosition.y + _vectorY, targetPosition.z - _vectorZ);
  // A landscape screen sees more to the sides: the camera keeps its own distance there.
  if (Camera::ScreenAspect() > 1.0f) {
    const glm::vec3 offset = _temp - targetPosition;
    _temp = targetPosition + glm::vec3(_vectorXFrom0 ? offset.x : offset.x * _landscapeDistance,
                                       offset.y * _landscapeDistance, offset.z * _landscapeDistance);
  }
  // `_speedVector` times the physics step length is the share of the way covered in one
  // step's worth of real time; the share of a frame follows from the frame's real length,
  // so the camera trails a running player by the same distance at any frame rate, and it
  // goes on settling while the clock is frozen.
  const float stepShare = Fraction(_speedVector * Clock().physicsStep);
  const float frames = std::min(Clock().realFrameTime, Clock().maxFrameTime) / Clock().physicsStep;
  const float share = stepShare >= 1.0f ? 1.0f : 1.0f - std::pow(1.0f - stepShare, frames);
  self.SetPosition(glm::mix(self.Position(), _temp, share));
  if (_lookAtTarget) self.LookAt(targetPosition);
}

void CamFollower::MovePoint(Transform& target) {
  const float dt = Clock().frameTime;
  Transform& self = GetTransform();
  self.SetPosition(MoveTowards(self.Position(), target.Position(), _speedMovePoint * dt));
  self.SetRotation(RotateTowards(self.Rotation(), target.Rotation(), _speedRotatePoint * dt));
}

}  // namespace relic
