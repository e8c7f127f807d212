// The variance-ratio test (menu answer "v"): the variance of the species totals
// over the sum of the per-site variances (Schluter 1984), observed against 1000
// null matrices of one chain of 2 x 2 moves on the data matrix itself, by the
// sequential swap or by sum-of-squares reduction. Entry point variance_ratio_test
// is declared in analyses.h.
#pragma once
#include <cstdint>
#include <vector>

#include "driver/data_matrix.h"
#include "services/records.h"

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

// The whole test with a try cap per replicate of the caller's; the menu's entry point
// uses the program's 10,000,000. A small cap keeps a plain chain of every try short.
void variance_ratio_test(records::RunIo& io, DataMatrix& data_matrix, SharedScalars& shared, std::int32_t try_cap);

// The search for a try of the sum-of-squares reduction that would be accepted
// somewhere in the matrix: any two species and two sites, each pair in both orders
// in which the draws can give it. Where there is none, no try can ever change the
// matrix again. The search goes a bounded piece at a time and resumes where it
// stopped as long as the matrix stays as it is.
struct ReductionSearch {
  bool started = false;            // prepared for the matrix as it now stands
  bool exact = false;              // every sum the rule forms is exact: pairs are judged as a whole
  bool pairs_of_species = false;   // members are species, their rows copied into `lines`; else sites
  std::int32_t line_count = 0;     // members a pair is taken from
  std::int32_t line_length = 0;    // cells of one member
  std::vector<float> lines;        // the species' rows side by side (pairs of species only)
  std::int32_t first = 0;          // next pair to search, members from 0
  std::int32_t second = 1;
  std::vector<double> differences;  // work storage of one pair
};

enum class MoveSearch { move_possible, no_move_possible, unfinished };

// Searches on from where `search` stopped, for about `budget` cell visits at most.
// A search whose matrix may have changed must be started afresh (`started` false).
MoveSearch search_accepted_move(const DataMatrix& matrix, ReductionSearch& search, std::int64_t budget);

}  // namespace tavaspir::cooccurrence
