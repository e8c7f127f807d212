// Column and replicate statistics: guards for short vectors, divisor n, the skewness
// cap, the single-precision running sum of the mean, a spread that survives values
// much larger than it, and log_binomial's k > n rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cooccurrence/column_statistics.h"

namespace tavaspir::cooccurrence {
namespace {

TEST(SampleStatistics, ShortVectorsGiveZero) {
  const std::vector<float> one = {5.0f};
  const std::vector<float> two = {1.0f, 7.0f};
  EXPECT_EQ(sample_mean(one), 0.0f);  // one value: 0, not the value
  EXPECT_EQ(sample_mean({}), 0.0f);
  EXPECT_EQ(sample_variance(one), 0.0f);
  EXPECT_EQ(sample_skewness(two), 0.0f);
  EXPECT_EQ(sample_mean(two), 4.0f);
}

TEST(SampleStatistics, VarianceHasDivisorN) {
  const std::vector<float> v = {1.0f, 2.0f, 3.0f, 4.0f};
  EXPECT_EQ(sample_variance(v), 1.25f);
}

TEST(SampleStatistics, ConstantVectorsHaveExactlyNoSpread) {
  // Simulated indices and ratios that never move: a single-precision sum of squares
  // would leave a spread of rounding errors of either sign.
  for (const float value : {0.6f, 4.0f / 7.0f, 0.1f, 22.237f, 1.0e6f / 3.0f}) {
    SCOPED_TRACE(value);
    const std::vector<float> constant(1000, value);
    EXPECT_EQ(sample_variance(constant), 0.0f);
    EXPECT_EQ(sample_skewness(constant), 0.0f);
  }
}

TEST(SampleStatistics, SmallSpreadAboutALargeValue) {
  // 1000 values near 22.2 with a standard deviation of 0.0035, like the simulated
  // variance ratios of a large presence-absence matrix: 500 at each of two levels,
  // first in alternating (replicate) order, then in descending (sorted) order. The
  // exact sd of the stored floats is half their gap; the skewness is 0.
  const float high = 22.2035f;
  const float low = 22.1965f;
  const double exact_sd = (static_cast<double>(high) - static_cast<double>(low)) / 2.0;
  ASSERT_NEAR(exact_sd, 0.0035, 1e-6);
  std::vector<float> alternating;
  std::vector<float> sorted;
  for (int k = 0; k < 1000; ++k) {
    alternating.push_back(k % 2 == 0 ? high : low);
    sorted.push_back(k < 500 ? high : low);
  }
  for (const std::vector<float>* values : {&alternating, &sorted}) {
    const float variance = sample_variance(*values);
    EXPECT_NEAR(std::sqrt(static_cast<double>(variance)), exact_sd, 1e-6);
    EXPECT_NEAR(sample_skewness(*values), 0.0f, 1e-3f);
  }
  // One value raised by ten sd skews the vector; sd and skewness against long double.
  sorted.front() = high + 0.035f;
  long double m = 0;
  for (const float x : sorted) m += x;
  m /= 1000;
  long double m2 = 0, m3 = 0;
  for (const float x : sorted) {
    m2 += (x - m) * (x - m);
    m3 += (x - m) * (x - m) * (x - m);
  }
  const long double sd = std::sqrt(m2 / 1000);
  EXPECT_NEAR(std::sqrt(static_cast<double>(sample_variance(sorted))), static_cast<double>(sd), 1e-6);
  const auto skewness = static_cast<double>(1000.0L / (999.0L * 998.0L) * m3 / (sd * sd * sd));
  EXPECT_GT(skewness, 1.0);
  EXPECT_NEAR(sample_skewness(sorted), skewness, 1e-5 * skewness);
}

TEST(SampleStatistics, RunningSumsAreSinglePrecisionInIndexOrder) {
  // 1e8 + 1 is 1e8 in single precision: the 1 is lost, whereas a double sum keeps it.
  EXPECT_EQ(sample_mean(std::vector<float>{1.0e8f, 1.0f, -1.0e8f}), 0.0f);
  EXPECT_EQ(sample_mean(std::vector<float>{1.0e8f, -1.0e8f, 1.0f}), static_cast<float>(1.0 / 3.0));
}

TEST(SampleStatistics, SkewnessCases) {
  // n = 5: mean 2, variance 16, sd 4, s3 = 4 x (-8) + 512 = 480; 5/12 x 480 / 64.
  EXPECT_EQ(sample_skewness(std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 10.0f}), 3.125f);
  EXPECT_EQ(sample_skewness(std::vector<float>{3.0f, 3.0f, 3.0f}), 0.0f);  // no variance

  // One spike among 1.1 million zeros has a skewness near sqrt(n) = 1049: capped above,
  // but a large negative skewness is returned as it is.
  std::vector<float> spike(1'100'000, 0.0f);
  spike.back() = 1.0f;
  EXPECT_EQ(sample_skewness(spike), 999.0f);
  spike.back() = -1.0f;
  EXPECT_LT(sample_skewness(spike), -1000.0f);
}

TEST(LogBinomial, Cases) {
  EXPECT_DOUBLE_EQ(log_binomial(5, 2), std::log(10.0));
  EXPECT_EQ(log_binomial(5, 0), 0.0);
  EXPECT_NEAR(log_binomial(5, 5), 0.0, 1e-15);
  EXPECT_EQ(log_binomial(3, 5), 0.0);  // k > n: the logarithm of 1
  EXPECT_EQ(log_binomial(0, 0), 0.0);
  EXPECT_EQ(log_binomial(4, -1), 0.0);
  // Term by term: ((0 + ln 7) - ln 1 + ln 6) - ln 2, rounded after each operation.
  double s = 0.0;
  s = (s + std::log(7.0)) - std::log(1.0);
  s = (s + std::log(6.0)) - std::log(2.0);
  EXPECT_EQ(log_binomial(7, 2), s);
}

TEST(ColumnSummaries, NegativeCellsCountAndAdd) {
  // Two columns of four rows; the second holds 0, -1.5, 0, 2.
  const std::vector<float> matrix = {9.0f, 9.0f, 9.0f, 9.0f, 0.0f, -1.5f, 0.0f, 2.0f};
  EXPECT_EQ(column_richness(matrix, 4, 2), 2.0f);
  EXPECT_EQ(column_total(matrix, 4, 2), 0.5f);
  EXPECT_EQ(column_richness(matrix, 0, 1), 0.0f);
  EXPECT_EQ(column_total(matrix, -1, 1), 0.0f);
}

}  // namespace
}  // namespace tavaspir::cooccurrence
