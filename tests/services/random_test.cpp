// The generators, rounding and sort against independent reference computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "services/platform.h"
#include "services/random.h"

namespace tavaspir::random {
namespace {

// The congruential step in 64-bit arithmetic, reduced modulo 2^32.
std::uint32_t reference_lcg_step(std::uint32_t seed) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * 69069u + 1u) % 4294967296u);
}

TEST(RanUniform, KnownSeeds) {
  struct Case {
    std::uint32_t seed;
    std::uint32_t next_seed;
    std::uint32_t numerator;  // result = numerator * 2^-24
  };
  const Case cases[] = {
      {0u, 1u, 0u},
      {1u, 69070u, 269u},
      {4294967295u, 4294898228u, 16776946u},
  };
  for (const Case& c : cases) {
    std::int32_t seed = static_cast<std::int32_t>(c.seed);
    const float value = ran_uniform(seed);
    EXPECT_EQ(static_cast<std::uint32_t>(seed), c.next_seed) << "seed " << c.seed;
    EXPECT_EQ(value, std::ldexp(static_cast<float>(c.numerator), -24)) << "seed " << c.seed;
  }
}

TEST(RanUniform, LongSequenceMatchesReference) {
  std::int32_t seed = 123456789;
  std::uint32_t reference = 123456789u;
  for (int i = 0; i < 100000; ++i) {
    const float value = ran_uniform(seed);
    reference = reference_lcg_step(reference);
    ASSERT_EQ(static_cast<std::uint32_t>(seed), reference);
    const double expected = static_cast<double>(reference / 256u) / 16777216.0;
    ASSERT_EQ(static_cast<double>(value), expected);
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
  }
}

// L'Ecuyer's two generators by plain 64-bit modular products.
double reference_combined(std::int64_t& s1, std::int64_t& s2) {
  s1 = s1 * 40014 % 2147483563;
  s2 = s2 * 40692 % 2147483399;
  std::int64_t z = s1 - s2;
  if (z < 1) z += 2147483562;
  return static_cast<double>(z) * 4.65661305739176e-10;
}

TEST(CombinedUniform, FromOneAndOne) {
  CombinedState state{1, 1};
  const double value = combined_uniform(state);
  EXPECT_EQ(state.s1, 40014);
  EXPECT_EQ(state.s2, 40692);
  EXPECT_EQ(value, 2147482884.0 * 4.65661305739176e-10);
  EXPECT_NEAR(value, 0.99999968, 1e-8);
}

TEST(CombinedUniform, ScaleHasTheStatedBitPattern) {
  CombinedState state{2, 1};  // z = 80028 - 40692 = 39336
  const double value = combined_uniform(state);
  const double scale = std::bit_cast<double>(std::uint64_t{0x3E0000000A9FFFFEull});
  EXPECT_EQ(value, 39336.0 * scale);
}

