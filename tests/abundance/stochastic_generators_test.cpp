// Tests of the stochastic and urn generators and of the two routines that keep a
// replicate column in descending order. Expected columns come from plain loops
// written from the models' definitions, on the same seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "abundance/generators.h"
#include "abundance/generator_test_state.h"
#include "services/constants.h"
#include "services/math_functions.h"
#include "services/random.h"

namespace tavaspir::abundance {
namespace {

using generator_testing::column_rows;
using generator_testing::draws_between;
using generator_testing::make_generator_state;
using generator_testing::unused_io;

// Bitwise equality that also tells 0.0 from -0.0.
void expect_same_bits(const std::vector<double>& actual, const std::vector<double>& expected) {
  // ASSERT_EQ inside this void helper returns from the helper alone, so the loop below never
  // indexes past the shorter vector; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    // EXPECT_EQ on doubles treats 0.0 and -0.0 as equal, so the sign bit is compared on its own
    // first.
    EXPECT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << "row " << i + 1;
    EXPECT_EQ(actual[i], expected[i]) << "row " << i + 1;
  }
}

// Descending order, ties in order of arrival: the plain insertion the generators
// rely on, written independently of rerank_column.
std::vector<double> stable_descending(std::vector<double> v) {
  // Insertion from index 1: each value moves left only past strictly smaller ones, so an equal
  // value stops behind its twin. For example, {1, 2, 1} becomes {2, 1, 1}, with the first 1 still
  // ahead of the second.
  for (std::size_t i = 1; i < v.size(); ++i) {
    const double x = v[i];
    std::size_t j = i;
    while (j > 0 && v[j - 1] < x) {
      v[j] = v[j - 1];
      --j;
    }
    v[j] = x;
  }
  return v;
}

// ------------------------------------------------------------ rerank_column

struct RerankCase {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* id;
  // Model code handed to rerank_column; it selects the split passes or the plain backward pass.
  const char* code;
  // Row of the piece that was split; only split models read it.
  std::int32_t k;
  // Last row in play; rows below b must stay as they were.
  std::int32_t b;
  // Column 2, rows 1 upward, before the call; after holds the same rows expected afterwards.
  std::vector<double> before;
  std::vector<double> after;
};

// Cases traced through plain_rerank. For "ranf" with k 2 and b 5 on {10, 1, 8, 6, 7}, the forward
// pass carries 1 down to row 5, giving {10, 8, 6, 7, 1}. The backward pass from row 5 to row 3
// then swaps 6 and 7, giving {10, 8, 7, 6, 1}. With "sugx", only the exact split codes count: the
// backward pass reaches row 1 and gives {3, 2, 1}, where "sug" gives {2, 3, 1}.
TEST(RerankColumn, RestoresOrderAsThePassesDefine) {
  const std::vector<RerankCase> cases = {
      {"b of 1 changes nothing", "norm", 1, 1, {0.5, 9.0}, {0.5, 9.0}},
      {"insertion reaches row 1", "kfac", 1, 4, {5.0, 3.0, 1.0, 7.0}, {7.0, 5.0, 3.0, 1.0}},
      {"insertion into the middle", "log", 1, 5, {9.0, 7.0, 5.0, 3.0, 6.0}, {9.0, 7.0, 6.0, 5.0, 3.0}},
      {"the pass runs to its end", "geo", 1, 3, {1.0, 3.0, 2.0}, {3.0, 1.0, 2.0}},
      {"rows past b untouched", "norm", 1, 2, {1.0, 2.0, 8.0}, {2.0, 1.0, 8.0}},
      // Split model: row 2 was reduced and sinks, then row 5 rises, row 1 stays out.
      {"split forward then backward", "ranf", 2, 5, {10.0, 1.0, 8.0, 6.0, 7.0}, {10.0, 8.0, 7.0, 6.0, 1.0}},
      {"split lower bound is k", "sug", 2, 3, {2.0, 1.0, 3.0}, {2.0, 3.0, 1.0}},
      {"split ddec", "ddec", 1, 3, {1.0, 4.0, 2.0}, {4.0, 2.0, 1.0}},
      {"split pow with full code", "pow      ", 3, 4, {9.0, 8.0, 0.5, 4.0}, {9.0, 8.0, 4.0, 0.5}},
      // A non-split code ignores k: the backward pass reaches row 1.
      {"k ignored by others", "sugx", 2, 3, {2.0, 1.0, 3.0}, {3.0, 2.0, 1.0}},
  };
  for (const RerankCase& c : cases) {
    SCOPED_TRACE(c.id);
    const auto rows = static_cast<std::int32_t>(c.before.size());
    // One state per case, sized to the case's rows, so column_rows reads back exactly the rows
    // given.
    AbundanceState state = make_generator_state(c.code, rows, rows, 3, 1);
    for (std::int32_t i = 1; i <= rows; ++i) {
      state.tables.assemblage(i, 2) = c.before[static_cast<std::size_t>(i - 1)];
      // A sentinel in column 1 shows that the call reorders only the column it is given, here
      // column 2.
      state.tables.assemblage(i, 1) = -100.0;  // other columns stay as they are
    }
    // Arguments run model code, tables, k, b, then the column to reorder.
    rerank_column(state.catalogue.model_code, state.tables, c.k, c.b, 2);
    EXPECT_EQ(column_rows(state, rows, 2), c.after);
    EXPECT_EQ(column_rows(state, rows, 1), std::vector<double>(c.before.size(), -100.0));
  }
}

// Only strict comparisons decide an exchange, so equal values, including zeros of opposite sign,
// keep their rows in both the plain and the split pass.
TEST(RerankColumn, EqualValuesKeepTheirRows) {
  // 0.0 and -0.0 compare equal but can be told apart: neither may pass the other.
  AbundanceState state = make_generator_state("norm", 3, 3, 2, 1);
  state.tables.assemblage(1, 1) = 1.0;
  state.tables.assemblage(2, 1) = 0.0;
  state.tables.assemblage(3, 1) = -0.0;
  // Non-split with b 3: the backward pass finds no value strictly larger than the one above it.
  rerank_column("norm", state.tables, 1, 3, 1);
  expect_same_bits(column_rows(state, 3), {1.0, 0.0, -0.0});
  state.tables.assemblage(2, 1) = -0.0;
  state.tables.assemblage(3, 1) = 0.0;
  // Split with k 2: the forward pass compares row 3 to row 2, and -0.0 against 0.0 is not greater,
  // so nothing moves.
  rerank_column("ranf", state.tables, 2, 3, 1);
  expect_same_bits(column_rows(state, 3), {1.0, -0.0, 0.0});
}

// The two passes exchanging neighbours in memory, word for word.
void plain_rerank(bool split, std::vector<double>& a, std::int32_t k, std::int32_t b) {
  // The vector is 0-based while rows are 1-based, so row i sits at a[i - 1]. For non-split models
  // lower stays 1 and the backward pass reaches row 1.
  std::int32_t lower = 1;
  if (split) {
    // Forward pass: one bubble step per row from k to b - 1 carries a shrunken piece down, one
    // place per comparison, while it is smaller than the next row.
    for (std::int32_t i = k; i <= b - 1; ++i) {
      if (a[static_cast<std::size_t>(i)] > a[static_cast<std::size_t>(i - 1)]) {
        std::swap(a[static_cast<std::size_t>(i - 1)], a[static_cast<std::size_t>(i)]);
      }
    }
    // The backward pass then stops at row k + 1, so rows above k are never touched by a split
    // model.
    lower = k;
  }
  // Backward pass: a single sweep from row b upward that lifts a new value at row b to its place.
  // Other disorder survives it, as the case "the pass runs to its end" shows with {1, 3, 2}
  // becoming {3, 1, 2}.
  for (std::int32_t i = b; i >= lower + 1; --i) {
    if (a[static_cast<std::size_t>(i - 2)] < a[static_cast<std::size_t>(i - 1)]) {
      std::swap(a[static_cast<std::size_t>(i - 2)], a[static_cast<std::size_t>(i - 1)]);
    }
  }
}

// Three thousand random cases compare rerank_column with plain_rerank bit for bit, whatever order
// the column starts in.
TEST(RerankColumn, SameBitsAsThePlainExchangesOnRandomColumns) {
  // Unsorted columns, repeated values, signed zeros and NaNs included: whatever the
  // column holds, the result is that of the exchanges themselves.
  std::int32_t seed = 2718;
  // NaN, both zeros, a repeated 1.0 and a negative value exercise comparisons where equality or
  // ordering fails.
  const std::vector<double> specials = {0.0, -0.0, std::nan(""), 1.0, 1.0, -3.5};
  for (int trial = 0; trial < 3000; ++trial) {
    // Even trials use "ranf" to take the split passes; odd trials use "geo" for the backward pass
    // alone.
    const bool split = trial % 2 == 0;
    const std::int32_t rows = 1 + static_cast<std::int32_t>(random::ran_uniform(seed) * 12.0f);
    // b is derived from rows and k from b, so k never exceeds b and b never exceeds rows while the
    // draws stay below 1.
    const std::int32_t b = 1 + static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(rows));
    const std::int32_t k = 1 + static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(b));
    std::vector<double> column;
    for (std::int32_t i = 0; i < rows; ++i) {
      const float u = random::ran_uniform(seed);
      // Draws under 0.3 pick a special: u * 20 truncates to 0 through 5, so u = 0.27 gives 5.4 and
      // index 5, which is -3.5. Other draws enter as values themselves.
      column.push_back(u < 0.3f ? specials[static_cast<std::size_t>(u * 20.0f)] : static_cast<double>(u));
    }
    // Every third trial starts sorted, so the passes also meet the nearly ordered columns the
    // generators produce.
    if (trial % 3 == 0) {  // mostly descending, as the generators keep it
      std::sort(column.begin(), column.end(), [](double x, double y) { return x > y; });
    }
    AbundanceState state = make_generator_state(split ? "ranf" : "geo", rows, rows, 2, 1);
    for (std::int32_t i = 1; i <= rows; ++i) state.tables.assemblage(i, 2) = column[static_cast<std::size_t>(i - 1)];
    // The reference works on the local copy; the tested call then works on the table filled from
    // the unchanged column.
    plain_rerank(split, column, k, b);
    rerank_column(state.catalogue.model_code, state.tables, k, b, 2);
    const std::vector<double> actual = column_rows(state, rows, 2);
    for (std::size_t i = 0; i < column.size(); ++i) {
      // Bit patterns are compared because EXPECT_EQ would reject NaN against NaN and accept 0.0
      // against -0.0.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(column[i]))
          << "trial " << trial << " row " << i + 1;
    }
  }
}

