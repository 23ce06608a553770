/*
 * Passes a shell's gamepad, surface size and visibility on to the shared input and screen state
 * and the given world.
 */
#include "app/shell.h"

#include <glm/geometric.hpp>

#include "platform/input.h"
#include "platform/screen.h"
#include "platform/world.h"

namespace relic {

void GamepadFeed::Feed(const GamepadReading& pad) {
  const glm::vec2 dpad(static_cast<float>(pad.right) - static_cast<float>(pad.left),
                       static_cast<float>(pad.up) - static_cast<float>(pad.down));
  glm::vec2 steer = pad.connected ? pad.leftStick : glm::vec2(0.0f);
  // Up with right gives (1, 1), scaled to about (0.71, 0.71); opposite directions cancel to zero,
  // which leaves the stick steering.
  if (pad.connected && dpad != glm::vec2(0.0f)) steer = glm::normalize(dpad);
  Input::SetGamepadStick(steer.x, steer.y);
  // A disconnected pad counts as A released, so reconnecting with A held confirms again.
  const bool aDown = pad.connected && pad.a;
  if (aDown && !aWasDown_) Input::Confirm();
  aWasDown_ = aDown;
}

bool FollowScreen(int width, int height, float pixelRatio) {
  if (width <= 0 || height <= 0) return false;
  ScreenInfo& screen = Screen();
  // Compared before the old size is overwritten; a new ratio alone does not count.
  const bool resized = screen.width != width || screen.height != height;
  screen.width = width;
  screen.height = height;
  screen.pixelRatio = pixelRatio;
  Input::Joystick().radius = 80.0f * pixelRatio;
  Input::tapSlop = 10.0f * pixelRatio;
  return resized;
}

void SetAppHidden(World& world, bool hidden) {
  world.social.SetAppShown(!hidden);
  world.audio.SetSuspended(hidden);
  if (hidden) world.store().Flush();
}

}  // namespace relic
