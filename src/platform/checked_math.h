// Integer arithmetic that cannot overflow.
//
// Values that come from the save file, a scene file or a button's argument can be anything a
// 32-bit integer holds; adding or multiplying two of them must not be undefined behaviour.
// These helpers clamp the exact result to the range of int32_t instead.
//
// It does NOT report an overflow (the result just stops at the limit), and it covers only
// adding and multiplying 32-bit integers; other operations and widths are the caller's
// care.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace relic {

// a + b, clamped to the range of int32_t.
constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + int64_t{b};
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// a * b, clamped to the range of int32_t.
constexpr int32_t SaturatingMul(int32_t a, int32_t b) {
  const int64_t product = int64_t{a} * int64_t{b};
  return static_cast<int32_t>(std::clamp<int64_t>(product, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace relic
