// Rarefaction and diversity indices. The rarefied species number of a site needs
// q(x) = C(x, n) / C(N, n), the chance that a draw of the site's n individuals
// misses a set of x of the N individuals, for every species (x = N - a_i) and every
// pair of species (x = N - a_i - a_k). Evaluated directly that is O(n) logarithms
// per term and O(species^2) terms per site. Here, with every operation of the
// direct formulas kept in its order:
// - species with equal totals share their terms, so q and the product terms are
//   formed once per pair of distinct totals;
// - ln C(x, n) is the n-th prefix of one running sum over m = 1, 2, ..., so the
//   sites are visited by increasing n and every running sum is only continued from
//   the previous site's n, with the logarithms read from a table.
// The table lines are then written in site order.
#include "cooccurrence/rarefaction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>

#include "cooccurrence/analyses.h"
#include "cooccurrence/column_statistics.h"
#include "cooccurrence/whole_numbers.h"
#include "services/math_functions.h"
#include "services/records.h"
#include "services/run_report.h"

namespace tavaspir::cooccurrence {

// ---------------------------------------------------------------- diversity indices

float fisher_alpha(float species, float individuals) {
  if (species == 0.0f || individuals == 0.0f || individuals < species) return 0.0f;
  if (std::fabs(static_cast<double>(species) - static_cast<double>(individuals)) < 1.0) return species;
  // Passes of decreasing step, each starting from the last value of the pass
  // before whose (a/S) ln(1 + N/a) did not exceed 1.
  static const float steps[] = {1000.0f, 100.0f, 10.0f, 1.0f, 0.1f, 0.01f};
  float alpha = 0.0f;
  for (const float step : steps) {
    float a = alpha;
    for (;;) {
      const float trial = a == 0.0f ? 0.01f : a;
      const auto ratio = static_cast<float>(static_cast<double>(trial) / static_cast<double>(species));
      const auto g = static_cast<float>(
          static_cast<double>(ratio) *
          math::math_log(static_cast<double>(individuals) / static_cast<double>(trial) + 1.0));
      if (g > 1.0f) break;
      const float next = a + step;
      // A step too small to change the value: the search has gone as far as
      // single precision allows.
      if (next == a) return a;
      a = next;
    }
    alpha = a - step;
    if (alpha < 0.0f) alpha = 0.0f;
  }
  return alpha;
}

namespace {

// Smallest positive entry (at most 1e7) and the sum of the entries divided by it;
// the sum is a single-precision running sum over every entry, negative ones included.
struct PieScale {
  float unit = 1.0e7f;  // m
  float total = 0.0f;   // t, in multiples of m
};

PieScale pie_scale(std::span<const float> abundances) {
  PieScale scale;
  for (const float v : abundances) {
    if (v > 0.0f && v < scale.unit) scale.unit = v;
    scale.total = scale.total + v;
  }
  scale.total = scale.total / scale.unit;
  return scale;
}

}  // namespace

float hurlbert_pie(std::span<float> abundances) {
  const PieScale scale = pie_scale(abundances);
  if (scale.total <= 0.0f) return 0.0f;
  const double t = scale.total;
  float s2 = 0.0f;
  for (float& v : abundances) {
    v = v / scale.unit;
    const double x = v;
    s2 = static_cast<float>(static_cast<double>(s2) + x * x / (t * t));
  }
  if (scale.total == 1.0f) return 0.0f;  // a single individual: no encounter at all
  return static_cast<float>(t / (t - 1.0) * (1.0 - static_cast<double>(s2)));
}

float pie_std_dev(std::span<float> abundances) {
  const PieScale scale = pie_scale(abundances);
  if (scale.total <= 0.0f) return 0.0f;
  const double t = scale.total;
  float s2 = 0.0f;
  float s3 = 0.0f;
  for (float& v : abundances) {
    v = v / scale.unit;
    const double x = v;
    s2 = static_cast<float>(static_cast<double>(s2) + x * x / (t * t));
    s3 = static_cast<float>(static_cast<double>(s3) + x * x * x / (t * t * t));
  }
  if (scale.total == 1.0f) return 0.0f;  // a single individual
  const double q2 = s2;
  const double q3 = s3;
  const auto quotient =
      static_cast<float>((4.0 * (t - 1.0) * q3 + 2.0 * q2 - 2.0 * (2.0 * t - 3.0) * (q2 * q2)) / ((t - 1.0) * t));
  return static_cast<float>(math::math_sqrt(quotient));
}

// ---------------------------------------------------------------- the draw pool

IndividualCounts count_individuals(const DataMatrix& data_matrix, const SharedScalars& shared) {
  IndividualCounts counts;
  const double unit = shared.abundance_unit;
  counts.matrix = static_cast<double>(shared.item_total) / unit;
  counts.species.reserve(static_cast<std::size_t>(std::max(data_matrix.species_count, 0)));
  for (std::int32_t i = 1; i <= data_matrix.species_count; ++i) {
    double row_sum = 0.0;
    for (std::int32_t j = 1; j <= data_matrix.site_count; ++j) row_sum += data_matrix(i, j);
    counts.species.push_back(row_sum / unit);
  }
  counts.sites.reserve(static_cast<std::size_t>(std::max(data_matrix.site_count, 0)));
  for (std::int32_t j = 1; j <= data_matrix.site_count; ++j) {
    const float total = column_total(data_matrix.cells, data_matrix.species_count, j);
    counts.sites.push_back(static_cast<double>(total) / unit);
  }
  return counts;
}

namespace {

RarefactionPool pool_of(const IndividualCounts& counts) {
  RarefactionPool pool;
  pool.individuals = whole_count(counts.matrix).value();
  pool.species_totals.reserve(counts.species.size());
  for (const double total : counts.species) pool.species_totals.push_back(whole_count(total).value());
  return pool;
}

}  // namespace

RarefactionPool rarefaction_pool(const DataMatrix& data_matrix, const SharedScalars& shared) {
  return pool_of(count_individuals(data_matrix, shared));
}

std::int32_t site_individuals(const DataMatrix& data_matrix, const SharedScalars& shared, std::int32_t site) {
  const float total = column_total(data_matrix.cells, data_matrix.species_count, site);
  return whole_count(static_cast<double>(total) / static_cast<double>(shared.abundance_unit)).value();
}

// ---------------------------------------------------------------- rarefied species number

namespace {

// Species grouped by equal totals.
struct TotalClasses {
  std::vector<std::int64_t> totals;    // distinct totals, ascending
  std::vector<std::int32_t> members;   // number of species of each class
  std::vector<std::int32_t> class_of;  // class of each species, in row order
};

TotalClasses group_by_total(std::span<const std::int32_t> species_totals) {
  TotalClasses classes;
  classes.totals.assign(species_totals.begin(), species_totals.end());
  std::sort(classes.totals.begin(), classes.totals.end());
  classes.totals.erase(std::unique(classes.totals.begin(), classes.totals.end()), classes.totals.end());
  classes.members.assign(classes.totals.size(), 0);
  classes.class_of.reserve(species_totals.size());
  for (const std::int32_t total : species_totals) {
    const auto c = static_cast<std::int32_t>(
        std::lower_bound(classes.totals.begin(), classes.totals.end(), std::int64_t{total}) - classes.totals.begin());
    classes.class_of.push_back(c);
    ++classes.members[static_cast<std::size_t>(c)];
  }
  return classes;
}

// Logarithms of whole numbers for the running sums of ln C(x, m): the divisors
// ln m for m = 1..n and the factors ln v for v from the smallest x - n + 1 up to the
// largest x. Ranges too wide to hold are not tabulated and each logarithm is taken
// when it is needed, with the same value.
struct LogTable {
  std::vector<double> divisors;    // ln m at index m (index 0 unused)
  std::vector<double> factors;     // ln v at index v - factor_start
  std::int64_t factor_start = 1;   // smallest tabulated factor
  bool tabulated = false;
};

constexpr std::int64_t max_log_table_entries = std::int64_t{1} << 23;

LogTable make_log_table(std::int64_t largest_divisor, std::int64_t factor_start, std::int64_t factor_end) {
  LogTable table;
  if (largest_divisor > max_log_table_entries || factor_end - factor_start + 1 > max_log_table_entries) return table;
  table.tabulated = true;
  table.divisors.resize(static_cast<std::size_t>(std::max<std::int64_t>(largest_divisor, 0) + 1));
  for (std::size_t m = 1; m < table.divisors.size(); ++m) table.divisors[m] = std::log(static_cast<double>(m));
  table.factor_start = factor_start;
  table.factors.resize(static_cast<std::size_t>(std::max<std::int64_t>(factor_end - factor_start + 1, 0)));
  for (std::size_t v = 0; v < table.factors.size(); ++v) {
    table.factors[v] = std::log(static_cast<double>(factor_start + static_cast<std::int64_t>(v)));
  }
  return table;
}

// Continues running sums of log_binomial: sums[i] holds ln C(xs[i], k) as the
// recurrence leaves it after step k = from, and afterwards after step k = to (every
// xs[i] >= to). Each sum sees exactly the operations of log_binomial,
// s = (s + ln(x - m + 1)) - ln m; the sums are independent, so they advance in
// blocks that the processor overlaps.
void advance_log_binomials(const std::int64_t* xs, double* sums, std::size_t count, std::int64_t from,
                           std::int64_t to, const LogTable& ln) {
  constexpr std::size_t block = 8;
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t width = std::min(block, count - start);
    if (ln.tabulated && width == block) {
      double s[block];
      const double* factor[block];  // factor[b][-m] = ln(x_b - m + 1)
      for (std::size_t b = 0; b < block; ++b) {
        s[b] = sums[start + b];
        factor[b] = ln.factors.data() + (xs[start + b] + 1 - ln.factor_start);
      }
      for (std::int64_t m = from + 1; m <= to; ++m) {
        const double divisor = ln.divisors[static_cast<std::size_t>(m)];
        for (std::size_t b = 0; b < block; ++b) s[b] = (s[b] + factor[b][-m]) - divisor;
      }
      for (std::size_t b = 0; b < block; ++b) sums[start + b] = s[b];
      continue;
    }
    for (std::size_t b = 0; b < width; ++b) {
      const std::int64_t x = xs[start + b];
      double s = sums[start + b];
      for (std::int64_t m = from + 1; m <= to; ++m) {
        if (ln.tabulated) {
          s = (s + ln.factors[static_cast<std::size_t>(x - m + 1 - ln.factor_start)]) -
              ln.divisors[static_cast<std::size_t>(m)];
        } else {
          s = (s + std::log(static_cast<double>(x - m + 1))) - std::log(static_cast<double>(m));
        }
      }
      sums[start + b] = s;
    }
  }
}

std::size_t index_of(const std::vector<std::int64_t>& sorted, std::int64_t value) {
  return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

}  // namespace

std::vector<RarefiedSite> rarefy_sites(const RarefactionPool& pool, std::span<const std::int32_t> site_individuals,
                                       std::int32_t class_table_limit) {
  const std::size_t site_count = site_individuals.size();
  std::vector<RarefiedSite> result(site_count);
  if (site_count == 0) return result;
  const std::int64_t pool_size = pool.individuals;  // N
  const TotalClasses classes = group_by_total(pool.species_totals);
  const std::size_t class_count = classes.totals.size();
  const bool tabulate_pairs = class_count <= static_cast<std::size_t>(std::max(class_table_limit, 0));

  // The drawn parts sigma whose complements x = N - sigma enter some term: 0 (for
  // C(N, n) itself), every class total, and every sum of two totals that some pair
  // of species holds. Ascending sigma is descending x.
  std::vector<std::int64_t> drawn;
  drawn.reserve(1 + class_count + class_count * (class_count + 1) / 2);
  drawn.push_back(0);
  for (std::size_t c = 0; c < class_count; ++c) {
    drawn.push_back(classes.totals[c]);
    for (std::size_t d = c; d < class_count; ++d) {
      if (d > c || classes.members[c] > 1) drawn.push_back(classes.totals[c] + classes.totals[d]);
    }
  }
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  const std::size_t drawn_count = drawn.size();

  std::int64_t smallest_n = site_individuals[0];
  std::int64_t largest_n = site_individuals[0];
  for (const std::int32_t n : site_individuals) {
    smallest_n = std::min<std::int64_t>(smallest_n, n);
    largest_n = std::max<std::int64_t>(largest_n, n);
  }
  // Sets smaller than every site's draw are missed with probability 0 at every site:
  // only the first `kept` drawn parts (x >= the smallest n) carry a running sum.
  std::vector<std::int64_t> missed;  // x = N - sigma, descending
  for (const std::int64_t sigma : drawn) {
    if (pool_size - sigma < smallest_n) break;
    missed.push_back(pool_size - sigma);
  }
  const std::size_t kept = missed.size();
  LogTable ln;
  if (kept > 0 && largest_n >= 1) {
    const std::int64_t largest_x = missed.front();
    ln = make_log_table(std::min(largest_n, largest_x), std::max<std::int64_t>(1, missed.back() - largest_n + 1),
                        largest_x);
  }

  const std::size_t zero_index = index_of(drawn, 0);
  std::vector<std::size_t> single_index(class_count);
  for (std::size_t c = 0; c < class_count; ++c) single_index[c] = index_of(drawn, classes.totals[c]);
  // Pairs of classes c <= d in a triangle, row c from triangle_row[c].
  std::vector<std::size_t> triangle_row(class_count);
  for (std::size_t c = 0, start = 0; c < class_count; start += class_count - c, ++c) triangle_row[c] = start;
  const std::size_t pair_count = class_count * (class_count + 1) / 2;
  std::vector<std::uint32_t> pair_index;  // position of a + b among the drawn parts
  if (tabulate_pairs) {
    pair_index.resize(pair_count);
    for (std::size_t c = 0; c < class_count; ++c) {
      for (std::size_t d = c; d < class_count; ++d) {
        pair_index[triangle_row[c] + d - c] =
            static_cast<std::uint32_t>(index_of(drawn, classes.totals[c] + classes.totals[d]));
      }
    }
  }

  std::vector<std::size_t> order(site_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return site_individuals[a] < site_individuals[b]; });

