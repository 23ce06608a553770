// The worker template and a minimal worker animation controller that the worker tests write
// into their asset folders.
#pragma once

#include <string>

namespace relic::testing {

// The four parameters the worker's animation driver sets, and one still state.
inline constexpr const char* kWorkerController = R"({
  "parameters": [{"name": "IsRun", "type": "bool"}, {"name": "Idle", "type": "bool"},
                 {"name": "Working", "type": "bool"}, {"name": "workNum", "type": "int"}],
  "clips": [],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})";

// The worker template; a hireable one has the trigger the player walks into to hire it.
inline std::string WorkerTemplate(bool hireable) {
  return std::string(R"({"name": "Worker", "tag": "Worker", "components": [)") +
         (hireable ? R"({"type": "SphereCollider", "isTrigger": true},)" : "") + R"(
    {"type": "Worker", "delayMove": 2, "pickAxe": "PickAxe", "shovel": "Shovel",
     "moneyPlace": "MoneyPlace", "priceText": "Canvas/Price", "canvas": "Canvas"},
    {"type": "WorkerAnimator"}, {"type": "Animator", "controller": "Worker"}],
  "children": [{"name": "MoneyPlace", "position": [0, 1.5, 0]},
               {"name": "Canvas", "children": [{"name": "Price", "components": [{"type": "Text"}]}]},
               {"name": "Shovel"}, {"name": "PickAxe"}]})";
}

}  // namespace relic::testing
