// Hand-built abundance states for the generator tests: tables sized for the case,
// a fixed seed, and a counter of how many uniform draws a seed has advanced by.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "abundance/model_state.h"
#include "services/random.h"
#include "services/records.h"
#include "services/text.h"

namespace tavaspir::abundance::generator_testing {

// A state for model `code` with `max_species` ranks, `species_dim` rows and
// `replicate_dim` columns of model_assemblage, replicate 1 current.
inline AbundanceState make_generator_state(const std::string& code, std::int32_t max_species,
                                           std::int32_t species_dim, std::int32_t replicate_dim,
                                           std::int32_t seed) {
  AbundanceState state;
  state.catalogue.model_code = text::text_assign(code, 9);
  state.max_species = max_species;
  state.model_seed = seed;
  state.current_replicate = 1;
  WorkTables& t = state.tables;
  t.species_dim = species_dim;
  t.replicate_dim = replicate_dim;
  t.run_rows = species_dim + replicate_dim;
  t.octave_rows = 53;
  t.model_assemblage.assign(static_cast<std::size_t>(species_dim) * static_cast<std::size_t>(replicate_dim), 0.0);
  t.rank_work.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.rank_aux.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.run_table.assign(static_cast<std::size_t>(t.run_rows) * 4, 0.0);
  t.rank_table.assign(static_cast<std::size_t>(t.run_rows) * 4, 0.0);
  t.octave_misfit.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.octave_species.assign(static_cast<std::size_t>(t.octave_rows) * static_cast<std::size_t>(replicate_dim), 0);
  return state;
}

// Rows 1..n of replicate column r.
inline std::vector<double> column_rows(AbundanceState& state, std::int32_t n, std::int32_t r = 1) {
  std::vector<double> rows;
  for (std::int32_t i = 1; i <= n; ++i) rows.push_back(state.tables.assemblage(i, r));
  return rows;
}

// Number of ran_uniform steps from seed `from` to seed `to` (-1 if beyond `limit`).
inline std::int64_t draws_between(std::int32_t from, std::int32_t to, std::int64_t limit = 100'000'000) {
  std::int32_t seed = from;
  for (std::int64_t n = 0; n <= limit; ++n) {
    if (seed == to) return n;
    random::ran_uniform(seed);
  }
  return -1;
}

// The run's input and output, never written by a generator.
inline records::RunIo& unused_io() {
  static records::RunIo io;
  return io;
}

}  // namespace tavaspir::abundance::generator_testing