  // The covariance sums of several sites (lanes) run side by side: each is one long
  // chain of dependent additions, and independent chains overlap in the processor.
  constexpr std::size_t site_batch = 8;
  std::vector<double> log_sums(kept, 0.0);  // ln C(x, k) after the steps taken so far
  std::int64_t steps_taken = 0;
  std::vector<double> missed_chance(site_batch * drawn_count, 0.0);  // q(x) of each lane
  std::vector<double> class_log(site_batch * class_count);           // L(N - a) of each class
  std::vector<char> class_live(site_batch * class_count);            // N - a >= n
  double twice_log_all[site_batch] = {};                              // 2 L(N)
  std::vector<float> batch_variance(site_batch);
  // Pair tables by classes c <= d, the lanes of one pair side by side: entry
  // (pair * site_batch + lane).
  std::vector<double> pair_missed;   // q(N - a - b)
  std::vector<double> pair_product;  // exp(L(N - a) + L(N - b) - 2 L(N))
  if (tabulate_pairs) {
    pair_missed.assign(pair_count * site_batch, 0.0);
    pair_product.assign(pair_count * site_batch, 0.0);
  }
  const std::size_t species_count = classes.class_of.size();
  const std::int32_t* class_of = classes.class_of.data();

  // The product term of classes c and d in one lane, an exponential that may overflow.
  auto product = [&](std::size_t lane, std::size_t c, std::size_t d, RarefiedSite& out) {
    const char* live = class_live.data() + lane * class_count;
    if (!live[c] || !live[d]) return 0.0;
    const double* logs = class_log.data() + lane * class_count;
    const double exponent = logs[c] + logs[d] - twice_log_all[lane];
    const double value = std::exp(exponent);
    if (std::isinf(value) && out.overflow_exponent == 0.0) out.overflow_exponent = exponent;
    return value;
  };

