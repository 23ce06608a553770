/*
 * Writes a snapshot of the running app as one JSON string. Shell, screen and input values go in on
 * every call; the scene, player, buttons, sites and store are added only when there is a session.
 * The buttons and sites are found by walking the world's components and testing each one's type,
 * so the cost of a call grows with the number of components.
 */
#include "app/debug_state.h"

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "digging/excavation.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "player/character_control.h"

namespace relic {
namespace {

// The buttons that can be pressed now, with their rectangles in CSS pixels.
nlohmann::json ButtonsState(World& world) {
  // Made an array up front, so a world with no usable button gives [] and not null.
  nlohmann::json buttons = nlohmann::json::array();
  // Rectangles are divided by this ratio: at ratio 3, one from x 300 to x 600 is reported as x
  // 100, width 100.
  const float ratio = Screen().pixelRatio;
  for (Component* component : world.Components()) {
    const Button* button = dynamic_cast<const Button*>(component);
    // A button under an inactive parent is left out too, even if its own flags are on.
    if (!button || !button->enabled || !button->interactable || !button->Object().ActiveInHierarchy()) continue;
    const UiTransform* place = button->Get<UiTransform>();
    // Without a UiTransform there is no rectangle to report, so the button is skipped.
    if (!place) continue;
    const UiRect rect = place->ScreenRect();
    nlohmann::json operations = nlohmann::json::array();
    for (const ButtonCall& call : button->onClick) operations.push_back(call.operation);
    buttons.push_back({{"name", button->Object().name},
                       {"operations", operations},
                       {"x", rect.min.x / ratio},
                       {"y", rect.min.y / ratio},
                       {"width", (rect.max.x - rect.min.x) / ratio},
                       {"height", (rect.max.y - rect.min.y) / ratio}});
  }
  return buttons;
}

// The excavation sites: their room, what is left to pay and where they are.
nlohmann::json SitesState(World& world) {
  nlohmann::json sites = nlohmann::json::array();
  for (Component* component : world.Components()) {
    const Excavation* site = dynamic_cast<const Excavation*>(component);
    if (!site) continue;
    const glm::vec3 p = site->GetTransform().Position();
    sites.push_back(
        {{"room", std::string(EnumName(site->roomType))}, {"price", site->price}, {"position", {p.x, p.y, p.z}}});
  }
  return sites;
}

}  // namespace

// A null session is allowed: the keys that need a world are then absent, so a reader must test for
// them.
std::string DebugStateJson(const ShellState& shell, Session* session) {
  nlohmann::json state = nlohmann::json::object();
  state["ready"] = shell.ready;
  state["hidden"] = shell.hidden;
  state["contextLost"] = shell.contextLost;
  state["drawing"] = shell.drawing;
  const ScreenInfo& screen = Screen();
  state["screen"] = {screen.width, screen.height, screen.pixelRatio};
  state["insets"] = {screen.insetTop, screen.insetRight, screen.insetBottom, screen.insetLeft};
  state["renderScale"] = shell.renderScale;
  state["logicMs"] = shell.logicMs;
  // Left out while logicRunMs is negative; a run of 0 ms is still reported.
  if (shell.logicRunMs >= 0.0 && session) state["logicRun"] = {{"frames", session->Frames()}, {"ms", shell.logicRunMs}};
  state["stick"] = Input::Joystick().IsVisible();
  state["axis"] = {Input::Axis("Horizontal"), Input::Axis("Vertical")};
  if (session) {
    World& world = session->GetWorld();
    state["scene"] = world.ActiveSceneName();
    state["frames"] = session->Frames();
    state["time"] = world.clock.time;
    state["timeScale"] = world.clock.timeScale;
    // With no current CharacterControl, the "player" key is missing rather than null.
    if (const CharacterControl* player = CharacterControl::Instance.Get()) {
      const glm::vec3 p = player->GetTransform().Position();
      state["player"] = {p.x, p.y, p.z};
    }
    state["buttons"] = ButtonsState(world);
    state["sites"] = SitesState(world);
    state["store"] = world.store().Values();
    state["notSaving"] = world.store().Backend().NotSavingReason();
  }
  // The library sorts object keys by name, so the text does not follow the order above, and it
  // writes NaN or infinity as null.
  return state.dump();
}

}  // namespace relic
