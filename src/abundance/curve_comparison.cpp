// Mean model curve, distance scans, octave misfit and corrections of one fit run.
#include "abundance/curve_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "abundance/observed_column.h"
#include "services/math_functions.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// Single-precision constants widened to double, as every decimal constant of the
// comparison enters its double-precision arithmetic.
constexpr double single(float value) { return static_cast<double>(value); }

// The floor of mean model values that are not positive at the observed ranks.
constexpr double zero_value_floor = 9.999999506879345e-17;

}  // namespace

CorrectionGroup correction_group(std::string_view model_code) {
  for (std::string_view code : {"lser", "geo", "dpre", "raas", "rane"}) {
    if (text::text_equal(model_code, code)) return CorrectionGroup::a;
  }
  if (text::text_equal(model_code, "zm") || text::text_equal(model_code, "stoz")) return CorrectionGroup::b;
  return CorrectionGroup::c;
}

void apply_corrections(std::string_view correction_mode, CorrectionGroup group, double q, double s,
                       double& test_variable, double& octave_misfit) {
  const bool both = text::text_equal(correction_mode, "both");
  // Empirical divisors of the density range and the species number; every divisor
  // is formed in the order written, the power or function first.
  if (both || text::text_equal(correction_mode, "dens")) {
    switch (group) {
      case CorrectionGroup::a:
        test_variable = test_variable / (math::real_power(q, single(0.33f)) * single(0.025f));
        octave_misfit = octave_misfit / (math::real_power(q, single(0.15f)) * single(1.5f));
        break;
      case CorrectionGroup::b:
        test_variable = test_variable / (math::real_power(q, single(0.4f)) * single(0.04f));
        octave_misfit = octave_misfit / (math::real_power(q, single(0.15f)) * single(1.5f));
        break;
      case CorrectionGroup::c:
        test_variable = test_variable / (math::math_sqrt(q) * single(0.005f));
        octave_misfit = octave_misfit / (math::real_power(q, single(0.1f)) * single(3.7f));
        break;
    }
  }
  if (both || text::text_equal(correction_mode, "spec")) {
    switch (group) {
      case CorrectionGroup::a:
        if (s <= 70.0) {
          test_variable = test_variable / (s * single(0.04f) - single(0.2f));
          octave_misfit = octave_misfit / (math::math_exp(s * single(0.02f)) * single(0.5f));
        } else {
          test_variable = test_variable / (math::real_power(s, single(-2.5f)) * single(120000.0f));
          octave_misfit = octave_misfit / (math::real_power(s, single(-0.5f)) * 23.0);
        }
        break;
      case CorrectionGroup::b:
        octave_misfit = octave_misfit / (math::real_power(s, single(0.6f)) * single(0.08f));
        break;
      case CorrectionGroup::c:
        test_variable = test_variable / ((1.0 / s) * 63.0);
        octave_misfit = octave_misfit / (math::real_power(s, single(0.3f)) * single(0.24f));
        break;
    }
  }
}

void compare_fit_run(AbundanceState& state, records::RunIo& io) {
  WorkTables& tables = state.tables;
  const std::int32_t k = state.fit_run;
  const std::int32_t species = state.observed_species;
  const std::int32_t replicates = state.settings.model_replicates;
  const double* observed = &tables.rank(1, 1);
  double* fitted = &tables.rank(1, 2);
  double* distance = &tables.rank(1, 3);
  double* model_octaves = &tables.rank(1, 4);
  const double* log_observed = tables.log_observed.data();
  double* log_fitted = tables.log_model_mean.data();

  // Mean model curve: every rank's replicates added in replicate order.
  const std::int32_t model_ranks = state.max_species;
  for (std::int32_t j = 0; j < model_ranks; ++j) {
    model_octaves[j] = 0.0;
    fitted[j] = 0.0;
  }
  for (std::int32_t r = 1; r <= replicates; ++r) {
    const double* column = tables.assemblage_column(r);
    for (std::int32_t j = 0; j < model_ranks; ++j) fitted[j] += std::fabs(column[j]);
  }
  const double divisor = static_cast<double>(replicates);
  for (std::int32_t j = 0; j < model_ranks; ++j) fitted[j] /= divisor;

  // Distances: from each observed point, the scan moves along the model curve
  // toward the side where it comes closer, while the squared distance in the
  // plane of rank and ln abundance does not grow.
  // Each logarithm of the curve is taken once; ranks with a mean of 0 or less are
  // passed over by the scans.
  for (std::int32_t i = 0; i < species; ++i) log_fitted[i] = fitted[i] <= 0.0 ? 0.0 : math::math_log(fitted[i]);
  for (std::int32_t j = 0; j < species; ++j) {
    if (!(observed[j] > 0.0) || !(fitted[j] > 0.0)) continue;
    const double d = log_observed[j] - log_fitted[j];
    double nearest = d * d;
    const std::int32_t step = d > 0.0 ? 1 : -1;
    for (std::int32_t i = j + step; i >= 0 && i < species; i += step) {
      if (fitted[i] <= 0.0) continue;
      const double log_difference = log_fitted[i] - log_observed[j];
      const std::int64_t rank_difference = i - j;
      const double e = log_difference * log_difference + static_cast<double>(rank_difference * rank_difference);
      if (e > nearest) break;
      nearest = e;
    }
    distance[j] = nearest;
  }

  tables.run(k, 1) = 0.0;
  tables.run(k, 2) = 0.0;
  tables.run(k, 3) = 0.0;
  if (fitted[species - 1] <= 0.0) {
    static const records::Layout layout = records::parse_layout("(A/A,I5,TR1,F18.16)");
    records::fixed_write(io.console, layout,
                         {"Fitted assemblage has zero-values:", "They are set to minimum", species, 1.0e-16f});
    for (std::int32_t j = 0; j < species; ++j) {
      if (fitted[j] <= 0.0) fitted[j] = zero_value_floor;
    }
  } else {
    count_octaves(fitted, species, model_octaves);
  }

  double misfit = 0.0;
  double test_variable = 0.0;
  const double* data_octaves = &tables.run(1, 4);
  for (std::int32_t j = 0; j < species; ++j) {
    const double difference = data_octaves[j] - model_octaves[j];
    misfit += difference * difference;
    test_variable += distance[j];
  }
  state.density_range = observed[0] / observed[species - 1];
  apply_corrections(state.settings.correction_mode, correction_group(state.catalogue.model_code),
                    state.density_range, static_cast<double>(species), test_variable, misfit);
  tables.run(k, 1) = test_variable;
  tables.run(k, 2) = static_cast<double>(state.catalogue.const_z);
  tables.run(k, 3) = static_cast<double>(state.catalogue.const_x);
  tables.misfit(k) = misfit;
}

}  // namespace tavaspir::abundance
