/*
 * Turns a tap into one level manager call, chosen by a field that the reflected scene data can
 * set.
 */
#include "flow/test_core.h"

#include <stdexcept>
#include <string>

#include "flow/level_manager.h"

namespace relic {

void TestCore::Reflect(TypeBuilder<TestCore>& t) {
  t.Field("TypeButton", &TestCore::TypeButton).Operation("OnTapped", &TestCore::OnTapped);
}
static const RegisterType<TestCore> registered("TestCore");

void TestCore::OnTapped() {
  switch (TypeButton) {
    // Inside the class the member TypeButton hides the enum of the same name, so the enum needs
    // its namespace.
    case relic::TypeButton::Win: LevelManager::Instance->LevelWin(); return;
    case relic::TypeButton::Lose: LevelManager::Instance->LevelLost(); return;
    case relic::TypeButton::Restart: LevelManager::Instance->LevelLoader->RestartScene(); return;
  }
  throw std::out_of_range("TypeButton value " + std::to_string(static_cast<int>(TypeButton)) +
                          " has no case");
}

}  // namespace relic
