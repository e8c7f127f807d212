// The fit statistics: the three half-width cases, inside and outside with their
// changes and chi-square value, sign changes (past the observed ranks too), the
// central-rank line, the tail count and its binomial probability.
#include "abundance/fit_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// A column of `model_ranks` model ranks whose observed, mean model and replicate
// values are set directly.
AbundanceState stats_state(const std::string& code, std::int32_t model_ranks, const std::vector<double>& observed,
                           const std::vector<double>& fitted, const std::vector<std::vector<double>>& replicates,
                           float conf_level, float conf_factor) {
  const DataMatrix data = fit_testing::matrix_of_column(std::vector<float>(static_cast<std::size_t>(model_ranks), 1.0f));
  AbundanceState state =
      fit_testing::make_fit_state(data, code, static_cast<std::int32_t>(replicates.size()));
  state.catalogue.conf_level = conf_level;
  state.catalogue.conf_factor = conf_factor;
  state.observed_species = static_cast<std::int32_t>(observed.size());
  WorkTables& t = state.tables;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    t.rank(static_cast<std::int32_t>(i) + 1, 1) = observed[i];
    t.log_observed[i] = std::log(observed[i]);
  }
  for (std::size_t i = 0; i < fitted.size(); ++i) t.rank(static_cast<std::int32_t>(i) + 1, 2) = fitted[i];
  for (std::size_t r = 0; r < replicates.size(); ++r) {
    for (std::size_t i = 0; i < replicates[r].size(); ++i) {
      t.assemblage(static_cast<std::int32_t>(i) + 1, static_cast<std::int32_t>(r) + 1) = replicates[r][i];
    }
  }
  state.fit_run = 1;
  return state;
}

