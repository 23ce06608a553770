#include "flow/level_loader.h"

#include <limits>

#include "flow/stored_keys.h"
#include "platform/log.h"
#include "platform/scene_loading.h"
#include "platform/world.h"

namespace relic {
namespace {

// The counters only ever grow by one; at the top of the range they stay put instead of
// wrapping into negative numbers.
int Increment(int value) {
  return value == std::numeric_limits<int>::max() ? value : value + 1;
}

}  // namespace

void LevelLoader::Reflect(TypeBuilder<LevelLoader>& t) { t.Field("NameScene", &LevelLoader::NameScene); }
static const RegisterType<LevelLoader> registered("LevelLoader");

int LevelLoader::NumLevel() const { return Storage().GetInt(keys::NumLevel); }
void LevelLoader::SetNumLevel(int value) { Storage().SetInt(keys::NumLevel, value); }
int LevelLoader::NumScene() const { return Storage().GetInt(keys::NumScene); }
void LevelLoader::SetNumScene(int value) { Storage().SetInt(keys::NumScene, value); }

void LevelLoader::StartGame() {
  if (NumLevel() == 0) SetNumLevel(1);
  if (NumScene() == 0) SetNumScene(1);
  LoadScene();
}

int LevelLoader::SceneIndex(int numScene, int sceneCount) {
  if (sceneCount <= 0 || numScene < 1) return -1;
  return numScene <= sceneCount ? numScene - 1 : (numScene - 1) % sceneCount;
}

void LevelLoader::LoadScene() {
  const int count = static_cast<int>(NameScene.size());
  const int index = SceneIndex(NumScene(), count);
  Log::Info("Load Scene Number " + std::to_string(index) + "Level Number " +
            std::to_string(NumLevel()));
  // A scene number below 1 or an empty list points outside the list: nothing is loaded.
  if (index < 0) {
    Log::Error("Scene number " + std::to_string(NumScene()) + " is outside the scene list of " +
               std::to_string(count) + " scenes; no scene is loaded");
    return;
  }
  relic::LoadScene(NameScene[static_cast<size_t>(index)]);
}

void LevelLoader::LoadNextLevel() {
  SetNumLevel(Increment(NumLevel()));
  SetNumScene(Increment(NumScene()));
  LoadScene();
}

void LevelLoader::RestartScene() { relic::LoadScene(ActiveSceneName()); }

}  // namespace relic
