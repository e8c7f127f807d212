#include "cooccurrence/pair_null_model.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "cooccurrence/column_statistics.h"
#include "services/math_functions.h"
#include "services/random.h"

namespace tavaspir::cooccurrence {

namespace {

// The exchange sort of sort_descending, by a faster sort where that gives the same
// vector: without NaNs its result is the values in descending order, and equal
// values are indistinguishable (an index is never -0). A NaN never takes part in
// an exchange of sort_descending, so with one the exchange sort itself runs.
void sort_simulated(std::span<float> simulated) {
  if (std::any_of(simulated.begin(), simulated.end(), [](float value) { return std::isnan(value); })) {
    random::sort_descending(simulated);
  } else {
    std::sort(simulated.begin(), simulated.end(), std::greater<float>());
  }
}

}  // namespace

PairSummary summarise_simulated(std::span<float> simulated) {
  sort_simulated(simulated);
  const auto n = static_cast<std::int32_t>(simulated.size());

  // Percentile positions by truncation, the factors held in single precision:
  // 25 and 975 of 1000.
  auto lo = static_cast<std::int32_t>(static_cast<double>(n) * static_cast<double>(0.025f));
  auto hi = static_cast<std::int32_t>(static_cast<double>(n) * static_cast<double>(0.975f));
  if (lo < 1) lo = 1;
  if (hi > n) hi = n;

  PairSummary summary;
  summary.mean = sample_mean(simulated);
  const float variance = sample_variance(simulated);
  summary.skewness = sample_skewness(simulated);
  summary.sd = variance > 0.0f ? static_cast<float>(math::math_sqrt(variance)) : variance;
  if (n >= 1) {
    // With a single replicate hi is 0: its one value stands for both points.
    summary.lower = simulated[static_cast<std::size_t>((hi < 1 ? 1 : hi) - 1)];
    summary.upper = simulated[static_cast<std::size_t>((lo > n ? n : lo) - 1)];
  }
  return summary;
}

}  // namespace tavaspir::cooccurrence
