#include "hud/nav_mesh_settings.h"

#include "platform/world.h"

namespace relic {

void NavMeshSettings::Reflect(TypeBuilder<NavMeshSettings>& t) {
  t.Field("_isUpdate", &NavMeshSettings::_isUpdate)
      .Field("_timeUpdate", &NavMeshSettings::_timeUpdate)
      .Field("_timerUpdate", &NavMeshSettings::_timerUpdate);
}
static const RegisterType<NavMeshSettings> registered("NavMeshSettings");

void NavMeshSettings::OnStart() {
  _surface = Get<NavSurface>();
  _surface->BuildNavMesh();
}

void NavMeshSettings::OnFrame() {
  if (!_isUpdate) return;
  _timerUpdate += Clock().frameTime;
  if (_timerUpdate >= _timeUpdate) {
    _timerUpdate = 0.0f;
    UpdateNavMesh();
  }
}

// The refresh runs in the background; its handle is not kept, nothing waits for it.
void NavMeshSettings::UpdateNavMesh() {
  _surface->UpdateNavMesh();
  _surface->AddData();
}

}  // namespace relic
