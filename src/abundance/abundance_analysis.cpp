// The abundance rank order model analysis: the loop over the data columns. Each
// column is prepared, fitted run after run until the search over z stops, measured
// and written; an empty column or a generator error ends it early.
#include "abundance/abundance_analysis.h"

#include "abundance/analysis_frame.h"
#include "abundance/const_z_search.h"
#include "abundance/constant_prompts.h"
#include "abundance/curve_comparison.h"
#include "abundance/fit_run.h"
#include "abundance/fit_statistics.h"
#include "abundance/model_catalogue.h"
#include "abundance/model_state.h"
#include "abundance/observed_column.h"
#include "abundance/results_file.h"
#include "services/run_report.h"

namespace tavaspir::abundance {

namespace {

// The fit of one prepared column, from its start value of z to its results.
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

}  // namespace

int abundance_rank_order_model(records::RunIo& io, const DataMatrix& data_matrix, random::CombinedState& combined) {
  AbundanceState analysis;
  AbundanceState* const state = &analysis;
  start_analysis(*state, io, combined, data_matrix.species_count);
  open_assemblage_file(*state, io);
  ask_print_question(*state, io);
  for (std::int32_t column = 1; column <= data_matrix.site_count; ++column) {
    state->current_column = column;
    begin_data_column(*state, io, data_matrix);
    const ColumnStart start = prepare_observed_column(*state, io, data_matrix);
    if (start == ColumnStart::species_limit) {
      // The run ends here, after the pause and without an elapsed-time report.
      services::pause_for_enter(io);
      return 1;
    }
    if (start == ColumnStart::ready) fit_column(*state, io);
    end_of_column(*state);
  }
  return end_of_analysis(*state, io);
}

}  // namespace tavaspir::abundance
