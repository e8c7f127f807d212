// The model generators: each makes one replicate assemblage, column
// `state.current_replicate` of `state.tables.model_assemblage`, from the model
// constants, drawing every random number from `state.model_seed`. A generator
// error ends the data column.
#pragma once
#include <cstdint>
#include <string_view>

#include "abundance/model_state.h"
#include "services/records.h"

namespace tavaspir::abundance {

// Octave generators: lognormal, negative binomial and log-series by octaves.
GeneratorResult generate_log(AbundanceState& state, records::RunIo& io);
GeneratorResult generate_nbin(AbundanceState& state, records::RunIo& io);
GeneratorResult generate_lser(AbundanceState& state, records::RunIo& io);

// Stochastic and urn generators.

// A replicate of the random walk beyond constants::random_walk_sub_step_limit is
// not walked: the column ends with this error, which names the limit.
inline constexpr const char* random_walk_too_long =
    "Random walk needs more than 50000000 sub-steps: type a narrower range of z or an X nearer 1 ";
GeneratorResult generate_norm(AbundanceState& state, records::RunIo& io);
GeneratorResult generate_hub(AbundanceState& state, records::RunIo& io);
GeneratorResult generate_kfac(AbundanceState& state, records::RunIo& io);
GeneratorResult generate_rw(AbundanceState& state, records::RunIo& io);
GeneratorResult generate_bro(AbundanceState& state, records::RunIo& io);

// The twelve sequential breakage models ("geo", "zm", "stoz", "par", "over",
// "raas", "rane", "sug", "dpre", "ddec", "ranf", "pow").
GeneratorResult generate_sequential(AbundanceState& state, records::RunIo& io);

// Rows 1..b-1 of column r are descending and row b was just written (for the split
// models, row k was just reduced): restores descending order of rows 1..b.
void rerank_column(std::string_view model_code, WorkTables& tables, std::int32_t k, std::int32_t b,
                   std::int32_t r);

// Sorts rows 1..n of column r of model_assemblage into descending order.
void sort_assemblage_column(WorkTables& tables, std::int32_t n, std::int32_t r);

}  // namespace tavaspir::abundance
