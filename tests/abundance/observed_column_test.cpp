// The observed data column: ranking, relative abundances, data octave counts, the
// octave span, the console summary, the "hub" line, the empty column and the
// species-limit stop.
#include "abundance/observed_column.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "services/random.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;
using fit_testing::make_fit_state;
using fit_testing::matrix_of_column;

struct ObservedCase {
  const char* id;
  std::vector<float> cells;
  std::vector<float> ranked;          // positive cells, most abundant first
  std::int32_t octave_count;
  std::vector<double> octave_counts;  // data octave counts 1..octave_count
  std::string summary;                // console lines after "Data Column:   1"
};

TEST(ObservedColumn, RanksRelativeAbundancesAndOctaves) {
  const std::vector<ObservedCase> cases = {
      {"single cell", {0, 7, 0}, {7}, 1, {1}, "Species:    1 Octaves:   1\n   1\n  \n"},
      // The species with 2 lies in octave 2 (ratio exactly 2), but the span is 1.
      {"two and one", {2, 1}, {2, 1}, 1, {1}, "Species:    2 Octaves:   1\n   1\n  \n"},
      {"ten three one", {1, 10, 3}, {10, 3, 1}, 4, {1, 1, 1, 0}, "Species:    3 Octaves:   4\n   1   1   1   0\n  \n"},
      // One octave step per species, however far the ratio jumps.
      {"ten and one", {10, 1}, {10, 1}, 4, {1, 1, 0, 0}, "Species:    2 Octaves:   4\n   1   1   0   0\n  \n"},
      {"equal values", {5, 5, 5, 5}, {5, 5, 5, 5}, 1, {4}, "Species:    4 Octaves:   1\n   4\n  \n"},
      // A ratio of exactly 4 spans 2 octaves, yet its species counts in octave 2.
      {"zeros and negatives", {0, -3, 4, 0, 1, -0.5f}, {4, 1}, 2, {1, 1}, "Species:    2 Octaves:   2\n   1   1\n  \n"},
  };
  for (const ObservedCase& c : cases) {
    SCOPED_TRACE(c.id);
    const DataMatrix data = matrix_of_column(c.cells);
    AbundanceState state = make_fit_state(data, "bro");
    FitConsole console;
    ASSERT_EQ(prepare_observed_column(state, console.io, data), ColumnStart::ready);
    const auto species = static_cast<std::int32_t>(c.ranked.size());
    EXPECT_EQ(state.observed_species, species);
    EXPECT_EQ(state.sample_size, static_cast<double>(species));
    double total = 0.0;
    for (float v : c.ranked) total += static_cast<double>(v);
    EXPECT_EQ(state.observed_total, total);
    for (std::int32_t i = 1; i <= species; ++i) {
      EXPECT_EQ(state.tables.rank(i, 1), static_cast<double>(c.ranked[static_cast<std::size_t>(i - 1)]) / total);
    }
    EXPECT_EQ(state.octave_count, c.octave_count);
    for (std::int32_t k = 1; k <= c.octave_count; ++k) {
      EXPECT_EQ(state.tables.run(k, 4), c.octave_counts[static_cast<std::size_t>(k - 1)]) << "octave " << k;
    }
    EXPECT_EQ(console.transcript(), "Data Column:   1\n" + c.summary);
  }
}

TEST(ObservedColumn, OctaveSpanOfExactPowersOfTwoIsOneLess) {
  // The single-precision ln 2 lies above ln 2: a ratio of 2^m gives m.
  EXPECT_EQ(octave_span(1.0), 1);
  EXPECT_EQ(octave_span(2.0), 1);
  EXPECT_EQ(octave_span(8.0), 3);
  EXPECT_EQ(octave_span(8.5), 4);
}

TEST(ObservedColumn, HubLineSetsTheUrnFromTheColumnTotal) {
  struct HubCase {
    const char* id;
    std::vector<float> cells;
    double density;
    std::string line;
  };
  const std::vector<HubCase> cases = {
      {"counts", {10, 3, 1}, 14.0, "a:         14. Sample size:          14.\n"},
      // Relative abundances total below 2: the density keeps 1e16, too wide for F12.0.
      {"relative", {0.5f, 0.25f, 0.25f}, 10000000272564224.0, "a:          1. Sample size: ************\n"},
  };
  for (const HubCase& c : cases) {
    SCOPED_TRACE(c.id);
    const DataMatrix data = matrix_of_column(c.cells);
    AbundanceState state = make_fit_state(data, "hub");
    FitConsole console;
    ASSERT_EQ(prepare_observed_column(state, console.io, data), ColumnStart::ready);
    EXPECT_EQ(state.max_density_difference, c.density);
    EXPECT_EQ(console.transcript().substr(0, c.line.size()), c.line);
  }
}

