#include "cooccurrence/variance_ratio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <utility>

#include "cooccurrence/analyses.h"
#include "cooccurrence/column_statistics.h"
#include "cooccurrence/null_model_draws.h"
#include "services/constants.h"
#include "services/math_functions.h"
#include "services/random.h"
#include "services/text.h"

namespace tavaspir::cooccurrence {

namespace {

constexpr std::int32_t ratio_replicates = 1000;      // the test's own number of null matrices
constexpr std::int32_t moves_per_replicate = 1001;   // accepted moves that end a replicate

enum class SwapType { sequential, sum_of_squares };

// The swap-type question, asked again (all three lines) until the first character
// of the answer line is "s" or "r". The end of console input stops the run.
SwapType ask_swap_type(records::RunIo& io) {
  std::string answer;
  for (;;) {
    records::list_write(io.console, {"Type of swap algorithm, sequential (s) or sum-of-squares reduction (r)?"});
    records::list_write(io.console, {"The sum-of-squares reduction needs absolute counts (values > 1)."});
    records::list_write(io.console, {"The sequential swap algorithm transform input values to frequencies."});
    records::read_text_answer_or_stop(io, 1, 10, answer);
    if (text::text_equal(answer, "s")) return SwapType::sequential;
    if (text::text_equal(answer, "r")) return SwapType::sum_of_squares;
  }
}

// The matrix, the chain of draws on ran_seed and the draw extents of rows and columns.
struct SwapChain {
  DataMatrix& matrix;
  DrawStream draws;
  DrawExtent rows;
  DrawExtent columns;
};

// The four corners of one try: rows i1 and i2 (i2 != i1), columns j1 and j2
// (j2 != j1), drawn in the order i1, j1, i2, j2, each redrawn while equal.
struct Corners {
  float* a;  // X(i1, j1)
  float* b;  // X(i1, j2)
  float* c;  // X(i2, j1)
  float* d;  // X(i2, j2)
};

inline Corners draw_corners(SwapChain& chain) {
  const std::int32_t i1 = draw(chain.draws, chain.rows);
  const std::int32_t j1 = draw(chain.draws, chain.columns);
  std::int32_t i2 = draw(chain.draws, chain.rows);
  while (i2 == i1) i2 = draw(chain.draws, chain.rows);
  std::int32_t j2 = draw(chain.draws, chain.columns);
  while (j2 == j1) j2 = draw(chain.draws, chain.columns);
  DataMatrix& x = chain.matrix;
  return Corners{&x(i1, j1), &x(i1, j2), &x(i2, j1), &x(i2, j2)};
}

// One replicate: tries until 1001 moves have been accepted or `try_cap` tries
// have been made; `try_move` applies the randomisation to the four drawn corners
// and says whether the move counts as accepted. Returns the accepted moves.
template <typename TryMove>
std::int32_t run_replicate(SwapChain& chain, std::int32_t try_cap, TryMove&& try_move) {
  std::int32_t accepted = 0;
  std::int32_t tries = 0;
  for (;;) {
    if (accepted >= moves_per_replicate) return accepted;
    if (++tries > try_cap) return accepted;
    accepted += try_move(draw_corners(chain)) ? 1 : 0;
  }
}

// Sequential swap: a checkerboard is swapped; each value stays in its row and
// moves to the other drawn column.
bool sequential_swap_move(const Corners& corner) {
  const float a = *corner.a;
  const float b = *corner.b;
  const float c = *corner.c;
  const float d = *corner.d;
  // Evaluated without short cuts and applied by selection: on sparse presence
  // data each comparison is a coin toss that a branch would mispredict.
  const bool diagonal = (a != 0.0f) & (d != 0.0f) & (b == 0.0f) & (c == 0.0f);
  const bool anti_diagonal = (b != 0.0f) & (c != 0.0f) & (a == 0.0f) & (d == 0.0f);
  const bool swap = diagonal | anti_diagonal;
  *corner.a = swap ? b : a;
  *corner.b = swap ? a : b;
  *corner.c = swap ? d : c;
  *corner.d = swap ? c : d;
  return swap;
}

// Sum-of-squares reduction: a unit moves from the diagonal a, d to the
// anti-diagonal b, c (delta +1) or back (delta -1) when that lowers the sum of
// squares of the four cells; every row and column total is kept. A try is
// rejected when it would leave a cell below 0; one with delta 0 changes nothing
// but counts as accepted.
inline double reduction_delta(double a, double b, double c, double d) {
  if (a - b - c + d - 2.0 > 0.0) return 1.0;
  if (-a + b + c - d - 2.0 > 0.0) return -1.0;
  return 0.0;
}

inline bool reduction_rejects(double a, double b, double c, double d, double delta) {
  return d - delta < 0.0 || c + delta < 0.0 || a - delta < 0.0 || b + delta < 0.0;
}

bool sum_of_squares_move(const Corners& corner) {
  const double a = *corner.a;
  const double b = *corner.b;
  const double c = *corner.c;
  const double d = *corner.d;
  const double delta = reduction_delta(a, b, c, d);
  if (reduction_rejects(a, b, c, d, delta)) return false;
  *corner.a = static_cast<float>(a - delta);
  *corner.b = static_cast<float>(b + delta);
  *corner.c = static_cast<float>(c + delta);
  *corner.d = static_cast<float>(d - delta);
  return true;
}

}  // namespace

float variance_ratio(const DataMatrix& matrix, std::vector<float>& species_totals) {
  const std::int32_t species = matrix.species_count;
  const auto species_size = static_cast<std::size_t>(species > 0 ? species : 0);
  species_totals.assign(species_size, 0.0f);
  // Species totals, each a running sum in site order (the columns are contiguous).
  for (std::int32_t j = 1; j <= matrix.site_count; ++j) {
    const float* column = matrix.column(j);
    for (std::size_t i = 0; i < species_size; ++i) {
      species_totals[i] = static_cast<float>(static_cast<double>(species_totals[i]) + static_cast<double>(column[i]));
    }
  }
  const float numerator = sample_variance(species_totals);
  float denominator = 0.0f;
  for (std::int32_t j = 1; j <= matrix.site_count; ++j) {
    const float site_variance = sample_variance(std::span<const float>(matrix.column(j), species_size));
    denominator = static_cast<float>(static_cast<double>(denominator) + static_cast<double>(site_variance));
  }
  // A zero denominator is not guarded: the ratio is then NaN or infinite.
  return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}

void rescale_to_frequencies(DataMatrix& matrix) {
  const std::int32_t species = matrix.species_count;
  for (std::int32_t j = 1; j <= matrix.site_count; ++j) {
    const float total = column_total(matrix.cells, species, j);
    if (!(total > 0.0f)) continue;
    float* column = matrix.column(j);
    for (std::int32_t i = 0; i < species; ++i) {
      column[i] = static_cast<float>(static_cast<double>(column[i]) / static_cast<double>(total));
    }
  }
}

bool holds_checkerboard(const DataMatrix& matrix) {
  // Each species' set of non-zero sites as a bit set. A checkerboard exists exactly
  // when two of these sets are not nested; sorted by size, the sets are all nested
  // exactly when each lies inside the next.
  const std::int32_t species = matrix.species_count;
  const std::int32_t sites = matrix.site_count;
  if (species < 2 || sites < 2) return false;
  const auto words = static_cast<std::size_t>((sites + 63) / 64);
  const auto species_size = static_cast<std::size_t>(species);
  std::vector<std::uint64_t> occupied(species_size * words, 0);
  std::vector<std::int32_t> size(species_size, 0);
  for (std::int32_t j = 1; j <= sites; ++j) {
    const auto word = static_cast<std::size_t>(j - 1) / 64;
    const std::uint64_t bit = std::uint64_t{1} << ((j - 1) % 64);
    for (std::int32_t i = 1; i <= species; ++i) {
      if (matrix(i, j) == 0.0f) continue;  // NaN and negative cells count as non-zero
      occupied[static_cast<std::size_t>(i - 1) * words + word] |= bit;
      ++size[static_cast<std::size_t>(i - 1)];
    }
  }
  std::vector<std::size_t> order(species_size);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return size[x] < size[y]; });
  for (std::size_t k = 0; k + 1 < species_size; ++k) {
    const std::uint64_t* smaller = &occupied[order[k] * words];
    const std::uint64_t* larger = &occupied[order[k + 1] * words];
    for (std::size_t w = 0; w < words; ++w) {
      if ((smaller[w] & ~larger[w]) != 0) return true;
    }
  }
  return false;
}

