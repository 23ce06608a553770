// Button targets that restart the scene, optionally after erasing every stored key.
#pragma once

#include "platform/scene.h"

namespace relic {

class Restart : public Component {
 public:
  // Loads the active scene again.
  void RestartScene();
  // Erases the saved progress, then restarts the scene.
  void ClearPrefs();

  static void Reflect(TypeBuilder<Restart>& t);
};

}  // namespace relic
