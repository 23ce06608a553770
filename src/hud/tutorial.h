// One-time tutorial hints.
//
// `Tutorial` holds two hint overlays. `ShowTutor(x)` shows hint 1 or 2 the first time it
// is asked for on this installation, recording that in the store ("_tutor1", "_tutor2"),
// so a hint is never shown again, also after a restart. Every call, whether it showed a
// hint or not, first hides both hints and then hides them again 5 seconds of game time
// later; the waits are never cancelled, so the earliest wait still running decides when a
// hint shown later disappears. Both hints are hidden when the scene starts. The scene's
// controls and animations call these operations; nothing in the game does.
#pragma once

#include "platform/clock.h"
#include "platform/scene.h"

namespace relic {

class Tutorial : public Component {
 public:
  // Seconds of game time a hint stays up.
  static constexpr float kHintSeconds = 5.0f;

  Ref<SceneObject> _tutor1;
  Ref<SceneObject> _tutor2;

  // Hides both hints.
  void OnStart() override;

  // Shows hint `x` (1 or 2) if it was never shown, then hides both hints after 5 seconds.
  void ShowTutor(int x);
  // Hides both hints.
  void FalseTutor();

  static void Reflect(TypeBuilder<Tutorial>& t);

 private:
  // Waits 5 seconds, then hides both hints.
  Routine Wait();
};

}  // namespace relic