// ------------------------------------------------------------ sort_assemblage_column

TEST(SortAssemblageColumn, SortsRowsOneToNDescending) {
  // Arguments of sort_assemblage_column are tables, the number of leading rows n, then the column.
  AbundanceState state = make_generator_state("rw", 5, 5, 2, 1);
  const std::vector<double> values = {1.0, 1.0, 2.0, 0.5, 9.0};
  for (std::int32_t i = 1; i <= 5; ++i) state.tables.assemblage(i, 2) = values[static_cast<std::size_t>(i - 1)];
  // Only rows 1 to 3 are sorted: {1, 1, 2} becomes {2, 1, 1}, while rows 4 and 5 keep 0.5 and 9.0
  // out of order.
  sort_assemblage_column(state.tables, 3, 2);
  EXPECT_EQ(column_rows(state, 5, 2), (std::vector<double>{2.0, 1.0, 1.0, 0.5, 9.0}));
  sort_assemblage_column(state.tables, 1, 2);  // n of 1 changes nothing
  sort_assemblage_column(state.tables, 0, 2);
  EXPECT_EQ(column_rows(state, 5, 2), (std::vector<double>{2.0, 1.0, 1.0, 0.5, 9.0}));
  // With n 5 the whole column is sorted, and 9.0 rises from row 5 to row 1.
  sort_assemblage_column(state.tables, 5, 2);
  EXPECT_EQ(column_rows(state, 5, 2), (std::vector<double>{9.0, 2.0, 1.0, 1.0, 0.5}));
}

