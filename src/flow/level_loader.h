// The scene list and the two level counters.
//
// `LevelLoader` is a data asset (assets/data/LevelLoader.json) shared by every component
// that names "$LevelLoader". It holds the game scenes in order of play; the level number
// and the scene number live only in the store, read and written on every access. The
// scene number keeps growing and is wrapped onto the list at each load, so the scenes are
// played in a cycle.
#pragma once

#include <string>
#include <vector>

#include "platform/reflect.h"

namespace relic {

class LevelLoader : public DataAsset {
 public:
  std::vector<std::string> NameScene;

  // The current level, from 1; 0 while never stored.
  int NumLevel() const;
  void SetNumLevel(int value);
  // The position of the current scene in NameScene, from 1 and not wrapped.
  int NumScene() const;
  void SetNumScene(int value);

  // Puts the counters at 1 where they are absent, then loads the scene they point to.
  void StartGame();
  // Loads the scene NumScene points to, wrapped onto the list, and logs it.
  void LoadScene();
  // Advances both counters and loads the next scene.
  void LoadNextLevel();
  // Loads the active scene again; the counters stay.
  void RestartScene();

  // The zero-based index into NameScene for a scene number, or -1 when it falls outside.
  static int SceneIndex(int numScene, int sceneCount);

  static void Reflect(TypeBuilder<LevelLoader>& t);
};

}  // namespace relic
