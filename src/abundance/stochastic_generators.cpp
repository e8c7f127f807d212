// Stochastic and urn generators ("norm", "hub", "kfac", "rw", "bro") and the two
// routines that keep a replicate column in descending order, shared with the
// octave and sequential generators.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "abundance/generators.h"
#include "services/constants.h"
#include "services/math_functions.h"
#include "services/random.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// The models that split row k in two: their reduced row k may need to move down.
bool splits_row(std::string_view model_code) {
  return text::text_equal(model_code, "ranf") || text::text_equal(model_code, "ddec") ||
         text::text_equal(model_code, "sug") || text::text_equal(model_code, "pow");
}

}  // namespace

void rerank_column(std::string_view model_code, WorkTables& tables, std::int32_t k, std::int32_t b,
                   std::int32_t r) {
  // The passes compare and exchange neighbours exactly as written below in words;
  // the value being carried is kept in `moving` and written once per position,
  // which gives the same column as exchanging in memory.
  double* a = tables.assemblage_column(r);  // a[i - 1] is row i
  std::int32_t lower = 1;
  if (splits_row(model_code)) {
    // Forward pass, i = k .. b-1: if row i+1 is larger than row i, exchange them.
    // The reduced row k sinks past every larger row below it.
    if (k <= b - 1) {
      double moving = a[k - 1];  // the value now in row i
      for (std::int32_t i = k; i <= b - 1; ++i) {
        const double next = a[i];
        if (next > moving) {
          a[i - 1] = next;
        } else {
          a[i - 1] = moving;
          moving = next;
        }
      }
      a[b - 1] = moving;
    }
    lower = k;
  }
  // Backward pass, i = b .. lower+1: if row i-1 is smaller than row i, exchange
  // them. The new row b rises past every smaller row above it; equal neighbours
  // stay, so ties keep their order of arrival. The pass runs to its end.
  if (b >= lower + 1) {
    double moving = a[b - 1];  // the value now in row i
    for (std::int32_t i = b; i >= lower + 1; --i) {
      const double above = a[i - 2];
      if (above < moving) {
        a[i - 1] = above;
      } else {
        a[i - 1] = moving;
        moving = above;
      }
    }
    a[lower - 1] = moving;
  }
}

void sort_assemblage_column(WorkTables& tables, std::int32_t n, std::int32_t r) {
  double* a = tables.assemblage_column(r);
  // Exchange sort into descending order; equal values are never exchanged.
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i + 1; j <= n; ++j) {
      if (a[j - 1] > a[i - 1]) std::swap(a[i - 1], a[j - 1]);
    }
  }
}

namespace {

GeneratorError layout1(const char* message) { return GeneratorError{message, 1}; }

// Rows S of a replicate column that a generator is about to write must exist.
bool rows_fit(const WorkTables& tables, std::int32_t rows) { return rows <= tables.species_dim; }

constexpr const char* rows_exceeded = "Species number exceeds the rows of the model assemblage ";
constexpr const char* no_ceiling = "Ceiling of the random walk could not be drawn ";

// One ceiling of the random walk: exp((0.25 N + 0.5) s), times `scale`, drawn
// again while it lies outside [t, D]. Fails after too many rejected draws.
bool draw_ceiling(std::int32_t& seed, float s, double scale, bool scaled, double t, double d, double& ceiling) {
  for (std::int32_t failed = 0; failed < constants::max_failed_draws; ++failed) {
    double c = math::math_exp((0.25 * random::normal_deviate(seed) + 0.5) * static_cast<double>(s));
    if (scaled) c = scale * c;
    if (!(c > d) && !(c < t)) {
      ceiling = c;
      return true;
    }
  }
  return false;
}

}  // namespace

