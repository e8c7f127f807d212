// Small statistics shared by the co-occurrence and rarefaction tests: summaries of
// one site column, the mean, variance and skewness of a vector of (simulated)
// values, and the logarithm of a binomial coefficient. Sums run in index order; the
// column sums and the mean are single-precision running sums, so the order of the
// values is part of the result.
#pragma once
#include <cstdint>
#include <span>

namespace tavaspir::cooccurrence {

// Number of cells of column `column` (from 1) that are not exactly 0 (negative
// cells count). `matrix` is column-major with `rows` rows; rows <= 0 gives 0.
float column_richness(std::span<const float> matrix, std::int32_t rows, std::int32_t column);

// Sum of the cells of column `column` (from 1), single-precision running sum.
float column_total(std::span<const float> matrix, std::int32_t rows, std::int32_t column);

// Arithmetic mean of the values (single-precision running sum); 0 for fewer than
// two values.
float sample_mean(std::span<const float> values);

// Variance with divisor n: the squared deviations about the double-precision mean,
// summed in double and rounded once to single precision. Never negative, exactly 0
// for a constant vector; 0 for fewer than two values.
float sample_variance(std::span<const float> values);

// n/((n-1)(n-2)) times the sum of cubed deviations (about the double-precision mean,
// summed in double) over sd^3, capped above at 999; 0 for fewer than three values
// or a variance that is not positive.
float sample_skewness(std::span<const float> values);

// ln C(n, k) as a double-precision sum of logarithms; 0 when n < k or k <= 0.
double log_binomial(std::int32_t n, std::int32_t k);

}  // namespace tavaspir::cooccurrence
