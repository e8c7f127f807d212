// The program's own generators: their sequences are part of every result, so each
// step is written with its exact integer width and floating-point precision.
#include "services/random.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "services/math_functions.h"

namespace tavaspir::random {

namespace {

// Moduli and Schrage factors of the combined generator (L'Ecuyer 1988).
constexpr std::int32_t modulus_1 = 2147483563;
constexpr std::int32_t modulus_2 = 2147483399;
constexpr std::int32_t multiplier_1 = 40014;
constexpr std::int32_t multiplier_2 = 40692;
constexpr std::int32_t quotient_1 = 53668;   // modulus_1 div multiplier_1
constexpr std::int32_t quotient_2 = 52774;   // modulus_2 div multiplier_2
constexpr std::int32_t remainder_1 = 12211;  // modulus_1 mod multiplier_1
constexpr std::int32_t remainder_2 = 3791;   // modulus_2 mod multiplier_2
// 1 / modulus_1, the double with bit pattern 3E0000000A9FFFFE.
constexpr double combined_scale = 4.65661305739176e-10;

constexpr std::uint32_t seed_limit_1 = 2147483562;  // modulus_1 - 1
constexpr std::uint32_t seed_limit_2 = 2147483398;  // modulus_2 - 1

// Arithmetic right shift of a 32-bit value (the sign bit fills the vacated bits).
std::uint32_t shift_right_arithmetic(std::uint32_t value, int bits) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> bits);
}

// A clock-derived seed brought into 1..limit: zero is replaced by the limit, and the
// limit is subtracted at most twice (unsigned comparison) while the seed exceeds it.
std::int32_t fold_seed(std::uint32_t seed, std::uint32_t limit) {
  if (seed == 0) seed = limit;
  if (seed > limit) seed -= limit;
  if (seed > limit) seed -= limit;
  return static_cast<std::int32_t>(seed);
}

}  // namespace

float ran_uniform(std::int32_t& seed) {
  const std::uint32_t next = static_cast<std::uint32_t>(seed) * 69069u + 1u;
  seed = static_cast<std::int32_t>(next);
  // At most 24 bits: exact in single precision, as is the scaling by 2^-24.
  return static_cast<float>(next >> 8) * 0x1p-24f;
}

double combined_uniform(CombinedState& state) {
  // Schrage's method keeps every product below 2^31.
  std::int32_t k = state.s1 / quotient_1;
  state.s1 = multiplier_1 * (state.s1 - k * quotient_1) - remainder_1 * k;
  if (state.s1 < 0) state.s1 += modulus_1;

  k = state.s2 / quotient_2;
  state.s2 = multiplier_2 * (state.s2 - k * quotient_2) - remainder_2 * k;
  if (state.s2 < 0) state.s2 += modulus_2;

  std::int32_t z = state.s1 - state.s2;
  if (z < 1) z += modulus_1 - 1;
  return static_cast<double>(z) * combined_scale;
}

void reseed_from_clock(CombinedState& state, const Clock& clock) {
  // Milliseconds since start plus seconds since 1970, wrapped to 32 bits.
  const std::int64_t sum = clock.millis_since_start() + clock.seconds_since_epoch();
  const std::uint32_t v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(sum));
  // Swap the halves, then rotate by 4, both with sign-filling right shifts.
  const std::uint32_t a = (v << 16) | shift_right_arithmetic(v, 16);
  const std::uint32_t b = (a << 4) | shift_right_arithmetic(a, 28);
  state.s1 = fold_seed(a, seed_limit_1);
  state.s2 = fold_seed(b, seed_limit_2);
}

std::int32_t startup_ran_seed(CombinedState& state, const Clock& clock) {
  reseed_from_clock(state, clock);
  const double seed_uniform = combined_uniform(state);
  return static_cast<std::int32_t>(round_half_away(seed_uniform * 1.0e9));
}

double round_half_away(double x) {
  if (x > 0.0) return std::trunc(x + 0.5);
  if (x < 0.0) return std::trunc(x - 0.5);
  return 0.0;
}

double normal_deviate(std::int32_t& seed) {
  // Box-Muller, cosine form. The first draw is repeated while it is below the
  // single-precision 1e-9, that is while it is exactly 0.
  const double smallest_first = static_cast<double>(1.0e-9f);
  double u1 = 0.0;
  while (u1 < smallest_first) u1 = static_cast<double>(ran_uniform(seed));
  const double r = math::math_sqrt(-(math::math_log(u1) * 2.0));
  const float u2 = ran_uniform(seed);
  const double two_pi = static_cast<double>(6.28318f);  // the single-precision constant
  return math::math_cos(static_cast<double>(u2) * two_pi) * r;
}

void sort_descending(std::span<float> values) {
  const std::size_t n = values.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (values[j] > values[i]) std::swap(values[i], values[j]);
    }
  }
}

}  // namespace tavaspir::random
