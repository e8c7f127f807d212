// One fit run of the model at the current z and X: the start of the run (clearing,
// the periodic re-asking of X for "log", "lser" and "nbin" in the first fitted
// column, the run counter), the replicate loop with the dispatch to the model
// generators, the finishing of every replicate (density floor, species count,
// normalisation) and the generator errors, which end the data column.
#pragma once
#include <cstdint>

#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Clears the run's tables, asks X again where due, and counts the run.
void begin_fit_run(AbundanceState& state, records::RunIo& io);

// Asks X again at the start of runs 6, 11, 16, ... of the column while
// sample_per_species is "h", for "log", "lser" and "nbin" only.
void reask_const_x(AbundanceState& state, records::RunIo& io);

// Generates and finishes replicates 1..model_replicates; the first error ends the loop.
GeneratorResult generate_model_replicates(AbundanceState& state, records::RunIo& io);

// Density floor, species count and normalisation of rows 1..max_species of column r.
GeneratorResult finish_model_replicate(AbundanceState& state, std::int32_t r);

// Writes a generator error on the console in its layout.
void write_generator_error(records::RunIo& io, const GeneratorError& error, const ModelCatalogueArgs& args);

}  // namespace tavaspir::abundance
