// The species-overlap test. For two sites of richness s_min <= s_max, the overlap k
// of two random selections from a pool of P species is hypergeometric:
// p(k) = C(s_min, k) C(P - s_min, s_max - k) / C(P, s_max), formed through
// logarithms as C(P, k) C(P - k, s_min - k) C(P - s_min, s_max - k) / (C(P, s_min)
// C(P, s_max)). The distribution depends only on (s_min, s_max), so pairs of sites
// with the same richness share it; and ln C(v, k) for k = 0, 1, 2, ... are the
// prefixes of one running sum, so each needed row is grown once and read many times.
#include "cooccurrence/pool_overlap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cooccurrence/analyses.h"
#include "cooccurrence/column_statistics.h"
#include "cooccurrence/whole_numbers.h"
#include "services/math_functions.h"
#include "services/records.h"

namespace tavaspir::cooccurrence {

LogBinomialRows make_log_binomial_rows(std::int32_t pool, std::int32_t largest_richness) {
  LogBinomialRows rows;
  rows.pool = pool;
  if (pool < 1) return rows;
  rows.ln.resize(static_cast<std::size_t>(pool) + 1);
  for (std::int32_t i = 1; i <= pool; ++i) rows.ln[static_cast<std::size_t>(i)] = std::log(static_cast<double>(i));
  // First arguments are pool - k and pool - s_min, never below pool - largest_richness.
  rows.rows.resize(static_cast<std::size_t>(std::min(pool, std::max(largest_richness, 0) + 1)));
  return rows;
}

double row_value(LogBinomialRows& rows, std::int64_t v, std::int64_t k) {
  if (v < k || k <= 0) return 0.0;  // C(v, k) taken as 1, as log_binomial does
  std::vector<double>& row = rows.rows[static_cast<std::size_t>(rows.pool - v)];
  if (row.empty()) row.push_back(0.0);
  while (static_cast<std::int64_t>(row.size()) <= k) {
    const auto m = static_cast<std::int64_t>(row.size());
    double s = row.back();
    s = s + rows.ln[static_cast<std::size_t>(v - m + 1)];
    s = s - rows.ln[static_cast<std::size_t>(m)];
    row.push_back(s);
  }
  return row[static_cast<std::size_t>(k)];
}

float discrete_mean(std::span<const float> table, std::int32_t rows) {
  float sum = 0.0f;
  for (std::int32_t i = 0; i < rows; ++i) {
    const double value = table[static_cast<std::size_t>(i)];
    const double probability = table[static_cast<std::size_t>(rows + i)];
    sum = static_cast<float>(static_cast<double>(sum) + value * probability);
  }
  return sum;
}

float discrete_variance(std::span<const float> table, std::int32_t rows) {
  const double mean = discrete_mean(table, rows);
  float sum = 0.0f;
  for (std::int32_t i = 0; i < rows; ++i) {
    const double deviation = static_cast<double>(table[static_cast<std::size_t>(i)]) - mean;
    const double probability = table[static_cast<std::size_t>(rows + i)];
    sum = static_cast<float>(static_cast<double>(sum) + deviation * deviation * probability);
  }
  return sum;
}

namespace {

// Below this a positive logarithm is rounding residue of a certain overlap (exactly
// 0 in exact arithmetic), not a sign of an impossible distribution.
constexpr float log_residue = 1.0e-6f;

OverlapExpectation expectation_of(LogBinomialRows& rows, std::int32_t pool, std::int32_t smaller,
                                  std::int32_t larger, std::vector<float>& table) {
  OverlapExpectation result;
  // A pool smaller than the larger site cannot supply its selection: there is no
  // distribution of the overlap.
  if (larger > pool) {
    result.beyond_pool = true;
    return result;
  }
  // Rows k = 0..s_min: the values, then their probabilities.
  const std::int32_t count = smaller + 1;
  table.assign(static_cast<std::size_t>(2 * count), 0.0f);
  const std::int64_t p = pool;
  const double log_smaller = row_value(rows, p, smaller);
  const double log_larger = row_value(rows, p, larger);
  for (std::int32_t k = 0; k <= smaller; ++k) {
    table[static_cast<std::size_t>(k)] = static_cast<float>(k);
    // Overlaps below s_min + s_max - P cannot occur.
    if (larger - k > p - smaller) continue;
    auto log_p = static_cast<float>(row_value(rows, p, k) + row_value(rows, p - k, smaller - k) +
                                    row_value(rows, p - smaller, larger - k) - log_smaller - log_larger);
    if (log_p > 0.0f) {
      if (log_p >= log_residue) {
        result.abandoned = true;
        return result;
      }
      log_p = 0.0f;
    }
    table[static_cast<std::size_t>(count + k)] = static_cast<float>(math::math_exp(log_p));
  }
  result.mean = discrete_mean(table, count);
  const float variance = discrete_variance(table, count);
  result.std_dev = variance > 0.0f ? static_cast<float>(math::math_sqrt(variance)) : variance;
  return result;
}

}  // namespace

std::vector<OverlapExpectation> overlap_expectations(std::int32_t pool, std::span<const std::int32_t> site_richness) {
  const std::size_t site_count = site_richness.size();
  std::vector<OverlapExpectation> result;
  if (site_count < 2) return result;
  result.reserve(site_count * (site_count - 1) / 2);
  std::int32_t largest = 0;
  for (const std::int32_t s : site_richness) largest = std::max(largest, s);
  LogBinomialRows rows = make_log_binomial_rows(pool, largest);
  std::unordered_map<std::uint64_t, OverlapExpectation> known;
  std::vector<float> table;
  for (std::size_t j1 = 0; j1 + 1 < site_count; ++j1) {
    for (std::size_t j2 = j1 + 1; j2 < site_count; ++j2) {
      const std::int32_t smaller = std::min(site_richness[j1], site_richness[j2]);
      const std::int32_t larger = std::max(site_richness[j1], site_richness[j2]);
      const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(smaller)) << 32) |
                                static_cast<std::uint32_t>(larger);
      auto found = known.find(key);
      if (found == known.end()) {
        found = known.emplace(key, expectation_of(rows, pool, smaller, larger, table)).first;
      }
      result.push_back(found->second);
    }
  }
  return result;
}

