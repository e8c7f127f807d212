// The search over the model constant z of one data column: after every fit run it
// prints the run's progress and chooses the z of the next run from the column's
// run history (the two ends of the range, three interior points, then midpoints
// alternately above and below the best run), until two successive test variables
// agree within the tolerance or the run count reaches the iteration limit, when
// the best run is repeated once to give the statistics.
#pragma once
#include <cstdint>

#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

enum class SearchOutcome {
  next_run,  // make another fit run with the new const_z (and const_x)
  finished,  // the run just made gives the statistics
};

// The two progress lines of the run just made.
void write_fit_progress(AbundanceState& state, records::RunIo& io);

// Prints the progress of run state.fit_run and decides what follows.
SearchOutcome const_z_search(AbundanceState& state, records::RunIo& io);

}  // namespace tavaspir::abundance
