/*
 * Shows one panel at a time by hiding all four and then activating the one wanted. Button presses
 * are passed on to LevelManager, and the panels change only when its events come back: LevelStart
 * leads to OnLevelStart here through the event, not by a direct call.
 */
#include "flow/canvas_control.h"

#include "flow/level_manager.h"
#include "platform/log.h"

namespace relic {

void CanvasControl::Reflect(TypeBuilder<CanvasControl>& t) {
  t.Field("_panelMenu", &CanvasControl::_panelMenu)
      .Field("_panelInGame", &CanvasControl::_panelInGame)
      .Field("_panelWin", &CanvasControl::_panelWin)
      .Field("_panelLost", &CanvasControl::_panelLost)
      .Operation("LevelStart", &CanvasControl::LevelStart)
      .Operation("LoadNextLevel", &CanvasControl::LoadNextLevel)
      .Operation("OnLevelStart", &CanvasControl::OnLevelStart)
      .Operation("OnLevelWin", &CanvasControl::OnLevelWin)
      .Operation("OnLevelLost", &CanvasControl::OnLevelLost);
}
static const RegisterType<CanvasControl> registered("CanvasControl");

void CanvasControl::OnCreate() {
  // One left by another world (a game that still lives beside this one) counts as none.
  if (!Instance || &Instance->GetWorld() != &GetWorld()) Instance = this;
}

void CanvasControl::OnStart() {
  FalsePanels();
  _panelMenu->SetActive(true);
  // LevelManager sets its Instance in OnCreate, so it has to exist before this runs.
  LevelManager& level = *LevelManager::Instance;
  level.OnLevelStart.Add(this, &CanvasControl::OnLevelStart);
  // Listening to the late events keeps the in-game panel up until the delay after a win or loss
  // has run out.
  level.OnLateWin.Add(this, &CanvasControl::OnLevelWin);
  level.OnLateLost.Add(this, &CanvasControl::OnLevelLost);
}

void CanvasControl::LevelStart() { LevelManager::Instance->LevelStart(); }

void CanvasControl::LoadNextLevel() { LevelManager::Instance->LoadNextLevel(); }

// Leaves no panel active, so a caller shows its own panel after this call, not before.
void CanvasControl::FalsePanels() {
  _panelMenu->SetActive(false);
  _panelInGame->SetActive(false);
  _panelWin->SetActive(false);
  _panelLost->SetActive(false);
}

void CanvasControl::OnLevelStart() {
  FalsePanels();
  _panelInGame->SetActive(true);
}

void CanvasControl::OnLevelWin() {
  Log::Info("Level Win");
  FalsePanels();
  _panelWin->SetActive(true);
}

void CanvasControl::OnLevelLost() {
  Log::Info("Level Lost");
  FalsePanels();
  _panelLost->SetActive(true);
}

}  // namespace relic
