// Conversions and sums that stop at the ends of the range instead of wrapping or being
// undefined: figures derived from outside data must never turn into nonsense.
#pragma once

#include <cstdint>
#include <limits>

namespace brevolin {

// NaN and values at or below zero give 0; values at or beyond 2^64 give the largest value;
// others are truncated.
inline std::uint64_t saturate_u64(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

inline std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

inline std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

}  // namespace brevolin
