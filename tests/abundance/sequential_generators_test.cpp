// The twelve sequential breakage models: whole columns against values worked out
// by hand or by a plain reference loop written from the model definitions, the
// number of draws of every replicate, and the model-specific corners (the "geo"
// cut, "par" with z of 0, the re-sorting of "ddec", the weighted choice of "pow",
// the bounded redrawing of "sug").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "abundance/generators.h"
#include "abundance/model_state.h"
#include "abundance/sequential_reference.h"
#include "services/math_functions.h"
#include "services/random.h"
#include "services/records.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using testing_reference::Lcg;
using testing_reference::reference_column;

std::int32_t seed_after(std::int32_t seed, int draws) {
  Lcg g{static_cast<std::uint32_t>(seed)};
  for (int i = 0; i < draws; ++i) g.next();
  return static_cast<std::int32_t>(g.seed);
}

// A state sized for one data column of `species` ranks and `replicates` replicates.
AbundanceState make_state(const std::string& code, std::int32_t species, float z, float x, std::int32_t seed,
                          std::int32_t replicates = 2) {
  AbundanceState state;
  state.catalogue.model_code = text::text_assign(code, 9);
  state.catalogue.const_z = z;
  state.catalogue.const_x = x;
  state.max_species = species;
  state.model_seed = seed;
  state.current_replicate = 1;
  WorkTables& t = state.tables;
  t.species_dim = species + 1;
  t.replicate_dim = replicates + 1;
  t.run_rows = t.species_dim + t.replicate_dim;
  t.model_assemblage.assign(static_cast<std::size_t>(t.species_dim * t.replicate_dim), 0.0);
  t.rank_work.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.rank_aux.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.run_table.assign(static_cast<std::size_t>(t.run_rows * 4), 0.0);
  t.rank_table.assign(static_cast<std::size_t>(t.run_rows * 4), 0.0);
  t.octave_misfit.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.octave_species.assign(static_cast<std::size_t>(53 * t.replicate_dim), 0);
  return state;
}

struct Console {
  std::ostringstream out;
  records::RunIo io;
  Console() {
    io.console.stream = &out;
    io.console.name = "console";
  }
};

// Rows 1..S of column r.
std::vector<double> column_of(AbundanceState& state, std::int32_t r) {
  std::vector<double> rows;
  for (std::int32_t i = 1; i <= state.max_species; ++i) rows.push_back(state.tables.assemblage(i, r));
  return rows;
}

std::vector<double> generate(AbundanceState& state) {
  Console console;
  const GeneratorResult result = generate_sequential(state, console.io);
  EXPECT_FALSE(result.has_value()) << (result ? result->message : "");
  return column_of(state, state.current_replicate);
}

void expect_same_bits(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "row " << i + 1;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << "row " << i + 1;
    }
  }
}

// ------------------------------------------------------------ whole columns

struct ColumnCase {
  const char* code;
  float z;
  float x;
  int extra_draws;  // draws beyond 3S - 2 (normal deviates of "sug"; S + 1 for "over")
};

class SequentialWholeColumn : public ::testing::TestWithParam<ColumnCase> {};

