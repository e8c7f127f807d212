// The results of the abundance analysis: the block of every fitted data column in
// the "Assemblage" results file (settings, fit statistics and, when asked for, the
// column by rank), the end of a column and the end of the analysis with its own
// elapsed-time report and pause.
#pragma once
#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Writes the column's block on the results channel.
void write_column_results(AbundanceState& state, records::RunIo& io);

// Releases the column's work tables.
void end_of_column(AbundanceState& state);

// The elapsed-time report from model_start_seconds and the pause; returns the exit status 0.
int end_of_analysis(AbundanceState& state, records::RunIo& io);

}  // namespace tavaspir::abundance
