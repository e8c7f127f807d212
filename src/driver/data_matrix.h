// The species-by-sites matrix and the driver's shared scalars, filled once by the
// driver before the chosen analysis runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavaspir {

// Single-precision cells, species_count rows by site_count columns, indices from 1,
// stored column by column in one contiguous array.
struct DataMatrix {
  std::int32_t species_count = 0;  // rows
  std::int32_t site_count = 0;     // columns
  std::vector<float> cells;        // species_count * site_count, column-major

  float& operator()(std::int32_t species, std::int32_t site) {
    return cells[static_cast<std::size_t>(site - 1) * static_cast<std::size_t>(species_count) +
                 static_cast<std::size_t>(species - 1)];
  }
  float operator()(std::int32_t species, std::int32_t site) const {
    return cells[static_cast<std::size_t>(site - 1) * static_cast<std::size_t>(species_count) +
                 static_cast<std::size_t>(species - 1)];
  }
  // First cell of one site column (site from 1).
  float* column(std::int32_t site) {
    return cells.data() + static_cast<std::size_t>(site - 1) * static_cast<std::size_t>(species_count);
  }
  const float* column(std::int32_t site) const {
    return cells.data() + static_cast<std::size_t>(site - 1) * static_cast<std::size_t>(species_count);
  }
};

struct SharedScalars {
  std::int32_t present_species_count = 0;  // rows with a positive row sum
  float item_total = 0.0f;                 // sum of the positive cells, row by row
  float abundance_unit = 1.0e8f;           // smallest positive cell below 1e8, else 1e8
  std::int32_t species_pool_size = 0;      // species pool of the species-overlap test
  std::int32_t replicate_count = 1000;     // replicates of the overlap tests
  std::int32_t swap_count = 1000;          // exchanges per replicate of the overlap tests
  std::int32_t ran_seed = 0;               // congruential generator state of the tests
  std::int32_t start_seconds = 0;          // time of day at start, in seconds
};

}  // namespace tavaspir
