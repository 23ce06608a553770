#include "flow/start_game.h"

#include "platform/log.h"
#include "platform/world.h"

namespace relic {

void StartGame::Reflect(TypeBuilder<StartGame>& t) { t.Field("LevelLoader", &StartGame::LevelLoader); }
static const RegisterType<StartGame> registered("StartGame");

void StartGame::OnCreate() {
  Analytics().Initialize();
  // The callbacks outlive this component (the start-up scene is left at once), so they
  // are static and touch only the clock and the SDK.
  if (Social().IsInitialized())
    Social().ActivateApp();
  else
    Social().Init(&StartGame::InitCallback, &StartGame::OnHideGame, {});
  LevelLoader->StartGame();
}

void StartGame::InitCallback() {
  if (Social().IsInitialized())
    Social().ActivateApp();
  else
    Log::Info("Social SDK failed to initialise");
}

void StartGame::OnHideGame(bool isGameShown) { Clock().timeScale = isGameShown ? 1.0f : 0.0f; }

}  // namespace relic
