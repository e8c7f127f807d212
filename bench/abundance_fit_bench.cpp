// A whole fit of one column by the broken stick: 200 species, 100 model replicates
// and 20 iterations (21 fit runs, since the stick gives every run the same test
// variable and the search runs to its final choice), beside its parts per run: the
// clearing and generation of the replicates, and the comparison with the column.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "abundance/analysis_frame.h"
#include "abundance/column_fit.h"
#include "abundance/curve_comparison.h"
#include "abundance/fit_run.h"
#include "abundance/model_state.h"
#include "abundance/observed_column.h"
#include "driver/data_matrix.h"
#include "services/platform.h"
#include "services/records.h"
#include "services/text.h"
#include "support/memory_io.h"

namespace {

using namespace tavaspir;

constexpr std::int32_t bench_species = 200;
constexpr std::int32_t bench_replicates = 100;
constexpr std::int32_t bench_iterations = 20;

// A lognormal-looking column of 200 positive counts.
DataMatrix bench_column() {
  DataMatrix m;
  m.species_count = bench_species;
  m.site_count = 1;
  for (std::int32_t i = 0; i < bench_species; ++i) {
    m.cells.push_back(std::floor(1.0f + 5000.0f * std::exp(-0.04f * static_cast<float>(i))));
  }
  return m;
}

// Console and results go to string streams that are emptied as the bench runs.
using BenchIo = testing::MemoryIo;

// The state after the dialogue and the observed column, ready for the fit.
abundance::AbundanceState prepared_state(const DataMatrix& data, BenchIo& bench_io) {
  abundance::AbundanceState state;
  state.catalogue.model_code = text::text_assign("bro", 9);
  state.catalogue.conf_level = 0.95f;
  state.catalogue.conf_factor = 1.96f;
  state.catalogue.const_z_min = 0.1f;
  state.catalogue.const_z_max = 0.9f;
  state.settings.model_replicates = bench_replicates;
  state.settings.max_fit_iterations = bench_iterations;
  state.settings.fit_replicates = 1;
  state.settings.correction_mode = text::text_assign("no", 9);
  state.settings.print_assemblages = text::text_assign("yes", 12);
  state.max_species = data.species_count;
  state.column_start_max_species = state.max_species;
  state.model_species_dim = state.max_species + 1;
  state.max_octave_span = abundance::largest_octave_span(data);
  state.constants_asked = true;  // later columns ask nothing
  state.current_column = 1;
  abundance::set_table_extents(state, data.species_count);
  abundance::allocate_work_arrays(state.tables);
  abundance::prepare_observed_column(state, bench_io.io, data);
  return state;
}

void BM_BrokenStickFitOfOneColumn(benchmark::State& bench) {
  const DataMatrix data = bench_column();
  BenchIo bench_io;
  abundance::AbundanceState prepared = prepared_state(data, bench_io);
  for (auto _ : bench) {
    bench.PauseTiming();
    abundance::AbundanceState state = prepared;
    bench_io.drain();
    bench.ResumeTiming();
    abundance::fit_column(state, bench_io.io);
    benchmark::DoNotOptimize(state.tables.run(state.fit_run, 1));
  }
  bench.counters["runs"] = bench_iterations + 1;
}
BENCHMARK(BM_BrokenStickFitOfOneColumn)->Unit(benchmark::kMillisecond);

void BM_BrokenStickRunReplicates(benchmark::State& bench) {
  const DataMatrix data = bench_column();
  BenchIo bench_io;
  abundance::AbundanceState state = prepared_state(data, bench_io);
  for (auto _ : bench) {
    abundance::begin_fit_run(state, bench_io.io);
    benchmark::DoNotOptimize(abundance::generate_model_replicates(state, bench_io.io));
    state.fit_run = 0;
  }
}
BENCHMARK(BM_BrokenStickRunReplicates)->Unit(benchmark::kMicrosecond);

void BM_CompareFitRun(benchmark::State& bench) {
  const DataMatrix data = bench_column();
  BenchIo bench_io;
  abundance::AbundanceState state = prepared_state(data, bench_io);
  abundance::begin_fit_run(state, bench_io.io);
  abundance::generate_model_replicates(state, bench_io.io);
  for (auto _ : bench) {
    abundance::compare_fit_run(state, bench_io.io);
    benchmark::DoNotOptimize(state.tables.run(1, 1));
  }
}
BENCHMARK(BM_CompareFitRun)->Unit(benchmark::kMicrosecond);

}  // namespace