TEST(FitStatistics, InsideOutsidePatternWithAFixedFactor) {
  // conf_level 0 and factor 0: w(i) = fit(i) for every model. Ranks in, out (at
  // exactly the half-width), out, in: two changes.
  AbundanceState state = stats_state("geo", 4, {0.30, 0.60, 0.50, 0.20}, {0.25, 0.25, 0.25, 0.25},
                                     {{0.9, 0.9, 0.9, 0.9}}, 0.0f, 0.0f);
  FitConsole console;
  fit_statistics(state, console.io);
  const FitStatistics& s = state.statistics;
  for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(state.tables.work(i), 0.25) << i;
  EXPECT_EQ(state.tables.aux(1), 0.0);
  EXPECT_EQ(state.tables.aux(2), 1.0);
  EXPECT_EQ(state.tables.aux(3), 1.0);
  EXPECT_EQ(state.tables.aux(4), 0.0);
  EXPECT_EQ(s.inside_count, 2);
  EXPECT_EQ(s.limit_changes, 2);
  EXPECT_EQ(s.inside_fraction, 0.5);
  EXPECT_EQ(s.outside_limit_sum, 0.5);  // (1 + 1) / 4
  // m = 2 (4 x 0.5 >= 2): (2 + 1 - 2)^2 / 3.
  EXPECT_EQ(state.catalogue.chi2_value, static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(state.catalogue.chi2_level, 0.0f);
  // Residuals +, +, +, -: one sign change among 3 pairs, level 0.5.
  EXPECT_EQ(state.catalogue.sign_count, 1.0f);
  EXPECT_EQ(state.catalogue.sign_level, 0.5f);
  // 4 model ranks: a = 2, b = 2, no line; h = 1 and no tail.
  EXPECT_EQ(s.observed_slope, 0.0);
  EXPECT_EQ(s.observed_intercept, 0.0);
  EXPECT_EQ(s.tail_count, 0.0);
  EXPECT_EQ(s.binomial_tail_probability, 0.0f);
  EXPECT_EQ(console.transcript(), "");
}

TEST(FitStatistics, HalfWidthFromTheFirstReplicateOrFromTheSpread) {
  const std::vector<double> observed = {0.5, 0.3, 0.2};
  const std::vector<double> fitted = {0.45, 0.35, 0.2};
  const std::vector<std::vector<double>> replicates = {{0.5, 0.3, 0.2}, {0.4, 0.4, 0.2}};
  {
    // "geo" at 0.95: q = 1.96 x 0.33 in single precision, times A(i,1)^0.9 / sqrt(N).
    AbundanceState state = stats_state("geo", 3, observed, fitted, replicates, 0.95f, 1.96f);
    FitConsole console;
    fit_statistics(state, console.io);
    const double q = static_cast<double>(static_cast<float>(1.96f * static_cast<double>(0.33f)));
    for (std::int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(state.tables.work(i),
                q * std::pow(replicates[0][static_cast<std::size_t>(i - 1)], static_cast<double>(0.9f)) / std::sqrt(2.0))
          << i;
    }
  }
  {
    // Other models: the replicates' spread around the mean, over sqrt(fit_replicates).
    AbundanceState state = stats_state("kfac", 3, observed, fitted, replicates, 0.95f, 1.96f);
    state.settings.fit_replicates = 4;
    FitConsole console;
    fit_statistics(state, console.io);
    for (std::int32_t i = 1; i <= 2; ++i) {
      const double d1 = replicates[0][static_cast<std::size_t>(i - 1)] - fitted[static_cast<std::size_t>(i - 1)];
      const double d2 = replicates[1][static_cast<std::size_t>(i - 1)] - fitted[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(state.tables.work(i), static_cast<double>(1.96f) * std::sqrt((d1 * d1 + d2 * d2) / 2.0) / 2.0) << i;
    }
    // No spread at rank 3: a half-width of 0, so even an exact fit lies outside.
    EXPECT_EQ(state.tables.work(3), 0.0);
    EXPECT_EQ(state.tables.aux(3), 1.0);
  }
}

TEST(FitStatistics, SignChangesRunOverAllModelRanks) {
  // Residuals +0.1, 0, +0.1 over the observed ranks, then -fit past them: a zero
  // residual breaks no sign, the step past the observed ranks counts once.
  AbundanceState state =
      stats_state("bro", 5, {0.5, 0.3, 0.2}, {0.4, 0.3, 0.1, 0.1, 0.1}, {{0.4, 0.3, 0.1, 0.1, 0.1}}, 0.0f, 1.0f);
  FitConsole console;
  fit_statistics(state, console.io);
  EXPECT_EQ(state.catalogue.sign_count, 1.0f);

  AbundanceState none = stats_state("bro", 3, {0.5, 0.3, 0.2}, {0.4, 0.3, 0.1}, {{0.4, 0.3, 0.1}}, 0.0f, 1.0f);
  none.catalogue.sign_level = 0.9f;
  fit_statistics(none, console.io);
  EXPECT_EQ(none.catalogue.sign_count, 0.0f);
  EXPECT_EQ(none.catalogue.sign_level, 0.5f);
}

TEST(FitStatistics, CentralRankLineAndTailCount) {
  // 20 model ranks: central ranks a = 6 .. b = 14, head h = 4. The central points lie
  // on ln obs = -1 - 0.5 i; ranks 1 and 3 lie above the line, 2 and 4 below.
  std::vector<double> observed;
  for (std::int32_t i = 1; i <= 20; ++i) observed.push_back(std::exp(-1.0 - 0.5 * i));
  observed[0] *= 1.5;
  observed[1] /= 1.5;
  observed[2] *= 1.2;
  observed[3] /= 1.2;
  AbundanceState state = stats_state("bro", 20, observed, std::vector<double>(20, 0.05),
                                     {std::vector<double>(20, 0.05)}, 0.0f, 1.0f);
  FitConsole console;
  fit_statistics(state, console.io);
  EXPECT_NEAR(state.statistics.observed_slope, -0.5, 1e-12);
  EXPECT_NEAR(state.statistics.observed_intercept, -1.0, 1e-12);
  EXPECT_EQ(state.statistics.tail_count, 2.0);
  EXPECT_NEAR(state.statistics.binomial_tail_probability, (4.0 + 6.0) / 16.0, 1e-6);

  // 40 model ranks and 8 observed: a = 11 lies past b = 8, so no line, and no
  // relative abundance lies above the line 0.
  AbundanceState sparse = stats_state("bro", 40, std::vector<double>(observed.begin(), observed.begin() + 8),
                                      std::vector<double>(40, 0.02), {std::vector<double>(40, 0.02)}, 0.0f, 1.0f);
  fit_statistics(sparse, console.io);
  EXPECT_EQ(sparse.statistics.observed_slope, 0.0);
  EXPECT_EQ(sparse.statistics.observed_intercept, 0.0);
  EXPECT_EQ(sparse.statistics.tail_count, 0.0);
  EXPECT_EQ(sparse.statistics.binomial_tail_probability, 0.0f);
}

TEST(FitStatistics, CentralRankLineOfTooFewRanksIsZero) {
  for (std::int32_t b : {3, 4, 5}) {  // n = -1, 0, 1 with a = 5
    double slope = 9.0;
    double intercept = 9.0;
    central_rank_line(5, b, 1.0, 2.0, slope, intercept);
    EXPECT_EQ(slope, 0.0);
    EXPECT_EQ(intercept, 0.0);
    EXPECT_FALSE(std::signbit(intercept));
  }
  // Two points (1, 0) and (2, 1) of the line y = i - 1.
  double slope = 0.0;
  double intercept = 0.0;
  central_rank_line(1, 2, 1.0, 2.0, slope, intercept);
  EXPECT_EQ(slope, 1.0);
  EXPECT_EQ(intercept, -1.0);
}

TEST(FitStatistics, ChiSquareOfTheInsidePattern) {
  EXPECT_EQ(inside_pattern_chi2(7, 10, 2), 1.0f);               // m = 3: (3 + 1 - 2)^2 / 4
  EXPECT_EQ(inside_pattern_chi2(5, 10, 2), static_cast<float>(16.0 / 6.0));  // m = 5
}

// 0.5^h times the sum of C(h, i), i = 1..c, in double precision from lgamma.
double reference_tail(std::int32_t c, std::int32_t h) {
  double sum = 0.0;
  for (std::int32_t i = 1; i <= c; ++i) {
    sum += std::exp(std::lgamma(h + 1.0) - std::lgamma(i + 1.0) - std::lgamma(h - i + 1.0) - h * std::log(2.0));
  }
  return sum;
}

TEST(FitStatistics, BinomialTailProbability) {
  struct TailCase {
    std::int32_t c;
    std::int32_t h;
    double expected;
  };
  const std::vector<TailCase> cases = {
      {0, 4, 0.0}, {2, 4, 10.0 / 16.0}, {4, 4, 0.9375}, {1, 1, 0.5}, {3, 7, reference_tail(3, 7)},
      // The single-precision sum of coefficients passes 3.4e38 here: formed again in
      // double precision rather than capped to 1 by overflow.
      {100, 200, reference_tail(100, 200)}, {130, 300, reference_tail(130, 300)},
      {1000, 1500, reference_tail(1000, 1500)},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.c << " of " << c.h);
    EXPECT_NEAR(binomial_tail_probability(c.c, c.h), c.expected, 2e-6);
  }
  EXPECT_LT(binomial_tail_probability(100, 200), 0.6f);
  EXPECT_EQ(binomial_tail_probability(200, 200), 1.0f);
}

}  // namespace
}  // namespace tavaspir::abundance
