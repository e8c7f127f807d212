// Octave generators: the lognormal ("log"), negative binomial ("nbin") and
// log-series ("lser") models by octaves. Each model gives one weight per octave
// (class of doubling abundance); the weights become a whole number of species per
// octave, and every species gets a random abundance inside its octave.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "abundance/generators.h"
#include "abundance/octave_generators_detail.h"
#include "services/math_functions.h"
#include "services/random.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace detail {

namespace {

double power_of_two(std::int32_t j) { return std::ldexp(1.0, j); }

// Octaves up to this one take the negative binomial terms one abundance at a time.
constexpr std::int32_t nbin_last_exact_octave = 12;
// Octaves up to this one take the log-series terms one abundance at a time.
constexpr std::int32_t lser_last_exact_octave = 16;

}  // namespace

void log_octave_weights(float const_z, float const_x, std::int32_t octave_count, std::vector<double>& weights) {
  // Lognormal over octaves with its mode at octave X and spread a = z (Preston 1948):
  // w_J = exp(-(a^2) (J - X)^2), cut to 0 below e^-36.
  weights.assign(octave_count > 0 ? static_cast<std::size_t>(octave_count) : 0, 0.0);
  const double z = const_z;
  const double x = const_x;
  for (std::int32_t j = 1; j <= octave_count; ++j) {
    const double d = static_cast<double>(j) - x;
    const double e = -(z * z) * (d * d);
    weights[static_cast<std::size_t>(j - 1)] = e < -36.0 ? 0.0 : math::math_exp(e);
  }
}

void nbin_octave_weights(float const_z, float const_x, std::int32_t octave_count, std::vector<double>& weights) {
  // Zero-truncated negative binomial with constants k = z and X (Anscombe 1950):
  // P(n) = Gamma(n + k) / (Gamma(k) n!) X^n (X + 1)^-(n + k) / (1 - (X + 1)^-k),
  // here with the truncation term (X + 1)^-n of each abundance, summed over the
  // abundances of each octave.
  weights.assign(octave_count > 0 ? static_cast<std::size_t>(octave_count) : 0, 0.0);
  const double z = const_z;
  const double x = const_x;

  // Octaves 1 to 12, abundances 2^(J-1) .. 2^J - 1 one by one. Both sums of
  // logarithms run over i in increasing order from 0, so carrying them from one
  // abundance to the next adds exactly the same terms in the same order as
  // forming them afresh for every abundance: the results are bit-identical.
  double rising_sum = 0.0;     // ln(2 + z - 1) + ... + ln(n + z - 1)
  double factorial_sum = 0.0;  // ln 1 + ... + ln n
  std::int32_t summed_to = 0;  // n of the two sums
  const std::int32_t exact_octaves = octave_count < nbin_last_exact_octave ? octave_count : nbin_last_exact_octave;
  for (std::int32_t j = 1; j <= exact_octaves; ++j) {
    double w = 0.0;
    const std::int32_t first = std::int32_t{1} << (j - 1);
    const std::int32_t last = (std::int32_t{1} << j) - 1;
    for (std::int32_t n = first; n <= last; ++n) {
      const double nd = static_cast<double>(n);
      double q = 0.0;
      if (nd * math::math_log(x + 1.0) < 30.0) q = math::real_power(x + 1.0, -nd);
      while (summed_to < n) {
        ++summed_to;
        if (summed_to >= 2) rising_sum += math::math_log(static_cast<double>(summed_to) + z - 1.0);
        factorial_sum += math::math_log(static_cast<double>(summed_to));
      }
      // The logarithms are taken one statement at a time, so that a stop always
      // names the first one that fails.
      const double log_x = math::math_log(x);
      const double log_x1 = math::math_log(x + 1.0);
      const double log_truncation = math::math_log(1.0 - static_cast<double>(static_cast<float>(q)));
      const double l = rising_sum - factorial_sum + nd * log_x - (nd + z) * log_x1 - log_truncation;
      if (l > -30.0 && l < 30.0) w += math::math_exp(l);
    }
    weights[static_cast<std::size_t>(j - 1)] = w;
  }

  // Octaves 13 and above: Stirling's approximation of the log-gamma terms at the
  // octave numbers, with the bounds 2^J and 2^(J+1).
  const auto stirling = [](double v) {
    const double log_v = math::math_log(v);
    return static_cast<double>(static_cast<float>(v + 0.5)) * log_v - static_cast<double>(0.4343f) * v +
           static_cast<double>(0.3991f);
  };
  for (std::int32_t j = nbin_last_exact_octave + 1; j <= octave_count; ++j) {
    const double jd = static_cast<double>(j);
    const double lower = power_of_two(j);
    const double upper = power_of_two(j + 1);
    const double st_lower_z = stirling(jd + z);
    const double st_lower = stirling(jd);
    const double log_x = math::math_log(x);
    const double log_x1 = math::math_log(x + 1.0);
    const double tl = st_lower_z - st_lower + lower * log_x - (lower + z) * log_x1;
    const double st_upper_z = stirling(jd + 1.0 + z);
    const double st_upper = stirling(jd + 1.0);
    const double tu = st_upper_z - st_upper + upper * log_x - (upper + z) * log_x1;
    const double exp_tl = math::math_exp(tl);
    const double exp_tu = math::math_exp(tu);
    double w = (exp_tl - exp_tu) * (upper - lower) / 2.0;
    if (w < 0.0 || std::isnan(w)) w = 0.0;
    weights[static_cast<std::size_t>(j - 1)] = w;
  }
}