// Every model, fixed seed, 40 ranks: the column equals the reference bit for bit,
// and the seed has advanced by the replicate's draws.
TEST_P(SequentialWholeColumn, MatchesReferenceAndDrawCount) {
  const ColumnCase& c = GetParam();
  const int species = 40;
  for (const std::int32_t seed : {12345, 987654321, -5}) {
    AbundanceState state = make_state(c.code, species, c.z, c.x, seed);
    Lcg g{static_cast<std::uint32_t>(seed)};
    const std::vector<double> expected = reference_column(c.code, species, c.z, c.x, g);
    expect_same_bits(generate(state), expected);
    EXPECT_EQ(state.model_seed, static_cast<std::int32_t>(g.seed)) << c.code;
    if (c.extra_draws >= 0) {
      EXPECT_EQ(state.model_seed, seed_after(seed, 3 * species - 2 + c.extra_draws)) << c.code;
    }
    // Nothing beyond rows 1..S of column 1 is written.
    for (std::int32_t r = 1; r <= state.tables.replicate_dim; ++r) {
      for (std::int32_t i = (r == 1 ? species + 1 : 1); i <= state.tables.species_dim; ++i) {
        EXPECT_EQ(state.tables.assemblage(i, r), 0.0) << c.code << " row " << i << " column " << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    TwelveModels, SequentialWholeColumn,
    ::testing::Values(ColumnCase{"geo", 0.3f, 0.0f, 0}, ColumnCase{"zm", 1.3f, 2.5f, 0},
                      ColumnCase{"stoz", 0.8f, 0.25f, 0}, ColumnCase{"par", -2.5f, 0.0f, 0},
                      ColumnCase{"par", 3.0f, 0.0f, 0}, ColumnCase{"over", 1.7f, 0.0f, 40 + 1},
                      ColumnCase{"raas", 0.6f, 0.0f, 0}, ColumnCase{"rane", -0.4f, 0.0f, 0},
                      ColumnCase{"sug", 0.0f, 0.3f, 0},
                      // deviates until the fraction is accepted: counted by the reference only
                      ColumnCase{"sug", 0.7f, 0.2f, -1}, ColumnCase{"dpre", 0.3f, 0.0f, 0},
                      ColumnCase{"dpre", 0.0f, 0.0f, 0}, ColumnCase{"ddec", 0.85f, 0.0f, 0},
                      ColumnCase{"ddec", 0.0f, 0.0f, 0}, ColumnCase{"ranf", 0.0f, 0.0f, 0},
                      ColumnCase{"pow", 0.0f, 0.0f, 0}, ColumnCase{"pow", 1.0f, 0.0f, 0},
                      ColumnCase{"pow", -0.5f, 0.0f, 0}, ColumnCase{"pow", 2.7f, 0.0f, 0}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) {
      std::string name = std::string(info.param.code) + "_" + std::to_string(info.index);
      return name;
    });

// One rank: only the opening draw and row 1 ("over": its two further draws).
TEST(SequentialGenerators, SingleSpecies) {
  const std::int32_t seed = 4711;
  Lcg g{static_cast<std::uint32_t>(seed)};
  const double u1 = g.next();  // u_S
  const double u2 = g.next();
  const double u3 = g.next();
  struct Case {
    const char* code;
    float z;
    float x;
    double row1;
    int draws;
  };
  const Case cases[] = {
      {"geo", 0.25f, 0.0f, 0.25, 1},
      {"zm", 2.0f, 1.0f, 0.25, 1},
      {"stoz", 1.0f, 0.5f, 1.0 / (u1 + 0.5), 1},
      {"par", 2.0f, 0.0f, u1 * u1, 1},
      {"over", 1.0f, 0.0f, std::fabs(u3 - u2), 3},
      {"raas", 0.5f, 0.0f, 1.0, 1},
      {"rane", -3.0f, 0.0f, 1.0, 1},
      {"sug", 0.75f, 0.0f, 1.0, 1},
      {"dpre", 0.2f, 0.0f, 1.0, 1},
      {"ddec", 0.2f, 0.0f, 1.0, 1},
      {"ranf", 0.0f, 0.0f, 1.0, 1},
      {"pow", 1.0f, 0.0f, 1.0, 1},
  };
  for (const Case& c : cases) {
    AbundanceState state = make_state(c.code, 1, c.z, c.x, seed);
    const std::vector<double> column = generate(state);
    EXPECT_EQ(column[0], c.row1) << c.code;
    EXPECT_EQ(state.tables.assemblage(2, 1), 0.0) << c.code;
    EXPECT_EQ(state.model_seed, seed_after(seed, c.draws)) << c.code;
  }
  // "geo" with one rank takes no logarithm, so a z of 1 is harmless.
  AbundanceState geo = make_state("geo", 1, 1.0f, 0.0f, seed);
  EXPECT_EQ(generate(geo)[0], 1.0);
}

// ------------------------------------------------------------ model corners

// "geo" with z = 0.5: halving rows; row 23 still has its value (the logarithm sum
// is about -15.94), from row 24 on (about -16.64) the rows are 0.
TEST(SequentialGenerators, GeometricSeriesCut) {
  AbundanceState state = make_state("geo", 30, 0.5f, 0.0f, 1);
  const std::vector<double> column = generate(state);
  EXPECT_EQ(column[0], 0.5);
  EXPECT_EQ(column[1], 0.25);
  EXPECT_EQ(column[2], 0.125);
  EXPECT_EQ(column[22], std::ldexp(1.0, -23));
  for (std::size_t i = 23; i < column.size(); ++i) EXPECT_EQ(column[i], 0.0) << "row " << i + 1;
}

// "zm" with X = 0 and z = 1 is 1/b; its unused draws still move the sequence on,
// so replicate 2 starts 3S - 2 draws later.
TEST(SequentialGenerators, ZipfMandelbrotHarmonicRowsAndUnusedDraws) {
  const int species = 12;
  AbundanceState state = make_state("zm", species, 1.0f, 0.0f, 99);
  const std::vector<double> first = generate(state);
  for (int b = 1; b <= species; ++b) EXPECT_DOUBLE_EQ(first[static_cast<std::size_t>(b - 1)], 1.0 / b);
  EXPECT_EQ(state.model_seed, seed_after(99, 3 * species - 2));
  state.current_replicate = 2;
  expect_same_bits(generate(state), first);
  EXPECT_EQ(state.model_seed, seed_after(99, 2 * (3 * species - 2)));
}

// "par" with z = 0 runs with 0.01, sorted, and leaves const_z at 0.01.
TEST(SequentialGenerators, ParReplacesZeroExponent) {
  const int species = 15;
  AbundanceState state = make_state("par", species, 0.0f, 0.0f, 2024);
  const std::vector<double> column = generate(state);
  EXPECT_EQ(state.catalogue.const_z, 0.01f);
  Lcg g{2024u};
  std::vector<double> expected;
  double last = 0.0;
  for (int i = 0; i < species; ++i) last = g.next();
  expected.push_back(std::pow(last, static_cast<double>(0.01f)));
  for (int b = 2; b <= species; ++b) {
    expected.push_back(std::pow(g.next(), static_cast<double>(0.01f)));
    g.next();
  }
  std::sort(expected.begin(), expected.end(), std::greater<>());
  expect_same_bits(column, expected);
}

// "raas" and "rane" with z = 0: c = 1, each row is u times the row before;
// "rane" with a negative exponent rises from row 1 to row S, unsorted.
TEST(SequentialGenerators, RandomAssortmentRows) {
  const int species = 10;
  for (const char* code : {"raas", "rane"}) {
    AbundanceState state = make_state(code, species, 0.0f, 0.0f, 31337);
    const std::vector<double> column = generate(state);
    Lcg g{31337u};
    for (int i = 0; i < species; ++i) g.next();
    double previous = 1.0;
    EXPECT_EQ(column[0], 1.0);
    for (int b = 2; b <= species; ++b) {
      previous = g.next() * previous;
      g.next();
      EXPECT_EQ(column[static_cast<std::size_t>(b - 1)], previous) << code << " row " << b;
    }
  }
  AbundanceState rising = make_state("rane", 25, -1.5f, 0.0f, 8);
  const std::vector<double> column = generate(rising);
  for (std::size_t i = 1; i < column.size(); ++i) EXPECT_GE(column[i], column[i - 1]) << "row " << i + 1;
  EXPECT_GT(column.back(), column.front());
}

// "dpre" with a fixed fraction: L, L s, L s^2, ..., L s^(S-2), s^(S-1), already
// descending; a fraction of exactly 0.5 halves the newest piece each time.
TEST(SequentialGenerators, DominancePreemptionFixedFraction) {
  const int species = 9;
  for (const float fraction : {0.3f, 0.8f, 0.5f}) {
    AbundanceState state = make_state("dpre", species, fraction, 0.0f, 5);
    const double f = fraction;
    const double large = std::max(f, 1.0 - f);
    const double small = std::min(f, 1.0 - f);
    std::vector<double> expected;
    double power = 1.0;
    for (int j = 1; j < species; ++j) {
      expected.push_back(large * power);
      power = small * power;
    }
    expected.push_back(power);
    expect_same_bits(generate(state), expected);
  }
  AbundanceState halves = make_state("dpre", 4, 0.5f, 0.0f, 5);
  expect_same_bits(generate(halves), {0.5, 0.25, 0.125, 0.125});
}

// "ddec" with z = 0.7 splits the largest piece every time; when row 5 is made,
// row 1 falls to 0.7^4, below the 0.3 of row 2, and the two change places.
TEST(SequentialGenerators, DominanceDecayExchangeAtRowFive) {
  AbundanceState four = make_state("ddec", 4, 0.7f, 0.0f, 77);
  const double f = 0.7f;
  const double g = 1.0 - f;
  expect_same_bits(generate(four), {f * (f * f), g, g * f, g * (f * f)});
  AbundanceState five = make_state("ddec", 5, 0.7f, 0.0f, 77);
  expect_same_bits(generate(five), {g, f * (f * (f * f)), g * f, g * (f * f), g * (f * (f * f))});
}

// "sug" with X = 0 and z = 0.75: every fraction is 0.75, one deviate per row.
TEST(SequentialGenerators, SugiharaFixedFraction) {
  const int species = 20;
  const std::int32_t seed = 424242;
  AbundanceState state = make_state("sug", species, 0.75f, 0.0f, seed);
  Lcg g{static_cast<std::uint32_t>(seed)};
  const std::vector<double> expected = reference_column("sug", species, 0.75f, 0.0f, g);
  const std::vector<double> column = generate(state);
  expect_same_bits(column, expected);
  double total = 0.0;
  for (const double v : column) total += v;
  EXPECT_NEAR(total, 1.0, 1e-12);
  // Each normal deviate takes two draws here (no zero first draw on this seed).
  EXPECT_EQ(state.model_seed, seed_after(seed, 3 * species - 2 + 2 * (species - 1)));
}

// "sug" whose fraction can never be accepted ends the column with a layout-1
// error after the bounded number of redraws, at row 2.
TEST(SequentialGenerators, SugiharaUnreachableFractionEndsColumn) {
  AbundanceState state = make_state("sug", 6, 0.3f, 0.0f, 1);
  Console console;
  const GeneratorResult result = generate_sequential(state, console.io);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->layout, 1);
  EXPECT_EQ(result->message, "No admissible fraction in 10000000 draws ");
  EXPECT_EQ(state.assemblage_row, 2);
  EXPECT_EQ(console.out.str(), "");
}

// "pow": after the last row, rank_work holds the choice table of the final column,
// T(j) = 1 - (sum of the first j weights) / (sum of all): with z = 0 every weight
// is 1 (a uniform choice), with z = 1 the weight is the abundance itself.
TEST(SequentialGenerators, PowerFractionChoiceTable) {
  for (const float z : {0.0f, 1.0f}) {
    AbundanceState state = make_state("pow", 6, z, 0.0f, 1001);
    const std::vector<double> column = generate(state);
    double sum = 0.0;
    for (const double v : column) sum += std::pow(v, static_cast<double>(z));
    double t = 1.0;
    for (int j = 1; j <= 6; ++j) {
      t -= std::pow(column[static_cast<std::size_t>(j - 1)], static_cast<double>(z)) * (1.0 / sum);
      EXPECT_EQ(state.tables.work(j), t) << "z " << z << " row " << j;
    }
    EXPECT_EQ(state.tables.work(7), 0.0);
  }
}

// "pow" with a weight sum that underflows to 0 (every piece below 1 raised to
// 1e12): one warning line per row, the newest piece is split next every time,
// and the fit goes on.
TEST(SequentialGenerators, PowerFractionTooSmallZWarns) {
  const int species = 5;
  AbundanceState state = make_state("pow", species, 1.0e12f, 0.0f, 3);
  Console console;
  EXPECT_FALSE(generate_sequential(state, console.io).has_value());
  const std::vector<records::FreeItem> items = {std::string_view("Too small value of z:"), 1.0e12f};
  std::string line;
  for (const std::string& record : records::free_format(items)) line += record + "\n";
  std::string expected;
  for (int b = 2; b <= species; ++b) expected += line;
  EXPECT_EQ(console.out.str(), expected);
  for (int j = 1; j <= species; ++j) EXPECT_EQ(state.tables.work(j), 1.0);
  // Newest piece split every time: the rows are the split chain of the newest row.
  Lcg g{3u};
  const std::vector<double> reference = reference_column("pow", species, 1.0e12f, 0.0f, g);
  expect_same_bits(column_of(state, 1), reference);
}

// "pow": the weights taken over between rows agree with powering every row anew,
// bit for bit, on random columns and exponents.
TEST(SequentialGenerators, PowerFractionWeightsMatchPlainLoop) {
  Lcg picker{17u};
  for (int trial = 0; trial < 40; ++trial) {
    const int species = 2 + static_cast<int>(picker.next() * 120.0);
    const float z = static_cast<float>(picker.next() * 4.0 - 1.0);
    const auto seed = static_cast<std::int32_t>(picker.next() * 2.0e9);
    AbundanceState state = make_state("pow", species, z, 0.0f, seed);
    Lcg g{static_cast<std::uint32_t>(seed)};
    expect_same_bits(generate(state), reference_column("pow", species, z, 0.0f, g));
    EXPECT_EQ(state.model_seed, static_cast<std::int32_t>(g.seed));
  }
}

// "stoz" with u + X exactly 0 (X = 0 and a draw of 0): the row is 1/0, an
// infinity, and the column goes on; it sorts to row 1.
TEST(SequentialGenerators, StochasticZipfZeroBaseIsInfinite) {
  // Seed whose next draw is exactly 0: seed * 69069 + 1 = 0 (mod 2^32) -> use the
  // inverse of 69069 modulo 2^32.
  std::uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;  // Newton iteration for 1/a mod 2^32
  ASSERT_EQ(inverse * 69069u, 1u);
  const std::uint32_t zero_seed = (0u - 1u) * inverse;  // next state 0: draw 0
  // S = 1: the opening draw is the used one.
  AbundanceState state = make_state("stoz", 1, 1.0f, 0.0f, static_cast<std::int32_t>(zero_seed));
  EXPECT_TRUE(std::isinf(generate(state)[0]));
}

// The seed whose next ran_uniform draw is exactly 0 (its state becomes 0).
std::int32_t seed_before_zero_draw() {
  std::uint32_t inverse = 1;
  for (int i = 0; i < 5; ++i) inverse *= 2u - 69069u * inverse;  // 1/69069 mod 2^32
  return static_cast<std::int32_t>((0u - 1u) * inverse);
}

// "stoz" with u + X exactly 0 and z below 0: (u + X)^z is infinite, the row 0.
TEST(SequentialGenerators, StochasticZipfZeroBaseWithNegativeZIsZero) {
  AbundanceState state = make_state("stoz", 1, -1.5f, 0.0f, seed_before_zero_draw());
  EXPECT_EQ(generate(state)[0], 0.0);
}

// A power of 0 (or of a piece so small that the power overflows) with a negative
// exponent has no finite value: the column ends with a layout-1 error instead of
// the run stopping on the power.
TEST(SequentialGenerators, ZeroRaisedToANegativePowerEndsTheColumn) {
  {
    SCOPED_TRACE("par, opening draw 0, z below 0");
    AbundanceState state = make_state("par", 1, -2.0f, 0.0f, seed_before_zero_draw());
    Console console;
    const GeneratorResult result = generate_sequential(state, console.io);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->message, "Abundance raised to a negative power is not finite ");
    EXPECT_EQ(result->layout, 1);
  }
  {
    SCOPED_TRACE("pow, z below 0, species-rich: small pieces split until their power overflows");
    AbundanceState state = make_state("pow", 1500, -2.0f, 0.0f, 12345);
    Console console;
    const GeneratorResult result = generate_sequential(state, console.io);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->message, "Abundance raised to a negative power is not finite ");
    EXPECT_EQ(result->layout, 1);
    EXPECT_GT(state.assemblage_row, 2);
    EXPECT_LT(state.assemblage_row, 1500);
  }
}

// Codes are compared over all nine characters.
TEST(SequentialGenerators, UnknownCodeIsAnError) {
  AbundanceState state = make_state("geo", 5, 0.5f, 0.0f, 1);
  state.catalogue.model_code = "GEO      ";
  Console console;
  const GeneratorResult result = generate_sequential(state, console.io);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(state.model_seed, 1);
}

}  // namespace
}  // namespace tavaspir::abundance
