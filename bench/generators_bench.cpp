// One replicate of each octave, stochastic and urn generator on a 200-species
// column ("hub" with an urn of 10,000 individuals), as a fit run makes it; and the
// octave weights of "nbin" over 12 octaves, computed once per fit run; and one
// replicate of "rw" at its limit of sub-steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "abundance/generators.h"
#include "abundance/model_state.h"
#include "abundance/octave_generators_detail.h"
#include "services/constants.h"
#include "services/records.h"
#include "services/text.h"

namespace {

using namespace tavaspir;
using namespace tavaspir::abundance;

constexpr std::int32_t species = 200;
constexpr std::int32_t replicates = 100;

AbundanceState make_state(const char* code, float z, float x, std::int32_t species_dim) {
  AbundanceState state;
  state.catalogue.model_code = text::text_assign(code, 9);
  state.catalogue.const_z = z;
  state.catalogue.const_x = x;
  state.catalogue.const_z_min = 999.0f;
  state.max_species = species;
  state.model_seed = 123456789;
  state.current_replicate = 1;
  state.octave_count = 12;
  WorkTables& t = state.tables;
  t.species_dim = species_dim;
  t.replicate_dim = replicates + 1;
  t.run_rows = species_dim + t.replicate_dim;
  t.model_assemblage.assign(static_cast<std::size_t>(species_dim) * static_cast<std::size_t>(t.replicate_dim), 0.0);
  t.rank_work.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.rank_aux.assign(static_cast<std::size_t>(t.run_rows), 0.0);
  t.octave_species.assign(static_cast<std::size_t>(t.octave_rows) * static_cast<std::size_t>(t.replicate_dim), 0);
  return state;
}

using Generator = GeneratorResult (*)(AbundanceState&, records::RunIo&);

// Each iteration is one replicate: the column cleared as the run clears it, then
// the generator. The seed carries on from replicate to replicate.
void run_replicates(benchmark::State& bench, AbundanceState state, Generator generator) {
  records::RunIo io;
  const std::int32_t hub_species = state.max_species;
  for (auto _ : bench) {
    state.max_species = hub_species;
    double* column = state.tables.assemblage_column(1);
    std::fill(column, column + state.tables.species_dim, 0.0);
    const GeneratorResult result = generator(state, io);
    if (result) bench.SkipWithError(result->message.c_str());
    benchmark::DoNotOptimize(column);
  }
}

void BM_log(benchmark::State& s) { run_replicates(s, make_state("log", 0.2f, 6.0f, species + 8), generate_log); }
void BM_nbin(benchmark::State& s) { run_replicates(s, make_state("nbin", 1.0f, 50.0f, species + 8), generate_nbin); }
void BM_lser(benchmark::State& s) { run_replicates(s, make_state("lser", 5.0f, 0.99f, species + 8), generate_lser); }
void BM_norm(benchmark::State& s) { run_replicates(s, make_state("norm", 1.0f, 1.0f, species + 1), generate_norm); }
void BM_kfac(benchmark::State& s) { run_replicates(s, make_state("kfac", 5.0f, 0.3f, species + 1), generate_kfac); }
void BM_rw(benchmark::State& s) { run_replicates(s, make_state("rw", 3.0f, 0.5f, species + 1), generate_rw); }
void BM_bro(benchmark::State& s) { run_replicates(s, make_state("bro", 0.0f, 0.0f, species + 1), generate_bro); }

void BM_hub(benchmark::State& s) {
  AbundanceState state = make_state("hub", 30.0f, 0.0f, 2000);
  state.max_species = 2000;
  state.max_density_difference = 10000.0;
  run_replicates(s, std::move(state), generate_hub);
}

// "rw" at its sub-step limit: with z = 0 every ceiling is 1 and X = 1/k rescales
// each to k exactly (an extinction redraws the same ceiling), so the replicate
// takes species x 200 x k sub-steps; k is chosen to make that the limit.
void BM_rw_at_sub_step_limit(benchmark::State& s) {
  const double steps = 200.0;
  const double k = constants::random_walk_sub_step_limit / (species * steps);
  AbundanceState state = make_state("rw", 0.0f, static_cast<float>(1.0 / k), species + 1);
  run_replicates(s, std::move(state), generate_rw);
  s.counters["sub_steps"] = benchmark::Counter(constants::random_walk_sub_step_limit);
  s.counters["sub_steps_per_s"] = benchmark::Counter(constants::random_walk_sub_step_limit, benchmark::Counter::kIsIterationInvariantRate);
}

// The per-run cost of "nbin": the exact sums of octaves 1 to 12.
void BM_nbin_weights_12_octaves(benchmark::State& s) {
  std::vector<double> weights;
  for (auto _ : s) {
    detail::nbin_octave_weights(1.0f, 50.0f, 12, weights);
    benchmark::DoNotOptimize(weights.data());
  }
}

BENCHMARK(BM_log);
BENCHMARK(BM_nbin);
BENCHMARK(BM_lser);
BENCHMARK(BM_norm);
BENCHMARK(BM_hub);
BENCHMARK(BM_kfac);
BENCHMARK(BM_rw);
BENCHMARK(BM_rw_at_sub_step_limit)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_bro);
BENCHMARK(BM_nbin_weights_12_octaves);

}  // namespace
