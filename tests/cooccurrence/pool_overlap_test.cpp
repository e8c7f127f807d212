// Species-overlap test: the discrete mean and variance, the hypergeometric
// expectation of an overlap (overlap 0 included in the deviation), the pairs that
// are left out, and the table on the console and in the results file.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cooccurrence/analyses.h"
#include "cooccurrence/column_statistics.h"
#include "cooccurrence/pool_overlap.h"
#include "community_fixture.h"
#include "direct_reference.h"
#include "services/random.h"

namespace tavaspir::cooccurrence {
namespace {

using testing::CapturedRun;
using testing::driver_totals;
using testing::matrix_from_rows;

TEST(DiscreteMoments, TwoColumnTable) {
  // Values 1, 2, 3 with probabilities 0.25, 0.5, 0.25 (rows = 3).
  const std::vector<float> table = {1.0f, 2.0f, 3.0f, 0.25f, 0.5f, 0.25f};
  EXPECT_EQ(discrete_mean(table, 3), 2.0f);
  EXPECT_EQ(discrete_variance(table, 3), 0.5f);
  // Zero rows add nothing.
  const std::vector<float> padded = {1.0f, 2.0f, 3.0f, 0.0f, 0.25f, 0.5f, 0.25f, 0.0f};
  EXPECT_EQ(discrete_mean(padded, 4), 2.0f);
  EXPECT_EQ(discrete_variance(padded, 4), 0.5f);
}

TEST(LogBinomialRows, EveryValueEqualsLogBinomial) {
  // Rows grown in any order of requests give log_binomial's own bits.
  LogBinomialRows rows = make_log_binomial_rows(900, 400);
  std::int32_t seed = 31;
  for (int draw = 0; draw < 3000; ++draw) {
    const auto v = 900 - static_cast<std::int32_t>(random::ran_uniform(seed) * 401.0f);
    const auto k = static_cast<std::int32_t>(random::ran_uniform(seed) * 1000.0f) - 50;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(row_value(rows, v, k)), std::bit_cast<std::uint64_t>(log_binomial(v, k)))
        << v << " " << k;
  }
}

struct ExpectationCase {
  const char* id;
  std::int32_t pool, s1, s2;
  float mean, std_dev;
};

TEST(OverlapExpectation, HypergeometricMeanAndDeviation) {
  const ExpectationCase cases[] = {
      // At least 3 of 6 and 7 from 10 are shared: p(3..6) = 1/6, 1/2, 3/10, 1/30.
      {"pool 10, 6 and 7", 10, 6, 7, 4.2f, 0.748331f},
      // p(0) = 0.9, p(1) = 0.1: the deviation of the whole distribution is 0.3.
      {"pool 10, 1 and 1", 10, 1, 1, 0.1f, 0.3f},
      {"pool 20, 5 and 8", 20, 5, 8, 2.0f, 1.0f},  // sd = sqrt(5 (8/20)(12/20)(15/19))
      {"empty site", 10, 0, 3, 0.0f, 0.0f},
      {"certain overlap", 8, 3, 8, 3.0f, 0.0f},  // P = s_max: all 3 are shared
  };
  for (const ExpectationCase& c : cases) {
    const std::vector<std::int32_t> richness = {c.s1, c.s2};
    const OverlapExpectation e = overlap_expectations(c.pool, richness).at(0);
    EXPECT_FALSE(e.abandoned) << c.id;
    EXPECT_NEAR(e.mean, c.mean, 2e-5f) << c.id;
    const float sd = c.id == std::string("pool 20, 5 and 8")
                         ? static_cast<float>(std::sqrt(5.0 * 0.4 * 0.6 * 15.0 / 19.0))
                         : c.std_dev;
    EXPECT_NEAR(e.std_dev, sd, 2e-5f) << c.id;
  }
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(OverlapExpectation, SharedEvaluationMatchesTheDirectOne) {
  // Random richness values and pools, among them pools smaller than a site.
  std::int32_t seed = 777;
  for (int trial = 0; trial < 12; ++trial) {
    const std::int32_t species = 5 + 9 * trial;
    const std::int32_t sites = 2 + trial % 7;
    std::vector<std::int32_t> richness;
    for (std::int32_t j = 0; j < sites; ++j) {
      richness.push_back(static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(species + 1)));
    }
    const std::int32_t pools[] = {species, species + 7, species / 2, -3, 0};
    for (const std::int32_t pool : pools) {
      const std::vector<OverlapExpectation> fast = overlap_expectations(pool, richness);
      std::size_t pair = 0;
      for (std::int32_t j1 = 0; j1 < sites; ++j1) {
        for (std::int32_t j2 = j1 + 1; j2 < sites; ++j2, ++pair) {
          const OverlapExpectation direct = reference::direct_overlap(pool, richness[j1], richness[j2], species);
          const std::string id = "trial " + std::to_string(trial) + " pool " + std::to_string(pool) + " richness " +
                                 std::to_string(richness[j1]) + "/" + std::to_string(richness[j2]);
          ASSERT_EQ(fast[pair].beyond_pool, direct.beyond_pool) << id;
          ASSERT_EQ(fast[pair].abandoned, direct.abandoned) << id;
          if (direct.beyond_pool || direct.abandoned) continue;
          EXPECT_TRUE(same_bits(fast[pair].mean, direct.mean)) << id;
          EXPECT_TRUE(same_bits(fast[pair].std_dev, direct.std_dev)) << id;
        }
      }
    }
  }
}

TEST(OverlapExpectation, PairsBeyondThePoolAreLeftOut) {
  // No distribution exists when the pool is smaller than the larger richness: the
  // pair is left out whatever its smaller richness (with one or no species in the
  // smaller site it used to print E = 1 or 0). A pool equal to the larger richness
  // holds the pair: every species of the smaller site is shared.
  struct PoolCase {
    const char* id;
    std::int32_t pool, s1, s2;
    bool beyond_pool;
  } const cases[] = {
      {"pool 4, richness 3 and 6", 4, 3, 6, true},   {"pool 4, richness 6 and 1", 4, 6, 1, true},
      {"pool 2, richness 0 and 3", 2, 0, 3, true},   {"pool 2, richness 3 and 3", 2, 3, 3, true},
      {"pool -3, two empty sites", -3, 0, 0, true},  {"pool 6, richness 6 and 1", 6, 6, 1, false},
      {"pool 1, richness 1 and 1", 1, 1, 1, false},
  };
  for (const PoolCase& c : cases) {
    const OverlapExpectation e = overlap_expectations(c.pool, std::vector<std::int32_t>{c.s1, c.s2}).at(0);
    EXPECT_EQ(e.beyond_pool, c.beyond_pool) << c.id;
    EXPECT_FALSE(e.abandoned) << c.id;
    if (c.beyond_pool) continue;
    EXPECT_EQ(e.mean, 1.0f) << c.id;
    EXPECT_EQ(e.std_dev, 0.0f) << c.id;
  }
}

const char* const heading = "Var1 Var2 Pool  SV1 SV2  Overlap Soerensen  Simulate  StDevSim";

TEST(SpeciesOverlapTest, TableOnConsoleAndResults) {
  // Sites 1 and 2 hold 4 and 6 species, 2 of them shared: Soerensen 4 / 10. Site 3
  // is empty. Pool 10.
  const DataMatrix m = matrix_from_rows({{1.0f, 2.0f, 0.0f},
                                         {3.0f, 1.0f, 0.0f},
                                         {1.0f, 0.0f, 0.0f},
                                         {1.0f, 0.0f, 0.0f},
                                         {0.0f, 1.0f, 0.0f},
                                         {0.0f, 1.0f, 0.0f},
                                         {0.0f, 1.0f, 0.0f},
                                         {0.0f, 5.0f, 0.0f}});
  const SharedScalars shared = driver_totals(m, 10);
  CapturedRun run;
  species_overlap_test(run.io, m, shared);
  // Pool 10, 4 and 6: E = 2.4; variance 4 (6/10)(4/10)(6/9) = 0.64.
  const std::string lines[] = {
      heading,
      "   1    2   10    4    6       2   0.40000   2.40000   0.80000",
      "   1    3   10    4    0       0   0.00000   0.00000   0.00000",
      "   2    3   10    6    0       0   0.00000   0.00000   0.00000",
  };
  std::string console;
  std::string results;
  for (const std::string& line : lines) {
    console += line + "\n";
    results += line + "\r\n";
  }
  EXPECT_EQ(run.out.str(), console);
  EXPECT_EQ(run.results.str(), results);
}

TEST(SpeciesOverlapTest, EdgeCases) {
  // Pool 2. Two empty sites: Soerensen 0. Site 3 (3 species) does not fit into the
  // pool: its three pairs are left out, also beside an empty site, and counted in
  // the warning after the table; site 4 (2 species) fits.
  const DataMatrix m = matrix_from_rows({{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}});
  CapturedRun run;
  species_overlap_test(run.io, m, driver_totals(m, 2));
  const std::string warning = " Warning: 3 pairs left out: the species pool 2 is smaller than the richness of a site";
  EXPECT_EQ(run.out.str(), std::string(heading) + "\n" +
                               "   1    2    2    0    0       0   0.00000   0.00000   0.00000\n"
                               "   1    4    2    0    2       0   0.00000   0.00000   0.00000\n"
                               "   2    4    2    0    2       0   0.00000   0.00000   0.00000\n" +
                               warning + "\n");
  const std::string results = run.results.str();
  EXPECT_EQ(results.substr(results.size() - warning.size() - 2), warning + "\r\n");

  const DataMatrix single = matrix_from_rows({{1.0f}, {2.0f}});
  CapturedRun alone;
  species_overlap_test(alone.io, single, driver_totals(single));
  EXPECT_EQ(alone.out.str(), std::string(heading) + "\n");
  EXPECT_EQ(alone.results.str(), std::string(heading) + "\r\n");
}

TEST(SpeciesOverlapTest, SharedSpeciesNeedAPositiveProduct) {
  // Negative cells are "present" (they count in the richness); two negative cells
  // are shared, a negative and a positive are not.
  const DataMatrix m = matrix_from_rows({{-1.0f, -2.0f}, {-1.0f, 3.0f}, {4.0f, 4.0f}, {0.0f, 1.0f}});
  CapturedRun run;
  species_overlap_test(run.io, m, driver_totals(m, 6));
  const std::string out = run.out.str();
  EXPECT_EQ(out.substr(out.find('\n') + 1, 33), "   1    2    6    3    4       2 ");
}

}  // namespace
}  // namespace tavaspir::cooccurrence