TEST(ObservedColumn, ColumnWithoutIndividualsEndsWithItsMessage) {
  const DataMatrix data = fit_testing::matrix_of_rows({{1, 0}, {2, -1}, {3, 0}});
  AbundanceState state = make_fit_state(data, "bro");
  state.current_column = 2;
  FitConsole console;
  EXPECT_EQ(prepare_observed_column(state, console.io, data), ColumnStart::empty);
  EXPECT_EQ(state.observed_species, 0);
  EXPECT_EQ(console.transcript(), "   Error in dataset. Too few individuals.\n");
}

TEST(ObservedColumn, MoreSpeciesThanMaxSpeciesStopsTheFit) {
  const DataMatrix data = matrix_of_column({4, 3, 2, 1});
  AbundanceState state = make_fit_state(data, "bro");
  state.max_species = 3;
  FitConsole console;
  EXPECT_EQ(prepare_observed_column(state, console.io, data), ColumnStart::species_limit);
  EXPECT_EQ(console.transcript(), " Species number of datafile larger than initially assumed\n Fit terminated\n");
}

TEST(ObservedColumn, RowsOfAnEarlierColumnAreClearedAndRankedInRowOrder) {
  const DataMatrix data = fit_testing::matrix_of_rows({{9, 0}, {8, 2}, {7, 0}, {6, 5}});
  AbundanceState state = make_fit_state(data, "bro");
  FitConsole console;
  ASSERT_EQ(prepare_observed_column(state, console.io, data), ColumnStart::ready);
  state.tables.rank(3, 2) = 0.7;
  state.current_column = 2;
  ASSERT_EQ(prepare_observed_column(state, console.io, data), ColumnStart::ready);
  EXPECT_EQ(state.observed_species, 2);
  EXPECT_EQ(state.tables.rank(1, 1), 5.0 / 7.0);
  EXPECT_EQ(state.tables.rank(2, 1), 2.0 / 7.0);
  for (std::int32_t i = 3; i <= 4; ++i) EXPECT_EQ(state.tables.rank(i, 1), 0.0);
  EXPECT_EQ(state.tables.rank(3, 2), 0.0);
  EXPECT_EQ(state.tables.run(3, 4), 0.0);
}

// The exchange sort as written: for i, for j > i, exchange when t(j) > t(i).
void reference_sort_and_count(std::vector<double>& t, std::int32_t& n) {
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = i + 1; j < n; ++j) {
      if (t[static_cast<std::size_t>(j)] > t[static_cast<std::size_t>(i)]) std::swap(t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>(j)]);
    }
  }
  for (std::int32_t j = n; j >= 1; --j) {
    if (t[static_cast<std::size_t>(j - 1)] > 0.0) {
      n = j;
      return;
    }
  }
}

TEST(ObservedColumn, SortAndCountMatchesTheExchangeSortBitForBit) {
  std::int32_t seed = 12345;
  for (int trial = 0; trial < 200; ++trial) {
    const auto n = static_cast<std::int32_t>(random::ran_uniform(seed) * 40.0f);
    std::vector<double> values;
    for (std::int32_t i = 0; i < n; ++i) {
      // Few distinct values, so ties are common; some zeros and negatives.
      values.push_back(static_cast<double>(static_cast<int>(random::ran_uniform(seed) * 7.0f)) - 1.0);
    }
    std::vector<double> expected = values;
    std::int32_t expected_n = n;
    reference_sort_and_count(expected, expected_n);
    std::int32_t got_n = n;
    sort_and_count_species(values.data(), got_n);
    ASSERT_EQ(got_n, expected_n);
    ASSERT_EQ(values, expected);
  }
  std::vector<double> none = {0.0, -1.0};
  std::int32_t n = 2;
  sort_and_count_species(none.data(), n);
  EXPECT_EQ(n, 2);  // no positive entry: n keeps its value
}

}  // namespace
}  // namespace tavaspir::abundance
