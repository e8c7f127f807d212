// The fit of one prepared data column: the start value of z (or, at the first
// column that reaches the fit, the questions of the model constants), fit runs
// until the search over z stops, then the fit statistics and the column's block
// in the results file. A generator error abandons the column without results.
#pragma once
#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

void fit_column(AbundanceState& state, records::RunIo& io);

}  // namespace tavaspir::abundance
