// Null-model tests against the bare generator chain: one Colwell and Futuyma pair
// (100 species), one occurrence-overlap pair (100 sites), the variance test on a
// 100 x 50 matrix, and the baseline of 4,000,000 ran_uniform steps, the number of
// draws of one pair.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "cooccurrence/analyses.h"
#include "driver/data_matrix.h"
#include "services/platform.h"
#include "services/random.h"
#include "services/records.h"
#include "support/memory_io.h"

namespace {

using namespace tavaspir;

// Console and results channels into memory, console input from `input`.
using testing::MemoryIo;

// Counts 1..10, about half of the cells zero, from a fixed seed.
DataMatrix bench_matrix(std::int32_t species, std::int32_t sites) {
  DataMatrix m;
  m.species_count = species;
  m.site_count = sites;
  std::int32_t seed = 20240601;
  m.cells.resize(static_cast<std::size_t>(species) * static_cast<std::size_t>(sites));
  for (float& cell : m.cells) {
    const float u = random::ran_uniform(seed);
    cell = u < 0.5f ? 0.0f : static_cast<float>(static_cast<std::int32_t>(u * 20.0f) - 9);
  }
  return m;
}

void BM_RanUniformChain4M(benchmark::State& state) {
  std::int32_t seed = 12345;
  for (auto _ : state) {
    for (int k = 0; k < 4'000'000; ++k) benchmark::DoNotOptimize(random::ran_uniform(seed));
    benchmark::DoNotOptimize(seed);
  }
}
BENCHMARK(BM_RanUniformChain4M)->Unit(benchmark::kMillisecond);

void BM_ColwellFutuyamaOnePair100Species(benchmark::State& state) {
  const DataMatrix matrix = bench_matrix(100, 2);
  SharedScalars shared;
  shared.ran_seed = 12345;
  for (auto _ : state) {
    MemoryIo memory("");
    cooccurrence::colwell_futuyma_test(memory.io, matrix, shared);
    benchmark::DoNotOptimize(shared.ran_seed);
  }
}
BENCHMARK(BM_ColwellFutuyamaOnePair100Species)->Unit(benchmark::kMillisecond);

void BM_OccurrenceOverlapOnePair100Sites(benchmark::State& state) {
  const DataMatrix matrix = bench_matrix(2, 100);
  SharedScalars shared;
  shared.ran_seed = 12345;
  for (auto _ : state) {
    MemoryIo memory("");
    cooccurrence::occurrence_overlap_test(memory.io, matrix, shared);
    benchmark::DoNotOptimize(shared.ran_seed);
  }
}
BENCHMARK(BM_OccurrenceOverlapOnePair100Sites)->Unit(benchmark::kMillisecond);

void variance_test(benchmark::State& state, const char* answer) {
  const DataMatrix data = bench_matrix(100, 50);
  SharedScalars shared;
  shared.ran_seed = 12345;
  for (auto _ : state) {
    DataMatrix matrix = data;
    MemoryIo memory(answer);
    cooccurrence::variance_ratio_test(memory.io, matrix, shared);
    benchmark::DoNotOptimize(matrix.cells.data());
  }
}

void BM_VarianceTestSequentialSwap100x50(benchmark::State& state) { variance_test(state, "s\n"); }
BENCHMARK(BM_VarianceTestSequentialSwap100x50)->Unit(benchmark::kMillisecond);

void BM_VarianceTestSumOfSquares100x50(benchmark::State& state) { variance_test(state, "r\n"); }
BENCHMARK(BM_VarianceTestSumOfSquares100x50)->Unit(benchmark::kMillisecond);

}  // namespace