  for (std::size_t batch_start = 0; batch_start < site_count; batch_start += site_batch) {
    const std::size_t lanes = std::min(site_batch, site_count - batch_start);
    double covariance[site_batch] = {};
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      const std::size_t site = order[batch_start + lane];
      const std::int64_t n = site_individuals[site];
      RarefiedSite& out = result[site];
      // The sets of at least n individuals are the first `live` ones.
      const auto live = static_cast<std::size_t>(
          std::partition_point(missed.begin(), missed.end(), [n](std::int64_t x) { return x >= n; }) -
          missed.begin());
      if (n > steps_taken && live > 0) {
        advance_log_binomials(missed.data(), log_sums.data(), live, steps_taken, n, ln);
        steps_taken = n;
      }
      // log_binomial(N, n) is 0 when N < n.
      const double log_all = pool_size >= n ? log_sums[zero_index] : 0.0;
      twice_log_all[lane] = 2.0 * log_all;
      double* chance = missed_chance.data() + lane * drawn_count;
      for (std::size_t i = 0; i < live; ++i) {
        const double exponent = log_sums[i] - log_all;
        chance[i] = std::exp(exponent);
        if (std::isinf(chance[i]) && out.overflow_exponent == 0.0) out.overflow_exponent = exponent;
      }
      std::fill(chance + live, chance + drawn_count, 0.0);
      for (std::size_t c = 0; c < class_count; ++c) {
        const std::size_t index = single_index[c];
        class_live[lane * class_count + c] = index < live;
        class_log[lane * class_count + c] = index < live ? log_sums[index] : 0.0;
      }

      // Hurlbert's (1971) expectation and the variance sum, single-precision running sums.
      float expected = 0.0f;
      float variance = 0.0f;
      for (std::size_t i = 0; i < species_count; ++i) {
        const double q = chance[single_index[static_cast<std::size_t>(class_of[i])]];
        expected = static_cast<float>(static_cast<double>(expected) + (1.0 - q));
        variance = static_cast<float>(static_cast<double>(variance) + q * (1.0 - q));
      }
      out.expected_species = expected;
      batch_variance[lane] = variance;

      if (!tabulate_pairs) {
        // Every pair of species in row order (Heck, van Belle and Simberloff 1975):
        // cov = (q(N - a_i - a_k) + cov) - q_i q_k, each term formed where it is used.
        double cov = 0.0;
        for (std::size_t i = 1; i < species_count; ++i) {
          const auto c = static_cast<std::size_t>(class_of[i]);
          for (std::size_t k = 0; k < i; ++k) {
            const auto d = static_cast<std::size_t>(class_of[k]);
            const double missed_pair = chance[index_of(drawn, classes.totals[c] + classes.totals[d])];
            cov = (missed_pair + cov) - product(lane, c, d, out);
          }
        }
        covariance[lane] = cov;
      }
    }