void lser_octave_weights(float const_z, float const_x, std::int32_t octave_count, std::vector<double>& weights) {
  // Log-series of Fisher, Corbet and Williams (1943): alpha X^n / n species of
  // abundance n, alpha = z, summed over the abundances of each octave.
  weights.assign(octave_count > 0 ? static_cast<std::size_t>(octave_count) : 0, 0.0);
  const double z = const_z;
  const double x = const_x;
  if (octave_count >= 1) weights[0] = x * z;

  // Octaves 2 to 16: abundances 2^(J-2) + 1 .. 2^(J-1) - 1 (octave 2 has none, so
  // the logarithms of z and X are first needed in octave 3).
  double log_z = 0.0;
  double log_x = 0.0;
  if (octave_count >= 3) {
    log_z = static_cast<double>(static_cast<float>(math::math_log(z)));
    log_x = math::math_log(x);
  }
  const std::int32_t exact_octaves = octave_count < lser_last_exact_octave ? octave_count : lser_last_exact_octave;
  for (std::int32_t j = 2; j <= exact_octaves; ++j) {
    double w = 0.0;
    const std::int32_t first = (std::int32_t{1} << (j - 2)) + 1;
    const std::int32_t last = (std::int32_t{1} << (j - 1)) - 1;
    for (std::int32_t n = first; n <= last; ++n) {
      const double nd = static_cast<double>(n);
      w += math::math_exp(log_z - math::math_log(nd) + nd * log_x);
    }
    weights[static_cast<std::size_t>(j - 1)] = w;
  }

  // Octaves 17 and above: the difference of the terms at the bounds 2^(J-1) + 1
  // and 2^J, times half the width of the octave.
  if (octave_count > lser_last_exact_octave) {
    const float a = static_cast<float>(math::math_log(z));
    const float c = static_cast<float>(math::math_log(x));
    for (std::int32_t j = lser_last_exact_octave + 1; j <= octave_count; ++j) {
      const double m = power_of_two(j - 1) + 1.0;
      const double big_m = power_of_two(j);
      const double lo = math::math_exp(static_cast<double>(static_cast<float>(m * c + a)) - math::math_log(m));
      const double hi = math::math_exp(static_cast<double>(static_cast<float>(big_m * c + a)) - math::math_log(big_m));
      double w = (hi - lo) * (power_of_two(j) - power_of_two(j - 1)) / 2.0;
      if (w < 0.0 || std::isnan(w)) w = 0.0;
      weights[static_cast<std::size_t>(j - 1)] = w;
    }
  }
}

}  // namespace detail

