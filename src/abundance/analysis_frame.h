// The frame of the abundance analysis: its start (start time, own generator seed,
// fixed values), the results file, the settings dialogue asked once in the pass of
// the first data column, the values every column starts from, and the extents and
// allocation of the column's work tables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "abundance/model_state.h"
#include "driver/data_matrix.h"
#include "services/random.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Start time, model_seed (reseeded from the clock, truncated) and the fixed values.
void start_analysis(AbundanceState& state, records::RunIo& io, random::CombinedState& combined,
                    std::int32_t species_count);

// "Assemblage" + characters 1..54 of the ending, then ".txt" after its last
// non-blank character, all cut to 64 characters (blank-padded to 64).
std::string assemblage_file_name(std::string_view file_ending);

// Asks the ending, builds the name and connects the results channel to the new file.
// An ending whose file exists as the data file is refused with a message and the
// ending is asked again, so the results never replace the data.
void open_assemblage_file(AbundanceState& state, records::RunIo& io);

// "Print assemblages (yes / no)?" until the first four characters give "yes" or "no".
void ask_print_question(AbundanceState& state, records::RunIo& io);

// The settings of the fit (correction, fit replicates, confidence, iterations).
// Counts below 1 are asked again.
void ask_fit_settings(AbundanceState& state, records::RunIo& io);

// The model menu, the "hub" species limit, the model-replicate question and the
// extents of the work tables (max_species fixed for every later column).
void choose_model(AbundanceState& state, records::RunIo& io, const DataMatrix& data_matrix);

// Largest octave span of any column, computed from its largest and smallest
// positive cell, plus a margin of 2 for the rounding of the relative values.
std::int32_t largest_octave_span(const DataMatrix& data_matrix);

// The column start: resets, for the first column the dialogue and the model,
// then the work tables. `state.current_column` is set by the caller.
void begin_data_column(AbundanceState& state, records::RunIo& io, const DataMatrix& data_matrix);

// Sets the storage extents from the fixed extents of the model (see WorkTables).
void set_table_extents(AbundanceState& state, std::int32_t species_count);

// Obtains the work tables with the extents of set_table_extents, all zero (rows
// that no step writes read as 0). Exhausted memory stops the run (error 41).
void allocate_work_arrays(WorkTables& tables);

// Releases the work tables at the end of a column.
void release_work_arrays(WorkTables& tables);

}  // namespace tavaspir::abundance