    if (tabulate_pairs) {
      // The terms of the covariance of two species, q(N - a_i - a_k) and the
      // product q_i q_k (one exponential), once per pair of classes and lane.
      for (std::size_t c = 0; c < class_count; ++c) {
        for (std::size_t d = c; d < class_count; ++d) {
          if (d == c && classes.members[c] < 2) continue;  // no pair of species holds it
          const std::size_t pair = triangle_row[c] + d - c;
          const std::size_t entry = pair * site_batch;
          for (std::size_t lane = 0; lane < lanes; ++lane) {
            pair_missed[entry + lane] = missed_chance[lane * drawn_count + pair_index[pair]];
            pair_product[entry + lane] = product(lane, c, d, result[order[batch_start + lane]]);
          }
        }
      }
      // Every pair of species in row order (Heck, van Belle and Simberloff 1975):
      // cov = (q(N - a_i - a_k) + cov) - q_i q_k. Lanes beyond the last site of a
      // short batch carry leftovers and are ignored.
      for (std::size_t i = 1; i < species_count; ++i) {
        const auto c = static_cast<std::size_t>(class_of[i]);
        for (std::size_t k = 0; k < i; ++k) {
          const auto d = static_cast<std::size_t>(class_of[k]);
          const std::size_t entry = (c <= d ? triangle_row[c] + d - c : triangle_row[d] + c - d) * site_batch;
          const double* missed_terms = pair_missed.data() + entry;
          const double* product_terms = pair_product.data() + entry;
          for (std::size_t lane = 0; lane < site_batch; ++lane) {
            covariance[lane] = (missed_terms[lane] + covariance[lane]) - product_terms[lane];
          }
        }
      }
    }

