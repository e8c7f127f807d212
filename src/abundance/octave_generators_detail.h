// Octave weights of the lognormal, negative binomial and log-series models by
// octaves: one weight per octave J = 1 .. octave_count, from the constants z and X
// alone (no random draws). Private to the octave generators and their tests.
#pragma once
#include <cstdint>
#include <vector>

namespace tavaspir::abundance::detail {

// Each fills `weights` with octave_count values, weights[J - 1] = w_J (none for an
// octave count of 0 or less). A logarithm or exponential outside its domain stops
// the run, in the order in which the weights meet it.
void log_octave_weights(float const_z, float const_x, std::int32_t octave_count, std::vector<double>& weights);
void nbin_octave_weights(float const_z, float const_x, std::int32_t octave_count, std::vector<double>& weights);
void lser_octave_weights(float const_z, float const_x, std::int32_t octave_count, std::vector<double>& weights);

}  // namespace tavaspir::abundance::detail
