// The program's own random generators, rounding and sort. Their sequences are part
// of the program's results: two runs given the same seeds print the same digits.
#pragma once
#include <cstdint>
#include <span>

#include "services/platform.h"

namespace tavaspir::random {

// Congruential generator: seed := seed * 69069 + 1 (mod 2^32); returns
// (seed >> 8) * 2^-24, a single-precision value in [0, 1).
float ran_uniform(std::int32_t& seed);

// State of the combined generator (L'Ecuyer 1988).
struct CombinedState {
  std::int32_t s1 = 2147483562;
  std::int32_t s2 = 2147483398;
};

// Two-modulus combined generator; double-precision value in (0, 1).
double combined_uniform(CombinedState& state);

// Seeds the combined generator from seconds since 1970 plus milliseconds since start.
void reseed_from_clock(CombinedState& state, const Clock& clock);

// The start-up seed of the null-model tests: reseed, draw, times 1e9 rounded half away.
std::int32_t startup_ran_seed(CombinedState& state, const Clock& clock);

// Nearest integer, halves away from zero (as a double).
double round_half_away(double x);

// Standard normal deviate (Box-Muller, cosine form) from ran_uniform draws on `seed`.
double normal_deviate(std::int32_t& seed);

// In-place exchange sort into descending order (equal values and NaNs never move).
void sort_descending(std::span<float> values);

}  // namespace tavaspir::random
