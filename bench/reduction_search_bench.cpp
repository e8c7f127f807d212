// The variance test's search for a sum-of-squares move that could still be
// accepted, which runs after each replicate that ended at the try cap: a whole
// search of a large matrix where no move is possible, one budgeted piece of it
// (the most a capped replicate spends on it), and the test on the two small
// matrices that cannot move, where it replaces 999 capped replicates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "cooccurrence/analyses.h"
#include "cooccurrence/variance_ratio.h"
#include "driver/data_matrix.h"
#include "services/constants.h"
#include "support/memory_io.h"

namespace {

using namespace tavaspir;
using cooccurrence::MoveSearch;
using cooccurrence::ReductionSearch;

// Negative counts everywhere: no try can be accepted, so a search visits every pair.
DataMatrix stuck_matrix(std::int32_t species, std::int32_t sites) {
  DataMatrix m;
  m.species_count = species;
  m.site_count = sites;
  m.cells.resize(static_cast<std::size_t>(species) * static_cast<std::size_t>(sites));
  std::uint32_t state = 12345u;
  for (float& cell : m.cells) {
    state = state * 69069u + 1u;
    cell = -static_cast<float>(2 + (state >> 24) % 50);
  }
  return m;
}

void BM_ReductionSearchWhole300x300(benchmark::State& state) {
  const DataMatrix matrix = stuck_matrix(300, 300);
  for (auto _ : state) {
    ReductionSearch search;
    const MoveSearch outcome = cooccurrence::search_accepted_move(matrix, search, std::numeric_limits<std::int64_t>::max());
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_ReductionSearchWhole300x300)->Unit(benchmark::kMillisecond);

// One piece of the budget on a matrix too large to finish in one: whole counts
// (exact sums), and the same with one NaN cell, which the rule itself must judge.
void one_piece(benchmark::State& state, DataMatrix matrix) {
  for (auto _ : state) {
    ReductionSearch search;
    const MoveSearch outcome =
        cooccurrence::search_accepted_move(matrix, search, constants::reduction_search_budget);
    if (outcome != MoveSearch::unfinished) state.SkipWithError("the search ended in one piece");
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_ReductionSearchOnePiece300x3000(benchmark::State& state) { one_piece(state, stuck_matrix(3000, 300)); }
BENCHMARK(BM_ReductionSearchOnePiece300x3000)->Unit(benchmark::kMillisecond);

void BM_ReductionSearchOnePieceWithNaN300x300(benchmark::State& state) {
  DataMatrix matrix = stuck_matrix(300, 300);
  matrix.cells[7] = std::numeric_limits<float>::quiet_NaN();
  one_piece(state, matrix);
}
BENCHMARK(BM_ReductionSearchOnePieceWithNaN300x300)->Unit(benchmark::kMillisecond);

// The whole test on data that the reduction cannot move (or soon cannot).
void stuck_test(benchmark::State& state, DataMatrix data) {
  for (auto _ : state) {
    DataMatrix matrix = data;
    SharedScalars shared;
    shared.ran_seed = 12345;
    testing::MemoryIo memory("r\n");
    cooccurrence::variance_ratio_test(memory.io, matrix, shared);
    benchmark::DoNotOptimize(matrix.cells.data());
  }
}

DataMatrix from_rows(std::int32_t species, std::int32_t sites, std::initializer_list<float> by_rows) {
  DataMatrix m;
  m.species_count = species;
  m.site_count = sites;
  m.cells.resize(by_rows.size());
  std::size_t k = 0;
  for (const float value : by_rows) {
    const auto i = static_cast<std::int32_t>(k) / sites + 1;
    const auto j = static_cast<std::int32_t>(k) % sites + 1;
    m(i, j) = value;
    ++k;
  }
  return m;
}

void BM_VarianceTestSumOfSquaresStuck2x2(benchmark::State& state) { stuck_test(state, from_rows(2, 2, {1, 0, 5, 0})); }
BENCHMARK(BM_VarianceTestSumOfSquaresStuck2x2)->Unit(benchmark::kMillisecond);

void BM_VarianceTestSumOfSquaresStuckLater2x5(benchmark::State& state) {
  stuck_test(state, from_rows(2, 5, {22, 0, 1, 0, 11, 0, 7, 0, 17, 150}));
}
BENCHMARK(BM_VarianceTestSumOfSquaresStuckLater2x5)->Unit(benchmark::kMillisecond);

}  // namespace
