// The abundance rank order model analysis: the loop over the data columns. Each
// column is prepared, fitted run after run until the search over z stops, measured
// and written; an empty column or a generator error ends it early.
#include "abundance/abundance_analysis.h"

#include "abundance/analysis_frame.h"
#include "abundance/column_fit.h"
#include "abundance/model_state.h"
#include "abundance/observed_column.h"
#include "abundance/results_file.h"
#include "services/run_report.h"

namespace tavaspir::abundance {

int abundance_rank_order_model(records::RunIo& io, const DataMatrix& data_matrix, random::CombinedState& combined) {
  AbundanceState state;  // the record every step of the analysis works on
  start_analysis(state, io, combined, data_matrix.species_count);
  open_assemblage_file(state, io);
  ask_print_question(state, io);
  for (std::int32_t column = 1; column <= data_matrix.site_count; ++column) {
    state.current_column = column;
    begin_data_column(state, io, data_matrix);
    const ColumnStart start = prepare_observed_column(state, io, data_matrix);
    if (start == ColumnStart::species_limit) {
      // The run ends here, after the pause and without an elapsed-time report.
      services::pause_for_enter(io);
      return 1;
    }
    if (start == ColumnStart::ready) fit_column(state, io);
    end_of_column(state);
  }
  return end_of_analysis(state, io);
}

}  // namespace tavaspir::abundance
