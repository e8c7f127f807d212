// The variance-ratio test: the question, the rescaling, whole console and results
// text for fixed seeds against the plain reference chain, the matrices on which no
// move can be accepted, and the cases decided for this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cooccurrence/analyses.h"
#include "cooccurrence/null_model_fixture.h"
#include "cooccurrence/null_model_reference.h"
#include "cooccurrence/variance_ratio.h"
#include "services/run_stop.h"

namespace tavaspir::cooccurrence {
namespace {

using testing::CapturedIo;
using testing::matrix_from_rows;
using testing::random_matrix;

const std::string& question = reference::variance_swap_question;

struct RunOutput {
  std::string console;
  std::string results;
  std::int32_t seed_after = 0;
  DataMatrix matrix;
};

RunOutput run_test(DataMatrix matrix, const std::string& input, std::int32_t seed) {
  CapturedIo captured(input);
  SharedScalars shared;
  shared.ran_seed = seed;
  variance_ratio_test(captured.io, matrix, shared);
  return {captured.out.str(), captured.results.str(), shared.ran_seed, matrix};
}

RunOutput run_test_with_try_cap(DataMatrix matrix, const std::string& input, std::int32_t seed,
                                std::int32_t try_cap) {
  CapturedIo captured(input);
  SharedScalars shared;
  shared.ran_seed = seed;
  variance_ratio_test(captured.io, matrix, shared, try_cap);
  return {captured.out.str(), captured.results.str(), shared.ran_seed, matrix};
}

// What the test writes after the accepted answer, from the reference result.
std::string expected_console(const reference::VarianceResult& v, const DataMatrix& data) {
  return reference::variance_progress_lines() + reference::variance_heading +
         reference::variance_summary_line(v, data.site_count, data.species_count);
}

std::string expected_results(const reference::VarianceResult& v, const DataMatrix& data) {
  return reference::to_crlf(reference::variance_heading +
                            reference::variance_summary_line(v, data.site_count, data.species_count) +
                            "  \nLast random matrix\n" + reference::matrix_rows(v.last));
}

RunOutput expect_matches_reference(const DataMatrix& data, char swap_type, std::int32_t ran_seed,
                                   std::int32_t reference_try_cap = 10'000'000) {
  std::int32_t seed = ran_seed;
  const reference::VarianceResult v = reference::variance_test(data, swap_type, seed, reference_try_cap);
  const RunOutput run = run_test(data, std::string(1, swap_type) + "\n", ran_seed);
  EXPECT_EQ(run.console, question + expected_console(v, data));
  EXPECT_EQ(run.results, expected_results(v, data));
  EXPECT_EQ(run.matrix.cells, v.last.cells);
  if (reference_try_cap == 10'000'000) {
    EXPECT_EQ(run.seed_after, seed);
  }
  return run;
}

TEST(VarianceRatio, WholeOutputEqualsPlainReferenceChain) {
  struct Case {
    const char* name;
    std::int32_t species, sites;
    float density;
    std::int32_t max_value, matrix_seed;
    char swap_type;
    std::int32_t ran_seed;
  };
  const Case cases[] = {
      {"counts, sequential swap", 6, 7, 0.55f, 25, 32, 's', -99},
      {"counts, sum-of-squares reduction", 7, 5, 0.7f, 20, 33, 'r', 1000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_matches_reference(random_matrix(c.species, c.sites, c.density, c.max_value, c.matrix_seed), c.swap_type,
                             c.ran_seed);
  }
}

TEST(VarianceRatio, SummaryShowsTheTrueNumbersOfSitesAndSpecies) {
  // 12 species and 8 sites print 8 under " Sites" and 12 under "Species".
  const DataMatrix data = random_matrix(12, 8, 0.8f, 30, 34);
  const RunOutput run = expect_matches_reference(data, 'r', 5150);
  const std::size_t summary = run.console.rfind('\n', run.console.size() - 2) + 1;
  EXPECT_EQ(run.console.substr(summary, 20), "     8      12  1000");
}

TEST(VarianceRatio, SwapTypeIsAskedAgainUntilALineBeginsWithSOrR) {
  // An all-non-zero matrix: the sequential swap has nothing to move.
  const DataMatrix data = matrix_from_rows({{1.0f, 2.0f}, {3.0f, 5.0f}, {2.0f, 2.0f}});
  const RunOutput refused = run_test(data, "S\n s\n\nsequential\n", 1);
  EXPECT_EQ(refused.console.substr(0, 4 * question.size()), question + question + question + question);
  EXPECT_EQ(refused.console.substr(4 * question.size(), 26), " Simulation:            1\n");

  const DataMatrix below_one = matrix_from_rows({{0.5f, 0.25f}, {0.25f, 0.25f}});
  const RunOutput sum_of_squares = run_test(below_one, "R\nrandom\n", 1);
  EXPECT_EQ(sum_of_squares.console.substr(0, 2 * question.size() + 13), question + question + " Simulation: ");
}

TEST(VarianceRatio, EndOfInputAtTheQuestionIsTheEndOfFileStop) {
  CapturedIo captured("x\n");
  DataMatrix data = matrix_from_rows({{1.0f, 0.0f}, {0.0f, 1.0f}});
  SharedScalars shared;
  try {
    variance_ratio_test(captured.io, data, shared);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, io_stop_exit_status(io_error::end_of_file));
  }
  EXPECT_EQ(captured.out.str(), question + question);
  EXPECT_EQ(captured.results.str(), "");
}

TEST(VarianceRatio, RatioOfAHandWorkedMatrix) {
  // Species totals 2, 2, 4: variance (divisor 3) 8 - 64/9 = 8/9. Site 1 holds 2, 1, 0
  // (variance 2/3) and site 2 holds 0, 1, 4 (variance 26/9): V = (8/9) / (32/9) = 1/4.
  const DataMatrix data = matrix_from_rows({{2.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 4.0f}});
  std::vector<float> work;
  EXPECT_FLOAT_EQ(variance_ratio(data, work), 0.25f);
}

TEST(VarianceRatio, SequentialSwapRescalesSitesToFrequencies) {
  DataMatrix data = matrix_from_rows({{2.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.5f}, {6.0f, 0.0f, 0.0f}});
  rescale_to_frequencies(data);
  // (2, 0, 6) becomes (0.25, 0, 0.75); a column of zeros and one with a negative
  // total stay as they are.
  EXPECT_EQ(data.cells, (std::vector<float>{0.25f, 0.0f, 0.75f, 0.0f, 0.0f, 0.0f, -1.0f, 0.5f, 0.0f}));
}

TEST(VarianceRatio, SumOfSquaresOnValuesBelowOneChangesNothing) {
  // Every try has delta 0 and is accepted, so the matrix never changes; with values
  // whose sums are exact, V = 1 in every replicate, the variance of the ratios is 0
  // and the standard deviation shows 1.000.
  const DataMatrix data = matrix_from_rows({{0.5f, 0.25f}, {0.25f, 0.25f}});
  const RunOutput run = run_test(data, "r\n", 8);
  EXPECT_EQ(run.console, question + reference::variance_progress_lines() + reference::variance_heading +
                             "     2       2  1000     1.000     1.000     1.000     1.000     1.000     0.000\n");
  EXPECT_EQ(run.results, reference::to_crlf(reference::variance_heading +
                                            "     2       2  1000     1.000     1.000     1.000     1.000     1.000     0.000\n"
                                            "  \nLast random matrix\n"
                                            "   0.500    0.250\n"
                                            "   0.250    0.250\n"));
  // 1001 accepted tries per replicate, each of at least four draws.
  std::int32_t seed = 8;
  reference::variance_test(data, 'r', seed);
  EXPECT_EQ(run.seed_after, seed);

  expect_matches_reference(random_matrix(5, 4, 0.8f, 1, 35), 'r', 12);  // presences 1 stay as well
  const DataMatrix fractions = matrix_from_rows({{0.9f, 0.1f, 0.3f}, {0.0f, 0.7f, 0.2f}, {0.4f, 0.0f, 0.99f}});
  expect_matches_reference(fractions, 'r', 13);
}

TEST(VarianceRatio, RatiosThatNeverMoveShowTheReplacedStandardDeviation) {
  // Fractions under the sum-of-squares reduction: no move changes the matrix, so all
  // 1000 simulated ratios equal the observed one (0.128 and 0.459), their variance
  // is exactly 0 and " SimStDev" shows the 1.000 that replaces it; the effect is the
  // observed ratio minus the single-precision mean, 0 to three decimals.
  const DataMatrix three = matrix_from_rows({{0.9f, 0.1f, 0.3f}, {0.0f, 0.7f, 0.2f}, {0.4f, 0.0f, 0.99f}});
  const DataMatrix four = matrix_from_rows(
      {{0.9f, 0.1f, 0.3f, 0.55f}, {0.05f, 0.7f, 0.2f, 0.33f}, {0.4f, 0.15f, 0.99f, 0.6f}, {0.3f, 0.2f, 0.1f, 0.7f}});
  for (const DataMatrix* data : {&three, &four}) {
    const RunOutput run = run_test(*data, "r\n", 77);
    const std::size_t start = run.console.rfind('\n', run.console.size() - 2) + 1;
    std::istringstream summary(run.console.substr(start));
    std::string sites, species, replicates, observed, mean, sd, low, high, effect;
    summary >> sites >> species >> replicates >> observed >> mean >> sd >> low >> high >> effect;
    SCOPED_TRACE(run.console.substr(start));
    EXPECT_EQ(mean, observed);
    EXPECT_EQ(low, observed);
    EXPECT_EQ(high, observed);
    EXPECT_EQ(sd, "1.000");
    EXPECT_TRUE(effect == "0.000" || effect == "-0.000");
  }
}

TEST(VarianceRatio, WithoutACheckerboardEveryRatioIsTheObservedOne) {
  // All cells non-zero, and a perfectly nested matrix: no swap can ever be accepted,
  // so the reference gives the same output at any try cap.
  const DataMatrix full = matrix_from_rows({{1.0f, 2.0f, 3.0f}, {4.0f, 1.0f, 1.0f}, {2.0f, 7.0f, 1.0f}});
  const DataMatrix nested = matrix_from_rows(
      {{1.0f, 1.0f, 1.0f, 1.0f}, {3.0f, 1.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}});
  for (const DataMatrix* data : {&full, &nested}) {
    EXPECT_FALSE(holds_checkerboard(*data));
    expect_matches_reference(*data, 's', 42, 25);
  }
}

TEST(VarianceRatio, CheckerboardDetectionAgreesWithEveryTwoByTwo) {
  const auto brute_force = [](const DataMatrix& x) {
    for (std::int32_t i1 = 1; i1 <= x.species_count; ++i1)
      for (std::int32_t i2 = 1; i2 <= x.species_count; ++i2)
        for (std::int32_t j1 = 1; j1 <= x.site_count; ++j1)
          for (std::int32_t j2 = 1; j2 <= x.site_count; ++j2) {
            if (i1 == i2 || j1 == j2) continue;
            if (x(i1, j1) != 0 && x(i2, j2) != 0 && x(i1, j2) == 0 && x(i2, j1) == 0) return true;
          }
    return false;
  };
  int with = 0;
  int without = 0;
  for (std::int32_t k = 0; k < 400; ++k) {
    const std::int32_t species = 2 + k % 5;
    const std::int32_t sites = 2 + (k / 5) % 4 + (k % 7 == 0 ? 64 : 0);  // some beyond one 64-bit word
    DataMatrix x = random_matrix(species, sites, 0.15f + 0.2f * static_cast<float>(k % 5), 3, 1000 + k);
    if (k % 3 == 0) x.cells[0] = -x.cells[0];  // negative cells count as non-zero
    if (k % 11 == 0) x.cells.back() = std::numeric_limits<float>::quiet_NaN();  // so does NaN
    const bool expected = brute_force(x);
    ASSERT_EQ(holds_checkerboard(x), expected) << "case " << k;
    (expected ? with : without)++;
  }
  EXPECT_GT(with, 50);
  EXPECT_GT(without, 50);
}

// Whether any try of the sum-of-squares reduction would be accepted, by the rule
// itself on every two species and two sites in every order of the draws.
bool some_try_is_accepted(const DataMatrix& x) {
  for (std::int32_t i1 = 1; i1 <= x.species_count; ++i1)
    for (std::int32_t i2 = 1; i2 <= x.species_count; ++i2)
      for (std::int32_t j1 = 1; j1 <= x.site_count; ++j1)
        for (std::int32_t j2 = 1; j2 <= x.site_count; ++j2) {
          if (i1 == i2 || j1 == j2) continue;
          const double a = x(i1, j1), b = x(i1, j2), c = x(i2, j1), d = x(i2, j2);
          std::int32_t delta = 0;
          if (a - b - c + d - 2 > 0) delta = 1;
          else if (-a + b + c - d - 2 > 0) delta = -1;
          if (!(d - delta < 0 || c + delta < 0 || a - delta < 0 || b + delta < 0)) return true;
        }
  return false;
}

// The search to its end, `budget` cell visits at a time; `calls` counts the pieces.
MoveSearch search_to_the_end(const DataMatrix& x, std::int64_t budget, int& calls) {
  ReductionSearch search;
  MoveSearch outcome = MoveSearch::unfinished;
  for (calls = 0; outcome == MoveSearch::unfinished; ++calls) outcome = search_accepted_move(x, search, budget);
  return outcome;
}

TEST(VarianceRatio, SearchForAnAcceptedReductionAgreesWithEveryTry) {
  // Small matrices of both shapes where few moves are possible: whole counts with
  // wide gaps, zeros and negative cells; some with cells whose sums round (a huge
  // or a tiny cell beside counts), infinities or NaN, judged by the rule itself.
  int frozen = 0;
  int movable = 0;
  int rounding = 0;
  int frozen_beyond_two = 0;  // of at least three species and three sites
  for (std::int32_t k = 0; k < 1200; ++k) {
    const std::int32_t species = 2 + k % 3;
    const std::int32_t sites = 2 + (k / 3) % 4;
    DataMatrix x = random_matrix(species, sites, 0.35f + 0.1f * static_cast<float>(k % 4), k % 2 == 0 ? 40 : 3, 7000 + k);
    std::int32_t seed = 90000 + k;
    const float negative_share = 0.1f + 0.2f * static_cast<float>((k / 12) % 3);
    for (float& cell : x.cells) {
      const float u = random::ran_uniform(seed);
      if (u < negative_share) {
        cell = -cell;
      } else if (u < negative_share + 0.1f) {
        cell = static_cast<float>(static_cast<std::int32_t>(u * 20.0f));
      }
    }
    const float odd_cells[] = {1.0e30f, 3.0e-30f, std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), 0.5f};
    if (k % 9 == 0) {
      x.cells[static_cast<std::size_t>(k / 9) % x.cells.size()] = odd_cells[(k / 9) % 5];
      ++rounding;
    }
    const bool expected = some_try_is_accepted(x);
    int calls = 0;
    const MoveSearch whole = search_to_the_end(x, std::numeric_limits<std::int64_t>::max(), calls);
    ASSERT_EQ(calls, 1) << "case " << k;
    ASSERT_EQ(whole, expected ? MoveSearch::move_possible : MoveSearch::no_move_possible) << "case " << k;
    // In the smallest pieces the search resumes where it stopped and ends the same way.
    ASSERT_EQ(search_to_the_end(x, 1, calls), whole) << "case " << k;
    if (!expected && std::min(species, sites) > 2) {
      EXPECT_GT(calls, 1) << "case " << k;  // it went in pieces
      ++frozen_beyond_two;
    }
    (expected ? movable : frozen)++;
  }
  EXPECT_GT(frozen, 50);
  EXPECT_GT(frozen_beyond_two, 10);
  EXPECT_GT(movable, 100);
  EXPECT_GT(rounding, 60);
}

TEST(VarianceRatio, SearchForAnAcceptedReductionAtItsBoundaries) {
  struct Case {
    const char* name;
    DataMatrix x;
    bool accepted;
  };
  const Case cases[] = {
      // a - b - c + d = 2 exactly: delta 0, and a cell is negative.
      {"difference 2 beside a negative cell", matrix_from_rows({{1.0f, 1.0f}, {-1.0f, 1.0f}}), false},
      {"difference 2, no negative cell", matrix_from_rows({{1.0f, 1.0f}, {0.0f, 2.0f}}), true},
      // A unit may enter a cell of -1, but not one of -2.
      {"unit into -1", matrix_from_rows({{1.0f, -1.0f}, {-1.0f, 2.0f}}), true},
      {"unit into -2", matrix_from_rows({{1.0f, -2.0f}, {-1.0f, 2.0f}}), false},
      {"unit out of a cell below 1", matrix_from_rows({{0.5f, 0.0f}, {0.0f, 4.0f}}), false},
      // Differences 0, 3, 6 along a pair: every gap is wider than 2.
      {"gaps of 3", matrix_from_rows({{0.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f}}), false},
      {"gaps of 3, transposed", matrix_from_rows({{0.0f, 0.0f}, {3.0f, 0.0f}, {6.0f, 0.0f}}), false},
      {"gaps of 3 and 2", matrix_from_rows({{0.0f, 3.0f, 5.0f}, {0.0f, 0.0f, 0.0f}}), true},
      {"all negative", matrix_from_rows({{-3.0f, -1.0f, -2.0f}, {-5.0f, -4.0f, -2.0f}}), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(some_try_is_accepted(c.x), c.accepted) << c.name;  // the case is what it says
    int calls = 0;
    EXPECT_EQ(search_to_the_end(c.x, std::numeric_limits<std::int64_t>::max(), calls),
              c.accepted ? MoveSearch::move_possible : MoveSearch::no_move_possible)
        << c.name;
  }
}

TEST(VarianceRatio, SumOfSquaresOnAMatrixThatCannotMoveEqualsTheFullTries) {
  // Against the plain chain that makes every try of every replicate, at a try cap
  // small enough for it. Where the reduction can no longer move, the later
  // replicates make no draws, so only the seed left behind differs.
  struct Case {
    const char* name;
    DataMatrix data;
    std::int32_t try_cap;
    std::int32_t ran_seed;
    bool freezes;
  };
  const Case cases[] = {
      // The one move takes a cell below 0: no try is ever accepted.
      {"2 x 2, stuck from the start", matrix_from_rows({{1.0f, 0.0f}, {5.0f, 0.0f}}), 3000, 11, true},
      // A few moves are accepted, then no try can be.
      {"2 x 5, stuck after a few moves",
       matrix_from_rows({{22.0f, 0.0f, 1.0f, 0.0f, 11.0f}, {0.0f, 7.0f, 0.0f, 17.0f, 150.0f}}), 3000, -4242, true},
      // The same times 50: two replicates make their 1001 moves, the third gets stuck.
      {"2 x 5 times 50, stuck in replicate 3",
       matrix_from_rows({{1100.0f, 0.0f, 50.0f, 0.0f, 550.0f}, {0.0f, 350.0f, 0.0f, 850.0f, 7500.0f}}), 3000, 77,
       true},
      // Cells of very different magnitude: the sums round, the rule itself decides.
      {"2 x 2 with a huge cell", matrix_from_rows({{1.0e30f, 0.0f}, {5.0f, 0.0f}}), 2000, 5, true},
      // Fewer tries than moves: every replicate ends at the cap, and moves remain.
      {"counts, every replicate capped", random_matrix(6, 8, 0.6f, 12, 4711), 700, 99, false},
      {"presences, every replicate capped", random_matrix(9, 4, 0.5f, 1, 4712), 900, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t seed = c.ran_seed;
    const reference::VarianceResult v = reference::variance_test(c.data, 'r', seed, c.try_cap);
    const RunOutput run = run_test_with_try_cap(c.data, "r\n", c.ran_seed, c.try_cap);
    EXPECT_EQ(run.console, question + expected_console(v, c.data));
    EXPECT_EQ(run.results, expected_results(v, c.data));
    EXPECT_EQ(run.matrix.cells, v.last.cells);
    // The seed shows whether the later replicates were left out.
    EXPECT_EQ(run.seed_after != seed, c.freezes);
  }
  // Times 50 the matrix still moves after its first replicate.
  std::int32_t seed = cases[2].ran_seed;
  const reference::VarianceResult v = reference::variance_test(cases[2].data, 'r', seed, cases[2].try_cap);
  EXPECT_NE(v.ratios[1], v.ratios[999]);
}

TEST(VarianceRatio, ZeroDenominatorIsPrintedByTheRecordsRule) {
  // Every site column constant: no variance within sites, 0 / 0.
  const DataMatrix data = matrix_from_rows({{1.0f, 2.0f}, {1.0f, 2.0f}});
  const RunOutput run = expect_matches_reference(data, 'r', 3);
  EXPECT_NE(run.console.find("NaN"), std::string::npos);
}

TEST(VarianceRatio, WideValuesOfTheLastMatrixFillTheirFieldWithAsterisks) {
  // Balanced so that every try has delta 0: the wide values stay as they are.
  const DataMatrix data = matrix_from_rows({{12345.0f, 12344.0f}, {3.0f, 2.0f}});
  const RunOutput run = expect_matches_reference(data, 'r', 606);
  EXPECT_NE(run.results.find("Last random matrix\r\n******** ********\r\n   3.000    2.000\r\n"), std::string::npos);
}

TEST(VarianceRatio, FewerThanTwoSpeciesOrSitesWritesOneLineAndReturns) {
  for (const DataMatrix& data : {matrix_from_rows({{1.0f, 0.0f, 3.0f}}), matrix_from_rows({{1.0f}, {2.0f}})}) {
    const RunOutput run = run_test(data, "", 17);
    EXPECT_EQ(run.console, " The variance test needs at least two species and two sites.\n");
    EXPECT_EQ(run.results, "");
    EXPECT_EQ(run.seed_after, 17);
    EXPECT_EQ(run.matrix.cells, data.cells);
  }
}

}  // namespace
}  // namespace tavaspir::cooccurrence
