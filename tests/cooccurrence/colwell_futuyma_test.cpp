// The Colwell and Futuyma test: whole table lines for fixed seeds against the plain
// reference, and the cases whose lines are known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "cooccurrence/analyses.h"
#include "cooccurrence/colwell_futuyma.h"
#include "cooccurrence/null_model_fixture.h"
#include "cooccurrence/null_model_reference.h"

namespace tavaspir::cooccurrence {
namespace {

using testing::matrix_from_rows;
using RunOutput = testing::PairRunOutput;

// Runs colwell_futuyma_test through run_pair_test with ran_seed, replicate count and swap count
// set from the arguments, and returns the console text, the results text and the ran_seed the run
// leaves behind.
RunOutput run_test(const DataMatrix& matrix, std::int32_t seed, std::int32_t replicates, std::int32_t swaps) {
  return testing::run_pair_test(colwell_futuyma_test, matrix, seed, replicates, swaps);
}

// The heading followed by one formatted line per reference PairLine. `seed` is advanced in place
// by the reference chain, so the caller can compare it with the run's seed_after.
std::string expected_table(const DataMatrix& matrix, std::int32_t& seed, std::int32_t replicates, std::int32_t swaps) {
  std::string text = reference::colwell_futuyma_heading;
  for (const reference::PairLine& line : reference::colwell_futuyma(matrix, replicates, swaps, seed)) {
    text += reference::colwell_futuyma_line(line);
  }
  return text;
}

// Fields per case: name, species, sites, density, max_value, matrix_seed, ran_seed, replicates,
// swaps. With 37 replicates the percentile positions are int(37 x 0.025) = 0, raised to 1, and
// int(37 x 0.975) = 36, so the clamp in summarise_pair is exercised.
TEST(ColwellFutuyma, WholeTableEqualsPlainReferenceForFixedSeeds) {
  const testing::RandomPairCase cases[] = {
      {"presences, full replicates", 6, 4, 0.5f, 1, 11, 424242, 1000, 1000},
      {"counts", 9, 5, 0.6f, 40, 12, 7, 200, 50},
      {"sparse with empty sites", 7, 6, 0.2f, 5, 13, 999999937, 100, 30},
      {"one species", 1, 3, 1.0f, 9, 14, 5, 50, 10},
      {"odd replicate count", 5, 3, 0.7f, 3, 15, -123, 37, 11},
  };
  testing::expect_pair_tables_match(colwell_futuyma_test, expected_table, cases);
}

// Column totals are 10.5, 2.5 and 3.25, all positive, so all three site pairs are tested with the
// negative and fractional cells left unrounded in both program and reference.
TEST(ColwellFutuyma, NegativeAndFractionalCellsTakePartAsTheyAre) {
  const DataMatrix matrix = matrix_from_rows({{2.5f, -1.0f, 4.0f}, {0.0f, 3.0f, 1.25f}, {7.0f, 0.5f, -2.0f}, {1.0f, 0.0f, 0.0f}});
  std::int32_t seed = 31337;
  const std::string expected = expected_table(matrix, seed, 60, 25);
  const RunOutput run = run_test(matrix, 31337, 60, 25);
  EXPECT_EQ(run.console, expected);
  EXPECT_EQ(run.seed_after, seed);
}

// A single site gives no pair, so only the heading is written: 67 characters plus "\n" on the
// console, and the same text ending in "\r\n" in the results.
TEST(ColwellFutuyma, HeadingIsSixtySevenColumns) {
  const RunOutput run = run_test(matrix_from_rows({{1.0f}}), 1, 10, 10);
  EXPECT_EQ(run.console, "Var Var      Data  Simulate  StDevSim  Skewness      2.5%     97.5%\n");
  EXPECT_EQ(run.results, "Var Var      Data  Simulate  StDevSim  Skewness      2.5%     97.5%\r\n");
  EXPECT_EQ(run.console.size(), 68u);
}

TEST(ColwellFutuyma, OneSpeciesKeepsEveryReplicateAtTheObservedIndex) {
  // A vector of one value cannot change; the draws are still made, four per step.
  const RunOutput run = run_test(matrix_from_rows({{3.0f, 5.0f}}), 2024, 1000, 1000);
  // Both proportion vectors are {1}, so the index is 1 - 0.5 x 0 = 1 for the data and for every
  // replicate: mean 1, sd 0, skewness 0 (the variance guard) and both percentiles 1.
  EXPECT_EQ(run.console, reference::colwell_futuyma_heading +
                             "  1   2   1.00000   1.00000   0.00000   0.00000   1.00000   1.00000\n");
  EXPECT_EQ(run.seed_after, testing::seed_after(2024, 4'000'000));
}

// Sites 1 and 2 both have proportions (0.8, 0.2, 0), giving index 1. Against site 3's (0, 0, 1)
// the absolute differences sum to 2, giving 1 - 0.5 x 2 = 0.
TEST(ColwellFutuyma, IdenticalSitesHaveOverlapOneAndDisjointSitesZero) {
  const DataMatrix matrix = matrix_from_rows({{4.0f, 4.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 6.0f}});
  const RunOutput run = run_test(matrix, 77, 20, 5);
  std::int32_t seed = 77;
  const auto lines = reference::colwell_futuyma(matrix, 20, 5, seed);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].index, 1.0f);
  EXPECT_EQ(lines[1].index, 0.0f);
  // The 17 characters after the heading are I3, a space, I3, a space and the F9.5 index of the
  // first line.
  EXPECT_EQ(run.console.substr(run.console.find('\n') + 1, 17), "  1   2   1.00000");
  EXPECT_NE(run.console.find("\n  1   3   0.00000"), std::string::npos);
  EXPECT_NE(run.console.find("\n  2   3   0.00000"), std::string::npos);
}

