/*
 * Moves the car with two tweens chained through the status hub: the first one's completion calls
 * the hub, whose OutCar event brings in ChangePosition for the second. toMuseum carries over
 * between trips and selects the leg. OnStart has to run first, since it attaches both handlers and
 * finds the animator that InCar switches on.
 */
#include "travel/car.h"

#include "flow/sound_names.h"
#include "platform/animation.h"
#include "platform/effects.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "player/character_status.h"

namespace relic {

void CarsControl::Reflect(TypeBuilder<CarsControl>& t) {
  t.Field("carStartPosition", &CarsControl::carStartPosition)
      .Field("carEndPosition", &CarsControl::carEndPosition)
      .Field("type", &CarsControl::type);
}

void Car::Reflect(TypeBuilder<Car>& t) {
  t.Field("cars", &Car::cars)
      .Field("toMuseum", &Car::toMuseum)
      .Field("smockEffect", &Car::smockEffect)
      .Field("moveDistance", &Car::moveDistance)
      .Field("moveDuration", &Car::moveDuration);
}
static const RegisterType<Car> registered("Car");

void Car::OnStart() {
  CharacterStatus& status = *CharacterStatus::Instance;
  status.InCar.Add(this, &Car::InCar);
  status.OutCar.Add(this, &Car::ChangePosition);
  animator = Get<Animator>();
  animator->enabled = false;
}

void Car::InCar() {
  smockEffect->Play();
  Audio().Play(sounds::CarLeaving);
  animator->enabled = true;
  const Ref<Car> self(this);
  Tweens()
      .LocalX(GetTransform(), GetTransform().Position().x - moveDistance, moveDuration)
      .OnComplete([self] {
        // ChangePosition runs within this call and starts the smoke again, so the Stop has to come
        // after it.
        CharacterStatus::Instance->GetOutCar();
        // The car is on its next leg by now; it drives there without smoke.
        self->smockEffect->Stop();
      });
}

void Car::ChangePosition() {
  smockEffect->Play();
  // Flipped before the lookup: the first trip turns false into true and takes entry 1. The at()
  // call throws if the scene filled in too few legs.
  toMuseum = !toMuseum;
  const CarsControl& leg = cars.at(toMuseum ? kLegToMuseum : kLegToDigArea);
  Transform& transform = GetTransform();
  transform.SetPosition(leg.carStartPosition->Position());
  transform.SetRotation(leg.carStartPosition->Rotation());
  Tweens()
      .LocalX(transform, leg.carEndPosition->Position().x, moveDuration)
      .OnComplete([] {
        Audio().Play(sounds::CarArriving);
        CharacterStatus::Instance->ArrivingCar();
      });
}

}  // namespace relic
