// The questions of the model constants, asked once in a run before the first fit:
// the range of z (999 as the minimum selects the model's default range), the start
// value of z, and the model's own question for X (or, for the dominance models, for
// the start value of z). Everything answered here holds for every data column.
#pragma once
#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Asks the range of z, sets const_z by the request range_start, then asks the
// question of state.catalogue.model_code, if it has one. For "hub", "rw", "log",
// "zm", "stoz", "nbin" and "lser" it keeps the typed X in last_x and sets
// sample_per_species to "h", the marker under which the fit of this column may ask
// X again. Every readable answer is accepted; an unreadable one or the end of
// console input stops the run.
void ask_model_constants(AbundanceState& state, records::RunIo& io);

}  // namespace tavaspir::abundance