GeneratorResult generate_norm(AbundanceState& state, records::RunIo&) {
  // Stochastic normal (X = 0) or lognormal (X = 2) abundances, or the logarithms of
  // shifted normal ones (X = 1): S + 1 deviates scaled by z; X = 0 and 1 shift them
  // by the least of the deviates other than row 1's.
  const std::int32_t s = state.max_species;
  const std::int32_t r = state.current_replicate;
  if (!rows_fit(state.tables, s)) return layout1(rows_exceeded);
  WorkTables& tables = state.tables;
  double* a = tables.assemblage_column(r);  // a[b - 1] is row b
  const double z = state.catalogue.const_z;
  const float x = state.catalogue.const_x;
  std::int32_t& seed = state.model_seed;

  for (std::int32_t b = 1; b <= s; ++b) a[b - 1] = random::normal_deviate(seed) * z;
  double m = random::normal_deviate(seed) * z;
  if (x != 2.0f) {
    // Row 1 takes no part: m ends as the least of its own value and rows 2..S.
    for (std::int32_t j = 2; j <= s; ++j) {
      if (a[j - 1] < m) {
        const double t = a[j - 1];
        a[j - 1] = m;
        m = t;
      }
    }
  }
  // Smallest difference above which a shifted value has a logarithm taken.
  constexpr double log_threshold = 1.0000005462579756e-16;
  for (std::int32_t b = 1; b <= s; ++b) {
    double& v = a[b - 1];
    if (x == 0.0f) {
      v = v - m + 1.0;
    } else if (x == 1.0f) {
      v = v - m > log_threshold ? math::math_log(v - m + 1.0) : 0.0;
    } else if (x == 2.0f) {
      v = (v > -36.0 && v < 36.0) ? math::math_exp(v) : 0.0;
    }
    if (b >= 2) rerank_column(state.catalogue.model_code, tables, 1, b, r);
  }
  return std::nullopt;
}

GeneratorResult generate_hub(AbundanceState& state, records::RunIo&) {
  // Neutral urn of the Hubbell (2001) model, after Ewens (1972): individual i
  // founds a new species with probability theta i^-X / (i + theta - 1), else it
  // joins a species chosen in proportion to its abundance.
  WorkTables& tables = state.tables;
  const std::int32_t r = state.current_replicate;
  double* a = tables.assemblage_column(r);  // a[b - 1] is species b
  std::int32_t& seed = state.model_seed;
  const float x = state.catalogue.const_x;

  // The individuals J are the column total as a count.
  const double individuals = state.max_density_difference;
  if (!(individuals < 2147483648.0) || !(individuals > -2147483649.0)) {
    return layout1("Column total for the urn not within 2 to 2147483647 ");
  }
  const auto j_total = static_cast<std::int32_t>(individuals);

  // Too few species raise z while it is within its range: the typed end, or for the
  // default range (minimum 999) the default end of "hub", 1000.
  const float z_bound = state.catalogue.const_z_min == 999.0f ? 1000.0f : state.catalogue.const_z_max;
  const std::int32_t limit = state.hubbell_species_limit;

  if (!rows_fit(tables, 1)) return layout1(rows_exceeded);
  for (;;) {
    const double z = state.catalogue.const_z;
    std::int32_t b = 1;
    a[0] = 1.0;
    for (std::int32_t i = 2; i <= j_total; ++i) {
      const double id = static_cast<double>(i);
      const double p = z * math::real_power(id, -static_cast<double>(x)) / (id + z - 1.0);
      const double u = random::ran_uniform(seed);
      if (p > u) {
        ++b;
        if (b > limit) return GeneratorError{"Species number of model larger than predefined", 3};
        if (!rows_fit(tables, b)) return layout1(rows_exceeded);
        a[b - 1] = 1.0;
        continue;
      }
      // The species whose share of the i - 1 individuals so far first passes u.
      const double placed = id - 1.0;
      double c = 0.0;
      std::int32_t chosen = b;  // the partial sums end at 1 up to rounding
      for (std::int32_t k = 1; k <= b; ++k) {
        c += a[k - 1] / placed;
        if (u < c) {
          chosen = k;
          break;
        }
      }
      // The column is descending and one count rises by one: raising the first
      // of its run of equal counts instead gives exactly the sorted column.
      std::int32_t first = chosen;
      while (first > 1 && a[first - 2] == a[chosen - 1]) --first;
      a[first - 1] += 1.0;
    }
    if (b >= 5) {
      state.max_species = b;
      return std::nullopt;
    }
    if (state.catalogue.const_z > z_bound) return layout1("Total species number is too low ");
    const float raised = state.catalogue.const_z + 1.0f;
    // From 2^24 on adding 1 leaves z as it is: the attempts would not end.
    if (!(raised > state.catalogue.const_z)) return layout1("Constant z of the urn can no longer be raised ");
    state.catalogue.const_z = raised;
    for (std::int32_t k = 1; k <= b; ++k) a[k - 1] = 0.0;
  }
}

