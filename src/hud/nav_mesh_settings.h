// Keeps the navigation mesh of a walkable surface in step with the level.
//
// Sits on the object that carries the `NavSurface`. When the scene starts it builds the
// surface's mesh in full; then, when `_isUpdate` is on, every `_timeUpdate` seconds of game
// time (so never while the clock is frozen) it asks the surface to refresh its data in the
// background and adds the data to the navigation system. It never waits for a refresh to
// finish; one asked for while another runs simply replaces the queued one. A period of 0 or
// less asks for a refresh every frame.
#pragma once

#include "platform/navmesh.h"
#include "platform/scene.h"

namespace relic {

class NavMeshSettings : public Component {
 public:
  bool _isUpdate = false;
  float _timeUpdate = 0.0f;
  float _timerUpdate = 0.0f;
  Ref<NavSurface> _surface;

  void OnStart() override;
  void OnFrame() override;

  static void Reflect(TypeBuilder<NavMeshSettings>& t);

 private:
  void UpdateNavMesh();
};

}  // namespace relic
