// The matrix totals: by hand on small matrices, and bit for bit against a plain
// row-by-row loop on random matrices (the program sums column by column).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "driver/matrix_totals.h"
#include "services/random.h"

namespace tavaspir::driver {
namespace {

// Lays out a row-major list, which must hold species x sites values, through the 1-based m(i, j)
// accessor. The test therefore never depends on how DataMatrix stores its cells.
DataMatrix matrix_of(std::int32_t species, std::int32_t sites, const std::vector<float>& row_major) {
  DataMatrix m;
  m.species_count = species;
  m.site_count = sites;
  m.cells.assign(static_cast<std::size_t>(species) * static_cast<std::size_t>(sites), 0.0f);
  for (std::int32_t i = 1; i <= species; ++i) {
    for (std::int32_t j = 1; j <= sites; ++j) m(i, j) = row_major[static_cast<std::size_t>((i - 1) * sites + (j - 1))];
  }
  return m;
}

// A species is present when its positive cells sum above zero. The item total adds only positive
// cells, and the unit is the smallest positive cell, starting from 1e8. For example, {-4, 1} adds
// 1, not -3. For {2e8, 3e8} the total is 5e8 and the unit stays 1e8. A NaN fails the > 0 test and
// is skipped. With no present species the matrix is not valid.
TEST(MatrixTotals, ByHand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* id;
    std::int32_t species, sites;
    std::vector<float> cells;
    std::int32_t present;
    float items;
    float unit;
    bool valid;
  };
  const Case cases[] = {
      {"one positive cell", 2, 2, {0, 2.5f, -3, 0}, 1, 2.5f, 2.5f, true},
      {"negative beside positive", 2, 2, {-4, 1, 0, 0}, 1, 1, 1, true},
      {"large cells keep the unit at 1e8", 1, 2, {2e8f, 3e8f}, 1, 5e8f, 1e8f, true},
      {"zeros and negatives", 2, 2, {0, -1, -0.0f, 0}, 0, 0, 1e8f, false},
      {"NaN is not positive", 1, 3, {nan, 0.5f, 0}, 1, 0.5f, 0.5f, true},
      {"empty matrix", 0, 0, {}, 0, 0, 1e8f, false},
  };
  for (const Case& c : cases) {
    SharedScalars shared;
    compute_matrix_totals(matrix_of(c.species, c.sites, c.cells), shared);
    EXPECT_EQ(shared.present_species_count, c.present) << c.id;
    EXPECT_EQ(shared.item_total, c.items) << c.id;
    EXPECT_EQ(shared.abundance_unit, c.unit) << c.id;
    EXPECT_EQ(matrix_is_valid(shared), c.valid) << c.id;
  }
}

TEST(MatrixTotals, MatchRowByRowReference) {
  // Each ran_uniform call advances the seed, and the fixed start of 99 makes every trial the same
  // on each run. The trials use 1 to 40 species and 1 to 12 sites.
  std::int32_t seed = 99;
  for (int trial = 0; trial < 30; ++trial) {
    const std::int32_t species = 1 + static_cast<std::int32_t>(random::ran_uniform(seed) * 40.0f);
    const std::int32_t sites = 1 + static_cast<std::int32_t>(random::ran_uniform(seed) * 12.0f);
    DataMatrix m;
    m.species_count = species;
    m.site_count = sites;
    for (std::int32_t k = 0; k < species * sites; ++k) {
      const float u = random::ran_uniform(seed);
      // For u from 0.4 up to 1 the value runs from about -33.3 to 166.7, so negative cells mix
      // with the positive ones.
      m.cells.push_back(u < 0.4f ? 0.0f : (u - 0.5f) * 1000.0f / 3.0f);  // fractions, so rounding matters
    }
    SharedScalars shared;
    compute_matrix_totals(m, shared);

    // The exact float comparisons demand the same order of adding as here: each row's positive
    // cells first, then the row sums in species order.
    std::int32_t present = 0;
    float items = 0.0f;
    float unit = 1.0e8f;
    for (std::int32_t i = 1; i <= species; ++i) {
      float row_sum = 0.0f;
      for (std::int32_t j = 1; j <= sites; ++j) {
        if (m(i, j) > 0.0f) {
          row_sum = row_sum + m(i, j);
          if (m(i, j) < unit) unit = m(i, j);
        }
      }
      // A row made only of zeros and negatives adds nothing to the present species or to the item
      // total.
      if (row_sum > 0.0f) {
        items = items + row_sum;
        ++present;
      }
    }
    EXPECT_EQ(shared.present_species_count, present) << trial;
    EXPECT_EQ(shared.item_total, items) << trial;
    EXPECT_EQ(shared.abundance_unit, unit) << trial;
  }
}

}  // namespace
}  // namespace tavaspir::driver
