// Plain reference versions of the three null-model tests, written straight from
// their definitions: one ran_uniform call per draw with the double product, the
// values themselves shuffled, exchange sort, literal running sums. The program's
// fast paths (jump-ahead draws, integer positions, shuffled proportions, presence
// bytes, the nested-matrix shortcut) must give the same digits.
#pragma once
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/data_matrix.h"
#include "services/records.h"
#include "services/random.h"

namespace tavaspir::reference {

// One ran_uniform draw u, and m rounded to float, multiplied in double and truncated, plus 1. For
// example, u = 0.5 and m = 1000 give int(500) + 1 = 501.
inline std::int32_t draw(std::int32_t& seed, std::int32_t m) {
  const float u = random::ran_uniform(seed);
  return static_cast<std::int32_t>(static_cast<double>(u) * static_cast<double>(static_cast<float>(m))) + 1;
}

// Sorts into descending order. A later element is swapped forward only when strictly larger, so
// equal values are never exchanged.
inline void exchange_sort(std::vector<float>& v) {
  for (std::size_t i = 0; i + 1 < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      if (v[j] > v[i]) std::swap(v[i], v[j]);
}

// The float sum is widened to double, x is added, and the result is rounded back to float. A
// running sum built from it is rounded at every step, so 1e8 + 1 stays 1e8.
inline float add(float sum, double x) { return static_cast<float>(static_cast<double>(sum) + x); }

// Returns 0 for fewer than two values, as sample_mean does. Otherwise it is a single-precision
// running sum in index order, divided by n in double.
inline float mean(const std::vector<float>& v) {
  const auto n = static_cast<std::int32_t>(v.size());
  if (n <= 1) return 0.0f;
  float s = 0.0f;
  for (float x : v) s = add(s, x);
  return static_cast<float>(static_cast<double>(s) / n);
}

// The spread is taken about the mean summed in double (not the printed mean).
inline double double_mean(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) s += x;
  // Reached from variance and skewness only after their n guards, so v is never empty there.
  return s / static_cast<double>(v.size());
}

// Uses divisor n, with each float promoted to double about the double mean; {1, 2, 3, 4} gives 5/4
// = 1.25. Constant input gives exactly 0.
inline float variance(const std::vector<float>& v) {
  const auto n = static_cast<std::int32_t>(v.size());
  if (n <= 1) return 0.0f;
  const double m = double_mean(v);
  double q = 0.0;
  for (float x : v) q += (x - m) * (x - m);
  return static_cast<float>(q / n);
}

// Multiplies n/((n-1)(n-2)) by the double sum of cubed deviations and divides by the cube of an sd
// that was rounded to float. Returns 0 when n is at most 2 or the variance is not positive. For
// {0,0,0,0,10}: 5/12 x 480 / 64 = 3.125.
inline float skewness(const std::vector<float>& v) {
  const auto n = static_cast<std::int32_t>(v.size());
  if (n <= 2) return 0.0f;
  const float var = variance(v);
  if (var <= 0.0f) return 0.0f;
  const auto sd = static_cast<float>(std::sqrt(static_cast<double>(var)));
  const double m = double_mean(v);
  double s3 = 0.0;
  for (float x : v) s3 += (x - m) * (x - m) * (x - m);
  const double nd = n;
  const auto g = static_cast<float>(nd / ((nd - 1) * (nd - 2)) * s3 / (static_cast<double>(sd) * sd * sd));
  // The cap applies only above; a large negative skewness passes through unchanged.
  return g > 999.0f ? 999.0f : g;
}

// One table line of a pairwise overlap test.
struct PairLine {
  // These are site numbers for colwell_futuyma and species numbers for occurrence_overlap.
  std::int32_t first = 0, second = 0;        // pair numbers
  std::int32_t occupancy1 = 0, occupancy2 = 0;  // occurrence overlap only
  // lower holds the 2.5% value and upper the 97.5% value, both taken from the descending sort.
  float index = 0, mean = 0, sd = 0, skewness = 0, lower = 0, upper = 0;
};

// Sort, percentiles and statistics of one pair's simulated indices.
inline void summarise_pair(std::vector<float> simulated, PairLine& line) {
  exchange_sort(simulated);
  const auto n = static_cast<std::int32_t>(simulated.size());
  auto lo = static_cast<std::int32_t>(n * static_cast<double>(0.025f));
  auto hi = static_cast<std::int32_t>(n * static_cast<double>(0.975f));
  if (lo < 1) lo = 1;
  if (hi > n) hi = n;
  line.mean = mean(simulated);
  const float var = variance(simulated);
  line.skewness = skewness(simulated);
  line.sd = var > 0 ? static_cast<float>(std::sqrt(static_cast<double>(var))) : var;
  line.lower = simulated[hi - 1];
  line.upper = simulated[lo - 1];
}

// Each step makes exactly four draws in the order p1, q1, p2, q2 and swaps within w1, then within
// w2. A draw where p equals q is still consumed. The vectors are not reset, so each call continues
// from the arrangement the previous one left.
inline void shuffle_pair(std::vector<float>& w1, std::vector<float>& w2, std::int32_t steps, std::int32_t& seed) {
  const auto m = static_cast<std::int32_t>(w1.size());
  for (std::int32_t s = 0; s < steps; ++s) {
    const std::int32_t p1 = draw(seed, m);
    const std::int32_t q1 = draw(seed, m);
    std::swap(w1[p1 - 1], w1[q1 - 1]);
    const std::int32_t p2 = draw(seed, m);
    const std::int32_t q2 = draw(seed, m);
    std::swap(w2[p2 - 1], w2[q2 - 1]);
  }
}

// A single-precision running sum over species, with negative cells included.
inline float column_sum(const DataMatrix& x, std::int32_t j) {
  float t = 0.0f;
  for (std::int32_t i = 1; i <= x.species_count; ++i) t = add(t, x(i, j));
  return t;
}

// Each proportion, each difference and each running sum is rounded to float. Shuffling only
// permutes values within a vector, so the totals t1 and t2 passed in stay valid for every
// replicate. Identical proportions give 1 and disjoint ones give 0.
inline float cf_index(const std::vector<float>& w1, const std::vector<float>& w2, float t1, float t2) {
  float s = 0.0f;
  for (std::size_t i = 0; i < w1.size(); ++i) {
    const auto p1 = static_cast<float>(static_cast<double>(w1[i]) / t1);
    const auto p2 = static_cast<float>(static_cast<double>(w2[i]) / t2);
    const auto d = static_cast<float>(static_cast<double>(p1) - p2);
    s = add(s, std::fabs(static_cast<double>(d)));
  }
  return static_cast<float>(1.0 - 0.5 * s);
}

// Visits site pairs j1 < j2 in order. Each tested pair consumes replicates x swaps x 4 draws from
// `seed`. Replicates of a pair are cumulative, since each one shuffles further from the previous
// arrangement.
inline std::vector<PairLine> colwell_futuyma(const DataMatrix& x, std::int32_t replicates, std::int32_t swaps,
                                             std::int32_t& seed) {
  std::vector<PairLine> lines;
  for (std::int32_t j1 = 1; j1 < x.site_count; ++j1) {
    for (std::int32_t j2 = j1 + 1; j2 <= x.site_count; ++j2) {
      const float t1 = column_sum(x, j1);
      const float t2 = column_sum(x, j2);
      // A pair with a non-positive total writes no line and makes no draws.
      if (t1 <= 0 || t2 <= 0) continue;
      std::vector<float> w1, w2;
      for (std::int32_t i = 1; i <= x.species_count; ++i) {
        w1.push_back(x(i, j1));
        w2.push_back(x(i, j2));
      }
      PairLine line;
      line.first = j1;
      line.second = j2;
      line.index = cf_index(w1, w2, t1, t2);
      std::vector<float> simulated;
      for (std::int32_t r = 0; r < replicates; ++r) {
        shuffle_pair(w1, w2, swaps, seed);
        simulated.push_back(cf_index(w1, w2, t1, t2));
      }
      summarise_pair(simulated, line);
      lines.push_back(line);
    }
  }
  return lines;
}

// The presence vectors hold only 0 or 1, so a sum of 2 marks a site shared by both species. The
// index is 2a/(s1+s2), called only when s1 + s2 is positive.
inline float soerensen(const std::vector<float>& w1, const std::vector<float>& w2, float s1, float s2) {
  float a = 0.0f;
  for (std::size_t j = 0; j < w1.size(); ++j)
    if (w1[j] + w2[j] == 2.0f) a += 1.0f;
  return static_cast<float>(2.0 * a / (static_cast<double>(s1) + s2));
}

// Cells above 0 count as presences, so negative and zero cells both count as absent. Species pairs
// i1 < i2 are visited in order.
inline std::vector<PairLine> occurrence_overlap(const DataMatrix& x, std::int32_t replicates, std::int32_t swaps,
                                                std::int32_t& seed) {
  std::vector<PairLine> lines;
  for (std::int32_t i1 = 1; i1 < x.species_count; ++i1) {
    for (std::int32_t i2 = i1 + 1; i2 <= x.species_count; ++i2) {
      std::vector<float> w1, w2;
      float s1 = 0.0f, s2 = 0.0f;
      for (std::int32_t j = 1; j <= x.site_count; ++j) {
        w1.push_back(x(i1, j) > 0 ? 1.0f : 0.0f);
        w2.push_back(x(i2, j) > 0 ? 1.0f : 0.0f);
        s1 += w1.back();
        s2 += w2.back();
      }
      PairLine line;
      line.first = i1;
      line.second = i2;
      line.occupancy1 = static_cast<std::int32_t>(s1);
      line.occupancy2 = static_cast<std::int32_t>(s2);
      // Two species absent everywhere still get a line with zero index and statistics, but no
      // draws are made for it.
      if (s1 + s2 == 0) {
        lines.push_back(line);
        continue;
      }
      line.index = soerensen(w1, w2, s1, s2);
      std::vector<float> simulated;
      for (std::int32_t r = 0; r < replicates; ++r) {
        shuffle_pair(w1, w2, swaps, seed);
        simulated.push_back(soerensen(w1, w2, s1, s2));
      }
      summarise_pair(simulated, line);
      lines.push_back(line);
    }
  }
  return lines;
}

// Divides the variance of the species totals by the single-precision sum, over sites, of each
// column's variance. All variances use divisor n.
inline float v_ratio(const DataMatrix& x) {
  std::vector<float> totals;
  for (std::int32_t i = 1; i <= x.species_count; ++i) {
    float t = 0.0f;
    for (std::int32_t j = 1; j <= x.site_count; ++j) t = add(t, x(i, j));
    totals.push_back(t);
  }
  float denominator = 0.0f;
  for (std::int32_t j = 1; j <= x.site_count; ++j) {
    std::vector<float> column;
    for (std::int32_t i = 1; i <= x.species_count; ++i) column.push_back(x(i, j));
    denominator = add(denominator, variance(column));
  }
  return static_cast<float>(static_cast<double>(variance(totals)) / denominator);
}

struct VarianceResult {
  float observed = 0, mean = 0, sd = 0, lower = 0, upper = 0, effect = 0;
  std::vector<float> ratios;  // the simulated ratios in replicate order
  DataMatrix last;            // the matrix after the last replicate
};

// The whole variance test with swap type 's' or 'r'; `max_tries` is the try cap of
// one replicate (10,000,000 in the program).
inline VarianceResult variance_test(DataMatrix x, char swap_type, std::int32_t& seed,
                                    std::int32_t max_tries = 10'000'000) {
  // Swap type 's' first turns each column with a positive total into proportions of that total.
  // Columns with a total of zero or below keep their values.
  if (swap_type == 's') {
    for (std::int32_t j = 1; j <= x.site_count; ++j) {
      const float t = column_sum(x, j);
      if (t > 0)
        for (std::int32_t i = 1; i <= x.species_count; ++i) x(i, j) = static_cast<float>(static_cast<double>(x(i, j)) / t);
    }
  }
  VarianceResult result;
  result.observed = v_ratio(x);
  std::vector<float> ratios;
  // There are always exactly 1000 replicates. The matrix is never restored, so each replicate
  // swaps onward from the previous one's result.
  for (std::int32_t r = 1; r <= 1000; ++r) {
    std::int32_t accepted = 0, tries = 0;
    while (true) {
      // The check comes before the next try, so a replicate ends after 1001 accepted swaps or once
      // tries pass max_tries. Rejected tries count against the cap.
      if (accepted > 1000) break;
      tries = tries + 1;
      if (tries > max_tries) break;
      // The draw order is i1, j1, i2 redrawn until it differs from i1, then j2 redrawn until it
      // differs from j1. This needs at least two species and two sites.
      const std::int32_t i1 = draw(seed, x.species_count);
      const std::int32_t j1 = draw(seed, x.site_count);
      std::int32_t i2 = draw(seed, x.species_count);
      while (i2 == i1) i2 = draw(seed, x.species_count);
      std::int32_t j2 = draw(seed, x.site_count);
      while (j2 == j1) j2 = draw(seed, x.site_count);
      // These are references into x, so swaps and adjustments write the matrix directly.
      float& a = x(i1, j1);
      float& b = x(i1, j2);
      float& c = x(i2, j1);
      float& d = x(i2, j2);
      if (swap_type == 's') {
        // Only a checkerboard qualifies: a and d nonzero with b and c zero, or the reverse. The
        // swaps run within rows i1 and i2, so row totals are kept.
        if ((a != 0 && d != 0 && b == 0 && c == 0) || (b != 0 && c != 0 && a == 0 && d == 0)) {
          accepted++;
          std::swap(a, b);
          std::swap(c, d);
        }
      } else {
        // delta moves one unit from a and d to b and c, or back, which keeps every row and column
        // total. For a=5, b=1, c=0, d=2: 5-1-0+2-2 = 4 > 0, so delta = 1, giving 4, 2, 1, 1. The
        // sum of squares drops from 30 to 22. A delta of 0 still counts as accepted.
        std::int32_t delta = 0;
        if (static_cast<double>(a) - b - c + d - 2 > 0) delta = 1;
        else if (-static_cast<double>(a) + b + c - d - 2 > 0) delta = -1;
        if (static_cast<double>(d) - delta < 0 || static_cast<double>(c) + delta < 0 ||
            static_cast<double>(a) - delta < 0 || static_cast<double>(b) + delta < 0)
          continue;
        accepted++;
        a = static_cast<float>(static_cast<double>(a) - delta);
        b = static_cast<float>(static_cast<double>(b) + delta);
        c = static_cast<float>(static_cast<double>(c) + delta);
        d = static_cast<float>(static_cast<double>(d) - delta);
      }
    }
    ratios.push_back(v_ratio(x));
  }
  result.mean = mean(ratios);
  const float var = variance(ratios);
  result.sd = var > 0 ? static_cast<float>(std::sqrt(static_cast<double>(var))) : var;
  // An sd of 0 is replaced by 1, so the effect size is a finite difference rather than a division
  // by zero.
  if (result.sd == 0) result.sd = 1.0f;
  // The ratios are stored before sorting, so the result keeps replicate order. After the
  // descending sort, upper is the 25th largest ratio and lower the 975th.
  result.ratios = ratios;
  exchange_sort(ratios);
  result.upper = ratios[24];
  result.lower = ratios[974];
  result.effect = static_cast<float>((static_cast<double>(result.observed) - result.mean) / result.sd);
  result.last = x;
  return result;
}

// ---------------------------------------------------------------- expected text

inline std::string fixed_line(const char* layout_text, std::span<const records::FixedItem> items,
                              std::span<const records::LayoutVariable> variables = {}) {
  // Formats the items with the parsed layout and joins the produced lines, each ending in "\n".
  const records::Layout layout = records::parse_layout(layout_text);
  std::vector<std::string> lines;
  records::format_fixed(layout, items, variables, lines);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

inline std::string colwell_futuyma_line(const PairLine& l) {
  // Pair numbers are printed as I3 and the six statistics as F9.5.
  const records::FixedItem items[] = {l.first, l.second, l.index, l.mean, l.sd, l.skewness, l.lower, l.upper};
  return fixed_line("(I3,TR1,I3,TR1,6(F9.5,TR1))", items);
}

inline std::string occurrence_overlap_line(const PairLine& l) {
  const records::FixedItem items[] = {l.first, l.second, l.occupancy1, l.occupancy2, l.index,
                                      l.mean,  l.sd,     l.skewness,   l.lower,      l.upper};
  return fixed_line("(I3,TR1,I3,TR1,I4,TR1,I4,TR1,6(F9.5,TR1))", items);
}

// 67 characters plus the line end, 68 in all, which is where the first table line starts.
inline const std::string colwell_futuyma_heading =
    "Var Var      Data  Simulate  StDevSim  Skewness      2.5%     97.5%\n";
inline const std::string occurrence_overlap_heading =
    "Var Var Spec Spec Soerensen  Simulate  StDevSim  Skewness      2.5%     97.5%\n";
inline const std::string variance_heading =
    " Sites Species  Repl   V-ratio SimVRatio  SimStDev  2.5 Perc 97.5 Perc St.Effect\n";

// The variance test's question of the swap type, as the console shows it.
inline const std::string variance_swap_question =
    " Type of swap algorithm, sequential (s) or sum-of-squares reduction (r)?\n"
    " The sum-of-squares reduction needs absolute counts (values > 1).\n"
    " The sequential swap algorithm transform input values to frequencies.\n";

// The progress line of replicate `r` without its line end (free format: the text,
// then the number in 12 columns), and the lines of all 1000 replicates.
inline std::string simulation_line(std::int32_t r) {
  // The number is right-aligned in 12 columns, so r = 1000 gives eight spaces followed by "1000".
  const std::string number = std::to_string(r);
  return " Simulation: " + std::string(12 - number.size(), ' ') + number;
}

inline std::string variance_progress_lines() {
  std::string text;
  for (std::int32_t r = 1; r <= 1000; ++r) text += simulation_line(r) + "\n";
  return text;
}

// The console text of the variance test after its question, and its results file
// text with LF line ends (the caller converts to CR LF).
inline std::string variance_summary_line(const VarianceResult& v, std::int32_t sites, std::int32_t species) {
  // The replicate column is the constant 1000. The lower value comes before the upper one,
  // matching the heading's "2.5 Perc" and "97.5 Perc".
  const records::FixedItem items[] = {sites, species, std::int32_t{1000}, v.observed, v.mean,
                                      v.sd,  v.lower, v.upper,            v.effect};
  return fixed_line("(I6,TR1,I7,TR1,I5,TR1,6(F9.3,TR1))", items);
}

inline std::string matrix_rows(const DataMatrix& x) {
  std::string text;
  for (std::int32_t i = 1; i <= x.species_count; ++i) {
    std::vector<records::FixedItem> items;
    for (std::int32_t j = 1; j <= x.site_count; ++j) items.push_back(x(i, j));
    const records::LayoutVariable vars[] = {{"site_count", x.site_count}};
    text += fixed_line("(<site_count>(F8.3,TR1))", items, vars);
  }
  return text;
}

// Inserts "\r" before every "\n"; a "\r" already present is kept, so "\r\n" would become "\r\r\n".
inline std::string to_crlf(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

}  // namespace tavaspir::reference