TEST(SortAssemblageColumn, ExchangesNoEqualValues) {
  AbundanceState state = make_generator_state("rw", 4, 4, 2, 1);
  // Signed zeros compare equal, so their order after the sort shows that no exchange happened
  // between equal values.
  const std::vector<double> values = {3.0, -0.0, 0.0, -0.0};
  for (std::int32_t i = 1; i <= 4; ++i) state.tables.assemblage(i, 1) = values[static_cast<std::size_t>(i - 1)];
  sort_assemblage_column(state.tables, 4, 1);
  expect_same_bits(column_rows(state, 4), values);
}

// ------------------------------------------------------------ generate_bro

TEST(GenerateBro, BrokenStickSharesWithoutDraws) {
  // With one species, the single row gets the whole share 1 and the row after it stays 0.
  AbundanceState one = make_generator_state("bro", 1, 2, 2, 42);
  EXPECT_FALSE(generate_bro(one, unused_io()).has_value());
  EXPECT_EQ(one.tables.assemblage(1, 1), 1.0);
  EXPECT_EQ(one.tables.assemblage(2, 1), 0.0);

  AbundanceState four = make_generator_state("bro", 4, 5, 3, 42);
  // The current replicate selects the column written, so column 2 is filled and column 1 is left
  // at 0.
  four.current_replicate = 2;
  EXPECT_FALSE(generate_bro(four, unused_io()).has_value());
  // Row i is the sum of 1/j for j from i to S, divided by S. For S 4 the sums are 25/12, 13/12,
  // 7/12 and 1/4.
  const std::vector<double> expected = {(25.0 / 12.0) / 4.0, (13.0 / 12.0) / 4.0, (7.0 / 12.0) / 4.0, 0.25 / 4.0};
  const std::vector<double> actual = column_rows(four, 4, 2);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-15);
  EXPECT_EQ(four.tables.assemblage(1, 1), 0.0);  // only the current replicate
  // The seed is unchanged because broken stick takes no draws.
  EXPECT_EQ(four.model_seed, 42);
}

// The column is summed once per number of species and copied into later
// replicates; a change of S (as between data columns) sums it afresh.
TEST(GenerateBro, ReusedColumnEqualsTheDirectSumsWhenSpeciesChange) {
  // Replicates 1 to 3 are filled for S 200, then 37, then 200 again. Each column must match sums
  // made afresh, bit for bit, so a stale reused column from another S would show.
  AbundanceState state = make_generator_state("bro", 200, 201, 4, 7);
  for (const std::int32_t s : {200, 37, 200}) {
    state.max_species = s;
    for (std::int32_t r = 1; r <= 3; ++r) {
      state.current_replicate = r;
      EXPECT_FALSE(generate_bro(state, unused_io()).has_value());
      std::vector<double> direct;
      for (std::int32_t i = 1; i <= s; ++i) {
        double sum = 0.0;
        // Summed from row i up to S in this order; bitwise equality depends on the order of
        // additions.
        for (std::int32_t j = i; j <= s; ++j) sum += 1.0 / static_cast<double>(j);
        direct.push_back(sum / static_cast<double>(s));
      }
      expect_same_bits(column_rows(state, s, r), direct);
    }
  }
}

// ------------------------------------------------------------ generate_norm

// The "norm" column written from the model's definition: S deviates times z, one
// more for m, the swap pass over rows 2..S unless X is 2, the transform of X, and
// the values ranked in descending order with ties in order of arrival.
std::vector<double> reference_norm(std::int32_t& seed, std::int32_t s, float z, float x) {
  // One deviate per species, scaled by z, in the order of the rows.
  std::vector<double> a;
  for (std::int32_t b = 0; b < s; ++b) a.push_back(random::normal_deviate(seed) * static_cast<double>(z));
  // One deviate beyond the S rows serves as the offset m.
  double m = random::normal_deviate(seed) * static_cast<double>(z);
  // The swap pass leaves in m the smallest of m and rows 2 to S; row 1 is never compared, so it
  // may stay below m. X 2 skips the pass.
  if (x != 2.0f) {
    for (std::int32_t j = 1; j < s; ++j) {
      if (a[static_cast<std::size_t>(j)] < m) std::swap(a[static_cast<std::size_t>(j)], m);
    }
  }
  for (double& v : a) {
    // X 0 shifts by the offset, so every row that took part in the swap pass ends at 1 or above.
    if (x == 0.0f) {
      v = v - m + 1.0;
    } else if (x == 1.0f) {
      // X 1 takes the log of the shifted value, with 0 for differences at or below the small
      // threshold.
      v = (v - m > 1.0000005462579756e-16) ? std::log(v - m + 1.0) : 0.0;
    } else if (x == 2.0f) {
      // X 2 exponentiates the raw values and gives 0 outside -36 to 36. Any other X, such as 3,
      // leaves the scaled deviates as they are.
      v = (v > -36.0 && v < 36.0) ? std::exp(v) : 0.0;
    }
  }
  return stable_descending(a);
}

