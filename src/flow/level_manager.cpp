/*
 * Drives a level from a frozen clock through start to a win or loss, announcing each step through
 * events. A win or loss has two stages: an immediate one that reports the result and schedules the
 * second, and a late one that raises its own event and stops the clock again. Scene changes are
 * left to LevelLoader.
 */
#include "flow/level_manager.h"

#include "flow/sound_names.h"
#include "platform/world.h"

namespace relic {

void LevelManager::Reflect(TypeBuilder<LevelManager>& t) {
  t.Field("LevelLoader", &LevelManager::LevelLoader)
      .Field("_timeWaitLose", &LevelManager::_timeWaitLose)
      .Field("_timeWaitWin", &LevelManager::_timeWaitWin)
      .Operation("LevelStart", &LevelManager::LevelStart)
      .Operation("LevelWin", &LevelManager::LevelWin)
      .Operation("LevelLost", &LevelManager::LevelLost)
      .Operation("LoadNextLevel", &LevelManager::LoadNextLevel)
      .Operation("RestartScene", &LevelManager::RestartScene)
      .Operation("ClearProgress", &LevelManager::ClearProgress)
      .Operation("LateWin", &LevelManager::LateWin)
      .Operation("LateLost", &LevelManager::LateLost);
}
static const RegisterType<LevelManager> registered("LevelManager");

void LevelManager::OnCreate() {
  // One left by another world (a game that still lives beside this one) counts as none.
  if (!Instance || &Instance->GetWorld() != &GetWorld()) Instance = this;
  // Every level manager freezes the clock, registered or not.
  Clock().timeScale = 0.0f;
}

void LevelManager::LevelStart() {
  // The clock is already running when the OnLevelStart handlers are called.
  Clock().timeScale = 1.0f;
  Haptics().Success();
  OnLevelStart.Raise();
  Analytics().Progression(ProgressionStatus::Start, std::to_string(LevelLoader->NumLevel()));
}

void LevelManager::LevelWin() {
  Haptics().Success();
  OnLevelWin.Raise();
  Analytics().Progression(ProgressionStatus::Complete, std::to_string(LevelLoader->NumLevel()));
  // This name matches the operation registered in Reflect, so rename both together.
  CallLater("LateWin", _timeWaitWin);
}

void LevelManager::LateWin() {
  OnLateWin.Raise();
  // Stopped here and not in LevelWin, because the delay counts game time and would not elapse on a
  // frozen clock.
  Clock().timeScale = 0.0f;
}

void LevelManager::LevelLost() {
  Haptics().Failure();
  Audio().Play(sounds::LevelLost);
  OnLevelLost.Raise();
  Analytics().Progression(ProgressionStatus::Fail, std::to_string(LevelLoader->NumLevel()));
  CallLater("LateLost", _timeWaitLose);
}

void LevelManager::LateLost() {
  OnLateLost.Raise();
  Clock().timeScale = 0.0f;
}

void LevelManager::LoadNextLevel() { LevelLoader->LoadNextLevel(); }

void LevelManager::RestartScene() { LevelLoader->RestartScene(); }

// Erased counters read 0, so a LoadNextLevel straight after this raises both to 1 and picks index
// 0.
void LevelManager::ClearProgress() { Storage().EraseAll(); }

}  // namespace relic
