// The Colwell and Futuyma test (menu answer "c"): every pair of sites is compared by
// the overlap of their species proportions, 1 - 0.5 * sum |p1 - p2| (Colwell and
// Futuyma 1971), against replicates in which each site's column is shuffled by
// random exchanges. Entry point colwell_futuyma_test is declared in analyses.h.
#pragma once
#include <span>

namespace tavaspir::cooccurrence {

// The overlap of two vectors of species proportions (each value already divided by
// its site's total and rounded to single precision): 1 - 0.5 * s, s the
// single-precision running sum in species order of |share1(i) - share2(i)|.
float colwell_futuyma_overlap(std::span<const float> share1, std::span<const float> share2);

}  // namespace tavaspir::cooccurrence
