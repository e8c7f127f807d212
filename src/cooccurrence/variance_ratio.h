// The variance-ratio test (menu answer "v"): the variance of the species totals
// over the sum of the per-site variances (Schluter 1984), observed against 1000
// null matrices of one chain of 2 x 2 moves on the data matrix itself, by the
// sequential swap or by sum-of-squares reduction. Entry point variance_ratio_test
// is declared in analyses.h.
#pragma once
#include <vector>

#include "driver/data_matrix.h"

namespace tavaspir::cooccurrence {

// V of the matrix as it stands. `species_totals` is work storage (resized here).
float variance_ratio(const DataMatrix& matrix, std::vector<float>& species_totals);

// Turns every site column with a positive total into relative frequencies; other
// columns are left as they are.
void rescale_to_frequencies(DataMatrix& matrix);

// True when some two species and two sites form a checkerboard (a and d non-zero
// while b and c are zero, or the reverse), the only pattern the sequential swap
// can move. Without one no swap is ever accepted: the species' sets of occupied
// sites are nested, each inside the next larger one.
bool holds_checkerboard(const DataMatrix& matrix);

}  // namespace tavaspir::cooccurrence
