// Conversion of the tests' real-valued counts to 32-bit whole numbers, rounded half
// away from zero. A value outside the 32-bit range (or not a number) gives the
// smallest 32-bit integer, as the hardware conversion does, instead of undefined
// behaviour.
#pragma once
#include <cstdint>
#include <limits>

#include "services/random.h"

namespace tavaspir::cooccurrence {

inline std::int32_t nearest_int32(double value) {
  const double rounded = random::round_half_away(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

}  // namespace tavaspir::cooccurrence