namespace {

// Every sum the reduction rule forms (four cells and the 2 it compares with) is
// exact in double when all cells are finite whole multiples of one power of two
// 2^lowest (at most 1) and the sums stay below 2^53 of those units. Counts always
// are; cells of very different magnitude, infinities and NaN are not.
bool reduction_sums_are_exact(const DataMatrix& matrix) {
  int lowest = 0;   // exponent of the finest unit among the cells, at most 0
  int highest = 0;  // every |cell| lies below 2^highest
  for (const float value : matrix.cells) {
    if (!std::isfinite(value)) return false;
    if (value == 0.0f) continue;
    int exponent = 0;
    const float fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
    const auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
    lowest = std::min(lowest, exponent - 24 + std::countr_zero(mantissa));
    highest = std::max(highest, exponent);
  }
  // |a| + |b| + |c| + |d| + 2 < 2^(highest + 3).
  return highest + 3 <= lowest + 53;
}

// Whether some try on two members x and y (two sites, or two species, given cell by
// cell along the other dimension) is accepted, for cells whose sums are exact.
// With e = x - y at each position, a try on positions s and t has
// a - b - c + d = e_s - e_t in one of its orders: within 2 of each other it has
// delta 0 and is accepted when none of the four cells is negative; further apart a
// unit goes from x_s and y_t to x_t and y_s (e_s the larger), accepted when
// x_s >= 1, y_t >= 1, x_t >= -1 and y_s >= -1. Every other order of the same four
// cells is the mirror of one of these with the same outcome.
bool pair_admits_move(const float* x, const float* y, std::int32_t length, std::vector<double>& differences) {
  // The largest e where a unit can leave x and enter y, and the smallest where one
  // can enter x and leave y (infinite where there is none). A position that is both
  // gives them a spread of 0, so it never counts as a move onto itself.
  double source_e = -std::numeric_limits<double>::infinity();
  double sink_e = std::numeric_limits<double>::infinity();
  differences.clear();
  for (std::int32_t k = 0; k < length; ++k) {
    const double xk = x[k];
    const double yk = y[k];
    const double e = xk - yk;
    if (xk >= 1.0 && yk >= -1.0) source_e = std::max(source_e, e);
    if (xk >= -1.0 && yk >= 1.0) sink_e = std::min(sink_e, e);
    if (xk >= 0.0 && yk >= 0.0) differences.push_back(e);
  }
  if (source_e - sink_e > 2.0) return true;
  const std::size_t count = differences.size();
  if (count < 2) return false;
  const auto [low, high] = std::minmax_element(differences.begin(), differences.end());
  // Gaps all wider than 2 would spread the values over more than 2 (count - 1).
  if (*high - *low <= 2.0 * static_cast<double>(count - 1)) return true;
  std::sort(differences.begin(), differences.end());
  for (std::size_t k = 1; k < count; ++k) {
    if (differences[k] - differences[k - 1] <= 2.0) return true;
  }
  return false;
}

// Whether some try on sites p and q (columns from 1) is accepted, by the rule
// itself in every order of the draws: for cells whose sums round.
bool site_pair_admits_move(const DataMatrix& matrix, std::int32_t p, std::int32_t q) {
  const std::int32_t species = matrix.species_count;
  for (std::int32_t i1 = 1; i1 <= species; ++i1) {
    for (std::int32_t i2 = 1; i2 <= species; ++i2) {
      if (i2 == i1) continue;
      for (const auto& [j1, j2] : {std::pair{p, q}, std::pair{q, p}}) {
        const double a = matrix(i1, j1);
        const double b = matrix(i1, j2);
        const double c = matrix(i2, j1);
        const double d = matrix(i2, j2);
        if (!reduction_rejects(a, b, c, d, reduction_delta(a, b, c, d))) return true;
      }
    }
  }
  return false;
}

void start_search(const DataMatrix& matrix, ReductionSearch& search) {
  const std::int32_t species = matrix.species_count;
  const std::int32_t sites = matrix.site_count;
  search.started = true;
  search.first = 0;
  search.second = 1;
  search.exact = reduction_sums_are_exact(matrix);
  // Exact sums: pairs of the smaller dimension, each member's cells side by side
  // (a site's column is already). Otherwise pairs of sites, judged by the rule.
  search.pairs_of_species = search.exact && species < sites;
  search.line_count = search.pairs_of_species ? species : sites;
  search.line_length = search.pairs_of_species ? sites : species;
  if (!search.pairs_of_species) return;
  search.lines.resize(matrix.cells.size());
  for (std::int32_t i = 1; i <= species; ++i) {
    for (std::int32_t j = 1; j <= sites; ++j) {
      search.lines[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(sites) +
                   static_cast<std::size_t>(j - 1)] = matrix(i, j);
    }
  }
}

// The cells of member k (from 0) of the search's pairs.
const float* member_cells(const DataMatrix& matrix, const ReductionSearch& search, std::int32_t k) {
  if (!search.pairs_of_species) return matrix.column(k + 1);
  return search.lines.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(search.line_length);
}

}  // namespace

