#include "player/character_control.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "digging/finds_controller.h"
#include "flow/level_manager.h"
#include "hud/in_game_ui_controller.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "player/animator_controller.h"
#include "player/character_status.h"
#include "player/costume_controller.h"
#include "travel/teleport_controller.h"

namespace relic {

void CharacterControl::Reflect(TypeBuilder<CharacterControl>& t) {
  t.Field("_playerSpeed", &CharacterControl::_playerSpeed)
      .Field("_rotationSpeed", &CharacterControl::_rotationSpeed)
      .Field("canMove", &CharacterControl::canMove)
      .Field("carOutPosition", &CharacterControl::carOutPosition)
      .Field("uIController", &CharacterControl::uIController)
      .Field("timerTeleport", &CharacterControl::timerTeleport)
      .Field("time", &CharacterControl::time)
      .Field("teleporting", &CharacterControl::teleporting)
      .Operation("Teleporting", &CharacterControl::Teleporting)
      .Operation("ChangePosition", &CharacterControl::ChangePosition)
      .Operation("GetOutCar", &CharacterControl::GetOutCar);
}
static const RegisterType<CharacterControl> registered("CharacterControl");

void CharacterControl::OnCreate() {
  // One left by another world (a game that still lives beside this one) counts as none.
  if (!Instance || &Instance->GetWorld() != &GetWorld()) {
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
  transform.SetLocalRotation(glm::slerp(transform.LocalRotation(), LookRotation(direction), fraction));
}

// --- the car trip ----------------------------------------------------------------------

void CharacterControl::GetInCar(SceneObject& teleport) {
  onTrip_ = true;
  canMove = false;
  TeleportController& stop = *Ref<TeleportController>(teleport.Get<TeleportController>());
  carOutPosition = stop.GetArrivalPosition();
  SetContacts(false);
  const Ref<CharacterControl> self(this);
  Tweens()
      .Move(*_rb, teleport.transform.Position(), kBoardingDuration)
      .OnComplete([self] { self->ReachedStop(); });
}

void CharacterControl::ReachedStop() {
  _anim->IdleAnimation();
  teleporting = true;
}

void CharacterControl::Teleporting() {
  teleporting = false;
  FindsController& rig = *FindsController::Instance;
  rig.costumeController->OffCostumes();
  rig.SwitchFinds();
  CharacterStatus::Instance->GetInCar();
  time = 0.0f;
}

void CharacterControl::ChangePosition() {
  // OutCar raised before any trip (the screen fade can raise it) has no arrival point.
  if (!carOutPosition) return;
  GetTransform().SetPosition(carOutPosition->Position());
}

void CharacterControl::GetOutCar() {
  // Only the player who boarded gets out: outside a trip there is no hidden body or stack
  // to bring back, and flipping them would hide the stack and swap the costumes for nothing.
  if (!onTrip_) return;
  onTrip_ = false;
  SetContacts(true);
  // Facing the arrival point in the ground plane: the player stands on it, so this keeps
  // the player upright even when the body has settled a little below or above the point.
  Transform& transform = GetTransform();
  glm::vec3 toArrival = carOutPosition->Position() - transform.Position();
  toArrival.y = 0.0f;
  transform.SetRotation(LookRotation(toArrival));
  FindsController& rig = *FindsController::Instance;
  rig.SwitchFinds();
  rig.costumeController->ChangeCostume();
  canMove = true;
}

void CharacterControl::SetContacts(bool on) {
  Ref<CapsuleCollider>(Get<CapsuleCollider>())->enabled = on;
}

}  // namespace relic