namespace {

enum class OctaveModel { log, nbin, lser };

GeneratorError layout1(const char* message) { return GeneratorError{message, 1}; }

// The weights of the current model, constants and octave count: computed once and
// reused while none of them changes (the same weights every replicate would give).
const std::vector<double>& current_weights(AbundanceState& state, OctaveModel model) {
  OctaveWeightCache& cache = state.octave_weights;
  const float z = state.catalogue.const_z;
  const float x = state.catalogue.const_x;
  const bool same = cache.valid && cache.model_code == state.catalogue.model_code &&
                    std::bit_cast<std::uint32_t>(cache.const_z) == std::bit_cast<std::uint32_t>(z) &&
                    std::bit_cast<std::uint32_t>(cache.const_x) == std::bit_cast<std::uint32_t>(x) &&
                    cache.octave_count == state.octave_count;
  if (same) return cache.weights;
  cache.valid = false;
  switch (model) {
    case OctaveModel::log: detail::log_octave_weights(z, x, state.octave_count, cache.weights); break;
    case OctaveModel::nbin: detail::nbin_octave_weights(z, x, state.octave_count, cache.weights); break;
    case OctaveModel::lser: detail::lser_octave_weights(z, x, state.octave_count, cache.weights); break;
  }
  cache.model_code = state.catalogue.model_code;
  cache.const_z = z;
  cache.const_x = x;
  cache.octave_count = state.octave_count;
  cache.valid = true;
  return cache.weights;
}

// Species of one octave: the octave's share of max_species, rounded half away
// from zero; a share of 0 or less (or not a number) places none.
std::int64_t octave_share(std::int32_t max_species, double weight, double sum) {
  const double count = random::round_half_away(static_cast<double>(max_species) * (weight / sum));
  if (!(count > 0.0)) return 0;
  constexpr double beyond_any_column = 4294967296.0;  // keeps the sum of the counts in range
  return static_cast<std::int64_t>(count < beyond_any_column ? count : beyond_any_column);
}

// The shared pattern of the three models: species per octave from the weights,
// then each species placed inside its octave and ranked in at once.
GeneratorResult octave_generator(AbundanceState& state, OctaveModel model) {
  const std::vector<double>& weights = current_weights(state, model);
  WorkTables& tables = state.tables;
  const std::int32_t octave_count = state.octave_count;
  const std::int32_t r = state.current_replicate;

  // The weights stand in rank_work as the model's scratch vector ("nbin" and "lser"
  // clear the whole vector first).
  if (model != OctaveModel::log) std::fill(tables.rank_work.begin(), tables.rank_work.end(), 0.0);
  for (std::int32_t j = 1; j <= octave_count && j <= static_cast<std::int32_t>(tables.rank_work.size()); ++j) {
    tables.work(j) = weights[static_cast<std::size_t>(j - 1)];
  }

  double sum = 0.0;
  for (std::int32_t j = 1; j <= octave_count; ++j) sum += weights[static_cast<std::size_t>(j - 1)];
  state.assemblage_row = 0;
  if (octave_count >= 1 && !(sum > 0.0)) return layout1("Total species number is 0 ");

  // The rounded shares can add up to a few species more than max_species; every
  // one of them needs a row of the replicate column.
  std::int64_t total = 0;
  for (std::int32_t j = 1; j <= octave_count; ++j) {
    total += octave_share(state.max_species, weights[static_cast<std::size_t>(j - 1)], sum);
  }
  if (total > tables.species_dim) return layout1("Species of the octaves exceed the rows of the model assemblage ");

  const ModelCode& code = state.catalogue.model_code;
  std::int32_t& seed = state.model_seed;
  for (std::int32_t j = 1; j <= octave_count; ++j) {
    const double weight = weights[static_cast<std::size_t>(j - 1)];
    const auto species = static_cast<std::int32_t>(octave_share(state.max_species, weight, sum));
    // The counts are only needed while the octave is filled; a column that spans
    // more octaves than octave_species holds keeps the rest here alone.
    if (j <= tables.octave_rows) tables.octave_species_at(j, r) = species;
    const double octave_scale = std::ldexp(1.0, j);
    for (std::int32_t s = 1; s <= species; ++s) {
      double abundance = 0.0;
      if (model == OctaveModel::lser) {
        // Two draws are taken and not used, the third places the species in [0, 2^J).
        random::ran_uniform(seed);
        random::ran_uniform(seed);
        abundance = octave_scale * static_cast<double>(random::ran_uniform(seed));
      } else {
        // u1 to the power 1/u2 lies in [0, 1): the species lies in [2^J, 2^(J+1)).
        // A first draw of 0 (one in 2^24) has no logarithm; it takes the power's
        // value 0 instead of stopping the run, which long fits would otherwise meet.
        const double u1 = random::ran_uniform(seed);
        const double u2 = random::ran_uniform(seed);
        const double t = u1 == 0.0 ? 0.0 : math::math_exp(math::math_log(u1) / u2);
        abundance = octave_scale * (t + 1.0);
      }
      ++state.assemblage_row;
      tables.assemblage(state.assemblage_row, r) = abundance;
      if (state.assemblage_row > 1) rerank_column(code, tables, 1, state.assemblage_row, r);
    }
  }
  return std::nullopt;
}

}  // namespace

GeneratorResult generate_log(AbundanceState& state, records::RunIo&) {
  return octave_generator(state, OctaveModel::log);
}

GeneratorResult generate_nbin(AbundanceState& state, records::RunIo&) {
  return octave_generator(state, OctaveModel::nbin);
}

GeneratorResult generate_lser(AbundanceState& state, records::RunIo&) {
  return octave_generator(state, OctaveModel::lser);
}

}  // namespace tavaspir::abundance