MoveSearch search_accepted_move(const DataMatrix& matrix, ReductionSearch& search, std::int64_t budget) {
  if (!search.started) start_search(matrix, search);
  const auto length = static_cast<std::int64_t>(search.line_length);
  // Cell visits of one pair: its two members, or every ordered pair of species
  // in both orders of the sites.
  const std::int64_t pair_cost = search.exact ? length : 2 * length * (length - 1) + 1;
  std::int64_t spent = 0;
  while (search.first + 1 < search.line_count) {
    if (spent >= budget) return MoveSearch::unfinished;
    bool admits = false;
    if (search.exact) {
      admits = pair_admits_move(member_cells(matrix, search, search.first), member_cells(matrix, search, search.second),
                                search.line_length, search.differences);
    } else {
      admits = site_pair_admits_move(matrix, search.first + 1, search.second + 1);
    }
    if (admits) return MoveSearch::move_possible;
    spent += pair_cost;
    if (++search.second == search.line_count) {
      ++search.first;
      search.second = search.first + 1;
    }
  }
  return MoveSearch::no_move_possible;
}

void variance_ratio_test(records::RunIo& io, DataMatrix& data_matrix, SharedScalars& shared) {
  variance_ratio_test(io, data_matrix, shared, constants::max_swap_tries);
}

