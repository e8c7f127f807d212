// Helpers of the fit tests: a scripted console over string streams, small data
// matrices, and analysis states with the work tables of a column allocated as the
// analysis allocates them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "abundance/analysis_frame.h"
#include "abundance/model_state.h"
#include "driver/data_matrix.h"
#include "services/platform.h"
#include "services/records.h"
#include "services/text.h"
#include "support/memory_io.h"

namespace tavaspir::abundance::fit_testing {

// A run's channels over string streams: scripted answers in, transcript out.
struct FitConsole : testing::MemoryIo {
  using MemoryIo::MemoryIo;
  std::string transcript() {
    io.console.stream->flush();
    return out.str();
  }
};

// A species-by-sites matrix from its rows.
inline DataMatrix matrix_of_rows(const std::vector<std::vector<float>>& rows) {
  DataMatrix m;
  m.species_count = static_cast<std::int32_t>(rows.size());
  m.site_count = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
  m.cells.assign(static_cast<std::size_t>(m.species_count) * static_cast<std::size_t>(m.site_count), 0.0f);
  for (std::int32_t i = 1; i <= m.species_count; ++i) {
    for (std::int32_t j = 1; j <= m.site_count; ++j) m(i, j) = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  }
  return m;
}

// A one-site matrix from the cells of its column.
inline DataMatrix matrix_of_column(const std::vector<float>& cells) {
  std::vector<std::vector<float>> rows;
  for (float cell : cells) rows.push_back({cell});
  return matrix_of_rows(rows);
}

// The state of an analysis of `data` with model `code`, as the dialogue of the
// first column leaves it, with the work tables of column 1 allocated.
inline AbundanceState make_fit_state(const DataMatrix& data, const std::string& code,
                                     std::int32_t model_replicates = 2, std::int32_t max_fit_iterations = 20) {
  AbundanceState state;
  state.catalogue.model_code = text::text_assign(code, 9);
  state.settings.model_replicates = model_replicates;
  state.settings.max_fit_iterations = max_fit_iterations;
  state.settings.fit_replicates = 1;
  state.settings.correction_mode = text::text_assign("no", 9);
  state.settings.print_assemblages = text::text_assign("no", 12);
  state.max_species = data.species_count;
  const bool hub = code == "hub";
  if (hub && state.max_species < state.hubbell_species_limit) state.max_species = state.hubbell_species_limit;
  state.column_start_max_species = state.max_species;
  state.model_species_dim = hub ? state.hubbell_species_limit : state.max_species + 1;
  state.max_octave_span = largest_octave_span(data);
  set_table_extents(state, data.species_count);
  allocate_work_arrays(state.tables);
  state.current_column = 1;
  return state;
}

}  // namespace tavaspir::abundance::fit_testing
