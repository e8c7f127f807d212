/*
 * Runs the Colwell and Futuyma test on every pair of sites and writes one fixed-format line per
 * compared pair, to the console and to the results stream. Site totals are taken once from the
 * data. Each pair's two columns are turned into proportions, the observed overlap is measured, and
 * shared.replicate_count replicates are made by exchange_steps on the two proportion vectors, with
 * positions drawn in 1..species. The seed is kept in a local copy and stored back in
 * shared.ran_seed after each pair, so one chain runs on through all the pairs.
 */
#include "cooccurrence/colwell_futuyma.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cooccurrence/analyses.h"
#include "cooccurrence/column_statistics.h"
#include "cooccurrence/null_model_draws.h"
#include "cooccurrence/pair_null_model.h"

namespace tavaspir::cooccurrence {

// Example: shares {0.5, 0.5, 0} and {0, 0.5, 0.5} give s = 1 and an overlap of 0.5; identical
// vectors give 1, and vectors with no species in common give 0.
float colwell_futuyma_overlap(std::span<const float> share1, std::span<const float> share2) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < share1.size(); ++i) {
    const auto difference = static_cast<float>(static_cast<double>(share1[i]) - static_cast<double>(share2[i]));
    sum = static_cast<float>(static_cast<double>(sum) + std::fabs(static_cast<double>(difference)));
  }
  return static_cast<float>(1.0 - 0.5 * static_cast<double>(sum));
}

void colwell_futuyma_test(records::RunIo& io, const DataMatrix& data_matrix, SharedScalars& shared) {
  // The static layouts are parsed once, on the first call, and reused by later calls.
  static const records::Layout heading = records::parse_layout("(2(A3,TR1),6(A9,TR1))");
  static const records::Layout pair_line = records::parse_layout("(I3,TR1,I3,TR1,6(F9.5,TR1))");
  const std::initializer_list<records::FixedItem> heading_items = {
      "Var1", "Var2", "    Data", " Simulated", " StDevSim", " Skewness", "     2.5%", "    97.5%"};
  records::fixed_write(io.console, heading, heading_items);
  records::fixed_write(io.results, heading, heading_items);

  const std::int32_t species = data_matrix.species_count;
  const std::int32_t sites = data_matrix.site_count;
  const auto species_size = static_cast<std::size_t>(species > 0 ? species : 0);

  // The shuffles keep each column's values, so the data's totals serve every replicate.
  std::vector<float> totals(static_cast<std::size_t>(sites > 0 ? sites : 0));
  // Each total is a single-precision running sum in species order, so it equals the value
  // column_total gives anywhere else.
  for (std::int32_t j = 1; j <= sites; ++j) totals[static_cast<std::size_t>(j - 1)] = column_total(data_matrix.cells, species, j);

  // Each site's values are shuffled as their proportions of the site total: the
  // proportion at a position is the same whether it is taken before or after the
  // value was moved there, and the division is done once per pair.
  std::vector<float> share1(species_size);
  std::vector<float> share2(species_size);
  std::vector<float> simulated(static_cast<std::size_t>(shared.replicate_count > 0 ? shared.replicate_count : 0));
  auto seed = static_cast<std::uint32_t>(shared.ran_seed);
  const DrawExtent range = draw_extent(species);

  // Each unordered pair j1 < j2 is visited once, in row order. A pair that has an empty site
  // writes no line at all, so the output can have fewer lines than pairs.
  for (std::int32_t j1 = 1; j1 < sites; ++j1) {
    for (std::int32_t j2 = j1 + 1; j2 <= sites; ++j2) {
      const float total1 = totals[static_cast<std::size_t>(j1 - 1)];
      const float total2 = totals[static_cast<std::size_t>(j2 - 1)];
      if (total1 <= 0.0f || total2 <= 0.0f) continue;  // an empty site has no proportions
      const float* column1 = data_matrix.column(j1);
      const float* column2 = data_matrix.column(j2);
      for (std::size_t i = 0; i < species_size; ++i) {
        share1[i] = static_cast<float>(static_cast<double>(column1[i]) / static_cast<double>(total1));
        share2[i] = static_cast<float>(static_cast<double>(column2[i]) / static_cast<double>(total2));
      }
      const float observed = colwell_futuyma_overlap(share1, share2);
      // The shares are filled once per pair and not refilled here, so each replicate starts from
      // the vectors the previous exchange_steps call left.
      for (float& value : simulated) {
        exchange_steps<float>(share1, share2, shared.swap_count, seed, range);
        value = colwell_futuyma_overlap(share1, share2);
      }
      shared.ran_seed = static_cast<std::int32_t>(seed);
      const PairSummary summary = summarise_simulated(simulated);
      const std::initializer_list<records::FixedItem> items = {
          j1, j2, observed, summary.mean, summary.sd, summary.skewness, summary.lower, summary.upper};
      records::fixed_write(io.console, pair_line, items);
      records::fixed_write(io.results, pair_line, items);
    }
  }
}

}  // namespace tavaspir::cooccurrence
