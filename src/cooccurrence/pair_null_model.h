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
// m), drawing from `seed` (the ran_seed chain). One step draws p1 and q1 and
// exchanges first(p1) with first(q1), then draws p2 and q2 and exchanges second(p2)
// with second(q2): four draws in that order.
template <typename Cell>
void exchange_steps(std::span<Cell> first, std::span<Cell> second, std::int32_t steps, std::uint32_t& seed,
                    const DrawExtent& range) {
  constexpr std::int32_t steps_per_chunk = DrawStream::block / 4;
  Cell* const w1 = first.data();
  Cell* const w2 = second.data();
  std::int32_t positions[4 * steps_per_chunk];
  for (std::int32_t done = 0; done < steps;) {
    const std::int32_t chunk = steps - done < steps_per_chunk ? steps - done : steps_per_chunk;
    draw_positions(seed, range, positions, 4 * chunk);
    for (std::int32_t step = 0; step < chunk; ++step) {
      const std::int32_t* p = positions + 4 * step;
      std::swap(w1[p[0] - 1], w1[p[1] - 1]);
      std::swap(w2[p[2] - 1], w2[p[3] - 1]);
    }
    done += chunk;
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