TEST(GenerateNorm, WholeColumnsForEachVariant) {
  struct Case {
    float z;
    float x;
  };
  // X 3 takes none of the transforms; z 40 with X 2 pushes many deviates past the cutoff of 36.
  const std::vector<Case> cases = {{1.5f, 0.0f}, {0.7f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}, {40.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "z " << c.z << " X " << c.x);
    const std::int32_t s = 12;
    AbundanceState state = make_generator_state("norm", s, s + 1, 2, 123456789);
    state.catalogue.const_z = c.z;
    state.catalogue.const_x = c.x;
    // The reference starts from the state's seed, so both sequences draw the same deviates.
    std::int32_t seed = 123456789;
    const std::vector<double> expected = reference_norm(seed, s, c.z, c.x);
    EXPECT_FALSE(generate_norm(state, unused_io()).has_value());
    expect_same_bits(column_rows(state, s), expected);
    // The row after the S rows stays 0.
    EXPECT_EQ(state.tables.assemblage(s + 1, 1), 0.0);
    // Matching seeds show that the generator drew exactly as many deviates as the reference.
    EXPECT_EQ(state.model_seed, seed);
    // S + 1 deviates, two draws each (a first draw of 0 would add one).
    EXPECT_EQ(draws_between(123456789, state.model_seed), 2 * (s + 1));
  }
}

TEST(GenerateNorm, VariantsShapeTheValues) {
  const std::int32_t s = 30;
  for (std::int32_t seed0 : {7, 99, 31337}) {
    AbundanceState zero = make_generator_state("norm", s, s + 1, 2, seed0);
    zero.catalogue.const_z = 1.0f;
    zero.catalogue.const_x = 0.0f;
    // The result is not checked; only the shape of the values is tested.
    generate_norm(zero, unused_io());
    // Every row but the one drawn for row 1 ends at 1 or above; that one can only sort last.
    for (std::int32_t i = 1; i < s; ++i) EXPECT_GE(zero.tables.assemblage(i, 1), 1.0);

    AbundanceState wide = make_generator_state("norm", s, s + 1, 2, seed0);
    // A z of 60 pushes many deviates past 36 either way, and those rows become 0.
    wide.catalogue.const_z = 60.0f;  // deviates beyond 36 in either direction give 0
    wide.catalogue.const_x = 2.0f;
    generate_norm(wide, unused_io());
    // exp(36) itself is never reached, because the cutoff is strict.
    for (std::int32_t i = 1; i <= s; ++i) EXPECT_LT(wide.tables.assemblage(i, 1), std::exp(36.0));
  }
}

// ------------------------------------------------------------ generate_hub

struct UrnOutcome {
  // Species counts in descending order, one row per species.
  std::vector<double> column;
  std::int32_t species = 0;
  // z as it stood when the urn stopped, after any raising.
  float const_z = 0.0f;
  // Set when z passed the bound before any attempt produced at least five species.
  bool too_low = false;
};

// The urn as the model defines it, with the full exchange sort after every joining
// individual.
UrnOutcome reference_hub(std::int32_t& seed, std::int32_t individuals, float z, float x, float z_bound) {
  UrnOutcome out;
  // Each pass of this loop is one attempt at the whole urn; a failed attempt retries with z raised
  // by 1.
  for (;;) {
    // The first individual founds species 1 without a draw.
    std::vector<double> a = {1.0};
    for (std::int32_t i = 2; i <= individuals; ++i) {
      // Chance of founding a new species: z * i^-X / (i + z - 1). For z 5, X 0 and i 2 this is
      // 5/6.
      const double p = static_cast<double>(z) * std::pow(static_cast<double>(i), -static_cast<double>(x)) /
                       (static_cast<double>(i) + static_cast<double>(z) - 1.0);
      const double u = random::ran_uniform(seed);
      // A new species is appended with count 1. Every count is at least 1, so the column stays
      // descending and the sort is skipped.
      if (p > u) {
        a.push_back(1.0);
        continue;
      }
      // Otherwise an existing species is picked in proportion to its count. The counts sum to i -
      // 1 before individual i joins, so the shares add up to 1.
      double c = 0.0;
      for (double& v : a) {
        c += v / static_cast<double>(i - 1);
        // The first species whose cumulative share exceeds u gains the individual.
        if (u < c) {
          v += 1.0;
          break;
        }
      }
      // Full exchange sort after each joining individual, so the incremented count takes its place
      // among the others.
      for (std::size_t p1 = 0; p1 < a.size(); ++p1) {
        for (std::size_t p2 = p1 + 1; p2 < a.size(); ++p2) {
          if (a[p2] > a[p1]) std::swap(a[p1], a[p2]);
        }
      }
    }
    // Five species or more make an accepted column.
    if (a.size() >= 5) {
      out.column = a;
      out.species = static_cast<std::int32_t>(a.size());
      out.const_z = z;
      return out;
    }
    // The bound is checked only after a failed attempt, so an attempt is always made with the
    // current z.
    if (z > z_bound) {
      out.too_low = true;
      out.const_z = z;
      return out;
    }
    // z is raised in float arithmetic, as the generator raises it.
    z = z + 1.0f;
  }
}