namespace {

// Species present in one site, by the sign of the cell: two species count as shared
// when the product of their cells is positive, that is when both are positive or
// both negative (a product of two single-precision values never underflows in
// double precision).
struct SiteSigns {
  std::vector<std::uint64_t> positive;
  std::vector<std::uint64_t> negative;
};

SiteSigns site_signs(const float* column, std::int32_t species_count) {
  SiteSigns signs;
  const std::size_t words = (static_cast<std::size_t>(species_count) + 63) / 64;
  signs.positive.assign(words, 0);
  signs.negative.assign(words, 0);
  for (std::int32_t i = 0; i < species_count; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (column[i] > 0.0f) signs.positive[static_cast<std::size_t>(i / 64)] |= bit;
    if (column[i] < 0.0f) signs.negative[static_cast<std::size_t>(i / 64)] |= bit;
  }
  return signs;
}

std::int32_t shared_species(const SiteSigns& a, const SiteSigns& b) {
  std::int32_t count = 0;
  for (std::size_t w = 0; w < a.positive.size(); ++w) {
    count += std::popcount(a.positive[w] & b.positive[w]) + std::popcount(a.negative[w] & b.negative[w]);
  }
  return count;
}

}  // namespace

void species_overlap_test(records::RunIo& io, const DataMatrix& data_matrix, const SharedScalars& shared) {
  static const records::Layout heading = records::parse_layout("(5(A4,TR1),A7,TR1,3(A9,TR1))");
  static const records::Layout pair_line = records::parse_layout("(5(I4,TR1),I7,TR1,3(F9.5,TR1))");
  const std::initializer_list<records::FixedItem> heading_items = {
      std::string_view("Var1"),    std::string_view("Var2"),      std::string_view("Pool"),
      std::string_view(" SV1"),    std::string_view("SV2 "),      std::string_view("Overlap"),
      std::string_view("Soerensen"), std::string_view(" Simulated"), std::string_view(" StDevSim")};
  records::fixed_write(io.console, heading, heading_items);
  records::fixed_write(io.results, heading, heading_items);

  const std::int32_t site_count = data_matrix.site_count;
  const std::int32_t species_count = data_matrix.species_count;
  const std::int32_t pool = shared.species_pool_size;
  std::vector<float> richness(static_cast<std::size_t>(std::max(site_count, 0)));
  std::vector<std::int32_t> whole_richness(richness.size());
  std::vector<SiteSigns> signs(richness.size());
  for (std::int32_t j = 1; j <= site_count; ++j) {
    const auto s = static_cast<std::size_t>(j - 1);
    richness[s] = column_richness(data_matrix.cells, species_count, j);
    whole_richness[s] = static_cast<std::int32_t>(richness[s]);  // truncated toward zero
    signs[s] = site_signs(data_matrix.column(j), species_count);
  }
  const std::vector<OverlapExpectation> expectations = overlap_expectations(pool, whole_richness);

  std::vector<std::string> records_out;
  std::size_t pair = 0;
  std::int64_t beyond_pool = 0;  // pairs left out because the pool is too small
  for (std::int32_t j1 = 1; j1 < site_count; ++j1) {
    for (std::int32_t j2 = j1 + 1; j2 <= site_count; ++j2, ++pair) {
      const OverlapExpectation& expectation = expectations[pair];
      if (expectation.beyond_pool) ++beyond_pool;
      if (expectation.beyond_pool || expectation.abandoned) continue;
      const auto s1 = static_cast<std::size_t>(j1 - 1);
      const auto s2 = static_cast<std::size_t>(j2 - 1);
      const std::int32_t shared_count = shared_species(signs[s1], signs[s2]);
      const auto overlap = static_cast<float>(shared_count);
      const double richness_sum = static_cast<double>(richness[s1]) + static_cast<double>(richness[s2]);
      // Two empty sites share nothing: the index is 0.
      const float soerensen =
          richness_sum == 0.0 ? 0.0f : static_cast<float>(2.0 * static_cast<double>(overlap) / richness_sum);
      const records::FixedItem items[] = {j1,
                                          j2,
                                          pool,
                                          whole_species_number(richness[s1]),
                                          whole_species_number(richness[s2]),
                                          shared_count,
                                          soerensen,
                                          expectation.mean,
                                          expectation.std_dev};
      records_out.clear();
      records::format_fixed(pair_line, items, {}, records_out);
      records::write_records(io.console, records_out);
      records::write_records(io.results, records_out);
    }
  }
  if (beyond_pool > 0) {
    std::string warning = " Warning: ";
    records::edit_whole_number(warning, beyond_pool);
    warning += beyond_pool == 1 ? " pair left out: the species pool " : " pairs left out: the species pool ";
    records::edit_whole_number(warning, pool);
    warning += " is smaller than the richness of a site";
    records::write_record(io.console, warning);
    records::write_record(io.results, warning);
  }
}

}  // namespace tavaspir::cooccurrence
