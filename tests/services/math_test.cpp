// The math functions: their values and the stops with their error numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "services/math_functions.h"
#include "services/run_stop.h"

namespace tavaspir::math {
namespace {

// Each case must throw RunStop with exit status 3 and a message naming both its error number and
// its function; the table gives 6202 to log of either zero and 0^-1, 6201 to negative arguments
// and (-8)^(1/3), and 6203 to results beyond the double range.
TEST(MathStops, DomainSingularityOverflowAndPrecision) {
  struct Case {
    const char* id;
    // A std::function lets each case be a lambda whose result is thrown away, so only the stop is
    // tested.
    std::function<void()> call;
    const char* number;
    const char* function;
  };
  const Case cases[] = {
      {"log(0)", [] { math_log(0.0); }, "6202", "logarithm"},
      {"log(-0.0)", [] { math_log(-0.0); }, "6202", "logarithm"},
      {"log(-1)", [] { math_log(-1.0); }, "6201", "logarithm"},
      {"sqrt(-1e-7)", [] { math_sqrt(-1e-7); }, "6201", "square root"},
      {"exp(710)", [] { math_exp(710.0); }, "6203", "exponential"},
      {"cos(inf)", [] { math_cos(std::numeric_limits<double>::infinity()); }, "6205", "cosine"},
      {"(-8)^(1/3)", [] { real_power(-8.0, 1.0 / 3.0); }, "6201", "power"},
      {"0^-1", [] { real_power(0.0, -1.0); }, "6202", "power"},
      {"10^400", [] { real_power(10.0, 400.0); }, "6203", "power"},
      {"(-10)^401", [] { real_power(-10.0, 401.0); }, "6203", "power"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // ADD_FAILURE rather than FAIL keeps the loop going, so a call that returns does not hide
      // the later cases.
      ADD_FAILURE() << c.id << " did not stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.exit_status, 3) << c.id;
      // Only substrings are checked: the message may word the rest freely.
      EXPECT_NE(stop.message.find(c.number), std::string::npos) << c.id << ": " << stop.message;
      EXPECT_NE(stop.message.find(c.function), std::string::npos) << c.id << ": " << stop.message;
    }
  }
}

TEST(MathFunctions, ValuesWithoutStop) {
  EXPECT_EQ(math_log(1.0), 0.0);
  EXPECT_EQ(math_log(std::exp(2.0)), std::log(std::exp(2.0)));
  // The root of -0.0 is -0.0: EXPECT_EQ passes because -0 equals +0, so the sign bit is checked on
  // its own.
  const double negative_zero_root = math_sqrt(-0.0);
  EXPECT_EQ(negative_zero_root, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero_root));
  EXPECT_EQ(math_sqrt(2.0), std::sqrt(2.0));
  EXPECT_EQ(math_exp(-800.0), 0.0);  // underflow is no error
  EXPECT_EQ(math_exp(709.0), std::exp(709.0));
  // A huge but finite argument gives a value, unlike infinity.
  EXPECT_EQ(math_cos(1.0e300), std::cos(1.0e300));
  EXPECT_EQ(real_power(-2.0, 3.0), -8.0);
  EXPECT_EQ(real_power(-2.0, 2.0), 4.0);
  // A zero exponent gives 1 for any base, and zero to a positive power gives 0; only a negative
  // power of zero stops.
  EXPECT_EQ(real_power(0.0, 0.0), 1.0);
  EXPECT_EQ(real_power(-5.0, 0.0), 1.0);
  EXPECT_EQ(real_power(0.0, 2.5), 0.0);
  EXPECT_EQ(real_power(10.0, -2.0), std::pow(10.0, -2.0));
  // The result equals std::pow's and is also within 1e-17 of 0.01.
  EXPECT_NEAR(real_power(10.0, -2.0), 0.01, 1e-17);
  EXPECT_EQ(real_power(10.0, -400.0), 0.0);  // underflow is no error
  const double infinity = 1.0 / std::sqrt(0.0);  // plain arithmetic never stops
  EXPECT_TRUE(std::isinf(infinity));
}

TEST(RealIntPower, Values) {
  EXPECT_EQ(real_int_power(2.0f, -2), 0.25f);
  EXPECT_EQ(real_int_power(0.0f, 0), 1.0f);
  EXPECT_EQ(real_int_power(0.0f, 3), 0.0f);
  EXPECT_EQ(real_int_power(3.0f, 5), 243.0f);
  EXPECT_EQ(real_int_power(-2.0f, 3), -8.0f);
  EXPECT_EQ(real_int_power(10.0f, -1), 0.1f);
  // The exponent is the smallest int32, whose negation does not fit in int32; with base 1 the
  // result must still be 1.
  EXPECT_EQ(real_int_power(1.0f, std::numeric_limits<std::int32_t>::min()), 1.0f);
  EXPECT_TRUE(std::isinf(real_int_power(10.0f, 100)));  // overflow without a stop
}

TEST(RealIntPower, SquaresInSingleAndMultipliesInDouble) {
  // 1.1^10 by squaring: the squares x^2, x^4, x^8 are rounded to single precision,
  // the product x^2 * x^8 is formed in double and rounded once.
  const float x = 1.1f;
  // Each square is formed in double and rounded back to float, as the function is expected to do.
  const float x2 = static_cast<float>(static_cast<double>(x) * x);
  const float x4 = static_cast<float>(static_cast<double>(x2) * x2);
  const float x8 = static_cast<float>(static_cast<double>(x4) * x4);
  // 10 = 8 + 2, so only x^2 and x^8 enter the product.
  const float expected = static_cast<float>(static_cast<double>(x2) * static_cast<double>(x8));
  EXPECT_EQ(real_int_power(x, 10), expected);
  // 0.7^-7: the base is inverted in single precision first.
  const float inverse = static_cast<float>(1.0 / 0.7f);
  const float i2 = static_cast<float>(static_cast<double>(inverse) * inverse);
  const float i4 = static_cast<float>(static_cast<double>(i2) * i2);
  const double product = static_cast<double>(inverse) * i2 * i4;
  EXPECT_EQ(real_int_power(0.7f, -7), static_cast<float>(product));
}

TEST(RealIntPower, ZeroToANegativePowerIsTheInputOutputStop696) {
  try {
    real_int_power(0.0f, -1);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    // This stop's exit status differs from the 3 of the other math stops.
    EXPECT_EQ(stop.exit_status, 184);  // low 8 bits of 0xC00002B8
    EXPECT_NE(stop.message.find("696"), std::string::npos) << stop.message;
  }
}

}  // namespace
}  // namespace tavaspir::math
