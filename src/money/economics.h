// A stored money balance kept apart from the player's carried money.
//
// `Economics` keeps one integer in the key-value store under "Money" and offers two
// operations on it. The carried balance of the player (`MoneyStack`) is a different thing and
// is never stored; nothing else in the game reads or changes this one, so it is the place for
// a scene control that wants a balance that survives restarts.
#pragma once

#include <cstdint>

#include "platform/scene.h"

namespace relic {

class Economics : public Component {
 public:
  // The global instance: the first one created keeps it.
  static inline Ref<Economics> Instance;

  // The stored balance (stored "Money", 0 when absent).
  int32_t Money() const;
  void SetMoney(int32_t money);

  void OnCreate() override;

  // Adds `count` (negative to spend) to the stored balance.
  void UseMoney(int32_t count);
  // True when the stored balance is at least `price`.
  bool CanPayPrice(int32_t price) const;

  static void Reflect(TypeBuilder<Economics>& t);
};

}  // namespace relic