TEST(CombinedUniform, LongSequenceMatchesReference) {
  CombinedState state;  // the values before any seeding
  std::int64_t s1 = 2147483562;
  std::int64_t s2 = 2147483398;
  for (int i = 0; i < 100000; ++i) {
    const double value = combined_uniform(state);
    const double expected = reference_combined(s1, s2);
    ASSERT_EQ(value, expected) << "draw " << i;
    ASSERT_EQ(state.s1, s1);
    ASSERT_EQ(state.s2, s2);
    ASSERT_GT(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
}

TEST(ReseedFromClock, BitManipulations) {
  // v = seconds + milliseconds, wrapped to 32 bits; a swaps the halves and b rotates a
  // by four, both with sign-filling right shifts; then the fold into 1..m-1.
  struct Case {
    std::int64_t seconds;
    std::int64_t millis;
    std::int32_t s1;
    std::int32_t s2;
  };
  const Case cases[] = {
      {0, 0, 2147483562, 2147483398},                  // zero seeds replaced by the limits
      {1, 0, 65536, 1048576},                          // a = 0x10000, b = 0x100000
      {0x12345678 - 1000, 1000, 0x56781234, 0x67812345},  // plain halves swap and rotate
      {0xFFFFFFFFll, 0, 171, 499},                     // all bits set: subtracted twice
      {0x80000000ll, 0, 2147450966, 499},              // sign bit only: a = 0xFFFF8000
      {0x0000FFFF, 0, 2147418198, 499},                // a = 0xFFFF0000, subtracted once
      {(1ll << 32) + 1, 0, 65536, 1048576},            // seconds beyond 32 bits wrap
  };
  for (const Case& c : cases) {
    CombinedState state;
    reseed_from_clock(state, fixed_clock("120000.000", c.seconds, c.millis));
    EXPECT_EQ(state.s1, c.s1) << "seconds " << c.seconds;
    EXPECT_EQ(state.s2, c.s2) << "seconds " << c.seconds;
  }
}

TEST(StartupRanSeed, ReseedsDrawsAndRoundsHalfAway) {
  CombinedState state{7, 7};
  const std::int32_t seed = startup_ran_seed(state, fixed_clock("000000.000", 1, 0));
  std::int64_t s1 = 65536;
  std::int64_t s2 = 1048576;
  const double u = reference_combined(s1, s2);
  EXPECT_EQ(seed, static_cast<std::int32_t>(std::floor(u * 1.0e9 + 0.5)));
  EXPECT_EQ(state.s1, s1);  // the draw advanced the combined state
  EXPECT_EQ(state.s2, s2);
}

TEST(RoundHalfAway, Table) {
  const struct {
    double x;
    double expected;
  } cases[] = {
      {2.5, 3.0},   {-2.5, -3.0}, {2.4999, 2.0}, {0.0, 0.0},  {-0.5, -1.0}, {0.5, 1.0},
      {-2.4999, -2.0}, {1.0e9, 1.0e9}, {999999999.5, 1000000000.0},
      {0.49999999999999994, 1.0},  // the sum x + 0.5 is rounded in double before truncation
  };
  for (const auto& c : cases) EXPECT_EQ(round_half_away(c.x), c.expected) << c.x;
}

// The multiplicative inverse of 69069 modulo 2^32 (Newton's iteration).
std::uint32_t inverse_of_multiplier() {
  std::uint32_t inverse = 69069u;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  return inverse;
}

double reference_normal(std::uint32_t& seed) {
  double u1 = 0.0;
  while (u1 < 9.999999717180685e-10) {
    seed = reference_lcg_step(seed);
    u1 = static_cast<double>(seed >> 8) / 16777216.0;
  }
  const double r = std::sqrt(-(std::log(u1) * 2.0));
  seed = reference_lcg_step(seed);
  const double u2 = static_cast<double>(seed >> 8) / 16777216.0;
  return std::cos(u2 * 6.283180236816406) * r;
}

TEST(NormalDeviate, TwoDrawsPerCallAndReferenceValues) {
  std::int32_t seed = 42;
  std::uint32_t reference = 42u;
  for (int i = 0; i < 10000; ++i) {
    const std::uint32_t before = reference;
    const double value = normal_deviate(seed);
    const double expected = reference_normal(reference);
    ASSERT_EQ(value, expected) << "call " << i;
    ASSERT_EQ(static_cast<std::uint32_t>(seed), reference);
    if (reference != reference_lcg_step(reference_lcg_step(before))) {
      // Only a first draw of exactly 0 takes a third value.
      ASSERT_EQ(reference_lcg_step(before) >> 8, 0u);
    }
  }
}

TEST(NormalDeviate, ZeroFirstDrawTakesAThirdValue) {
  // The seed whose next state is 255: its value 255 >> 8 = 0 is drawn again, and the
  // state after 255 gives a positive value, so the call takes three values.
  const std::uint32_t zero_before = (255u - 1u) * inverse_of_multiplier();
  ASSERT_EQ(reference_lcg_step(zero_before), 255u);
  ASSERT_NE(reference_lcg_step(255u) >> 8, 0u);
  std::int32_t seed = static_cast<std::int32_t>(zero_before);
  std::uint32_t reference = zero_before;
  const double value = normal_deviate(seed);
  const std::uint32_t third = reference_lcg_step(reference_lcg_step(255u));
  EXPECT_EQ(static_cast<std::uint32_t>(seed), third);
  EXPECT_EQ(value, reference_normal(reference));
}

std::vector<float> sorted(std::vector<float> values) {
  sort_descending(values);
  return values;
}

TEST(SortDescending, SmallCases) {
  EXPECT_EQ(sorted({3, 1, 2}), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(sorted({1, 1, 2}), (std::vector<float>{2, 1, 1}));
  EXPECT_EQ(sorted({}), std::vector<float>{});
  EXPECT_EQ(sorted({5}), std::vector<float>{5});
}

TEST(SortDescending, EqualValuesAndNaNsNeverMove) {
  // -0 and +0 compare equal: their order is kept.
  const std::vector<float> zeros = sorted({-0.0f, 0.0f, 1.0f});
  EXPECT_EQ(zeros[0], 1.0f);
  EXPECT_FALSE(std::signbit(zeros[1]));
  EXPECT_TRUE(std::signbit(zeros[2]));
  // A NaN never takes part in an exchange: only 1 and 2 swap around it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> with_nan = sorted({1.0f, nan, 2.0f});
  EXPECT_EQ(with_nan[0], 2.0f);
  EXPECT_TRUE(std::isnan(with_nan[1]));
  EXPECT_EQ(with_nan[2], 1.0f);
}

TEST(SortDescending, AgreesWithStandardSortOnRandomValues) {
  std::int32_t seed = 2024;
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<float> values(static_cast<std::size_t>(trial * 3));
    for (float& v : values) v = static_cast<float>(static_cast<int>(ran_uniform(seed) * 20.0f));
    std::vector<float> expected = values;
    std::sort(expected.begin(), expected.end(), std::greater<float>());
    EXPECT_EQ(sorted(values), expected);
  }
}

}  // namespace
}  // namespace tavaspir::random