void variance_ratio_test(records::RunIo& io, DataMatrix& data_matrix, SharedScalars& shared, std::int32_t try_cap) {
  static const records::Layout heading = records::parse_layout("(A6,TR1,A7,TR1,A5,TR1,6(A9,TR1))");
  static const records::Layout summary_line = records::parse_layout("(I6,TR1,I7,TR1,I5,TR1,6(F9.3,TR1))");
  static const records::Layout text_line = records::parse_layout("(A)");
  static const records::Layout matrix_row = records::parse_layout("(<site_count>(F8.3,TR1))");

  const std::int32_t species = data_matrix.species_count;
  const std::int32_t sites = data_matrix.site_count;
  if (species < 2 || sites < 2) {
    // A 2 x 2 move needs two different rows and two different columns.
    records::list_write(io.console, {"The variance test needs at least two species and two sites."});
    return;
  }

  std::vector<float> simulated_ratios(static_cast<std::size_t>(ratio_replicates));
  std::vector<float> species_totals;
  const SwapType swap_type = ask_swap_type(io);
  if (swap_type == SwapType::sequential) rescale_to_frequencies(data_matrix);
  const float observed = variance_ratio(data_matrix, species_totals);

  // Without a checkerboard the sequential swap can never accept a move, and every
  // try leaves the matrix as it is: each replicate would end at the try cap with the
  // observed matrix, so its ratio is the observed ratio. (The draws those tries would
  // take are not made; nothing reads ran_seed after this test.)
  // The sum-of-squares reduction can reach such a matrix on its way: once a
  // replicate ends at the try cap on a matrix where no try can be accepted anywhere,
  // every later replicate would end the same way with the same matrix, so the later
  // ones take its ratio without their tries.
  bool frozen = swap_type == SwapType::sequential && !holds_checkerboard(data_matrix);
  float frozen_ratio = observed;
  ReductionSearch search;
  SwapChain chain{data_matrix, start_draws(shared.ran_seed), draw_extent(species), draw_extent(sites)};
  for (std::int32_t r = 1; r <= ratio_replicates; ++r) {
    records::list_write(io.console, {"Simulation: ", r});
    float& ratio = simulated_ratios[static_cast<std::size_t>(r - 1)];
    if (frozen) {
      ratio = frozen_ratio;
      continue;
    }
    std::int32_t accepted = 0;
    if (swap_type == SwapType::sequential) {
      accepted = run_replicate(chain, try_cap, sequential_swap_move);
    } else {
      accepted = run_replicate(chain, try_cap, sum_of_squares_move);
    }
    shared.ran_seed = current_seed(chain.draws);
    ratio = variance_ratio(data_matrix, species_totals);
    if (swap_type != SwapType::sum_of_squares) continue;
    // Accepted moves may have changed the matrix: a search begun before is void.
    if (accepted > 0) search.started = false;
    if (accepted < moves_per_replicate &&
        search_accepted_move(data_matrix, search, constants::reduction_search_budget) == MoveSearch::no_move_possible) {
      frozen = true;
      frozen_ratio = ratio;
    }
  }

  // Mean and variance in replicate order, before the sort.
  const float mean = sample_mean(simulated_ratios);
  const float variance = sample_variance(simulated_ratios);
  float sd = variance > 0.0f ? static_cast<float>(math::math_sqrt(variance)) : variance;
  if (sd == 0.0f) sd = 1.0f;
  random::sort_descending(simulated_ratios);
  const auto upper_position = static_cast<std::int32_t>(
      random::round_half_away(static_cast<double>(ratio_replicates) * static_cast<double>(0.025f)));
  const auto lower_position = static_cast<std::int32_t>(
      random::round_half_away(static_cast<double>(ratio_replicates) * static_cast<double>(0.975f)));
  const float upper = simulated_ratios[static_cast<std::size_t>(upper_position - 1)];
  const float lower = simulated_ratios[static_cast<std::size_t>(lower_position - 1)];
  const auto effect =
      static_cast<float>((static_cast<double>(observed) - static_cast<double>(mean)) / static_cast<double>(sd));

  const std::initializer_list<records::FixedItem> heading_items = {
      " Sites", "Species", " Repl", "  V-ratio", "SimVRatio", " SimStDev", " 2.5 Perc", "97.5 Perc", "St.Effect"};
  const std::initializer_list<records::FixedItem> summary_items = {
      sites, species, ratio_replicates, observed, mean, sd, lower, upper, effect};
  records::fixed_write(io.results, heading, heading_items);
  records::fixed_write(io.console, heading, heading_items);
  records::fixed_write(io.results, summary_line, summary_items);
  records::fixed_write(io.console, summary_line, summary_items);

  records::list_write(io.results, {" "});
  records::fixed_write(io.results, text_line, {"Last random matrix"});
  const records::LayoutVariable row_length[] = {{"site_count", sites}};
  std::vector<records::FixedItem> row(static_cast<std::size_t>(sites));
  for (std::int32_t i = 1; i <= species; ++i) {
    for (std::int32_t j = 1; j <= sites; ++j) row[static_cast<std::size_t>(j - 1)] = data_matrix(i, j);
    records::fixed_write(io.results, matrix_row, std::span<const records::FixedItem>(row),
                         std::span<const records::LayoutVariable>(row_length));
  }
}

}  // namespace tavaspir::cooccurrence
