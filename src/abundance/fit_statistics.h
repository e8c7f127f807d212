// The fit statistics of a data column, measured on its last fit run: confidence
// half-widths by rank with the inside/outside pattern and its chi-square level, the
// sign changes of the residuals and their level, the least-squares line of ln
// abundance on rank over the central ranks, and the head ranks above that line
// with their binomial tail probability.
#pragma once
#include <cstdint>

#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Fills state.statistics, rank_work (half-widths), rank_aux (outside flags) and the
// chi2 and sign values of the catalogue record.
void fit_statistics(AbundanceState& state, records::RunIo& io);

// Least-squares line of the values y(i) = ln obs(i) summed over the central ranks
// a..b (sums sy and sxy); slope and intercept 0 when fewer than two ranks define it.
void central_rank_line(std::int32_t a, std::int32_t b, double sy, double sxy, double& slope, double& intercept);

// 0.5^h times the sum of C(h, i) over i = 1..c, capped at 1: a single-precision sum
// as written, formed again in double precision when that sum overflows.
float binomial_tail_probability(std::int32_t c, std::int32_t h);

// Chi-square value of the inside/outside pattern: inside of the observed ranks,
// with limit_changes changes between inside and outside.
float inside_pattern_chi2(std::int32_t inside, std::int32_t observed_species, std::int32_t limit_changes);

}  // namespace tavaspir::abundance
