// Whole numbers of the tests: real-valued counts rounded half away from zero to
// 32-bit integers.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>

#include "services/random.h"

namespace tavaspir::cooccurrence {

// A count (of individuals in units of the smallest cell, or of species) rounded
// half away from zero; empty when the rounded value lies outside the 32-bit range
// or is not a number. The caller decides what such a count means for its run.
inline std::optional<std::int32_t> whole_count(double value) {
  if (std::isnan(value)) return std::nullopt;  // rounding alone would give 0
  const double rounded = random::round_half_away(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

// A number of species counted in single precision (a richness: 1.0 added per
// species). Such a count stops growing at 2^24, where adding 1.0 no longer changes
// a single-precision value, so it always fits 32 bits.
inline std::int32_t whole_species_number(float counted) {
  return static_cast<std::int32_t>(random::round_half_away(static_cast<double>(counted)));
}

}  // namespace tavaspir::cooccurrence
