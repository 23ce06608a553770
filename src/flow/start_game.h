// The start-up scene's one behaviour: initialise the SDKs and load the game scene that the
// stored progress points to, all from its creation call.
#pragma once

#include <memory>

#include "flow/level_loader.h"
#include "platform/scene.h"

namespace relic {

class StartGame : public Component {
 public:
  Asset<relic::LevelLoader> LevelLoader;

  void OnCreate() override;
  // The social SDK's completion callback.
  static void InitCallback();
  // The social SDK's hide callback: freezes the game clock while the game is hidden.
  static void OnHideGame(bool isGameShown);

  static void Reflect(TypeBuilder<StartGame>& t);
};

}  // namespace relic
