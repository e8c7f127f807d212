// The species-overlap test (menu answer "s"): the species shared by every pair of
// sites against the hypergeometric distribution of the overlap of two random
// selections of their richness from a pool of species, summarised by its mean and
// standard deviation. Deterministic. A pair with a site richer than the pool has
// no such distribution: it is left out, and one warning after the table counts
// those pairs. Entry point species_overlap_test is declared in analyses.h.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace tavaspir::cooccurrence {

// Mean of a two-column table of `rows` rows (values in entries 1..rows, their
// probabilities in entries rows+1..2 rows): sum of value x probability, a
// single-precision running sum in row order.
float discrete_mean(std::span<const float> table, std::int32_t rows);

// Sum of (value - mean)^2 x probability over the same table, the mean from
// discrete_mean; single-precision running sum in row order.
float discrete_variance(std::span<const float> table, std::int32_t rows);

// Rows of log_binomial by first argument v (1 <= v <= pool): row[k] is
// log_binomial(v, k), grown on demand by the same recurrence
// s = (s + ln(v - k + 1)) - ln k, so every value equals the direct one.
struct LogBinomialRows {
  std::int32_t pool = 0;                  // largest first argument
  std::vector<double> ln;                 // ln i at index i, i = 1..pool
  std::vector<std::vector<double>> rows;  // the row of v at index pool - v
};

// Rows for first arguments from pool - largest_richness up to pool.
LogBinomialRows make_log_binomial_rows(std::int32_t pool, std::int32_t largest_richness);

// log_binomial(v, k) for pool - largest_richness <= v <= pool (any v < k or k <= 0 gives 0).
double row_value(LogBinomialRows& rows, std::int64_t v, std::int64_t k);

// Mean and standard deviation of the overlap of two sites of the given richness.
struct OverlapExpectation {
  bool beyond_pool = false;  // the larger richness exceeds the pool: the pair is left out
  bool abandoned = false;    // some overlap had a positive logarithm: the pair is left out
  float mean = 0.0f;       // E
  float std_dev = 0.0f;    // D, over the whole distribution (overlap 0 included)
};

// The expectation of every pair of sites (1,2), (1,3), ..., (2,3), ... for the
// given site richness values (whole numbers) and species pool. Pairs of equal
// richness share one evaluation; a pair whose larger richness exceeds the pool is
// not evaluated (beyond_pool).
std::vector<OverlapExpectation> overlap_expectations(std::int32_t pool, std::span<const std::int32_t> site_richness);

}  // namespace tavaspir::cooccurrence
