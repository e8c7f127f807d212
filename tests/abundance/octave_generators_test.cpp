// Tests of the octave generators ("log", "nbin", "lser"): the octave weights
// against plain loops written from the models' definitions (the negative binomial
// sums formed afresh for every abundance), the rounded species per octave, the
// placement draws and their order, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "abundance/generator_test_state.h"
#include "abundance/generators.h"
#include "abundance/octave_generators_detail.h"
#include "services/random.h"

namespace tavaspir::abundance {
namespace {

using generator_testing::column_rows;
using generator_testing::draws_between;
using generator_testing::make_generator_state;
using generator_testing::unused_io;

// Rounds a value through float, as the generator does with some intermediates, so the references
// match bit for bit.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// Octave j gets exp(-z²(j-X)²), or 0 when the exponent is below -36. For z 0.2 and X 3, octave 1
// gives exp(-0.04·4) = exp(-0.16), about 0.852.
std::vector<double> reference_log(float zf, float xf, std::int32_t octaves) {
  const double z = zf;
  const double x = xf;
  std::vector<double> w;
  for (std::int32_t j = 1; j <= octaves; ++j) {
    const double e = -(z * z) * ((j - x) * (j - x));
    w.push_back(e < -36.0 ? 0.0 : std::exp(e));
  }
  return w;
}

// Octaves 1 to 12 sum over every abundance n from 2^(j-1) to 2^j - 1, forming each log term
// afresh. The rising product (z+1)…(z+n-1), n!, the powers of X and X+1, and the zero-truncation
// term 1 - q, with q rounded to float, are combined in the log; terms outside (-30, 30) are
// dropped.
std::vector<double> reference_nbin(float zf, float xf, std::int32_t octaves) {
  const double z = zf;
  const double x = xf;
  std::vector<double> w(static_cast<std::size_t>(octaves), 0.0);
  for (std::int32_t j = 1; j <= octaves && j <= 12; ++j) {
    for (std::int32_t n = 1 << (j - 1); n <= (1 << j) - 1; ++n) {
      // q = (X+1)^-n is taken as 0 once n·ln(X+1) reaches 30.
      const double q = (n * std::log(x + 1.0) < 30.0) ? std::pow(x + 1.0, -static_cast<double>(n)) : 0.0;
      double rising = 0.0;
      for (std::int32_t i = 2; i <= n; ++i) rising += std::log(static_cast<double>(i) + z - 1.0);
      double factorial = 0.0;
      for (std::int32_t i = 1; i <= n; ++i) factorial += std::log(static_cast<double>(i));
      const double l = rising - factorial + n * std::log(x) - (n + z) * std::log(x + 1.0) - std::log(1.0 - single(q));
      if (-30.0 < l && l < 30.0) w[static_cast<std::size_t>(j - 1)] += std::exp(l);
    }
  }
  // The closed-form log approximation used from octave 13 on, with (v + 0.5) rounded to float and
  // the two float constants widened, as the generator holds them.
  const auto st = [](double v) { return single(v + 0.5) * std::log(v) - double{0.4343f} * v + double{0.3991f}; };
  for (std::int32_t j = 13; j <= octaves; ++j) {
    const double a = std::ldexp(1.0, j);
    const double b = std::ldexp(1.0, j + 1);
    const double tl = st(j + z) - st(j) + a * std::log(x) - (a + z) * std::log(x + 1.0);
    const double tu = st(j + 1 + z) - st(j + 1) + b * std::log(x) - (b + z) * std::log(x + 1.0);
    // Octaves 13 and up use only the terms at 2^j and 2^(j+1). The difference is scaled by half
    // the octave width, and a negative or NaN result becomes 0.
    const double v = (std::exp(tl) - std::exp(tu)) * (b - a) / 2.0;
    w[static_cast<std::size_t>(j - 1)] = (v < 0.0 || std::isnan(v)) ? 0.0 : v;
  }
  return w;
}

// Octave 1 gets X·z. Octaves 2 to 16 sum z·X^n/n for n from 2^(j-2)+1 to 2^(j-1)-1, with ln z
// rounded to float. For octave 2 that range is empty, so its weight is 0.
std::vector<double> reference_lser(float zf, float xf, std::int32_t octaves) {
  const double z = zf;
  const double x = xf;
  std::vector<double> w(static_cast<std::size_t>(octaves), 0.0);
  if (octaves >= 1) w[0] = x * z;
  for (std::int32_t j = 2; j <= octaves && j <= 16; ++j) {
    for (std::int32_t n = (1 << (j - 2)) + 1; n <= (1 << (j - 1)) - 1; ++n) {
      w[static_cast<std::size_t>(j - 1)] += std::exp(single(std::log(z)) - std::log(n) + n * std::log(x));
    }
  }
  for (std::int32_t j = 17; j <= octaves; ++j) {
    const double a = single(std::log(z));
    const double c = single(std::log(x));
    const double m = std::ldexp(1.0, j - 1) + 1.0;
    const double big_m = std::ldexp(1.0, j);
    const double lo = std::exp(single(m * c + a) - std::log(m));
    const double hi = std::exp(single(big_m * c + a) - std::log(big_m));
    // Uses the endpoints m = 2^(j-1)+1 and 2^j. For 0 < X ≤ 1 the upper term is the smaller one,
    // so v is negative and the octave gets 0.
    const double v = (hi - lo) * (std::ldexp(1.0, j) - std::ldexp(1.0, j - 1)) / 2.0;
    w[static_cast<std::size_t>(j - 1)] = (v < 0.0 || std::isnan(v)) ? 0.0 : v;
  }
  return w;
}

// The column the octave pattern makes from given weights: counts per octave, two
// (or three) draws per species in octave order, every value ranked in at once
// (descending, ties in order of arrival).
struct OctaveColumn {
  std::vector<std::int32_t> counts;
  std::vector<double> rows;
};

// Each count is max_species·w/sum rounded half up, and a negative share gives 0. Octave J
// (one-based) has scale 2^J. "log" and "nbin" place a species at 2^J(u1^(1/u2) + 1), inside [2^J,
// 2^(J+1)). "lser" discards two draws and places it at 2^J·u3.
OctaveColumn reference_column(std::int32_t& seed, const std::vector<double>& w, std::int32_t max_species,
                              bool log_series) {
  OctaveColumn out;
  double sum = 0.0;
  for (double v : w) sum += v;
  for (std::size_t j = 0; j < w.size(); ++j) {
    const double share = max_species * (w[j] / sum);
    const auto count = static_cast<std::int32_t>(share >= 0.0 ? std::floor(share + 0.5) : 0.0);
    out.counts.push_back(count);
    const double scale = std::ldexp(1.0, static_cast<int>(j) + 1);
    for (std::int32_t k = 0; k < count; ++k) {
      double v = 0.0;
      if (log_series) {
        random::ran_uniform(seed);
        random::ran_uniform(seed);
        v = scale * random::ran_uniform(seed);
      } else {
        const double u1 = random::ran_uniform(seed);
        const double u2 = random::ran_uniform(seed);
        // When u1 is 0, log gives minus infinity and exp gives 0, so the species lands exactly on
        // 2^J.
        v = scale * (std::exp(std::log(u1) / u2) + 1.0);  // u1 to the power 1/u2
      }
      std::size_t at = out.rows.size();
      out.rows.push_back(v);
      // Only strictly smaller values move down, which keeps equal values in arrival order.
      while (at > 0 && out.rows[at - 1] < v) {
        out.rows[at] = out.rows[at - 1];
        --at;
      }
      out.rows[at] = v;
    }
  }
  return out;
}

// Reads octave_species for the current replicate, where the generator records the rounded species
// per octave.
std::vector<std::int32_t> octave_counts(AbundanceState& state, std::int32_t octaves) {
  std::vector<std::int32_t> counts;
  for (std::int32_t j = 1; j <= octaves; ++j) {
    counts.push_back(state.tables.octave_species_at(j, state.current_replicate));
  }
  return counts;
}

// Rows 1..n of rank_work, where the weights stand.
std::vector<double> work_rows(AbundanceState& state, std::int32_t n) {
  std::vector<double> rows;
  for (std::int32_t i = 1; i <= n; ++i) rows.push_back(state.tables.work(i));
  return rows;
}

// ------------------------------------------------------------ weights

TEST(OctaveWeights, LogWorkedExample) {
  std::vector<double> w;
  detail::log_octave_weights(0.2f, 3.0f, 5, w);
  EXPECT_EQ(w, reference_log(0.2f, 3.0f, 5));
  const std::vector<double> about = {0.852, 0.961, 1.0, 0.961, 0.852};
  // The weights are symmetric about X = 3: octaves 2 and 4 give exp(-0.04), about 0.961, and
  // octave 3 gives exactly 1.
  for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(w[j], about[j], 5e-4);
  detail::log_octave_weights(0.0f, 7.5f, 3, w);
  EXPECT_EQ(w, (std::vector<double>{1.0, 1.0, 1.0}));
  // For z 10 and X 50 every exponent is -100(j-50)², below -36 for every octave up to 10.
  detail::log_octave_weights(10.0f, 50.0f, 10, w);  // every exponent below -36
  EXPECT_EQ(w, std::vector<double>(10, 0.0));
  detail::log_octave_weights(1.0f, 1.0f, 0, w);
  // A later call with no octaves leaves w empty, so the function replaces w and does not append to
  // it.
  EXPECT_TRUE(w.empty());
}

TEST(OctaveWeights, NbinMatchesTheSumsFormedAfreshForEveryAbundance) {
  struct Case {
    float z;
    float x;
    std::int32_t octaves;
  };
  // Includes a negative z and a large X, and requires bitwise agreement with the reference in
  // every case.
  const std::vector<Case> cases = {{1.0f, 1.0f, 14}, {0.37f, 20.0f, 10}, {2.5f, 3.0f, 9}, {-0.5f, 0.8f, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "z " << c.z << " X " << c.x);
    std::vector<double> w;
    detail::nbin_octave_weights(c.z, c.x, c.octaves, w);
    EXPECT_EQ(w, reference_nbin(c.z, c.x, c.octaves));
  }
  std::vector<double> w;
  detail::nbin_octave_weights(1.0f, 1.0f, 1, w);  // exp(-2 ln 2 - ln(1 - 0.5))
  EXPECT_NEAR(w[0], 0.5, 1e-15);
}

TEST(OctaveWeights, LserWorkedExampleAndReference) {
  std::vector<double> w;
  detail::lser_octave_weights(5.0f, 0.9f, 3, w);
  // X is widened from float, so the first weight is 0.9f·5 and not exactly 4.5.
  EXPECT_EQ(w[0], static_cast<double>(0.9f) * 5.0);
  EXPECT_NEAR(w[0], 4.5, 1e-6);
  EXPECT_EQ(w[1], 0.0);
  // Octave 3 covers only n = 3: 5·0.9³/3 = 1.215.
  EXPECT_NEAR(w[2], 1.215, 5e-4);

  struct Case {
    float z;
    float x;
    std::int32_t octaves;
  };
  // X 1.0005 is above 1, so the upper term of octave 17 outweighs the lower one and the weight
  // stays positive.
  const std::vector<Case> cases = {{5.0f, 0.9f, 18}, {3.0f, 1.0005f, 18}, {0.4f, 0.999f, 12}, {-2.0f, 0.5f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "z " << c.z << " X " << c.x);
    detail::lser_octave_weights(c.z, c.x, c.octaves, w);
    EXPECT_EQ(w, reference_lser(c.z, c.x, c.octaves));
  }
  detail::lser_octave_weights(5.0f, 0.9f, 18, w);
  EXPECT_EQ(w[16], 0.0);  // 0 < X <= 1: nothing from octave 17 on
  EXPECT_EQ(w[17], 0.0);
  detail::lser_octave_weights(3.0f, 1.0005f, 18, w);
  EXPECT_GT(w[16], 0.0);
}

// ------------------------------------------------------------ whole columns

TEST(OctaveGenerators, LogWorkedExampleGivesFourSpeciesPerOctave) {
  AbundanceState state = make_generator_state("log", 20, 21, 3, 1357);
  state.catalogue.const_z = 0.2f;
  state.catalogue.const_x = 3.0f;
  state.octave_count = 5;
  state.current_replicate = 2;
  std::int32_t seed = 1357;
  // The weights sum to about 4.626. Every share rounds to 4: 20·0.852/4.626 ≈ 3.68, 20·0.961/4.626
  // ≈ 4.15, and 20/4.626 ≈ 4.32.
  const OctaveColumn expected = reference_column(seed, reference_log(0.2f, 3.0f, 5), 20, false);
  ASSERT_FALSE(generate_log(state, unused_io()).has_value());
  EXPECT_EQ(octave_counts(state, 5), (std::vector<std::int32_t>{4, 4, 4, 4, 4}));
  EXPECT_EQ(state.assemblage_row, 20);
  // Replicate 2 is filled, row 21 beyond the 20 species stays 0, and the seed has advanced two
  // draws per species.
  EXPECT_EQ(column_rows(state, 20, 2), expected.rows);
  EXPECT_EQ(state.tables.assemblage(21, 2), 0.0);
  EXPECT_EQ(draws_between(1357, state.model_seed), 40);
  // Higher octaves rank above lower ones: rows 1-4 lie in [32, 64), rows 17-20 in [2, 4).
  for (std::int32_t i = 1; i <= 4; ++i) EXPECT_GE(state.tables.assemblage(i, 2), 32.0);
  // Octave 5 has scale 32, so its values lie in [32, 64); octave 1 has scale 2, so its values lie
  // in [2, 4).
  for (std::int32_t i = 17; i <= 20; ++i) EXPECT_LT(state.tables.assemblage(i, 2), 4.0);
  // The weights stand in rank_work.
  EXPECT_EQ(work_rows(state, 5), reference_log(0.2f, 3.0f, 5));
}

TEST(OctaveGenerators, RoundedSharesCanExceedMaxSpecies) {
  struct Case {
    std::int32_t octaves;
    std::int32_t max_species;
    std::int32_t per_octave;
  };
  // z = 0: equal weights. 11/3 rounds to 4 (12 species, the spare row used),
  // 10/3 to 3 (9 species), 5/2 = 2.5 up to 3 (6 species).
  const std::vector<Case> cases = {{3, 11, 4}, {3, 10, 3}, {2, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.octaves << " octaves, " << c.max_species << " species");
    // species_dim is max_species + 1, so a rounded total one above max_species still fits, while a
    // total two above it, as in 2 octaves with 5 species, uses 6 of 6 rows.
    AbundanceState state = make_generator_state("log", c.max_species, c.max_species + 1, 2, 24680);
    state.catalogue.const_z = 0.0f;
    state.catalogue.const_x = 1.0f;
    state.octave_count = c.octaves;
    ASSERT_FALSE(generate_log(state, unused_io()).has_value());
    const std::vector<std::int32_t> counts(static_cast<std::size_t>(c.octaves), c.per_octave);
    EXPECT_EQ(octave_counts(state, c.octaves), counts);
    EXPECT_EQ(state.assemblage_row, c.octaves * c.per_octave);
    EXPECT_EQ(draws_between(24680, state.model_seed), 2 * c.octaves * c.per_octave);
    std::int32_t seed = 24680;
    const OctaveColumn expected = reference_column(seed, std::vector<double>(static_cast<std::size_t>(c.octaves), 1.0),
                                                   c.max_species, false);
    EXPECT_EQ(column_rows(state, c.octaves * c.per_octave), expected.rows);
  }
}

TEST(OctaveGenerators, NbinAndLserColumnsAndDrawCounts) {
  AbundanceState nbin = make_generator_state("nbin", 40, 41, 2, 777);
  nbin.catalogue.const_z = 0.8f;
  nbin.catalogue.const_x = 30.0f;
  nbin.octave_count = 9;
  std::int32_t seed = 777;
  const OctaveColumn expected_nbin = reference_column(seed, reference_nbin(0.8f, 30.0f, 9), 40, false);
  ASSERT_FALSE(generate_nbin(nbin, unused_io()).has_value());
  EXPECT_EQ(octave_counts(nbin, 9), expected_nbin.counts);
  const auto placed = static_cast<std::int32_t>(expected_nbin.rows.size());
  EXPECT_EQ(nbin.assemblage_row, placed);
  EXPECT_EQ(column_rows(nbin, placed), expected_nbin.rows);
  // "nbin" uses two draws per species.
  EXPECT_EQ(draws_between(777, nbin.model_seed), 2 * placed);

  AbundanceState lser = make_generator_state("lser", 30, 31, 2, 999);
  lser.catalogue.const_z = 4.0f;
  lser.catalogue.const_x = 0.99f;
  lser.octave_count = 8;
  seed = 999;
  const OctaveColumn expected_lser = reference_column(seed, reference_lser(4.0f, 0.99f, 8), 30, true);
  ASSERT_FALSE(generate_lser(lser, unused_io()).has_value());
  EXPECT_EQ(octave_counts(lser, 8), expected_lser.counts);
  EXPECT_EQ(lser.tables.octave_species_at(2, 1), 0);  // octave 2 has no weight
  const auto placed_lser = static_cast<std::int32_t>(expected_lser.rows.size());
  EXPECT_EQ(column_rows(lser, placed_lser), expected_lser.rows);
  // "lser" uses three draws per species, the first two being discarded.
  EXPECT_EQ(draws_between(999, lser.model_seed), 3 * placed_lser);
  // "nbin" and "lser" clear rank_work beyond their weights.
  for (std::int32_t i = 9; i <= lser.tables.run_rows; ++i) EXPECT_EQ(lser.tables.work(i), 0.0);
}

TEST(OctaveGenerators, LserOctavesFromSeventeenOnGetNoSpeciesBelowXOne) {
  AbundanceState state = make_generator_state("lser", 60, 61, 2, 31);
  state.catalogue.const_z = 5.0f;
  state.catalogue.const_x = 0.9f;
  state.octave_count = 18;
  // X 0.9 makes the weights of octaves 17 and 18 negative; they become 0 and so get no species.
  ASSERT_FALSE(generate_lser(state, unused_io()).has_value());
  EXPECT_EQ(state.tables.octave_species_at(17, 1), 0);
  EXPECT_EQ(state.tables.octave_species_at(18, 1), 0);
}

TEST(OctaveGenerators, WeightsThatSumToZeroEndTheColumnBeforeAnyDraw) {
  AbundanceState state = make_generator_state("log", 20, 21, 2, 5);
  state.catalogue.const_z = 10.0f;
  state.catalogue.const_x = 50.0f;
  state.octave_count = 10;
  // Ten zero weights sum to 0. The column ends with the message and layout 1, and model_seed keeps
  // 5, so no draw was made.
  const GeneratorResult result = generate_log(state, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->message, "Total species number is 0 ");
  EXPECT_EQ(result->layout, 1);
  EXPECT_EQ(state.model_seed, 5);

  // "lser" with 2 octaves and X z negative: a weight sum below zero.
  AbundanceState negative = make_generator_state("lser", 20, 21, 2, 5);
  negative.catalogue.const_z = -2.0f;
  negative.catalogue.const_x = 0.5f;
  negative.octave_count = 2;
  // Octave 1 weighs X·z = -1 and octave 2 weighs 0, so the sum is negative and the column ends
  // with an error.
  ASSERT_TRUE(generate_lser(negative, unused_io()).has_value());

  // No octave at all: no weight, no species, no error here.
  AbundanceState empty = make_generator_state("nbin", 20, 21, 2, 5);
  empty.catalogue.const_z = 1.0f;
  empty.catalogue.const_x = 1.0f;
  empty.octave_count = 0;
  // With no octave the weights are empty, and the generator returns no error, places nothing and
  // draws nothing.
  EXPECT_FALSE(generate_nbin(empty, unused_io()).has_value());
  EXPECT_EQ(empty.assemblage_row, 0);
  EXPECT_EQ(empty.model_seed, 5);
}

TEST(OctaveGenerators, SpeciesBeyondTheColumnEndTheColumnBeforeAnyDraw) {
  // Four equal octaves and 10 species: 2.5 rounds to 3 per octave, 12 species in
  // a column of 11 rows.
  AbundanceState state = make_generator_state("log", 10, 11, 2, 8);
  state.catalogue.const_z = 0.0f;
  state.octave_count = 4;
  // With z 0 all four weights are equal; 10/4 = 2.5 rounds to 3 per octave, giving 12 species for
  // 11 rows.
  const GeneratorResult result = generate_log(state, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->layout, 1);
  EXPECT_EQ(result->message, "Species of the octaves exceed the rows of the model assemblage ");
  EXPECT_EQ(state.model_seed, 8);
  // The error comes before any draw: the seed is unchanged and every row is still 0.
  EXPECT_EQ(column_rows(state, 11), std::vector<double>(11, 0.0));
}

TEST(OctaveGenerators, OctavesBeyondTheCountTableArePlacedAll) {
  // 60 octaves of equal weight, octave_species holding 53: every species is placed.
  AbundanceState state = make_generator_state("log", 120, 121, 2, 8);
  state.catalogue.const_z = 0.0f;
  state.octave_count = 60;
  // 120 species over 60 octaves gives 2 per octave, including the octaves past row 53 of
  // octave_species.
  ASSERT_FALSE(generate_log(state, unused_io()).has_value());
  EXPECT_EQ(state.assemblage_row, 120);
  // The highest octave has scale 2^60, so the top row is at least that.
  EXPECT_GE(state.tables.assemblage(1, 1), std::ldexp(1.0, 60));
}

TEST(OctaveGenerators, WeightsAreReusedWhileModelConstantsAndOctavesStay) {
  AbundanceState state = make_generator_state("nbin", 30, 31, 3, 4321);
  state.catalogue.const_z = 1.5f;
  state.catalogue.const_x = 8.0f;
  state.octave_count = 7;
  ASSERT_FALSE(generate_nbin(state, unused_io()).has_value());
  // Replicate 2 must be the reference pattern drawn from this advanced seed with the same weights.
  const std::int32_t after_first = state.model_seed;
  state.current_replicate = 2;
  ASSERT_FALSE(generate_nbin(state, unused_io()).has_value());
  // Same weights, fresh draws: replicate 2 is the pattern on the advanced seed.
  std::int32_t seed = after_first;
  const OctaveColumn second = reference_column(seed, reference_nbin(1.5f, 8.0f, 7), 30, false);
  EXPECT_EQ(column_rows(state, static_cast<std::int32_t>(second.rows.size()), 2), second.rows);

  // A new z, a new model or a new octave count gives new weights.
  state.catalogue.const_z = 2.5f;
  ASSERT_FALSE(generate_nbin(state, unused_io()).has_value());
  EXPECT_EQ(state.octave_weights.weights, reference_nbin(2.5f, 8.0f, 7));
  // Set by hand in its nine-character form so the stored weights see a change of model.
  state.catalogue.model_code = "lser     ";
  state.catalogue.const_x = 0.9f;
  ASSERT_FALSE(generate_lser(state, unused_io()).has_value());
  EXPECT_EQ(state.octave_weights.weights, reference_lser(2.5f, 0.9f, 7));
  state.octave_count = 9;
  ASSERT_FALSE(generate_lser(state, unused_io()).has_value());
  EXPECT_EQ(state.octave_weights.weights, reference_lser(2.5f, 0.9f, 9));
  EXPECT_EQ(work_rows(state, 9), state.octave_weights.weights);
}

// The inverse of the multiplier 69069 modulo 2^32 (Newton's iteration).
std::uint32_t inverse_multiplier() {
  std::uint32_t inverse = 69069u;
  // 69069 is odd, so it has an inverse modulo 2^32. Starting from the number itself gives 3
  // correct low bits, because an odd square is 1 modulo 8. Each step x ← x(2 - a·x) doubles the
  // correct bits: 3, 6, 12, 24, 48, which covers 32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;
  return inverse;
}

// The seed whose next ran_uniform draw is 0 (seed x 69069 + 1 = 0 mod 2^32).
std::int32_t seed_before_zero_draw() { return static_cast<std::int32_t>(0u - inverse_multiplier()); }

TEST(OctaveGenerators, FirstDrawOfZeroPlacesTheSpeciesAtTheOctaveFloor) {
  // u1 = 0 has no logarithm; u1 to the power 1/u2 is 0, so the species lies at 2^J,
  // and the run goes on with the same draws.
  const std::int32_t seed = seed_before_zero_draw();
  std::int32_t check = seed;
  // Confirms that the chosen seed really yields a zero first draw.
  ASSERT_EQ(random::ran_uniform(check), 0.0f);
  for (const char* code : {"log", "nbin"}) {
    AbundanceState state = make_generator_state(code, 1, 2, 2, seed);
    state.catalogue.const_z = 1.0f;
    state.catalogue.const_x = 1.0f;
    state.octave_count = 1;
    const GeneratorResult result =
        std::string(code) == "log" ? generate_log(state, unused_io()) : generate_nbin(state, unused_io());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(state.assemblage_row, 1);
    // Octave 1 has scale 2, and 2·(0 + 1) = 2.
    EXPECT_EQ(state.tables.assemblage(1, 1), 2.0);
    // The zero draw does not cut the sequence short: both draws are still consumed.
    EXPECT_EQ(draws_between(seed, state.model_seed), 2);
  }

  // "lser" uses the third draw: a 0 there is a species of abundance 0.
  AbundanceState lser = make_generator_state("lser", 1, 2, 2, 0);
  std::uint32_t s = static_cast<std::uint32_t>(seed);
  // The seed before s is (s - 1) times the inverse multiplier; stepping back twice makes the zero
  // the third draw, the one "lser" scales.
  for (int back = 0; back < 2; ++back) s = (s - 1u) * inverse_multiplier();  // two draws earlier
  lser.model_seed = static_cast<std::int32_t>(s);
  lser.catalogue.const_z = 1.0f;
  lser.catalogue.const_x = 1.0f;
  lser.octave_count = 1;
  ASSERT_FALSE(generate_lser(lser, unused_io()).has_value());
  EXPECT_EQ(lser.assemblage_row, 1);
  // The third draw of 0 gives 2·0 = 0, an abundance of 0 that is still counted as a placed
  // species.
  EXPECT_EQ(lser.tables.assemblage(1, 1), 0.0);
}

}  // namespace
}  // namespace tavaspir::abundance
