// The occurrence-overlap test (menu answer "o"): every pair of species is compared
// by the Soerensen index 2a / (S1 + S2) of the sites they occupy, against replicates
// in which each species' row of presences is shuffled by random exchanges. Entry
// point occurrence_overlap_test is declared in analyses.h.
#pragma once
#include <cstdint>
#include <span>

namespace tavaspir::cooccurrence {

// The Soerensen index of two presence vectors (1 present, 0 absent) whose
// occupancies add up to `occupancy_sum` (> 0): a, the number of sites where both
// are present, counted as a single-precision real, times 2, over the sum.
float soerensen_index(std::span<const std::uint8_t> presence1, std::span<const std::uint8_t> presence2,
                      double occupancy_sum);

}  // namespace tavaspir::cooccurrence
