// Rarefaction and diversity indices: Fisher's alpha, PIE and its deviation, the
// rarefied species number against its direct evaluation, and the table of the
// analysis with its progress lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cooccurrence/analyses.h"
#include "cooccurrence/rarefaction.h"
#include "cooccurrence/whole_numbers.h"
#include "direct_reference.h"
#include "community_fixture.h"
#include "services/run_stop.h"

namespace tavaspir::cooccurrence {
namespace {

using testing::CapturedRun;
using testing::driver_totals;
using testing::matrix_from_rows;

// ---------------------------------------------------------------- Fisher's alpha

struct AlphaCase {
  const char* id;
  float species;
  float individuals;
  float alpha;
};

TEST(FisherAlpha, Cases) {
  const AlphaCase cases[] = {
      {"10 of 100", 10.0f, 100.0f, 2.76f}, {"3 of 10", 3.0f, 10.0f, 1.45f},
      {"1 of 2", 1.0f, 2.0f, 0.79f},       {"|S - N| below 1", 5.0f, 5.5f, 5.0f},
      {"N below S", 5.0f, 4.0f, 0.0f},     {"no species", 0.0f, 3.0f, 0.0f},
      {"no individuals", 3.0f, 0.0f, 0.0f}, {"2 of 3", 2.0f, 3.0f, 2.62f},
  };
  for (const AlphaCase& c : cases) {
    EXPECT_NEAR(fisher_alpha(c.species, c.individuals), c.alpha, 2.0e-4f) << c.id;
  }
}

TEST(FisherAlpha, IsTheLargestHundredthWithinTheLogSeriesBound) {
  // (alpha/S) ln(1 + N/alpha) <= 1 at the result, > 1 one hundredth above it.
  const float pairs[][2] = {{10.0f, 100.0f}, {37.0f, 412.0f}, {150.0f, 600000.0f}, {7.0f, 9.5f}};
  for (const auto& p : pairs) {
    const double s = p[0];
    const double n = p[1];
    const double alpha = fisher_alpha(p[0], p[1]);
    EXPECT_LE(alpha / s * std::log(1.0 + n / alpha), 1.0 + 1e-5) << s << " " << n;
    const double above = alpha + 0.01;
    EXPECT_GT(above / s * std::log(1.0 + n / above), 1.0 - 1e-5) << s << " " << n;
  }
}

TEST(FisherAlpha, EndsWhereTheStepNoLongerChangesTheValue) {
  // Alpha near N^2 / (2 (N - S)) = 300,000: above 262,144 a step of 0.01 leaves a
  // single-precision value unchanged, and the search returns the value reached.
  const float alpha = fisher_alpha(1093.0f, 1095.0f);
  EXPECT_GT(alpha, 262144.0f);
  EXPECT_LT(alpha, 400000.0f);
  EXPECT_EQ(alpha + 0.01f, alpha);
}

// ---------------------------------------------------------------- PIE

TEST(HurlbertPie, WorkedExamples) {
  std::vector<float> one_each = {1.0f, 1.0f};
  EXPECT_EQ(hurlbert_pie(one_each), 1.0f);
  std::vector<float> again = {1.0f, 1.0f};
  EXPECT_NEAR(pie_std_dev(again), 0.8660254f, 1e-6f);  // t = 2, s2 = 0.5, s3 = 0.25
  std::vector<float> with_zero = {3.0f, 0.0f, 1.0f};
  EXPECT_EQ(hurlbert_pie(with_zero), 0.5f);
}

TEST(HurlbertPie, CountsInMultiplesOfTheSmallestEntryAndRescalesInPlace) {
  std::vector<float> twos = {2.0f, 2.0f};
  EXPECT_EQ(hurlbert_pie(twos), 1.0f);
  EXPECT_EQ(twos, (std::vector<float>{1.0f, 1.0f}));
  EXPECT_NEAR(pie_std_dev(twos), 0.8660254f, 1e-6f);

  // PIE of (2, 1): 3/2 (1 - 5/9); its deviation sqrt((8/3 + 10/9 - 150/81) / 6).
  std::vector<float> v = {4.0f, 2.0f};
  EXPECT_NEAR(hurlbert_pie(v), 2.0f / 3.0f, 1e-6f);
  EXPECT_EQ(v, (std::vector<float>{2.0f, 1.0f}));
  EXPECT_NEAR(pie_std_dev(v), std::sqrt(156.0 / 81.0 / 6.0), 1e-6);
}

TEST(HurlbertPie, ZeroCases) {
  std::vector<float> empty = {0.0f, 0.0f};
  EXPECT_EQ(hurlbert_pie(empty), 0.0f);
  EXPECT_EQ(pie_std_dev(empty), 0.0f);
  std::vector<float> negative = {-3.0f, 1.0f};  // sum not positive: left as it was
  EXPECT_EQ(hurlbert_pie(negative), 0.0f);
  EXPECT_EQ(negative, (std::vector<float>{-3.0f, 1.0f}));
  // A single individual: no second one to encounter.
  std::vector<float> single = {0.0f, 2.5f, 0.0f};
  EXPECT_EQ(hurlbert_pie(single), 0.0f);
  EXPECT_EQ(single, (std::vector<float>{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(pie_std_dev(single), 0.0f);
}

// ---------------------------------------------------------------- rarefied species number

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The fast evaluation against the direct one, bit for bit, for every site.
void expect_matches_direct(const DataMatrix& m, const SharedScalars& shared, const std::string& id,
                           std::int32_t class_table_limit = rarefaction_class_table_limit) {
  const RarefactionPool pool = rarefaction_pool(m, shared);
  ASSERT_EQ(pool.individuals, reference::direct_pool_size(shared)) << id;
  ASSERT_EQ(pool.species_totals, reference::direct_species_totals(m, shared)) << id;
  std::vector<std::int32_t> individuals;
  for (std::int32_t j = 1; j <= m.site_count; ++j) individuals.push_back(site_individuals(m, shared, j));
  const std::vector<RarefiedSite> fast = rarefy_sites(pool, individuals, class_table_limit);
  ASSERT_EQ(fast.size(), individuals.size());
  for (std::size_t j = 0; j < fast.size(); ++j) {
    const RarefiedSite direct = reference::direct_rarefied_site(pool.individuals, pool.species_totals, individuals[j]);
    EXPECT_TRUE(same_bits(fast[j].expected_species, direct.expected_species))
        << id << " site " << j + 1 << ": " << fast[j].expected_species << " vs " << direct.expected_species;
    EXPECT_TRUE(same_bits(fast[j].std_dev, direct.std_dev))
        << id << " site " << j + 1 << ": " << fast[j].std_dev << " vs " << direct.std_dev;
    EXPECT_TRUE(same_bits(fast[j].variance_sum, direct.variance_sum)) << id << " site " << j + 1;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast[j].covariance), std::bit_cast<std::uint64_t>(direct.covariance))
        << id << " site " << j + 1 << ": " << fast[j].covariance << " vs " << direct.covariance;
    EXPECT_EQ(fast[j].overflow_exponent, 0.0) << id;
  }
}

// ---------------------------------------------------------------- whole counts

TEST(WholeCount, EdgesOfThe32BitRange) {
  // The rounded value decides: half away from zero, then the range.
  struct CountCase {
    const char* id;
    double value;
    std::optional<std::int32_t> count;
  } const cases[] = {
      {"largest", 2147483647.4, 2147483647},     {"rounds past the largest", 2147483647.5, std::nullopt},
      {"smallest", -2147483648.4, -2147483647 - 1}, {"rounds past the smallest", -2147483648.5, std::nullopt},
      {"1e38", 1.0e38, std::nullopt},            {"infinite", -INFINITY, std::nullopt},
      {"not a number", NAN, std::nullopt},       {"half", 2.5, 3},
  };
  for (const CountCase& c : cases) EXPECT_EQ(whole_count(c.value), c.count) << c.id;

  std::string text;
  for (const std::int64_t v : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-3}, std::int64_t{-12},
                               std::int64_t{2147483648}, std::int64_t{-9223372036854775807} - 1}) {
    records::edit_whole_number(text, v);
    text += '|';
  }
  EXPECT_EQ(text, "0|7|-3|-12|2147483648|-9223372036854775808|");
}

TEST(RarefiedSpecies, TwoSpeciesOfThreeIndividuals) {
  // Totals 2 and 1 (N = 3); site 1 holds one of each (n = 2). The first species
  // cannot be missed (N - a_1 = 1 < n): E = 1 + 2/3, D = sqrt(2/9).
  const DataMatrix m = matrix_from_rows({{1.0f, 1.0f}, {1.0f, 0.0f}});
  const SharedScalars shared = driver_totals(m);
  const RarefactionPool pool = rarefaction_pool(m, shared);
  EXPECT_EQ(pool.individuals, 3);
  EXPECT_EQ(pool.species_totals, (std::vector<std::int32_t>{2, 1}));
  const std::vector<RarefiedSite> sites = rarefy_sites(pool, std::vector<std::int32_t>{2, 1});
  EXPECT_NEAR(sites[0].expected_species, 5.0f / 3.0f, 1e-6f);
  EXPECT_NEAR(sites[0].std_dev, std::sqrt(2.0f / 9.0f), 1e-6f);
  // A draw of one individual always holds one species.
  EXPECT_NEAR(sites[1].expected_species, 1.0f, 1e-6f);
  EXPECT_NEAR(sites[1].std_dev, 0.0f, 1e-3f);
  expect_matches_direct(m, shared, "three individuals");
}

TEST(RarefiedSpecies, SingleSiteAndEmptySite) {
  // One site: every present species is certain (N - a_i < n = N), E = S, D = 0.
  const DataMatrix one = matrix_from_rows({{3.0f}, {1.0f}, {0.0f}, {7.0f}});
  const SharedScalars one_shared = driver_totals(one);
  const std::vector<RarefiedSite> single = rarefy_sites(rarefaction_pool(one, one_shared), std::vector<std::int32_t>{11});
  EXPECT_EQ(single[0].expected_species, 3.0f);
  EXPECT_EQ(single[0].std_dev, 0.0f);

  // A site without individuals: n = 0, every q is 1, E = 0, D = 0.
  const DataMatrix empty = matrix_from_rows({{2.0f, 0.0f}, {5.0f, 0.0f}});
  const std::vector<RarefiedSite> sites =
      rarefy_sites(rarefaction_pool(empty, driver_totals(empty)), std::vector<std::int32_t>{7, 0});
  EXPECT_EQ(sites[1].expected_species, 0.0f);
  EXPECT_EQ(sites[1].std_dev, 0.0f);
  expect_matches_direct(one, one_shared, "single site");
  expect_matches_direct(empty, driver_totals(empty), "empty site");
}

TEST(RarefiedSpecies, FastEvaluationMatchesTheDirectOneOnRandomMatrices) {
  std::int32_t seed = 20240611;
  for (int trial = 0; trial < 24; ++trial) {
    const std::int32_t species = 2 + trial % 23;
    const std::int32_t sites = 1 + (trial * 7) % 9;
    const float empty = 0.2f + 0.05f * static_cast<float>(trial % 10);
    const DataMatrix m = testing::random_counts(seed, species, sites, empty, 1 + trial % 5, 1 + trial % 4);
    const SharedScalars shared = driver_totals(m);
    if (shared.item_total <= 0.0f) continue;
    const std::string id = "trial " + std::to_string(trial);
    expect_matches_direct(m, shared, id);
    expect_matches_direct(m, shared, id + " untabulated pairs", 0);
    expect_matches_direct(m, shared, id + " few classes tabulated", 3);
  }
}

TEST(RarefiedSpecies, FastEvaluationMatchesOnALargerCommunity) {
  // 40 species at 19 sites (three batches of sites), draws of a few hundred
  // individuals, many distinct totals.
  std::int32_t seed = 4242;
  const DataMatrix m = testing::random_counts(seed, 40, 19, 0.45f, 6, 4);
  expect_matches_direct(m, driver_totals(m), "larger community");
}

TEST(RarefiedSpecies, FastEvaluationMatchesOnUnusualData) {
  // Non-integer cells (unit 0.5, totals rounded), rows without a positive cell,
  // negative cells (negative totals: missed sets larger than N), equal totals.
  const DataMatrix fractional = matrix_from_rows({{0.5f, 1.5f, 0.0f, 2.25f},
                                                  {0.0f, 0.0f, 0.0f, 0.0f},
                                                  {1.0f, 0.5f, 0.5f, 0.0f},
                                                  {3.0f, -0.5f, 1.0f, 0.5f},
                                                  {-2.0f, 0.0f, -1.0f, 0.0f},
                                                  {1.0f, 1.0f, 0.0f, 0.0f},
                                                  {0.0f, 1.0f, 1.0f, 0.0f}});
  expect_matches_direct(fractional, driver_totals(fractional), "fractional and negative");
  expect_matches_direct(fractional, driver_totals(fractional), "fractional untabulated", 0);

  // A pool of about 9 million units and a negative row: the logarithms of the
  // missed sets span more than a table holds and are taken one by one.
  const DataMatrix wide = matrix_from_rows({{9000.0f, 0.0f, 1.0f},
                                            {-8999.99f, 0.003f, 0.0f},
                                            {0.001f, 0.002f, 0.004f}});
  expect_matches_direct(wide, driver_totals(wide), "wide pool");
}

// ---------------------------------------------------------------- the analysis

const char* const heading =
    "Column S obs. Individuals S expected  Std. Dev.  ESite StDSit ETotal StDTot AlphaS AlphaR AlphaT\r\n";

TEST(RarefactionAnalysis, TableAndProgressLines) {
  const DataMatrix m = matrix_from_rows({{1.0f, 1.0f}, {1.0f, 0.0f}});
  CapturedRun run;
  rarefaction_analysis(run.io, m, driver_totals(m));
  // Site 1: E 1.667 printed as 2, D 0.471, PIE (1, 1); totals (2, 1): PIE 2/3, its
  // deviation 0.567, Fisher's alpha of 2 species in 3 individuals 2.62.
  // Site 2: one individual: E 1, D 0, PIE of a single individual 0.
  EXPECT_EQ(run.results.str(),
            std::string(heading) +
                "     1      2           2          2      0.471  1.000  0.866  0.667  0.567   2.00   1.67   2.62\r\n"
                "     2      1           1          1      0.000  0.000  0.000  0.667  0.567   1.00   1.00   2.62\r\n");
  EXPECT_EQ(run.out.str(), " Site:            1\n Site:            2\n");
}

TEST(RarefactionAnalysis, AlphaOfAThousandOrMorePrintsAsterisks) {
  // One site of 100 species, 99 single individuals and one pair: alpha near
  // 101^2 / 2, far beyond F6.2.
  std::vector<std::vector<float>> rows(100, std::vector<float>{1.0f});
  rows[0][0] = 2.0f;
  const DataMatrix m = matrix_from_rows(rows);
  CapturedRun run;
  rarefaction_analysis(run.io, m, driver_totals(m));
  const std::string out = run.results.str();
  const std::string line = out.substr(out.find("\r\n") + 2);
  EXPECT_EQ(line.substr(0, 48), "     1    100         101        100      0.000 ");
  EXPECT_EQ(line.substr(line.size() - 22), "****** ****** ******\r\n");
}

TEST(RarefactionAnalysis, OverflowingExponentialStopsAtItsSite) {
  // Species 2 has a total of -100,000: the draw of site 2 (201 individuals)
  // "misses" a set far larger than N, and exp(L(x) - L(N)) overflows. Site 1 (empty)
  // is written in full first; the stop comes before site 2's progress line.
  const DataMatrix m = matrix_from_rows({{0.0f, 200.0f, 0.0f}, {0.0f, 0.0f, -1.0e5f}, {0.0f, 1.0f, 0.0f}});
  const SharedScalars shared = driver_totals(m);
  EXPECT_THROW(reference::direct_rarefied_site(reference::direct_pool_size(shared),
                                               reference::direct_species_totals(m, shared), 201),
               RunStop);
  CapturedRun run;
  try {
    rarefaction_analysis(run.io, m, shared);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, 3);
  }
  EXPECT_EQ(run.out.str(), " Site:            1\n");
  const std::string out = run.results.str();
  EXPECT_EQ(out.substr(0, out.find("\r\n") + 2), heading);
  EXPECT_EQ(out.substr(out.find("\r\n") + 2, 6), "     1");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

}  // namespace
}  // namespace tavaspir::cooccurrence
