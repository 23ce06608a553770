// Reaction pop-ups ("Wow!", "Great!") shown for a moment.
//
// `ShoveWow(type)` picks a pop-up, at random from the small or the big list, or the one
// fixed pop-up, and shows it for `TimeWaitWow` seconds of game time in the waiting routine
// "Shove". A new call hides the pop-up still showing at once and ends its wait, so the new
// one stays its full time. A word other than "small", "big" or "obj" shows the last pop-up
// again. An empty list, or an entry that no longer exists, shows nothing. The scene's
// controls and animations call `ShoveWow`; nothing in the game does.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/scene.h"

namespace relic {

class Wow : public Component {
 public:
  // The pop-up shown last, or to be shown next.
  Ref<SceneObject> CurWow;
  // Seconds a pop-up stays visible.
  float TimeWaitWow = 0.0f;
  std::vector<Ref<SceneObject>> ListSmallWow;
  std::vector<Ref<SceneObject>> ListBigWow;
  // The fixed pop-up.
  Ref<SceneObject> ObjWow;

  // Shows a pop-up of a kind ("small", "big", "obj") for TimeWaitWow seconds.
  void ShoveWow(const std::string& type);

  static void Reflect(TypeBuilder<Wow>& t);

 private:
  // Shows CurWow, waits TimeWaitWow seconds, then hides the pop-up current by then.
  Routine Shove();
};

}  // namespace relic
