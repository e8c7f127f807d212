// The comparison of one fit run with the observed column: the mean model curve
// (mean relative abundance by rank), the smallest squared distance of every
// observed rank to that curve in the plane of rank and ln abundance, summed into
// the run's test variable, the octave misfit of data and model octave counts, the
// optional corrections for density range and species number, and the run's row
// of the run table.
#pragma once
#include <string_view>

#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Which empirical correction divisors a model takes.
enum class CorrectionGroup { a, b, c };

// Group A: "lser", "geo", "dpre", "raas", "rane"; B: "zm", "stoz"; C: every other code.
CorrectionGroup correction_group(std::string_view model_code);

// Divides the test variable and the octave misfit by the divisors of
// `correction_mode` ("dens", "spec" or "both"; any other answer changes nothing)
// for density range `q` and observed species `s`.
void apply_corrections(std::string_view correction_mode, CorrectionGroup group, double q, double s,
                       double& test_variable, double& octave_misfit);

// Compares run state.fit_run with the observed column and records it.
void compare_fit_run(AbundanceState& state, records::RunIo& io);

}  // namespace tavaspir::abundance
