// The occurrence-overlap test: whole table lines for fixed seeds against the plain
// reference, and the lines known by hand (identical species, species found nowhere).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cooccurrence/analyses.h"
#include "cooccurrence/null_model_fixture.h"
#include "cooccurrence/null_model_reference.h"
#include "cooccurrence/occurrence_overlap.h"

namespace tavaspir::cooccurrence {
namespace {

using testing::matrix_from_rows;
using RunOutput = testing::PairRunOutput;

// Runs occurrence_overlap_test through the shared pair harness; the result holds the console text,
// the results-file text and the seed after the run.
RunOutput run_test(const DataMatrix& matrix, std::int32_t seed, std::int32_t replicates, std::int32_t swaps) {
  return testing::run_pair_test(occurrence_overlap_test, matrix, seed, replicates, swaps);
}

// The seed is taken by reference because the reference draws from it, so after the call it holds
// the value the real run's seed_after must equal.
std::string expected_table(const DataMatrix& matrix, std::int32_t& seed, std::int32_t replicates, std::int32_t swaps) {
  // The expected table is the heading followed by one formatted line per pair, in the order the
  // reference returns them.
  std::string text = reference::occurrence_overlap_heading;
  for (const reference::PairLine& line : reference::occurrence_overlap(matrix, replicates, swaps, seed)) {
    text += reference::occurrence_overlap_line(line);
  }
  return text;
}

TEST(OccurrenceOverlap, WholeTableEqualsPlainReferenceForFixedSeeds) {
  const testing::RandomPairCase cases[] = {
      {"presences, full replicates", 3, 9, 0.5f, 1, 21, 8080, 1000, 1000},
      {"counts read as presences", 6, 7, 0.4f, 30, 22, 1, 150, 40},
      {"sparse, species found nowhere", 8, 5, 0.15f, 2, 23, 600000001, 90, 20},
      {"one site", 4, 1, 0.6f, 1, 24, 3, 30, 7},
      {"dense", 5, 12, 0.9f, 1, 25, -77, 45, 13},
  };
  testing::expect_pair_tables_match(occurrence_overlap_test, expected_table, cases);
}

TEST(OccurrenceOverlap, NegativeCellsCountAsAbsent) {
  const DataMatrix matrix = matrix_from_rows({{-1.0f, 2.0f, 0.5f, 0.0f}, {3.0f, -0.5f, 1.0f, 1.0f}, {0.0f, 0.0f, -4.0f, 2.0f}});
  // This copy is advanced by expected_table, while run_test gets the literal 4711, so both start
  // from the same seed.
  std::int32_t seed = 4711;
  const std::string expected = expected_table(matrix, seed, 55, 17);
  const RunOutput run = run_test(matrix, 4711, 55, 17);
  EXPECT_EQ(run.console, expected);
  EXPECT_EQ(run.seed_after, seed);
  // Species 1 (-1, 2, 0.5, 0) is positive at 2 sites and species 2 (3, -0.5, 1, 1) at 3, so
  // negative cells are counted as absent.
  EXPECT_NE(run.console.find("\n  1   2    2    3 "), std::string::npos);
}

TEST(OccurrenceOverlap, HeadingIsSeventySevenColumns) {
  const RunOutput run = run_test(matrix_from_rows({{1.0f, 1.0f}}), 1, 10, 10);
  // With a single species there is no pair, so only the heading is written.
  EXPECT_EQ(run.console, "Var Var Spec Spec Soerensen  Simulate  StDevSim  Skewness      2.5%     97.5%\n");
  // That is 77 characters plus the newline.
  EXPECT_EQ(run.console.size(), 78u);
  // The results file holds the same text with CRLF line ends.
  EXPECT_EQ(run.results, reference::to_crlf(run.console));
}

TEST(OccurrenceOverlap, SpeciesAtTheSameSitesHaveIndexOne) {
  const DataMatrix matrix = matrix_from_rows({{1.0f, 0.0f, 5.0f, 2.0f}, {3.0f, 0.0f, 1.0f, 1.0f}});
  const RunOutput run = run_test(matrix, 99, 50, 10);
  // This skips the 78-character heading line. Both species are present at sites 1, 3 and 4, so
  // each has 3 sites and the index is 1.
  EXPECT_EQ(run.console.substr(78, 27), "  1   2    3    3   1.00000");
}

TEST(OccurrenceOverlap, SpeciesFoundNowhere) {
  // Species 1 occurs nowhere, species 2 at three sites: index 0 and every simulated
  // index 0, with the replicates' draws still made. Species 1 and 3 both occur
  // nowhere: the index is undefined, no replicates are run and the line shows zeros.
  const DataMatrix matrix = matrix_from_rows({{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, -2.0f, 0.0f, 0.0f}});
  const RunOutput run = run_test(matrix, 123, 1000, 1000);
  EXPECT_EQ(run.console,
            reference::occurrence_overlap_heading +
                "  1   2    0    3   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
                "  1   3    0    0   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n"
                "  2   3    3    0   0.00000   0.00000   0.00000   0.00000   0.00000   0.00000\n");
  // Pairs (1, 2) and (2, 3) draw; pair (1, 3) draws nothing.
  EXPECT_EQ(run.seed_after, testing::seed_after(123, 2 * 4'000'000));
}

TEST(OccurrenceOverlap, SoerensenIndexCountsSharedSites) {
  const std::uint8_t a[] = {1, 1, 0, 1, 0};
  const std::uint8_t b[] = {1, 0, 0, 1, 1};
  // Sites 1 and 4 are shared, and each species is present at 3 sites, giving 6. The index is 2 · 2
  // / 6.
  EXPECT_EQ(soerensen_index(a, b, 6.0), static_cast<float>(4.0 / 6.0));
}

}  // namespace
}  // namespace tavaspir::cooccurrence