// Column totals are 3, 0, 3 and -2. Pairs are skipped without any draws when either total is not
// positive, so the console holds the heading plus one line, starting at offset 68.
TEST(ColwellFutuyma, SitesWithoutPositiveTotalWriteNoLineAndDrawNothing) {
  // Site 2 is empty and site 4 has a negative total: only the pair (1, 3) is tested.
  const DataMatrix matrix = matrix_from_rows({{1.0f, 0.0f, 2.0f, -3.0f}, {2.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}});
  const RunOutput run = run_test(matrix, 555, 40, 10);
  std::int32_t seed = 555;
  const std::string expected = expected_table(matrix, seed, 40, 10);
  EXPECT_EQ(run.console, expected);
  EXPECT_EQ(std::count(run.console.begin(), run.console.end(), '\n'), 2);
  EXPECT_EQ(run.console.substr(68, 8), "  1   3 ");
  EXPECT_EQ(run.seed_after, testing::seed_after(555, 40 * 10 * 4));

  // Two sites of which one is empty: the heading alone, and ran_seed untouched.
  const RunOutput empty = run_test(matrix_from_rows({{1.0f, 0.0f}, {2.0f, 0.0f}}), 555, 40, 10);
  EXPECT_EQ(empty.console, reference::colwell_futuyma_heading);
  EXPECT_EQ(empty.seed_after, 555);
}

// The function returns 1 minus half the summed absolute differences. Here the differences are
// 0.25, 0 and 0.25, so 1 - 0.5 x 0.5 = 0.75. For c and d they sum to 2, giving 0.
TEST(ColwellFutuyma, OverlapSumsAbsoluteDifferencesInSpeciesOrder) {
  const float a[] = {0.5f, 0.25f, 0.25f};
  const float b[] = {0.25f, 0.25f, 0.5f};
  EXPECT_EQ(colwell_futuyma_overlap(a, b), 0.75f);
  const float c[] = {1.0f, 0.0f};
  const float d[] = {0.0f, 1.0f};
  EXPECT_EQ(colwell_futuyma_overlap(c, d), 0.0f);
}

}  // namespace
}  // namespace tavaspir::cooccurrence
