#include "player/character_control.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "flow/level_manager.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "player/animator_controller.h"
#include "player/character_status.h"

namespace relic {

void CharacterControl::Reflect(TypeBuilder<CharacterControl>& t) {
  t.Field("_playerSpeed", &CharacterControl::_playerSpeed)
      .Field("_rotationSpeed", &CharacterControl::_rotationSpeed)
      .Field("canMove", &CharacterControl::canMove)
      .Field("carOutPosition", &CharacterControl::carOutPosition)
      .Field("timerTeleport", &CharacterControl::timerTeleport)
      .Field("time", &CharacterControl::time)
      .Field("teleporting", &CharacterControl::teleporting)
      // uIController joins these once the screen fade's component is registered.
      .Operation("Teleporting", &CharacterControl::Teleporting)
      .Operation("ChangePosition", &CharacterControl::ChangePosition)
      .Operation("GetOutCar", &CharacterControl::GetOutCar);
}
static const RegisterType<CharacterControl> registered("CharacterControl");

void CharacterControl::OnCreate() {
  if (!Instance) {
    Instance = this;
    return;
  }
  Log::Error("Double script CharacterControl on " + Instance->Object().name + " & " + Object().name);
}

void CharacterControl::OnStart() {
  CharacterStatus& status = *CharacterStatus::Instance;
  status.ArriveCar.Add(this, &CharacterControl::GetOutCar);
  status.OutCar.Add(this, &CharacterControl::ChangePosition);
  _rb = Get<RigidBody>();
  _anim = Get<AnimatorController>();
}

void CharacterControl::OnFrame() {
  if (_isDead) return;
  if (canMove) Move();
  if (GetTransform().Position().y < kKillHeight) {
    _isDead = true;
    LevelManager::Instance->LevelLost();
  }
  if (teleporting) {
    if (time < timerTeleport) {
      time += Clock().frameTime;
    } else {
      Teleporting();
    }
  }
}

void CharacterControl::Move() {
  const float h = Input::Axis(HorizontalAxis);
  const float v = Input::Axis(VerticalAxis);
  if (h == 0.0f && v == 0.0f) {
    _anim->IdleAnimation();
    return;
  }
  _anim->RunAnimation();
  _temp.x = h;
  _temp.z = v;
  const float dt = Clock().frameTime;
  Transform& transform = GetTransform();
  _rb->MoveTo(transform.Position() + _temp * dt * _playerSpeed);

  const float length = glm::length(_temp);
  if (length == 0.0f) return;
  const glm::vec3 direction = _temp / length;
  // A fraction of 1 or more reaches the target in this frame.
  const float fraction = std::clamp(_rotationSpeed * dt, 0.0f, 1.0f);
  transform.localRotation = glm::slerp(transform.localRotation, LookRotation(direction), fraction);
}

// --- the car trip ----------------------------------------------------------------------
// The trip's steps are filled in by the car trip; until then boarding, the end of the wait
// and arrival do nothing, which leaves joystick movement and the fall check untouched.

void CharacterControl::GetInCar(SceneObject& teleport) { (void)teleport; }

void CharacterControl::Teleporting() {}

void CharacterControl::ChangePosition() {}

void CharacterControl::GetOutCar() {}

}  // namespace relic
