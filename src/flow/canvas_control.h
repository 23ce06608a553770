// The four screen panels of a level: menu, in game, won and lost, one shown at a time
// according to the level events. Its LevelStart and LoadNextLevel are the targets of the
// panels' buttons.
#pragma once

#include "platform/scene.h"

namespace relic {

class CanvasControl : public Component {
 public:
  // The global instance: the first one created in a world keeps it (one destroyed, or of
  // another world, counts as none).
  static inline Ref<CanvasControl> Instance;

  void OnCreate() override;
  void OnStart() override;

  // Button target: starts the level.
  void LevelStart();
  // Button target: loads the next level.
  void LoadNextLevel();
  // Shows the in-game panel.
  void OnLevelStart();
  // Shows the win panel (on the late win).
  void OnLevelWin();
  // Shows the lost panel (on the late loss).
  void OnLevelLost();

  static void Reflect(TypeBuilder<CanvasControl>& t);

 private:
  void FalsePanels();

  Ref<SceneObject> _panelMenu;
  Ref<SceneObject> _panelInGame;
  Ref<SceneObject> _panelWin;
  Ref<SceneObject> _panelLost;
};

}  // namespace relic
