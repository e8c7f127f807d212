// The observed assemblage of one data column, against which every model run is
// measured: the positive cells ranked from the most to the least abundant as
// relative abundances, the data octave counts (classes of doubling abundance above
// the rarest species), the octave span, and the console summary of the column.
#pragma once
#include <cstdint>

#include "abundance/model_state.h"
#include "driver/data_matrix.h"
#include "services/records.h"

namespace tavaspir::abundance {

// How the preparation of a column ended.
enum class ColumnStart {
  ready,          // ranked and summarised: the fit can start
  empty,          // no individuals: the message is written, the column ends
  species_limit,  // more species than max_species: the messages are written, the run ends
};

// Fills rank_table column 1 and run_table column 4, observed_species, sample_size,
// observed_total, octave_count (and, for "hub", max_density_difference) from column
// state.current_column of the matrix, and writes the console summary.
ColumnStart prepare_observed_column(AbundanceState& state, records::RunIo& io, const DataMatrix& data_matrix);

// Sorts values[0..n) into descending order (the result of the exchange sort that
// never exchanges equal values; the values are not NaN), then lowers n to the
// number of leading positive values; n keeps its value when none is positive.
void sort_and_count_species(double* values, std::int32_t& n);

// The octave span of a largest-to-smallest abundance ratio: ln ratio over the
// single-precision ln 2, truncated, plus 1.
std::int32_t octave_span(double ratio);

// Octave counts by the one-step rule: from the rarest of values[0..n) (descending)
// up, a species whose ratio to the rarest reaches 2^k moves k up by one; adds 1
// to counts[k - 1] for each species.
void count_octaves(const double* values, std::int32_t n, double* counts);

}  // namespace tavaspir::abundance