GeneratorResult generate_kfac(AbundanceState& state, records::RunIo&) {
  // k-factor model: each abundance is the product of k uniform factors, k fixed
  // (X = 999), uniform in 1..z+1 (X = 0) or from a normal spread X around the middle.
  const std::int32_t s = state.max_species;
  const std::int32_t r = state.current_replicate;
  if (!rows_fit(state.tables, s)) return layout1(rows_exceeded);
  WorkTables& tables = state.tables;
  double* a = tables.assemblage_column(r);
  const double z = state.catalogue.const_z;
  const float x = state.catalogue.const_x;
  std::int32_t& seed = state.model_seed;
  constexpr double count_limit = 2147483647.0;
  constexpr double t_limit = 0.99999f;

  for (std::int32_t b = 1; b <= s; ++b) {
    double k_real = 0.0;  // k before it becomes a count
    if (x == 999.0f) {
      k_real = std::trunc(z + 1.0);
    } else if (x == 0.0f) {
      k_real = std::trunc(z * static_cast<double>(random::ran_uniform(seed))) + 1.0;
    } else {
      const double k_max = std::trunc(z + 1.0);
      bool drawn = false;
      for (std::int32_t failed = 0; failed < constants::max_failed_draws; ++failed) {
        const double t = 0.5 + static_cast<double>(x) * random::normal_deviate(seed);
        if (t < 0.0 || t > t_limit) continue;
        const double k = std::trunc(k_max * t) + 1.0;
        if (k > k_max) continue;
        k_real = k;
        drawn = true;
        break;
      }
      if (!drawn) return layout1("Number of k-factors could not be drawn ");
    }
    if (!(k_real <= count_limit)) return layout1("Number of k-factors too large for a count ");
    const auto k = k_real < 0.0 ? std::int32_t{0} : static_cast<std::int32_t>(k_real);
    double v = 1.0;
    for (std::int32_t f = 1; f <= k; ++f) v = static_cast<double>(random::ran_uniform(seed)) * v;
    a[b - 1] = v;
    if (b >= 2) rerank_column(state.catalogue.model_code, tables, k, b, r);
  }
  return std::nullopt;
}

