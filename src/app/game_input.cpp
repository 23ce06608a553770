/*
 * Gives the world a callback that drains the queued taps.
 */
#include "app/game_input.h"

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace relic {

void InstallGameInput(World& world) {
  // Captures by reference, so the world must stay at this address.
  world.input = [&world] {
    glm::vec2 point;
    while (Input::PopTap(point))
      if (!HandleUiTap(world, point)) DispatchTap(world, point);
    if (Input::PopConfirm()) HandleUiConfirm(world);
  };
}

}  // namespace relic