TEST(GenerateHub, MatchesThePlainUrnWithItsFullSort) {
  struct Case {
    double individuals;
    float z;
    float x;
  };
  // The last two cases start with too few species and raise z.
  const std::vector<Case> cases = {{10000.0, 5.0f, 0.0f}, {500.0, 20.0f, 0.0f}, {3000.0, 8.0f, 0.2f},
                                   {100.0, 0.1f, 0.0f}, {40.0, 0.01f, 0.5f}, {2.0, 0.1f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "J " << c.individuals << " z " << c.z << " X " << c.x);
    AbundanceState state = make_generator_state("hub", 2000, 2000, 3, 2024);
    // The column total J is passed in max_density_difference and truncated to whole individuals.
    state.max_density_difference = c.individuals;
    state.catalogue.const_z = c.z;
    state.catalogue.const_x = c.x;
    // The reference bound of 50 is const_z_max here.
    state.catalogue.const_z_min = 0.01f;
    state.catalogue.const_z_max = 50.0f;
    // Replicate 2 selects the column checked below.
    state.current_replicate = 2;
    std::int32_t seed = 2024;
    const UrnOutcome expected = reference_hub(seed, static_cast<std::int32_t>(c.individuals), c.z, c.x, 50.0f);
    const GeneratorResult result = generate_hub(state, unused_io());
    // A result is returned exactly when the urn gave up because the species number was too low.
    ASSERT_EQ(result.has_value(), expected.too_low);
    EXPECT_EQ(state.model_seed, seed);
    // The raised z is written back into the catalogue even on success.
    EXPECT_EQ(state.catalogue.const_z, expected.const_z);
    if (expected.too_low) continue;
    EXPECT_EQ(state.max_species, expected.species);
    EXPECT_EQ(column_rows(state, expected.species, 2), expected.column);
    EXPECT_EQ(state.tables.assemblage(expected.species + 1, 2), 0.0);
    double total = 0.0;
    for (double v : expected.column) total += v;
    // The counts add up to the truncated number of individuals.
    EXPECT_EQ(total, static_cast<double>(static_cast<std::int32_t>(c.individuals)));
  }
}

TEST(GenerateHub, OneDrawPerIndividualAndMaxSpeciesFromTheReplicate) {
  AbundanceState state = make_generator_state("hub", 2000, 2000, 2, 555);
  // The fraction is dropped, so 1234 individuals take part.
  state.max_density_difference = 1234.9;  // 1234 individuals
  state.catalogue.const_z = 30.0f;
  state.catalogue.const_z_min = 999.0f;
  ASSERT_FALSE(generate_hub(state, unused_io()).has_value());
  // One uniform draw for each individual from 2 to 1234, with no second attempt, since z 30 gives
  // enough species at once.
  EXPECT_EQ(draws_between(555, state.model_seed), 1233);
  EXPECT_EQ(state.catalogue.const_z, 30.0f);
  std::int32_t species = 0;
  // Positive rows are counted from row 1 down to the first empty one.
  for (std::int32_t i = 1; i <= 2000 && state.tables.assemblage(i, 1) > 0.0; ++i) ++species;
  EXPECT_EQ(state.max_species, species);
}

TEST(GenerateHub, SingleIndividualRaisesZUntilPastTheRange) {
  // J = 1: no individual joins, one species per attempt; z rises by 1 per attempt.
  AbundanceState typed = make_generator_state("hub", 2000, 2000, 2, 9);
  // J 1.5 truncates to one individual: one species per attempt and no draws at all.
  typed.max_density_difference = 1.5;
  typed.catalogue.const_z = 0.5f;
  typed.catalogue.const_z_min = 0.1f;
  typed.catalogue.const_z_max = 3.0f;
  const GeneratorResult result = generate_hub(typed, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->message, "Total species number is too low ");
  EXPECT_EQ(result->layout, 1);
  // z goes 0.5, 1.5, 2.5, 3.5, and only 3.5 is above the maximum of 3.
  EXPECT_EQ(typed.catalogue.const_z, 3.5f);
  EXPECT_EQ(typed.model_seed, 9);
  // Row 1 keeps the single founder of the last attempt.
  EXPECT_EQ(typed.tables.assemblage(1, 1), 1.0);

  // Default range (minimum 999, maximum never asked and 0): the bound is 1000.
  AbundanceState defaults = make_generator_state("hub", 2000, 2000, 2, 9);
  defaults.max_density_difference = 1.0;
  defaults.catalogue.const_z = 0.1f;
  defaults.catalogue.const_z_min = 999.0f;
  defaults.catalogue.const_z_max = 0.0f;
  ASSERT_TRUE(generate_hub(defaults, unused_io()).has_value());
  float z = 0.1f;
  while (!(z > 1000.0f)) z = z + 1.0f;
  EXPECT_EQ(defaults.catalogue.const_z, z);

  // z already above the maximum: the first attempt with too few species ends it.
  AbundanceState above = make_generator_state("hub", 2000, 2000, 2, 9);
  above.max_density_difference = 1.0;
  above.catalogue.const_z = 7.0f;
  above.catalogue.const_z_min = 1.0f;
  above.catalogue.const_z_max = 2.0f;
  ASSERT_TRUE(generate_hub(above, unused_io()).has_value());
  // z 7 is already above the maximum of 2, so the first failed attempt stops the urn and z is not
  // raised.
  EXPECT_EQ(above.catalogue.const_z, 7.0f);
}

TEST(GenerateHub, EveryIndividualFoundsASpeciesUpToTheLimit) {
  // X = -1 and z = 1: p = i / i = 1 for every individual.
  AbundanceState full = make_generator_state("hub", 2000, 2000, 2, 77);
  // 2000 individuals fill all 2000 rows, one species each.
  full.max_density_difference = 2000.0;
  full.catalogue.const_z = 1.0f;
  full.catalogue.const_x = -1.0f;
  ASSERT_FALSE(generate_hub(full, unused_io()).has_value());
  EXPECT_EQ(full.max_species, 2000);
  EXPECT_EQ(column_rows(full, 2000), std::vector<double>(2000, 1.0));

  AbundanceState over = make_generator_state("hub", 2000, 2000, 2, 77);
  // 5000 individuals: individual 2001 would found species 2001, one more than the table holds.
  over.max_density_difference = 5000.0;
  over.catalogue.const_z = 1.0f;
  over.catalogue.const_x = -1.0f;
  const GeneratorResult result = generate_hub(over, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->message, "Species number of model larger than predefined");
  EXPECT_EQ(result->layout, 3);
  // Each individual from 2 to 2001 takes one draw; the draw for 2001 is made before the overflow
  // is found.
  EXPECT_EQ(draws_between(77, over.model_seed), 2000);  // individuals 2 to 2001
  EXPECT_EQ(over.max_species, 2000);                     // unchanged by the failed replicate
}

