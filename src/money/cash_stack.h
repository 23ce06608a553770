// The ticket cash pile at the museum entrance.
//
// Visitors throw their ticket banknotes onto the pile; each one that lands adds 1 to the
// money waiting there and shows one more banknote model, up to the models the pile has.
// Bumping into the pile hands the whole waiting sum to the player's balance, with banknotes
// flying from the pile to the player, and empties the pile. Nothing of the pile is stored.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene.h"

namespace relic {

class CashStack : public Component {
 public:
  // The banknote models of the pile, in the order they are shown; inactive at the start.
  std::vector<Ref<SceneObject>> moneyList;
  // How many models are shown: always the first ones of moneyList.
  int32_t indexList = 0;
  // Money waiting in the pile.
  int32_t totalCash = 0;

  // One ticket banknote has landed on the pile.
  void MakePayment();
  // Hands the waiting money to the player and empties the pile; an empty pile does nothing.
  void GiveMoneyToPlayer();

  static void Reflect(TypeBuilder<CashStack>& t);
};

}  // namespace relic