    for (std::size_t lane = 0; lane < lanes; ++lane) {
      RarefiedSite& out = result[order[batch_start + lane]];
      const float variance = batch_variance[lane];
      out.variance_sum = variance;
      out.covariance = covariance[lane];
      if (variance > 0.0f) {
        // Rounding can leave the variance a hair below 0 where it is 0 exactly.
        const double total_variance = 2.0 * covariance[lane] + static_cast<double>(variance);
        out.std_dev = total_variance > 0.0 ? static_cast<float>(math::math_sqrt(total_variance)) : 0.0f;
      } else {
        out.std_dev = variance;
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------- the analysis

namespace {

// Ends a run on data the analysis cannot count, as the other stops on bad data do:
// the message on the console, then the end of a failed run. What was written
// before stays.
[[noreturn]] void stop_on_data(records::RunIo& io, const SharedScalars& shared, const std::string& message) {
  records::write_record(io.console, message);
  services::end_run_on_bad_data(io, shared.start_seconds);
}

// The count of individuals of a site, a species or the whole matrix does not fit
// the 32-bit whole numbers of the analysis. `holder` is "Site 3", "Species 2" or
// "The matrix"; the count is in units of the smallest cell (count data: individuals).
[[noreturn]] void stop_on_count(records::RunIo& io, const SharedScalars& shared, std::string_view holder,
                                double count) {
  std::string message = " ";
  message += holder;
  message += count < 0.0 ? ": the count is below -2147483648 individuals"
                         : ": the count exceeds 2147483647 individuals";
  message += " in units of the smallest cell, computation aborted";
  stop_on_data(io, shared, message);
}

std::string numbered(std::string_view name, std::int64_t number) {
  std::string text(name);
  text += ' ';
  records::edit_whole_number(text, number);
  return text;
}

// The first count of the list that does not fit 32 bits (0: none), numbered from 1.
std::int32_t first_beyond_range(const std::vector<double>& counts) {
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (!whole_count(counts[k])) return static_cast<std::int32_t>(k + 1);
  }
  return 0;
}

}  // namespace

void rarefaction_analysis(records::RunIo& io, const DataMatrix& data_matrix, const SharedScalars& shared) {
  static const records::Layout heading = records::parse_layout("(A6,TR1,A6,TR1,A11,TR1,A10,TR1,A10,TR1,7(A6,TR1))");
  static const records::Layout site_line =
      records::parse_layout("(I6,TR1,I6,TR1,I11,TR1,I10,TR1,F10.3,TR1,4(F6.3,TR1),3(F6.2,TR1))");
  const IndividualCounts counts = count_individuals(data_matrix, shared);
  const std::int32_t site_beyond = first_beyond_range(counts.sites);
  const std::int32_t species_beyond = first_beyond_range(counts.species);
  if (!whole_count(counts.matrix)) {
    // Nothing can be drawn from such a pool. The stop names the most particular
    // count that is too large: a site's, else a species', else the whole matrix's.
    if (site_beyond > 0) {
      stop_on_count(io, shared, numbered("Site", site_beyond), counts.sites[static_cast<std::size_t>(site_beyond - 1)]);
    }
    if (species_beyond > 0) {
      stop_on_count(io, shared, numbered("Species", species_beyond),
                    counts.species[static_cast<std::size_t>(species_beyond - 1)]);
    }
    stop_on_count(io, shared, "The matrix", counts.matrix);
  }
  records::fixed_write(io.results, heading,
                       {std::string_view("Column"), std::string_view("S obs."), std::string_view("Individuals"),
                        std::string_view("S expected"), std::string_view(" Std. Dev."), std::string_view(" ESite"),
                        std::string_view("StDSit"), std::string_view("ETotal"), std::string_view("StDTot"),
                        std::string_view("AlphaS"), std::string_view("AlphaR"), std::string_view("AlphaT")});

  // Sites are counted in order; the species totals enter from the first site on.
  // The lines before the first site that cannot be counted are written, then the
  // run stops there.
  const std::int32_t site_count = data_matrix.site_count;
  std::int32_t sites_listed = site_count;
  if (site_beyond > 0) sites_listed = site_beyond - 1;
  if (species_beyond > 0) sites_listed = 0;
  const std::int32_t species_count = data_matrix.species_count;
  const double unit = shared.abundance_unit;
  std::vector<float> richness(static_cast<std::size_t>(std::max(site_count, 0)));
  std::vector<float> total(richness.size());
  std::vector<std::int32_t> individuals(static_cast<std::size_t>(std::max(sites_listed, 0)));
  for (std::int32_t j = 1; j <= site_count; ++j) {
    const auto s = static_cast<std::size_t>(j - 1);
    richness[s] = column_richness(data_matrix.cells, species_count, j);
    total[s] = column_total(data_matrix.cells, species_count, j);
    if (j <= sites_listed) individuals[s] = whole_count(counts.sites[s]).value();
  }
  RarefactionPool pool;
  if (species_beyond == 0) pool = pool_of(counts);
  const std::vector<RarefiedSite> rarefied = rarefy_sites(pool, individuals);

  const auto all_species = static_cast<float>(species_count);
  const auto all_individuals = static_cast<float>(static_cast<double>(shared.item_total) / unit);
  std::vector<float> site_vector(static_cast<std::size_t>(std::max(species_count, 0)));
  std::vector<float> totals_vector(site_vector.size());
  for (std::int32_t j = 1; j <= sites_listed; ++j) {
    const auto s = static_cast<std::size_t>(j - 1);
    const RarefiedSite& site = rarefied[s];
    // The direct evaluation stops the run here, before the site's progress line.
    if (site.overflow_exponent != 0.0) math::math_exp(site.overflow_exponent);
    const float* column = data_matrix.column(j);
    for (std::size_t i = 0; i < site_vector.size(); ++i) {
      site_vector[i] = static_cast<float>(static_cast<double>(column[i]) / unit);
    }
    records::list_write(io.console, {std::string_view("Site: "), j});
    // Negative cells can make a species more than certain to be missed (q > 1),
    // and the sum of 1 - q then falls without bound.
    const std::optional<std::int32_t> expected = whole_count(site.expected_species);
    if (!expected) {
      std::string message = " ";
      message += numbered("Site", j);
      message += ": the expected number of species is below -2147483648, computation aborted";
      stop_on_data(io, shared, message);
    }

    const float pie_site = hurlbert_pie(site_vector);
    const float pie_site_sd = pie_std_dev(site_vector);  // the vector as hurlbert_pie left it
    for (std::size_t i = 0; i < totals_vector.size(); ++i) totals_vector[i] = static_cast<float>(pool.species_totals[i]);
    const float pie_total = hurlbert_pie(totals_vector);
    for (std::size_t i = 0; i < totals_vector.size(); ++i) totals_vector[i] = static_cast<float>(pool.species_totals[i]);
    const float pie_total_sd = pie_std_dev(totals_vector);
    const auto site_individual_count = static_cast<float>(static_cast<double>(total[s]) / unit);
    const float alpha_site = fisher_alpha(richness[s], site_individual_count);
    const float alpha_rarefied = fisher_alpha(site.expected_species, site_individual_count);
    const float alpha_total = fisher_alpha(all_species, all_individuals);

    records::fixed_write(io.results, site_line,
                         {j, whole_species_number(richness[s]), individuals[s], *expected, site.std_dev, pie_site,
                          pie_site_sd, pie_total, pie_total_sd, alpha_site, alpha_rarefied, alpha_total});
  }
  if (sites_listed < site_count) {
    // At the first site, its own count comes before the species totals.
    const std::int32_t j = sites_listed + 1;
    if (site_beyond == j) stop_on_count(io, shared, numbered("Site", j), counts.sites[static_cast<std::size_t>(j - 1)]);
    stop_on_count(io, shared, numbered("Species", species_beyond),
                  counts.species[static_cast<std::size_t>(species_beyond - 1)]);
  }
}

}  // namespace tavaspir::cooccurrence
