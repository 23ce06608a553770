#include "money/economics.h"

#include "flow/stored_keys.h"
#include "platform/checked_math.h"
#include "platform/world.h"

namespace relic {

void Economics::Reflect(TypeBuilder<Economics>& t) {
  t.Operation("UseMoney", &Economics::UseMoney);
}
static const RegisterType<Economics> registered("Economics");

int32_t Economics::Money() { return Storage().GetInt(keys::Money); }

void Economics::SetMoney(int32_t money) { Storage().SetInt(keys::Money, money); }

bool Economics::HasMoney() { return Storage().HasKey(keys::Money); }

void Economics::OnCreate() {
  // One left by another world (a game that still lives beside this one) counts as none.
  if (!Instance || &Instance->GetWorld() != &GetWorld()) Instance = this;
}

void Economics::UseMoney(int32_t count) { SetMoney(SaturatingAdd(Money(), count)); }

bool Economics::CanPayPrice(int32_t price) { return Money() >= price; }

}  // namespace relic
