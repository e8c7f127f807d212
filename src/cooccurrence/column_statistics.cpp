// Column and replicate statistics. Every intermediate is formed in double precision;
// each running sum is rounded back to single precision after every addition.
#include "cooccurrence/column_statistics.h"

#include <cmath>
#include <cstddef>

#include "services/math_functions.h"

namespace tavaspir::cooccurrence {

namespace {

std::size_t column_start(std::int32_t rows, std::int32_t column) {
  return static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows);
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
  float sum = 0.0f;
  float sum_of_squares = 0.0f;
  for (const float value : values) {
    const double x = value;
    sum = static_cast<float>(static_cast<double>(sum) + x);
    sum_of_squares = static_cast<float>(static_cast<double>(sum_of_squares) + x * x);
  }
  const double count = n;
  // n * n is exact in double for every length a caller can pass.
  const double total = sum;
  return static_cast<float>(static_cast<double>(sum_of_squares) / count - total * total / (count * count));
}

float sample_skewness(std::span<const float> values) {
  const auto n = static_cast<std::int32_t>(values.size());
  if (n <= 2) return 0.0f;
  const float variance = sample_variance(values);
  const float mean = sample_mean(values);
  if (variance <= 0.0f) return 0.0f;
  const auto sd = static_cast<float>(math::math_sqrt(variance));
  float cubes = 0.0f;
  for (const float value : values) {
    const double deviation = static_cast<double>(value) - static_cast<double>(mean);
    cubes = static_cast<float>(static_cast<double>(cubes) + deviation * deviation * deviation);
  }
  const double count = n;
  const double s = sd;
  const auto g = static_cast<float>(count / ((count - 1.0) * (count - 2.0)) * static_cast<double>(cubes) / (s * s * s));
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