TEST(GenerateHub, CountsThatDoNotFitEndTheColumn) {
  // The last two totals lie beyond the range named in the message, and NaN fails every comparison.
  // Each is rejected before any draw, which leaves the seed at 5.
  const std::vector<double> totals = {10000000272564224.0, 2147483648.0, std::nan("")};
  for (double total : totals) {
    AbundanceState state = make_generator_state("hub", 2000, 2000, 2, 5);
    state.max_density_difference = total;
    state.catalogue.const_z = 1.0f;
    const GeneratorResult result = generate_hub(state, unused_io());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->layout, 1);
    EXPECT_EQ(result->message, "Column total for the urn not within 2 to 2147483647 ");
    EXPECT_EQ(state.model_seed, 5);
  }

  // From 2^24 on adding 1 leaves z as it is: the raising stops with an error.
  AbundanceState stuck = make_generator_state("hub", 2000, 2000, 2, 5);
  stuck.max_density_difference = 1.0;
  // In float, 16777216 + 1 rounds back to 16777216, so z could never pass a maximum of 1e30.
  stuck.catalogue.const_z = 16777216.0f;
  stuck.catalogue.const_z_min = 1.0f;
  stuck.catalogue.const_z_max = 1.0e30f;
  const GeneratorResult result = generate_hub(stuck, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->layout, 1);
  EXPECT_EQ(result->message, "Constant z of the urn can no longer be raised ");
}

// ------------------------------------------------------------ generate_kfac

// The "kfac" column from the model's definition: k chosen by X, the product of k
// uniform draws, all values ranked descending.
std::vector<double> reference_kfac(std::int32_t& seed, std::int32_t s, float z, float x) {
  std::vector<double> a;
  // k_max is the truncation of z + 1; z 2.5 gives 3.
  const auto k_max = static_cast<std::int32_t>(static_cast<double>(z) + 1.0);
  for (std::int32_t b = 0; b < s; ++b) {
    std::int32_t k = 0;
    // X 999 fixes k at k_max for every row.
    if (x == 999.0f) {
      k = k_max;
    } else if (x == 0.0f) {
      // X 0 draws k uniformly: trunc(z * u) + 1, so z 2.5 gives 1, 2 or 3.
      k = static_cast<std::int32_t>(static_cast<double>(z) * random::ran_uniform(seed)) + 1;
    } else {
      // Any other X draws t from a normal of centre 0.5 and spread X, rejects t outside 0 to just
      // under 1, and maps it to k = trunc(k_max * t) + 1. k is redrawn while it exceeds k_max.
      do {
        double t = 0.0;
        do {
          t = 0.5 + static_cast<double>(x) * random::normal_deviate(seed);
        } while (t < 0.0 || t > 0.9999899864196777);
        k = static_cast<std::int32_t>(static_cast<double>(k_max) * t) + 1;
      } while (k > k_max);
    }
    double v = 1.0;
    // The row is the product of k uniform draws, each multiplied in as it is drawn.
    for (std::int32_t f = 0; f < k; ++f) v = random::ran_uniform(seed) * v;
    a.push_back(v);
  }
  return stable_descending(a);
}

TEST(GenerateKfac, WholeColumnsForTheThreeWaysOfChoosingK) {
  struct Case {
    float z;
    float x;
  };
  // z 0 with X 999 gives k 1. X 2 rejects most normal draws of t.
  const std::vector<Case> cases = {{0.0f, 999.0f}, {2.5f, 999.0f}, {2.5f, 0.0f}, {6.0f, 0.3f}, {3.0f, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "z " << c.z << " X " << c.x);
    const std::int32_t s = 25;
    AbundanceState state = make_generator_state("kfac", s, s + 1, 2, 86420);
    state.catalogue.const_z = c.z;
    state.catalogue.const_x = c.x;
    std::int32_t seed = 86420;
    const std::vector<double> expected = reference_kfac(seed, s, c.z, c.x);
    EXPECT_FALSE(generate_kfac(state, unused_io()).has_value());
    EXPECT_EQ(column_rows(state, s), expected);
    EXPECT_EQ(state.model_seed, seed);
  }
}

TEST(GenerateKfac, DrawCountsOfTheFixedAndUniformModes) {
  const std::int32_t s = 10;
  AbundanceState one = make_generator_state("kfac", s, s + 1, 2, 3);
  one.catalogue.const_z = 0.0f;
  one.catalogue.const_x = 999.0f;  // k = 1: each row is one uniform draw
  generate_kfac(one, unused_io());
  // With k 1 each row takes a single draw, so there are S draws in all.
  EXPECT_EQ(draws_between(3, one.model_seed), s);
  std::int32_t seed = 3;
  std::vector<double> draws;
  for (std::int32_t i = 0; i < s; ++i) draws.push_back(random::ran_uniform(seed));
  // The column is those same draws, sorted descending with ties in order of arrival.
  EXPECT_EQ(column_rows(one, s), stable_descending(draws));

  AbundanceState three = make_generator_state("kfac", s, s + 1, 2, 3);
  three.catalogue.const_z = 2.5f;
  three.catalogue.const_x = 999.0f;  // k = 3 for every row
  generate_kfac(three, unused_io());
  // k 3 for every row: three draws per species.
  EXPECT_EQ(draws_between(3, three.model_seed), 3 * s);
}

