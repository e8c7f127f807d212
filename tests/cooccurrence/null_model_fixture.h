// Test scaffolding for the null-model tests: a run's console and results channels
// on string streams, small matrices built by hand or from a fixed seed, and the run
// and fixed-seed comparison that the two pairwise overlap tests share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cooccurrence/null_model_reference.h"
#include "driver/data_matrix.h"
#include "services/platform.h"
#include "services/random.h"
#include "services/records.h"
#include "support/memory_io.h"

namespace tavaspir::testing {

// Console input from a string; console output, standard error and "Output.txt" into strings.
using CapturedIo = MemoryIo;

// A matrix from its rows (one row per species).
inline DataMatrix matrix_from_rows(std::initializer_list<std::vector<float>> rows) {
  DataMatrix m;
  m.species_count = static_cast<std::int32_t>(rows.size());
  m.site_count = static_cast<std::int32_t>(rows.begin()->size());
  m.cells.assign(static_cast<std::size_t>(m.species_count) * static_cast<std::size_t>(m.site_count), 0.0f);
  std::int32_t i = 1;
  for (const std::vector<float>& row : rows) {
    for (std::int32_t j = 1; j <= m.site_count; ++j) m(i, j) = row[static_cast<std::size_t>(j - 1)];
    ++i;
  }
  return m;
}

// A species x sites matrix: each cell is 0 with probability 1 - density, otherwise
// a whole number 1..max_value (max_value 1 gives presences), from a fixed seed.
inline DataMatrix random_matrix(std::int32_t species, std::int32_t sites, float density, std::int32_t max_value,
                                std::int32_t seed) {
  DataMatrix m;
  m.species_count = species;
  m.site_count = sites;
  m.cells.assign(static_cast<std::size_t>(species) * static_cast<std::size_t>(sites), 0.0f);
  for (float& cell : m.cells) {
    if (random::ran_uniform(seed) < density) {
      cell = static_cast<float>(1 + static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(max_value)));
    }
  }
  return m;
}

// ran_seed after `count` draws of ran_uniform.
inline std::int32_t seed_after(std::int32_t seed, std::int64_t count) {
  for (std::int64_t k = 0; k < count; ++k) random::ran_uniform(seed);
  return seed;
}

// ---------------------------------------------------------------- pairwise overlap tests

// The entry point of a pairwise overlap test (colwell_futuyma_test, occurrence_overlap_test).
using PairTest = void (*)(records::RunIo&, const DataMatrix&, SharedScalars&);

// The reference table of a pairwise overlap test, heading included, from `seed`,
// which it advances as the reference chain does.
using ExpectedPairTable = std::string (*)(const DataMatrix&, std::int32_t& seed, std::int32_t replicates,
                                          std::int32_t swaps);

// What one run of a pairwise overlap test leaves behind.
struct PairRunOutput {
  std::string console;          // the console text
  std::string results;          // the "Output.txt" text, CR LF line ends
  std::int32_t seed_after = 0;  // ran_seed after the run
};

inline PairRunOutput run_pair_test(PairTest test, const DataMatrix& matrix, std::int32_t seed,
                                   std::int32_t replicates, std::int32_t swaps) {
  CapturedIo captured;
  SharedScalars shared;
  shared.ran_seed = seed;
  shared.replicate_count = replicates;
  shared.swap_count = swaps;
  test(captured.io, matrix, shared);
  return {captured.out.str(), captured.results.str(), shared.ran_seed};
}

// A matrix from random_matrix and the settings of one fixed-seed run on it.
struct RandomPairCase {
  const char* name;
  std::int32_t species, sites;
  float density;
  std::int32_t max_value, matrix_seed, ran_seed, replicates, swaps;
};

// For every case: the console shows exactly the reference table, "Output.txt" the
// same with CR LF line ends, and ran_seed ends where the reference chain ends.
inline void expect_pair_tables_match(PairTest test, ExpectedPairTable expected_table,
                                     std::span<const RandomPairCase> cases) {
  for (const RandomPairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DataMatrix matrix = random_matrix(c.species, c.sites, c.density, c.max_value, c.matrix_seed);
    std::int32_t seed = c.ran_seed;
    const std::string expected = expected_table(matrix, seed, c.replicates, c.swaps);
    const PairRunOutput run = run_pair_test(test, matrix, c.ran_seed, c.replicates, c.swaps);
    EXPECT_EQ(run.console, expected);
    EXPECT_EQ(run.results, reference::to_crlf(expected));
    EXPECT_EQ(run.seed_after, seed);
  }
}

}  // namespace tavaspir::testing
