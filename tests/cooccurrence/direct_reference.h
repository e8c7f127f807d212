// Direct evaluations of the rarefaction and species-overlap formulas, term by term
// with log_binomial and no sharing: the references that the fast evaluations must
// match bit for bit. Slow (O(species^2 n) per site); small inputs only, and one
// site of the benchmark matrix.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "cooccurrence/column_statistics.h"
#include "cooccurrence/rarefaction.h"
#include "cooccurrence/pool_overlap.h"
#include "cooccurrence/whole_numbers.h"
#include "driver/data_matrix.h"
#include "services/math_functions.h"
#include "services/random.h"

namespace tavaspir::reference {

// N, the species totals a_i and the site's n straight from the matrix.
inline std::int32_t direct_pool_size(const SharedScalars& shared) {
  return cooccurrence::whole_count(static_cast<double>(shared.item_total) / static_cast<double>(shared.abundance_unit)).value();
}

inline std::vector<std::int32_t> direct_species_totals(const DataMatrix& m, const SharedScalars& shared) {
  std::vector<std::int32_t> totals;
  for (std::int32_t i = 1; i <= m.species_count; ++i) {
    double row = 0.0;
    for (std::int32_t j = 1; j <= m.site_count; ++j) row = row + static_cast<double>(m(i, j));
    totals.push_back(cooccurrence::whole_count(row / static_cast<double>(shared.abundance_unit)).value());
  }
  return totals;
}

// E_j and D_j of a site of n individuals, exactly as the formulas read: every q and
// every product from log_binomial, every exponential through math_exp (which stops
// the run on an overflow).
inline cooccurrence::RarefiedSite direct_rarefied_site(std::int32_t pool_size, const std::vector<std::int32_t>& a,
                                                        std::int32_t n) {
  const std::int64_t big_n = pool_size;
  auto log_c = [&](std::int64_t x) { return cooccurrence::log_binomial(static_cast<std::int32_t>(x), n); };
  const double log_all = log_c(big_n);
  auto q = [&](std::int64_t x) { return x < n ? 0.0 : math::math_exp(log_c(x) - log_all); };
  float expected = 0.0f;
  float variance = 0.0f;
  for (const std::int32_t total : a) {
    const double qi = q(big_n - total);
    expected = static_cast<float>(static_cast<double>(expected) + (1.0 - qi));
    variance = static_cast<float>(static_cast<double>(variance) + qi * (1.0 - qi));
  }
  double cov = 0.0;
  for (std::size_t i = 1; i < a.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      const std::int64_t xi = big_n - a[i];
      const std::int64_t xk = big_n - a[k];
      const double product =
          (xi < n || xk < n) ? 0.0 : math::math_exp(log_c(xi) + log_c(xk) - 2.0 * log_all);
      cov = (q(big_n - a[i] - a[k]) + cov) - product;
    }
  }
  cooccurrence::RarefiedSite site;
  site.expected_species = expected;
  site.variance_sum = variance;
  site.covariance = cov;
  if (variance > 0.0f) {
    const double v = 2.0 * cov + static_cast<double>(variance);
    site.std_dev = v > 0.0 ? static_cast<float>(math::math_sqrt(v)) : 0.0f;
  } else {
    site.std_dev = variance;
  }
  return site;
}

// Mean and standard deviation of the overlap of richness s1 and s2 from a pool
// (none when the pool is smaller than the larger richness): the whole table of
// species_count + 1 rows (overlap 0 first), each probability from five
// log_binomial values.
inline cooccurrence::OverlapExpectation direct_overlap(std::int32_t pool, std::int32_t s1, std::int32_t s2,
                                                       std::int32_t species_count) {
  const std::int32_t s_min = std::min(s1, s2);
  const std::int32_t s_max = std::max(s1, s2);
  const std::int32_t rows = species_count + 1;
  std::vector<float> table(static_cast<std::size_t>(2 * rows), 0.0f);
  cooccurrence::OverlapExpectation result;
  if (s_max > pool) {
    result.beyond_pool = true;
    return result;
  }
  for (std::int32_t k = 0; k <= s_min; ++k) {
    table[static_cast<std::size_t>(k)] = static_cast<float>(k);
    if (s_max - k > pool - s_min) continue;
    using cooccurrence::log_binomial;
    float l = static_cast<float>(log_binomial(pool, k) + log_binomial(pool - k, s_min - k) +
                                 log_binomial(pool - s_min, s_max - k) - log_binomial(pool, s_min) -
                                 log_binomial(pool, s_max));
    if (l > 0.0f) {
      if (l >= 1.0e-6f) {
        result.abandoned = true;
        return result;
      }
      l = 0.0f;
    }
    table[static_cast<std::size_t>(rows + k)] = static_cast<float>(math::math_exp(l));
  }
  result.mean = cooccurrence::discrete_mean(table, rows);
  const float v = cooccurrence::discrete_variance(table, rows);
  result.std_dev = v > 0.0f ? static_cast<float>(math::math_sqrt(v)) : v;
  return result;
}

}  // namespace tavaspir::reference
