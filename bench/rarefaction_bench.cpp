// Rarefaction ("r") and species overlap ("s") on a generated count matrix of 1,000
// species by 200 sites (a few abundant species, many rare ones, 2,000 to 5,000
// individuals per site), each beside the direct evaluation of the same formulas:
// the direct rarefaction for one site (the whole run takes 200 times as long) and
// the direct overlap expectations for the pairs of the first 20 sites (per pair).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <sstream>
#include <vector>

#include "../tests/cooccurrence/direct_reference.h"
#include "cooccurrence/analyses.h"
#include "cooccurrence/rarefaction.h"
#include "cooccurrence/pool_overlap.h"
#include "driver/data_matrix.h"
#include "services/platform.h"
#include "services/random.h"
#include "services/records.h"
#include "support/memory_io.h"

namespace {

using namespace tavaspir;

constexpr std::int32_t bench_species = 1000;
constexpr std::int32_t bench_sites = 200;

// Species weights exp(2.5 z), z standard normal: a lognormal community with a long
// tail of rare species. Each site draws 2,000 to 5,000 individuals from the weights,
// each weight varied per site by a factor exp(0.7 z).
DataMatrix generated_counts() {
  std::int32_t seed = 13579;
  std::vector<double> weight(bench_species);
  for (double& w : weight) w = std::exp(2.5 * random::normal_deviate(seed));
  DataMatrix m;
  m.species_count = bench_species;
  m.site_count = bench_sites;
  m.cells.assign(static_cast<std::size_t>(bench_species) * bench_sites, 0.0f);
  std::vector<double> cumulative(bench_species);
  for (std::int32_t j = 1; j <= bench_sites; ++j) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < bench_species; ++i) {
      sum += weight[static_cast<std::size_t>(i)] * std::exp(0.7 * random::normal_deviate(seed));
      cumulative[static_cast<std::size_t>(i)] = sum;
    }
    const auto individuals = 2000 + static_cast<std::int32_t>(random::ran_uniform(seed) * 3001.0f);
    for (std::int32_t k = 0; k < individuals; ++k) {
      const double u = static_cast<double>(random::ran_uniform(seed)) * sum;
      const auto pick = std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin();
      m(static_cast<std::int32_t>(std::min<std::ptrdiff_t>(pick, bench_species - 1)) + 1, j) += 1.0f;
    }
  }
  return m;
}

SharedScalars totals_of(const DataMatrix& m) {
  SharedScalars shared;
  for (std::int32_t i = 1; i <= m.species_count; ++i) {
    float row = 0.0f;
    for (std::int32_t j = 1; j <= m.site_count; ++j) {
      const float cell = m(i, j);
      if (cell > 0.0f) {
        row += cell;
        shared.abundance_unit = std::min(shared.abundance_unit, cell);
      }
    }
    if (row > 0.0f) {
      shared.item_total += row;
      ++shared.present_species_count;
    }
  }
  shared.species_pool_size = shared.present_species_count;
  return shared;
}

const DataMatrix& bench_matrix() {
  static const DataMatrix m = generated_counts();
  return m;
}

using NullRun = testing::MemoryIo;

void describe(benchmark::State& state, const DataMatrix& m, const SharedScalars& shared) {
  const cooccurrence::RarefactionPool pool = cooccurrence::rarefaction_pool(m, shared);
  std::vector<std::int32_t> totals = pool.species_totals;
  std::sort(totals.begin(), totals.end());
  state.counters["N"] = pool.individuals;
  state.counters["distinct_totals"] =
      static_cast<double>(std::unique(totals.begin(), totals.end()) - totals.begin());
  state.counters["largest_total"] = totals.back();
}

// The whole analysis "r": table and progress lines into memory.
void BM_RarefactionAnalysis(benchmark::State& state) {
  const DataMatrix& m = bench_matrix();
  const SharedScalars shared = totals_of(m);
  describe(state, m, shared);
  for (auto _ : state) {
    NullRun run;
    cooccurrence::rarefaction_analysis(run.io, m, shared);
    benchmark::DoNotOptimize(run.results.str().size());
  }
}
BENCHMARK(BM_RarefactionAnalysis)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// E_j and D_j of one site by the direct formulas (the whole run: 200 sites).
void BM_RarefactionDirectOneSite(benchmark::State& state) {
  const DataMatrix& m = bench_matrix();
  const SharedScalars shared = totals_of(m);
  const cooccurrence::RarefactionPool pool = cooccurrence::rarefaction_pool(m, shared);
  const std::int32_t n = cooccurrence::site_individuals(m, shared, 1);
  state.counters["n"] = n;
  for (auto _ : state) {
    const cooccurrence::RarefiedSite site = reference::direct_rarefied_site(pool.individuals, pool.species_totals, n);
    benchmark::DoNotOptimize(site.std_dev);
  }
}
BENCHMARK(BM_RarefactionDirectOneSite)->Unit(benchmark::kSecond)->Iterations(1);

// The whole analysis "s" on the 200 sites: heading and 19,900 lines on both channels.
void BM_SpeciesOverlapTest(benchmark::State& state) {
  const DataMatrix& m = bench_matrix();
  const SharedScalars shared = totals_of(m);
  for (auto _ : state) {
    NullRun run;
    cooccurrence::species_overlap_test(run.io, m, shared);
    benchmark::DoNotOptimize(run.results.str().size());
  }
}
BENCHMARK(BM_SpeciesOverlapTest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::vector<std::int32_t> whole_richness(const DataMatrix& m, std::int32_t sites) {
  std::vector<std::int32_t> richness;
  for (std::int32_t j = 1; j <= sites; ++j) {
    std::int32_t s = 0;
    for (std::int32_t i = 1; i <= m.species_count; ++i) s += m(i, j) != 0.0f ? 1 : 0;
    richness.push_back(s);
  }
  return richness;
}

// The overlap expectations alone, shared evaluation, all 19,900 pairs.
void BM_OverlapExpectationsShared(benchmark::State& state) {
  const DataMatrix& m = bench_matrix();
  const std::vector<std::int32_t> richness = whole_richness(m, bench_sites);
  const std::int32_t pool = totals_of(m).present_species_count;
  state.counters["mean_richness"] = static_cast<double>(std::accumulate(richness.begin(), richness.end(), 0)) /
                                    static_cast<double>(richness.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(cooccurrence::overlap_expectations(pool, richness).size());
  }
}
BENCHMARK(BM_OverlapExpectationsShared)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The direct expectations of the 190 pairs of the first 20 sites; per pair, times
// 19,900 pairs, for the whole run.
void BM_OverlapExpectationsDirect20Sites(benchmark::State& state) {
  const DataMatrix& m = bench_matrix();
  const std::vector<std::int32_t> richness = whole_richness(m, 20);
  const std::int32_t pool = totals_of(m).present_species_count;
  for (auto _ : state) {
    for (std::size_t a = 0; a + 1 < richness.size(); ++a) {
      for (std::size_t b = a + 1; b < richness.size(); ++b) {
        benchmark::DoNotOptimize(reference::direct_overlap(pool, richness[a], richness[b], m.species_count).mean);
      }
    }
  }
}
BENCHMARK(BM_OverlapExpectationsDirect20Sites)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
