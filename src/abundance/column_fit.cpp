// The run loop of one column: start value of z, runs, statistics, results.
#include "abundance/column_fit.h"

#include "abundance/const_z_search.h"
#include "abundance/constant_prompts.h"
#include "abundance/curve_comparison.h"
#include "abundance/fit_run.h"
#include "abundance/fit_statistics.h"
#include "abundance/model_catalogue.h"
#include "abundance/results_file.h"

namespace tavaspir::abundance {

void fit_column(AbundanceState& state, records::RunIo& io) {
  if (!state.constants_asked) {
    // The first column that reaches the fit asks the constants; every later one
    // starts z from the same range.
    ask_model_constants(state, io);
    state.constants_asked = true;
  } else {
    state.catalogue.model_request = ModelRequest::range_start;
    model_catalogue(state.catalogue, io, state.max_species);
  }
  // The tables live for the column: nothing in the loop allocates them.
  for (;;) {
    begin_fit_run(state, io);
    if (const GeneratorResult error = generate_model_replicates(state, io)) {
      write_generator_error(io, *error, state.catalogue);
      return;  // the column is abandoned and leaves nothing in the results file
    }
    compare_fit_run(state, io);
    if (const_z_search(state, io) == SearchOutcome::finished) break;
  }
  fit_statistics(state, io);
  write_column_results(state, io);
}

}  // namespace tavaspir::abundance
