// The summary of a pair's simulated indices: the fast sort must leave the vector
// exactly as the exchange sort does, NaNs included, and the statistics follow it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "cooccurrence/null_model_reference.h"
#include "cooccurrence/pair_null_model.h"
#include "services/random.h"

namespace tavaspir::cooccurrence {
namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_summary_as_reference(std::vector<float> simulated) {
  std::vector<float> expected_order = simulated;
  reference::exchange_sort(expected_order);
  reference::PairLine expected;
  reference::summarise_pair(simulated, expected);

  const PairSummary summary = summarise_simulated(simulated);
  for (std::size_t k = 0; k < simulated.size(); ++k) ASSERT_TRUE(same_bits(simulated[k], expected_order[k])) << k;
  EXPECT_TRUE(same_bits(summary.mean, expected.mean));
  EXPECT_TRUE(same_bits(summary.sd, expected.sd));
  EXPECT_TRUE(same_bits(summary.skewness, expected.skewness));
  EXPECT_TRUE(same_bits(summary.lower, expected.lower));
  EXPECT_TRUE(same_bits(summary.upper, expected.upper));
}

TEST(PairSummary, SortAndStatisticsEqualTheExchangeSortReference) {
  std::int32_t seed = 2718;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> simulated(1000);
    // Few distinct values, so that ties are many, as with Soerensen indices.
    const int levels = 1 + trial * 3;
    for (float& value : simulated) value = static_cast<float>(reference::draw(seed, levels)) / static_cast<float>(levels);
    if (trial % 4 == 1) simulated[static_cast<std::size_t>(trial)] = std::numeric_limits<float>::quiet_NaN();
    if (trial % 4 == 2) {
      for (int k = 0; k < 1000; k += 97) simulated[static_cast<std::size_t>(k)] = std::numeric_limits<float>::quiet_NaN();
    }
    if (trial % 5 == 3) simulated[500] = std::numeric_limits<float>::infinity();
    SCOPED_TRACE(trial);
    expect_summary_as_reference(simulated);
  }
}

TEST(PairSummary, PercentilesAreThe975thAndThe25thLargest) {
  std::vector<float> simulated(1000);
  for (int k = 0; k < 1000; ++k) simulated[static_cast<std::size_t>(k)] = static_cast<float>(k + 1);  // 1..1000
  const PairSummary summary = summarise_simulated(simulated);
  EXPECT_EQ(summary.lower, 26.0f);   // the 975th largest
  EXPECT_EQ(summary.upper, 976.0f);  // the 25th largest
  EXPECT_EQ(summary.mean, 500.5f);
}

TEST(PairSummary, ConstantIndicesHaveNoSpreadAndNoReplacementOfZero) {
  std::vector<float> simulated(1000, 0.0f);
  const PairSummary summary = summarise_simulated(simulated);
  EXPECT_EQ(summary.mean, 0.0f);
  EXPECT_EQ(summary.sd, 0.0f);
  EXPECT_EQ(summary.skewness, 0.0f);
  // Soerensen indices of a pair that shuffling cannot change (one species at every
  // site), and a Colwell and Futuyma index: sd and skewness exactly 0, never a
  // rounding residue of either sign.
  for (const float index : {0.6f, 10.0f / 12.0f, 0.8f, 4.0f / 7.0f, 0.9162f}) {
    SCOPED_TRACE(index);
    std::vector<float> constant(1000, index);
    const PairSummary same = summarise_simulated(constant);
    EXPECT_EQ(same.sd, 0.0f);
    EXPECT_EQ(same.skewness, 0.0f);
    EXPECT_EQ(same.lower, index);
    EXPECT_EQ(same.upper, index);
  }
}

TEST(PairSummary, ASingleReplicateStandsForBothPoints) {
  std::vector<float> simulated = {0.25f};
  const PairSummary summary = summarise_simulated(simulated);
  EXPECT_EQ(summary.lower, 0.25f);
  EXPECT_EQ(summary.upper, 0.25f);
  EXPECT_EQ(summary.mean, 0.0f);  // a mean of fewer than two values is 0
}

}  // namespace
}  // namespace tavaspir::cooccurrence
