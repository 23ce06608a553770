#include "money/economics.h"

#include "flow/stored_keys.h"
#include "platform/world.h"

namespace relic {

void Economics::Reflect(TypeBuilder<Economics>& t) {
  t.Operation("UseMoney", &Economics::UseMoney);
}
static const RegisterType<Economics> registered("Economics");

int32_t Economics::Money() const { return Storage().GetInt(keys::Money); }

void Economics::SetMoney(int32_t money) { Storage().SetInt(keys::Money, money); }

void Economics::OnCreate() {
  if (!Instance) Instance = this;
}

void Economics::UseMoney(int32_t count) { SetMoney(Money() + count); }

bool Economics::CanPayPrice(int32_t price) const { return Money() >= price; }

}  // namespace relic
