// The hub of a level's life.
//
// One per game scene. It freezes the game clock from its creation until the level is
// started, raises the level events, pulses the haptics, reports progression to analytics,
// shows the late win and loss after their delays (on game time) and passes requests for
// the next level, a restart or an erase on to the scene list and the store.
#pragma once

#include "flow/level_loader.h"
#include "platform/event.h"
#include "platform/scene.h"

namespace relic {

class LevelManager : public Component {
 public:
  // The global instance: the first one created in a world keeps it (one destroyed, or of
  // another world, counts as none).
  static inline Ref<LevelManager> Instance;

  Event<> OnLevelStart;
  Event<> OnLevelWin;
  Event<> OnLateWin;
  Event<> OnLevelLost;
  Event<> OnLateLost;

  Asset<relic::LevelLoader> LevelLoader;
  float _timeWaitLose = 0.0f;
  float _timeWaitWin = 0.0f;

  void OnCreate() override;

  // Starts the level: the clock runs.
  void LevelStart();
  // Wins the level; the win panel follows after _timeWaitWin seconds of game time.
  void LevelWin();
  // Loses the level; the lost panel follows after _timeWaitLose seconds of game time.
  void LevelLost();
  // Loads the next level of the scene list.
  void LoadNextLevel();
  // Loads the active scene again.
  void RestartScene();
  // Erases every stored key without loading a scene.
  void ClearProgress();

  static void Reflect(TypeBuilder<LevelManager>& t);

 private:
  void LateWin();
  void LateLost();
};

}  // namespace relic
