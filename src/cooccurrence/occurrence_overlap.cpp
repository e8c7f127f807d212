/*
 * Runs the Soerensen co-occurrence test on every pair of species. Each species becomes a presence
 * vector over the sites, and the observed index, 2 * shared sites / (occupancy1 + occupancy2), is
 * compared against shared.replicate_count replicates. The replicates are made by exchange_steps on
 * the two presence vectors, with positions drawn in 1..sites. A summary line for each pair goes to
 * the console and to the results stream. The seed is kept in a local copy and stored back in
 * shared.ran_seed after each pair that runs replicates.
 */
#include "cooccurrence/occurrence_overlap.h"

#include <cstddef>
#include <vector>

#include "cooccurrence/analyses.h"
#include "cooccurrence/null_model_draws.h"
#include "cooccurrence/pair_null_model.h"

namespace tavaspir::cooccurrence {

namespace {

// 1 where the species' cell is positive (a negative cell counts as absent); the
// number of presences is counted by adding 1.0 in single precision.
float fill_presences(const DataMatrix& data_matrix, std::int32_t species, std::vector<std::uint8_t>& presence) {
  float occupancy = 0.0f;
  for (std::int32_t j = 1; j <= data_matrix.site_count; ++j) {
    const bool present = data_matrix(species, j) > 0.0f;
    presence[static_cast<std::size_t>(j - 1)] = present ? 1 : 0;
    if (present) occupancy += 1.0f;
  }
  return occupancy;
}

}  // namespace

// Example: presences 1,1,0,1 and 0,1,1,1 share 2 sites; with occupancy_sum 6 the index is 2 * 2 /
// 6, about 0.667.
float soerensen_index(std::span<const std::uint8_t> presence1, std::span<const std::uint8_t> presence2,
                      double occupancy_sum) {
  std::int64_t shared_sites = 0;
  // A bitwise AND of two 0/1 bytes is 1 only where both species are present.
  for (std::size_t j = 0; j < presence1.size(); ++j) shared_sites += presence1[j] & presence2[j];
  // A single-precision count stops growing at 2^24, where adding 1.0 no longer changes it.
  constexpr std::int64_t count_limit = std::int64_t{1} << 24;
  const float both = shared_sites < count_limit ? static_cast<float>(shared_sites) : static_cast<float>(count_limit);
  return static_cast<float>(2.0 * static_cast<double>(both) / occupancy_sum);
}

void occurrence_overlap_test(records::RunIo& io, const DataMatrix& data_matrix, SharedScalars& shared) {
  static const records::Layout heading = records::parse_layout("(2(A3,TR1),2(A4,TR1),6(A9,TR1))");
  static const records::Layout pair_line = records::parse_layout("(I3,TR1,I3,TR1,I4,TR1,I4,TR1,6(F9.5,TR1))");
  const std::initializer_list<records::FixedItem> heading_items = {
      "Var1", "Var2", "Spec1", "Spec2", "Soerensen", " Simulated", " StDevSim", " Skewness", "     2.5%", "    97.5%"};
  records::fixed_write(io.console, heading, heading_items);
  records::fixed_write(io.results, heading, heading_items);

  const std::int32_t species = data_matrix.species_count;
  const std::int32_t sites = data_matrix.site_count;
  const auto site_size = static_cast<std::size_t>(sites > 0 ? sites : 0);
  std::vector<std::uint8_t> presence1(site_size);
  std::vector<std::uint8_t> presence2(site_size);
  std::vector<float> simulated(static_cast<std::size_t>(shared.replicate_count > 0 ? shared.replicate_count : 0));
  auto seed = static_cast<std::uint32_t>(shared.ran_seed);
  const DrawExtent range = draw_extent(sites);

  // Each pair i1 < i2 is taken once and always gets a line, including pairs in which both species
  // are absent everywhere.
  for (std::int32_t i1 = 1; i1 < species; ++i1) {
    for (std::int32_t i2 = i1 + 1; i2 <= species; ++i2) {
      // Both presence vectors are rebuilt from the data for every pair, because the previous
      // pair's replicates ran exchange_steps on them.
      const float occupancy1 = fill_presences(data_matrix, i1, presence1);
      const float occupancy2 = fill_presences(data_matrix, i2, presence2);
      // The single-precision counts are truncated to whole numbers for the I4 fields of the line.
      const auto whole1 = static_cast<std::int32_t>(occupancy1);
      const auto whole2 = static_cast<std::int32_t>(occupancy2);
      // The sum is formed in double from the data's counts and reused as the denominator of every
      // replicate's index.
      const double occupancy_sum = static_cast<double>(occupancy1) + static_cast<double>(occupancy2);
      if (occupancy_sum == 0.0) {
        // Two species found nowhere: the index is undefined, no replicates are run
        // and the line shows 0 for the index and every statistic.
        const std::initializer_list<records::FixedItem> items = {
            i1, i2, whole1, whole2, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        records::fixed_write(io.console, pair_line, items);
        records::fixed_write(io.results, pair_line, items);
        continue;
      }
      const float observed = soerensen_index(presence1, presence2, occupancy_sum);
      // The vectors are not reset between replicates, so each replicate continues from the
      // arrangement the previous one left.
      for (float& value : simulated) {
        exchange_steps<std::uint8_t>(presence1, presence2, shared.swap_count, seed, range);
        value = soerensen_index(presence1, presence2, occupancy_sum);
      }
      shared.ran_seed = static_cast<std::int32_t>(seed);
      const PairSummary summary = summarise_simulated(simulated);
      const std::initializer_list<records::FixedItem> items = {
          i1, i2, whole1, whole2, observed, summary.mean, summary.sd, summary.skewness, summary.lower, summary.upper};
      records::fixed_write(io.console, pair_line, items);
      records::fixed_write(io.results, pair_line, items);
    }
  }
}

}  // namespace tavaspir::cooccurrence
