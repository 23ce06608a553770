/*
 * Reloads the active scene by name, leaving the choice of scene independent of the stored level
 * counters.
 */
#include "flow/restart.h"

#include "platform/scene_loading.h"
#include "platform/world.h"

namespace relic {

void Restart::Reflect(TypeBuilder<Restart>& t) {
  t.Operation("RestartScene", &Restart::RestartScene).Operation("ClearPrefs", &Restart::ClearPrefs);
}
static const RegisterType<Restart> registered("Restart");

void Restart::RestartScene() { LoadScene(ActiveSceneName()); }

void Restart::ClearPrefs() {
  // Erasing comes first, so the reloaded scene finds the keys absent.
  Storage().EraseAll();
  RestartScene();
}

}  // namespace relic
