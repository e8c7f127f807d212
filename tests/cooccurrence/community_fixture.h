// Small communities for the rarefaction and species-overlap tests: a matrix from
// its species rows, the driver's totals of it, random count matrices from the
// program's own generator, and a run's console and results channels held in strings.
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "driver/data_matrix.h"
#include "services/platform.h"
#include "services/random.h"
#include "services/records.h"
#include "support/memory_io.h"

namespace tavaspir::testing {

// Species rows (each of the same length, one value per site) as a species-by-sites matrix.
inline DataMatrix matrix_from_rows(const std::vector<std::vector<float>>& rows) {
  DataMatrix m;
  m.species_count = static_cast<std::int32_t>(rows.size());
  m.site_count = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
  m.cells.assign(static_cast<std::size_t>(m.species_count) * static_cast<std::size_t>(m.site_count), 0.0f);
  for (std::int32_t i = 1; i <= m.species_count; ++i) {
    for (std::int32_t j = 1; j <= m.site_count; ++j) m(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  }
  return m;
}

// The driver's totals: positive cells only, row by row, single-precision sums.
inline SharedScalars driver_totals(const DataMatrix& m, std::int32_t species_pool_size = 0) {
  SharedScalars shared;
  for (std::int32_t i = 1; i <= m.species_count; ++i) {
    float row = 0.0f;
    for (std::int32_t j = 1; j <= m.site_count; ++j) {
      const float cell = m(i, j);
      if (cell > 0.0f) {
        row += cell;
        if (cell < shared.abundance_unit) shared.abundance_unit = cell;
      }
    }
    if (row > 0.0f) {
      shared.item_total += row;
      ++shared.present_species_count;
    }
  }
  shared.species_pool_size = species_pool_size == 0 ? shared.present_species_count : species_pool_size;
  return shared;
}

// A random count matrix: each cell is empty with probability `empty`, otherwise a
// count 1..max_count; every species row scaled by its own weight 1..row_spread
// so that totals spread and repeat.
inline DataMatrix random_counts(std::int32_t& seed, std::int32_t species, std::int32_t sites, float empty,
                                std::int32_t max_count, std::int32_t row_spread = 1) {
  DataMatrix m;
  m.species_count = species;
  m.site_count = sites;
  m.cells.assign(static_cast<std::size_t>(species) * static_cast<std::size_t>(sites), 0.0f);
  for (std::int32_t i = 1; i <= species; ++i) {
    const auto weight = static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(row_spread)) + 1;
    for (std::int32_t j = 1; j <= sites; ++j) {
      if (random::ran_uniform(seed) < empty) continue;
      const auto count = static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(max_count)) + 1;
      m(i, j) = static_cast<float>(count * weight);
    }
  }
  return m;
}

// Console and results channels writing into strings (the results with CR LF).
using CapturedRun = MemoryIo;

}  // namespace tavaspir::testing
