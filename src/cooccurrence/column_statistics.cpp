// Column and replicate statistics. Every intermediate is formed in double precision.
// The column summaries and the mean are single-precision running sums (rounded after
// every addition); the variance and the skewness sum their deviations in double.
#include "cooccurrence/column_statistics.h"

#include <cmath>
#include <cstddef>

#include "services/math_functions.h"

namespace tavaspir::cooccurrence {

namespace {

std::size_t column_start(std::int32_t rows, std::int32_t column) {
  return static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows);
}

// The centre of the variance and the skewness: the values added in index order into
// a double, divided by n (at least 2). It is not rounded to single precision, unlike
// the printed sample_mean.
double double_mean(std::span<const float> values) {
  double sum = 0.0;
  for (const float value : values) sum = sum + static_cast<double>(value);
  return sum / static_cast<double>(static_cast<std::int32_t>(values.size()));
}

}  // namespace

float column_richness(std::span<const float> matrix, std::int32_t rows, std::int32_t column) {
  float count = 0.0f;
  if (rows <= 0) return count;
  const std::size_t start = column_start(rows, column);
  for (std::int32_t i = 0; i < rows; ++i) {
    if (matrix[start + static_cast<std::size_t>(i)] != 0.0f) count += 1.0f;
  }
  return count;
}

float column_total(std::span<const float> matrix, std::int32_t rows, std::int32_t column) {
  float total = 0.0f;
  if (rows <= 0) return total;
  const std::size_t start = column_start(rows, column);
  for (std::int32_t i = 0; i < rows; ++i) {
    total = static_cast<float>(static_cast<double>(total) + static_cast<double>(matrix[start + static_cast<std::size_t>(i)]));
  }
  return total;
}

float sample_mean(std::span<const float> values) {
  const auto n = static_cast<std::int32_t>(values.size());
  if (n <= 1) return 0.0f;
  float sum = 0.0f;
  for (const float value : values) sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(value));
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(n));
}

float sample_variance(std::span<const float> values) {
  const auto n = static_cast<std::int32_t>(values.size());
  if (n <= 1) return 0.0f;
  // Deviations about the double mean, squared and summed in double: a sum of squares
  // cannot go below 0, and a constant vector gives exactly 0. (The mean of squares
  // minus the squared mean, in single-precision sums, loses every digit when the
  // spread is small against the values, as with simulated ratios near 22 that vary
  // in the third decimal.)
  const double mean = double_mean(values);
  double squares = 0.0;
  for (const float value : values) {
    const double deviation = static_cast<double>(value) - mean;
    squares = squares + deviation * deviation;
  }
  return static_cast<float>(squares / static_cast<double>(n));
}

float sample_skewness(std::span<const float> values) {
  const auto n = static_cast<std::int32_t>(values.size());
  if (n <= 2) return 0.0f;
  const float variance = sample_variance(values);
  if (variance <= 0.0f) return 0.0f;
  const auto sd = static_cast<float>(math::math_sqrt(variance));
  // Cubed deviations about the same double mean as the variance, summed in double.
  const double mean = double_mean(values);
  double cubes = 0.0;
  for (const float value : values) {
    const double deviation = static_cast<double>(value) - mean;
    cubes = cubes + deviation * deviation * deviation;
  }
  const double count = n;
  const double s = sd;
  const auto g = static_cast<float>(count / ((count - 1.0) * (count - 2.0)) * cubes / (s * s * s));
  return g > 999.0f ? 999.0f : g;
}

double log_binomial(std::int32_t n, std::int32_t k) {
  if (n < k) return 0.0;
  double s = 0.0;
  for (std::int32_t m = 1; m <= k; ++m) {
    s = s + std::log(static_cast<double>(n - m + 1));
    s = s - std::log(static_cast<double>(m));
  }
  return s;
}

}  // namespace tavaspir::cooccurrence