GeneratorResult generate_rw(AbundanceState& state, records::RunIo&) {
  // Random walk of abundances under lognormal ceilings: each species walks for
  // 200 steps of as many normal sub-steps as its ceiling, is pushed back below the
  // ceiling when it passes it, and after an extinction restarts under a new ceiling.
  const std::int32_t s = state.max_species;
  const std::int32_t r = state.current_replicate;
  WorkTables& tables = state.tables;
  if (!rows_fit(tables, s) || s > static_cast<std::int32_t>(tables.rank_aux.size())) return layout1(rows_exceeded);
  double* a = tables.assemblage_column(r);
  double* ceiling = tables.rank_aux.data();  // ceiling[b - 1] is the ceiling of species b
  const float x = state.catalogue.const_x;
  const double xd = x;
  const double d = state.max_density_difference;
  const float scale_s = static_cast<float>(static_cast<double>(state.catalogue.const_z) / 0.75);
  const double y = state.const_y;
  std::int32_t& seed = state.model_seed;
  const bool fractional = x > 0.0f && x < 1.0f;  // X in (0, 1): ceilings are rescaled

  double t = x >= 1.0f ? xd : 1.0;
  double m = 1.0;
  for (std::int32_t b = 1; b <= s; ++b) {
    double c = 0.0;
    if (!draw_ceiling(seed, scale_s, 1.0, false, t, d, c)) return layout1(no_ceiling);
    if (fractional && xd * c < m) m = xd * c;
    ceiling[b - 1] = c;
  }
  if (fractional) t = 1.0 / m;

  // The walk takes as many sub-steps per step as the rounded ceiling, and its cost
  // grows with them: a small X in (0, 1) or a large z makes ceilings of millions.
  // Their total for the ceilings drawn so far is known before the first sub-step;
  // a replicate beyond the limit is not walked. The sum is formed in double, so
  // no ceiling can overflow it, and it draws nothing.
  const std::int32_t steps = state.walk_intervals * state.walk_runtime;
  double sub_step_total = 0.0;
  for (std::int32_t b = 1; b <= s; ++b) {
    sub_step_total += random::round_half_away(fractional ? t * ceiling[b - 1] : ceiling[b - 1]);
  }
  sub_step_total *= static_cast<double>(steps);
  if (!(sub_step_total <= constants::random_walk_sub_step_limit)) return layout1(random_walk_too_long);

  for (std::int32_t b = 1; b <= s; ++b) {
    double& cb = ceiling[b - 1];
    if (fractional) cb = t * cb;
    double v = static_cast<double>(random::ran_uniform(seed)) * cb;
    for (std::int32_t step = 1; step <= steps; ++step) {
      const double sub_steps = random::round_half_away(cb);
      if (!(sub_steps <= 2147483647.0)) {
        return layout1("Ceiling of the random walk too large for its count of sub-steps ");
      }
      const auto n = static_cast<std::int32_t>(sub_steps);
      if (y == 0.0) {
        // |a|^0 is 1, for a = 0 too.
        for (std::int32_t k = 1; k <= n; ++k) v = v + random::normal_deviate(seed);
      } else {
        for (std::int32_t k = 1; k <= n; ++k) {
          const double deviate = random::normal_deviate(seed);
          v = v + deviate * math::real_power(std::fabs(v), y);
        }
      }
      if (v > cb) v = math::real_power(cb, 1.0 - static_cast<double>(random::ran_uniform(seed)));
      if (v < t) {
        double c = 0.0;
        if (!draw_ceiling(seed, scale_s, t, fractional, t, d, c)) return layout1(no_ceiling);
        cb = c;
        v = math::real_power(cb, static_cast<double>(random::ran_uniform(seed)));
      }
    }
    if (v < t) v = 0.0;
    a[b - 1] = v;
  }
  sort_assemblage_column(tables, s, r);
  return std::nullopt;
}

GeneratorResult generate_bro(AbundanceState& state, records::RunIo&) {
  // Broken stick (MacArthur 1957): the expected share of the i-th longest of S
  // pieces is (1/i + 1/(i+1) + ... + 1/S) / S. No random draws.
  const std::int32_t s = state.max_species;
  const std::int32_t r = state.current_replicate;
  if (!rows_fit(state.tables, s)) return layout1(rows_exceeded);
  // Every replicate of every run is the same column, so it is summed once per S;
  // each sum keeps its own increasing order of j.
  BrokenStickCache& cache = state.broken_stick;
  if (cache.species != s) {
    cache.column.assign(static_cast<std::size_t>(s > 0 ? s : 0), 0.0);
    for (std::int32_t i = 1; i <= s; ++i) {
      double sum = 0.0;
      for (std::int32_t j = i; j <= s; ++j) sum += 1.0 / static_cast<double>(j);
      cache.column[static_cast<std::size_t>(i - 1)] = sum / static_cast<double>(s);
    }
    cache.species = s;
  }
  for (std::int32_t i = 1; i <= s; ++i) state.tables.assemblage(i, r) = cache.column[static_cast<std::size_t>(i - 1)];
  return std::nullopt;
}

}  // namespace tavaspir::abundance
