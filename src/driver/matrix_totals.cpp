#include "driver/matrix_totals.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "services/constants.h"

namespace tavaspir::driver {

void compute_matrix_totals(const DataMatrix& data_matrix, SharedScalars& shared) {
  shared.present_species_count = 0;
  shared.item_total = 0.0f;
  shared.abundance_unit = constants::no_abundance_unit;
  const std::size_t species_count = static_cast<std::size_t>(std::max(data_matrix.species_count, 0));
  // The row sums are built column by column, which adds the cells of each row in
  // site order as a row-by-row loop would, while reading the storage in order.
  std::vector<float> row_sums(species_count, 0.0f);
  for (std::int32_t site = 1; site <= data_matrix.site_count; ++site) {
    const float* column = data_matrix.column(site);
    for (std::size_t i = 0; i < species_count; ++i) {
      const float cell = column[i];
      if (cell > 0.0f) {  // a NaN cell is not positive
        row_sums[i] += cell;
        if (cell < shared.abundance_unit) shared.abundance_unit = cell;
      }
    }
  }
  for (const float row_sum : row_sums) {
    if (row_sum > 0.0f) {
      shared.item_total += row_sum;
      ++shared.present_species_count;
    }
  }
}

bool matrix_is_valid(const SharedScalars& shared) {
  return shared.abundance_unit > 0.0f && shared.item_total > 0.0f && shared.present_species_count > 0;
}

}  // namespace tavaspir::driver
