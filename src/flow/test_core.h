// A tap target for testing: wins, loses or restarts the level when tapped.
#pragma once

#include <array>
#include <string_view>

#include "platform/scene.h"

namespace relic {

enum class TypeButton : int32_t { Win = 0, Lose = 1, Restart = 2 };

template <>
struct EnumNames<TypeButton> {
  static constexpr std::array<std::string_view, 3> names{"Win", "Lose", "Restart"};
};

class TestCore : public Component {
 public:
  relic::TypeButton TypeButton = relic::TypeButton::Lose;

  void OnTapped() override;

  static void Reflect(TypeBuilder<TestCore>& t);
};

}  // namespace relic