TEST(GenerateKfac, NormalModeWithoutAnyAcceptableKEndsTheColumn) {
  // z + 1 below 1: no k can be accepted; the column ends after 10,000,000 failed draws.
  AbundanceState state = make_generator_state("kfac", 5, 6, 2, 11);
  // z + 1 is -0.5, which truncates to k_max 0, so every drawn k of 1 or more is rejected.
  state.catalogue.const_z = -1.5f;
  state.catalogue.const_x = 0.2f;
  const GeneratorResult result = generate_kfac(state, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->layout, 1);
  EXPECT_EQ(result->message, "Number of k-factors could not be drawn ");
  std::int32_t seed = 11;
  // The seed after ten million deviates shows that the generator stopped exactly at that count.
  for (std::int32_t i = 0; i < 10'000'000; ++i) random::normal_deviate(seed);
  EXPECT_EQ(state.model_seed, seed);
}

// ------------------------------------------------------------ generate_rw

// The random walk from the model's definition.
std::vector<double> reference_rw(std::int32_t& seed, std::int32_t s, float z, float x, double d, float y,
                                 std::vector<double>& ceilings) {
  // X strictly between 0 and 1 rescales the ceilings and the threshold.
  const bool fractional = x > 0.0f && x < 1.0f;
  // Threshold t is X when X is at least 1, and 1 otherwise.
  double t = x >= 1.0f ? static_cast<double>(x) : 1.0;
  double m = 1.0;
  // The scale z / 0.75 is rounded to float before use.
  const float sc = static_cast<float>(static_cast<double>(z) / 0.75);
  // Each ceiling is exp((0.25 N + 0.5) * sc), optionally multiplied by t, and redrawn until it
  // lies within t to D. With z 0 each ceiling is exactly 1.
  const auto ceiling = [&](bool scaled) {
    for (;;) {
      double c = std::exp((0.25 * random::normal_deviate(seed) + 0.5) * static_cast<double>(sc));
      if (scaled) c = t * c;
      if (!(c > d || c < t)) return c;
    }
  };
  ceilings.clear();
  for (std::int32_t b = 0; b < s; ++b) {
    const double c = ceiling(false);
    // m tracks the smallest X times ceiling below 1. For X 0.5 and ceilings {1.5, 10}, m becomes
    // 0.75.
    if (fractional && static_cast<double>(x) * c < m) m = static_cast<double>(x) * c;
    ceilings.push_back(c);
  }
  // In that example t becomes 1 / 0.75 and the ceilings become 2 and about 13.3.
  if (fractional) t = 1.0 / m;
  std::vector<double> a;
  for (std::int32_t b = 0; b < s; ++b) {
    // A reference into the vector, so ceilings redrawn during the walk replace the stored ones
    // that the test later compares with aux.
    double& cb = ceilings[static_cast<std::size_t>(b)];
    if (fractional) cb = t * cb;
    // The walk starts uniformly below the ceiling.
    double v = random::ran_uniform(seed) * cb;
    for (std::int32_t step = 0; step < 200; ++step) {
      // Sub-steps per step: the ceiling rounded half away from zero.
      const auto n = static_cast<std::int32_t>(random::round_half_away(cb));
      for (std::int32_t k = 0; k < n; ++k) {
        const double deviate = random::normal_deviate(seed);
        // The noise is scaled by |v|^y; y 0 adds plain unit deviates.
        v = v + deviate * std::pow(std::fabs(v), static_cast<double>(y));
      }
      // A value above the ceiling is drawn again as cb^(1 - u), which lies between 1 and cb for cb
      // above 1.
      if (v > cb) v = std::pow(cb, 1.0 - random::ran_uniform(seed));
      // Below the threshold the species is replaced: a new ceiling, scaled when fractional, and a
      // fresh start at cb^u.
      if (v < t) {
        cb = ceiling(fractional);
        v = std::pow(cb, static_cast<double>(random::ran_uniform(seed)));
      }
    }
    // A value still below the threshold after 200 steps counts as extinct.
    if (v < t) v = 0.0;
    a.push_back(v);
  }
  std::vector<double> sorted = a;  // exchange sort, descending
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      if (sorted[j] > sorted[i]) std::swap(sorted[i], sorted[j]);
    }
  }
  return sorted;
}

TEST(GenerateRw, WholeColumnsUnderTheThresholdRules) {
  struct Case {
    float z;
    float x;
    float y;
    double d;
  };
  const std::vector<Case> cases = {{3.0f, 0.5f, 0.0f, 10000000272564224.0},  // X in (0, 1): rescaled ceilings
                                   {0.75f, 0.5f, 0.0f, 10000000272564224.0}, // low ceilings raise t above 1
                                   {3.0f, 0.0f, 0.0f, 10000000272564224.0},  // threshold 1
                                   {3.5f, 4.0f, 0.0f, 10000000272564224.0},  // threshold X, extinctions
                                   {2.0f, 0.05f, 0.0f, 40.0},                // small X, a low D
                                   {3.0f, 2.0f, 0.5f, 10000000272564224.0}}; // noise amplitude |a|^0.5
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "z " << c.z << " X " << c.x << " y " << c.y);
    const std::int32_t s = 12;
    AbundanceState state = make_generator_state("rw", s, s + 1, 2, 97531);
    state.catalogue.const_z = c.z;
    state.catalogue.const_x = c.x;
    state.const_y = c.y;
    // The upper limit D for ceilings is passed in max_density_difference.
    state.max_density_difference = c.d;
    std::int32_t seed = 97531;
    std::vector<double> ceilings;
    const std::vector<double> expected = reference_rw(seed, s, c.z, c.x, c.d, c.y, ceilings);
    EXPECT_FALSE(generate_rw(state, unused_io()).has_value());
    EXPECT_EQ(column_rows(state, s), expected);
    EXPECT_EQ(state.model_seed, seed);
    // aux holds each row's final ceiling, in species order, not in the order of the sorted column.
    for (std::int32_t b = 1; b <= s; ++b) EXPECT_EQ(state.tables.aux(b), ceilings[static_cast<std::size_t>(b - 1)]);
  }
}

