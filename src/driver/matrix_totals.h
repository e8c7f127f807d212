// The totals of the loaded matrix that the analyses share: the species present,
// the number of items and the abundance unit, and whether the matrix is usable.
#pragma once
#include "driver/data_matrix.h"

namespace tavaspir::driver {

// Fills present_species_count, item_total and abundance_unit of `shared`: positive
// cells only, row sums in single precision in site order, item_total summed row by row.
void compute_matrix_totals(const DataMatrix& data_matrix, SharedScalars& shared);

// A matrix is usable when it holds at least one positive cell.
bool matrix_is_valid(const SharedScalars& shared);

}  // namespace tavaspir::driver
