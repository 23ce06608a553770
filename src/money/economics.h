// The player's money balance as it is kept between runs.
//
// `Economics` owns the stored key "Money". The player's carried balance (`MoneyStack`) writes
// it through `SetMoney` whenever it changes, and the player rig reads it at its start, so the
// money earned survives a quit, a RESTART and every scene load; only when no balance is stored
// (a first start, or after the progress was cleared) does a scene start with the rig's
// `moneyOnStart`. The stored helpers are static: they need only the store, not an instance in
// the scene. `UseMoney` is a scene operation that changes the stored balance directly; it
// saturates, so no argument overflows it.
#pragma once

#include <cstdint>

#include "platform/scene.h"

namespace relic {

class Economics : public Component {
 public:
  // The global instance: the first one created in a world keeps it (one destroyed, or of
  // another world, counts as none).
  static inline Ref<Economics> Instance;

  // The stored balance (stored "Money", 0 when absent).
  static int32_t Money();
  static void SetMoney(int32_t money);
  // True when a balance is stored.
  static bool HasMoney();

  void OnCreate() override;

  // Adds `count` (negative to spend) to the stored balance.
  void UseMoney(int32_t count);
  // True when the stored balance is at least `price`.
  static bool CanPayPrice(int32_t price);

  static void Reflect(TypeBuilder<Economics>& t);
};

}  // namespace relic