TEST(GenerateRw, UndrawableCeilingsAndHugeCeilingsEndTheColumn) {
  // z = 0 gives every ceiling 1, below the threshold X = 2: nothing can be drawn.
  AbundanceState none = make_generator_state("rw", 4, 5, 2, 13);
  // With z 0 every ceiling is 1, which is below X 2, so every draw is rejected.
  none.catalogue.const_z = 0.0f;
  none.catalogue.const_x = 2.0f;
  const GeneratorResult result = generate_rw(none, unused_io());
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->layout, 1);
  EXPECT_EQ(result->message, "Ceiling of the random walk could not be drawn ");
  std::int32_t seed = 13;
  for (std::int32_t i = 0; i < 10'000'000; ++i) random::normal_deviate(seed);
  EXPECT_EQ(none.model_seed, seed);

  // The first ceiling (z = 300, threshold 1e5) is within the limit of sub-steps; the
  // species dies out in step 1 and its new ceiling, 2.8e15, does not fit a count.
  AbundanceState huge = make_generator_state("rw", 1, 2, 2, 2);
  huge.catalogue.const_z = 300.0f;
  huge.catalogue.const_x = 1.0e5f;
  const GeneratorResult big = generate_rw(huge, unused_io());
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(big->layout, 1);
  EXPECT_EQ(big->message, "Ceiling of the random walk too large for its count of sub-steps ");
  // The stored ceiling exceeds the largest int32, the count type for sub-steps.
  EXPECT_GT(huge.tables.aux(1), 2147483647.0);
}

TEST(GenerateRw, ReplicatesBeyondTheSubStepLimitAreNotWalked) {
  // With z = 0 every ceiling is drawn as exp(0) = 1 by one deviate, and X = 1/k
  // rescales each to k exactly, so a replicate takes S x 200 x k sub-steps: here
  // 25 species x 200 steps x 10,000 is the limit itself.
  const std::int64_t limit = 50'000'000;
  EXPECT_EQ(constants::random_walk_sub_step_limit, static_cast<double>(limit));
  const std::string named = std::to_string(limit) + " sub-steps";
  EXPECT_NE(std::string(random_walk_too_long).find(named), std::string::npos);
  const std::int32_t s = 25;
  // k = 50,000,000 / (25 * 200) = 10,000 sub-steps per step.
  const double k = static_cast<double>(limit) / (s * 200.0);
  const auto state_for = [&](float z, float x, std::int32_t species) {
    AbundanceState state = make_generator_state("rw", species, species + 1, 2, 4242);
    state.catalogue.const_z = z;
    state.catalogue.const_x = x;
    return state;
  };

  // At the limit the replicate is walked as before, draw for draw.
  AbundanceState at = state_for(0.0f, static_cast<float>(1.0 / k), s);
  std::int32_t seed = 4242;
  std::vector<double> ceilings;
  // The reference uses the state's default D, as the generator does.
  const std::vector<double> expected = reference_rw(seed, s, 0.0f, static_cast<float>(1.0 / k),
                                                    at.max_density_difference, 0.0f, ceilings);
  EXPECT_FALSE(generate_rw(at, unused_io()).has_value());
  expect_same_bits(column_rows(at, s), expected);
  EXPECT_EQ(at.model_seed, seed);

  // Beyond it the column ends once the ceilings are drawn, with no further draw.
  struct Case {
    const char* id;
    float z;
    float x;
    std::int32_t species;
    std::int64_t ceiling_deviates;  // deviates the ceilings took
  };
  const Case cases[] = {
      {"one sub-step per step over the limit", 0.0f, static_cast<float>(1.0 / (k + 1.0)), s, s},
      {"one more species", 0.0f, static_cast<float>(1.0 / k), s + 1, s + 1},
      {"ceilings above 2^31 (threshold 3e9)", 30.0f, 3.0e9f, 3, -1},
      {"ceilings near 1e16 summed", 30.0f, 1.0e15f, 40, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    AbundanceState beyond = state_for(c.z, c.x, c.species);
    const GeneratorResult result = generate_rw(beyond, unused_io());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->layout, 1);
    EXPECT_EQ(result->message, random_walk_too_long);
    EXPECT_EQ(column_rows(beyond, c.species), std::vector<double>(static_cast<std::size_t>(c.species), 0.0));
    // Cases marked -1 leave the seed unchecked.
    if (c.ceiling_deviates >= 0) {
      std::int32_t after = 4242;
      for (std::int64_t i = 0; i < c.ceiling_deviates; ++i) random::normal_deviate(after);
      EXPECT_EQ(beyond.model_seed, after);
    }
  }
}

// ------------------------------------------------------------ storage guard

TEST(StochasticGenerators, ColumnsLongerThanTheTableEndTheColumn) {
  // Ten species against eight table rows, shared by all four generators.
  AbundanceState state = make_generator_state("norm", 10, 8, 2, 1);
  for (auto generator : {generate_norm, generate_kfac, generate_rw, generate_bro}) {
    // Set before each call; X 999 is the fixed-k mode for kfac.
    state.catalogue.const_x = 999.0f;
    const GeneratorResult result = generator(state, unused_io());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->layout, 1);
    EXPECT_EQ(result->message, "Species number exceeds the rows of the model assemblage ");
  }
  // Seed 1 is untouched, so each generator stopped before any draw.
  EXPECT_EQ(state.model_seed, 1);
}

}  // namespace
}  // namespace tavaspir::abundance
