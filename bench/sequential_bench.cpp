// One replicate of each sequential breakage model on a 200-species column, beside
// the bare cost of its 3S - 2 uniform draws, to show what each model's own rules
// cost per species.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "abundance/generators.h"
#include "abundance/model_state.h"
#include "services/random.h"
#include "services/records.h"
#include "services/text.h"

namespace {

using namespace tavaspir;

// Both the model benchmarks and bare_draws use this column length, so their per-species counters
// divide by the same 200.
constexpr std::int32_t bench_species = 200;

// The model code is blank-padded to 9 characters. species_dim is one row more than the species
// count, so model_assemblage holds 201 x 2 = 402 zeros. run_rows is 201 + 2 = 203, the model_rows
// + replicate_dim term of set_table_extents.
abundance::AbundanceState make_state(const std::string& code, float z, float x) {
  abundance::AbundanceState state;
  state.catalogue.model_code = text::text_assign(code, 9);
  state.catalogue.const_z = z;
  state.catalogue.const_x = x;
  state.max_species = bench_species;
  state.model_seed = 123456789;
  state.current_replicate = 1;
  abundance::WorkTables& t = state.tables;
  t.species_dim = bench_species + 1;
  t.replicate_dim = 2;
  t.run_rows = t.species_dim + t.replicate_dim;
  t.model_assemblage.assign(static_cast<std::size_t>(t.species_dim * t.replicate_dim), 0.0);
  t.rank_work.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.rank_aux.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  return state;
}

// The state and the console stream are built once, outside the timed loop, so only
// generate_sequential is timed, and its console output goes into a string rather than the
// terminal.
void sequential_replicate(benchmark::State& bench, const std::string& code, float z, float x) {
  abundance::AbundanceState state = make_state(code, z, x);
  std::ostringstream out;
  records::RunIo io;
  io.console.stream = &out;
  for (auto _ : bench) {
    // Without this reset each iteration would start from the seed the previous replicate left
    // behind, and the timing would depend on how many iterations ran.
    state.model_seed = 123456789;  // the same replicate every time
    // Passing both the result and the table's data pointer to DoNotOptimize keeps the generation
    // from being dropped as unused.
    benchmark::DoNotOptimize(abundance::generate_sequential(state, io));
    benchmark::DoNotOptimize(state.tables.model_assemblage.data());
  }
  // The rate is 200 times the iterations per second, and kInvert turns it into seconds per
  // species. At 20 µs per replicate that is 1e7 per second, shown as 1e-7 s per species.
  bench.counters["s_per_species"] =
      benchmark::Counter(static_cast<double>(bench_species), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

// The draws alone: 3S - 2 uniform draws.
void bare_draws(benchmark::State& bench) {
  for (auto _ : bench) {
    // The seed is reset inside the loop for the same reason as in sequential_replicate. With 200
    // species the inner loop makes 598 draws.
    std::int32_t seed = 123456789;
    float sum = 0.0f;
    for (std::int32_t i = 0; i < 3 * bench_species - 2; ++i) sum += random::ran_uniform(seed);
    benchmark::DoNotOptimize(sum);
  }
  bench.counters["s_per_species"] =
      benchmark::Counter(static_cast<double>(bench_species), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

BENCHMARK(bare_draws);
// Each capture gets its own name suffix and passes z and x to make_state; "rane" is the only one
// with a negative z.
BENCHMARK_CAPTURE(sequential_replicate, geo, std::string("geo"), 0.05f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, zm, std::string("zm"), 1.5f, 2.0f);
BENCHMARK_CAPTURE(sequential_replicate, stoz, std::string("stoz"), 1.5f, 0.5f);
BENCHMARK_CAPTURE(sequential_replicate, par, std::string("par"), 2.0f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, over, std::string("over"), 1.5f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, raas, std::string("raas"), 0.5f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, rane, std::string("rane"), -0.05f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, sug, std::string("sug"), 0.75f, 0.1f);
BENCHMARK_CAPTURE(sequential_replicate, dpre, std::string("dpre"), 0.6f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, ddec, std::string("ddec"), 0.6f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, ranf, std::string("ranf"), 0.0f, 0.0f);
BENCHMARK_CAPTURE(sequential_replicate, pow, std::string("pow"), 0.5f, 0.0f);

}  // namespace
