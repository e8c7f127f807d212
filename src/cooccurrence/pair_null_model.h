// The null model that the two pairwise overlap tests share: each replicate shuffles
// the pair's two vectors independently by exchanges of two random positions, and
// the simulated indices of all replicates are summarised by their mean, standard
// deviation, skewness and 2.5 % and 97.5 % points.
#pragma once
#include <cstdint>
#include <span>
#include <utility>

#include "cooccurrence/null_model_draws.h"

namespace tavaspir::cooccurrence {

// `steps` exchange steps on the pair's vectors (both of length m, `range` made for
// m). One step draws p1 and q1 and exchanges first(p1) with first(q1), then draws
// p2 and q2 and exchanges second(p2) with second(q2): four draws in that order.
template <typename Cell>
void exchange_steps(std::span<Cell> first, std::span<Cell> second, std::int32_t steps, DrawStream& draws,
                    const DrawExtent& range) {
  Cell* const w1 = first.data();
  Cell* const w2 = second.data();
  for (std::int32_t step = 0; step < steps; ++step) {
    const std::int32_t p1 = draw(draws, range) - 1;
    const std::int32_t q1 = draw(draws, range) - 1;
    std::swap(w1[p1], w1[q1]);
    const std::int32_t p2 = draw(draws, range) - 1;
    const std::int32_t q2 = draw(draws, range) - 1;
    std::swap(w2[p2], w2[q2]);
  }
}

// The statistics of one pair's simulated indices, as its table line shows them.
struct PairSummary {
  float mean = 0.0f;      // mean of the simulated indices
  float sd = 0.0f;        // their standard deviation (divisor n; no replacement of 0)
  float skewness = 0.0f;  // their skewness, capped at 999
  float lower = 0.0f;     // the 2.5 % point: the 975th largest of 1000
  float upper = 0.0f;     // the 97.5 % point: the 25th largest of 1000
};

// Sorts `simulated` into descending order and summarises it; the running sums of
// the mean, variance and skewness run over the sorted values.
PairSummary summarise_simulated(std::span<float> simulated);

}  // namespace tavaspir::cooccurrence
