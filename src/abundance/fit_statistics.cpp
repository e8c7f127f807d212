// Confidence half-widths, inside/outside changes, sign changes, central-rank line,
// tail count and its binomial probability.
#include "abundance/fit_statistics.h"

#include <cmath>
#include <string_view>

#include "abundance/model_catalogue.h"
#include "services/math_functions.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// Models whose half-width comes from the first replicate alone, by a power law.
bool first_replicate_width(std::string_view model_code) {
  for (std::string_view code : {"geo", "bro", "lser", "nbin", "zm", "log"}) {
    if (text::text_equal(model_code, code)) return true;
  }
  return false;
}

// The catalogue reads its inputs from and writes its results into state.catalogue, for example
// sign_level or chi2_level.
void request(AbundanceState& state, records::RunIo& io, ModelRequest code) {
  state.catalogue.model_request = code;
  model_catalogue(state.catalogue, io, state.max_species);
}

}  // namespace

void central_rank_line(std::int32_t a, std::int32_t b, double sy, double sxy, double& slope, double& intercept) {
  const std::int32_t n = b - a + 1;
  if (n < 2) {
    // No line through fewer than two ranks.
    slope = 0.0;
    intercept = 0.0;
    return;
  }
  // The mean of ranks a..b, rounded through single precision; for a=3, b=7, n=5 it is 3+3-1 = 5.
  const auto mean_rank = static_cast<float>(static_cast<double>(n + 1) / 2.0 + a - 1);
  const double x = static_cast<double>(mean_rank);
  const double mean_y = sy / n;
  // Sum of i^2 over a..b by the closed form, in 64 bits.
  const std::int64_t high = b;
  const std::int64_t low = a;
  // The sum of i² over 1..b minus the sum over 1..a-1. For a=3, b=7 this is (8·7·15 − 2·3·5)/6 =
  // 135 = 9+16+25+36+49.
  const std::int64_t sxx = ((high + 1) * high * (2 * high + 1) - (low - 1) * low * (2 * low - 1)) / 6;
  // The slope is (Sxy − n·x̄·ȳ)/(Sxx − n·x̄²), with the intercept taken from the means.
  slope = (sxy - static_cast<double>(n) * x * mean_y) / (static_cast<double>(sxx) - static_cast<double>(n) * (x * x));
  intercept = mean_y - x * slope;
}

float binomial_tail_probability(std::int32_t c, std::int32_t h) {
  // 0.5^h times the sum of the binomial coefficients C(h, i), i = 1..c, each formed
  // as exp(ln h!/(h-i)! - ln i!) from running sums of logarithms.
  float l1 = 0.0f;
  float l2 = 0.0f;
  float p = 0.0f;
  bool overflow = false;
  for (std::int32_t i = 1; i <= c; ++i) {
    // When i equals h the factor h-i+1 is 1, whose logarithm is 0, so skipping it changes nothing.
    // For example, c=1, h=2 gives p=2, then 2·0.25 = 0.5.
    if (i < h) l1 = static_cast<float>(static_cast<double>(l1) + math::math_log(static_cast<double>(h - i + 1)));
    l2 = static_cast<float>(static_cast<double>(l2) + math::math_log(static_cast<double>(i)));
    p = static_cast<float>(static_cast<double>(p) + math::math_exp(static_cast<double>(l1) - static_cast<double>(l2)));
    // Infinity is tested after every term, and the loop stops at once. The double-precision pass
    // below then starts again from i=1.
    if (std::isinf(p)) {
      overflow = true;
      break;
    }
  }
  if (!overflow) {
    p = static_cast<float>(static_cast<double>(p) * math::real_power(0.5, static_cast<double>(h)));
    return p > 1.0f ? 1.0f : p;
  }
  // The single-precision sum overflowed: in double precision, with 0.5^h taken into
  // every term so that no term overflows.
  const double log_half_power = static_cast<double>(h) * math::math_log(0.5);
  double d1 = 0.0;
  double d2 = 0.0;
  double sum = 0.0;
  for (std::int32_t i = 1; i <= c; ++i) {
    if (i < h) d1 += math::math_log(static_cast<double>(h - i + 1));
    d2 += math::math_log(static_cast<double>(i));
    sum += std::exp(d1 - d2 + log_half_power);
  }
  const auto result = static_cast<float>(sum);
  return result > 1.0f ? 1.0f : result;
}

float inside_pattern_chi2(std::int32_t inside, std::int32_t observed_species, std::int32_t limit_changes) {
  // m is the smaller of the inside and outside counts; inside is kept when it is at most half of
  // the ranks. For example, 10 ranks with 7 inside gives m=3, and 2 changes give (4−2)²/4 = 1.0.
  const std::int32_t m = static_cast<double>(observed_species) * 0.5 >= inside ? inside : observed_species - inside;
  const double excess = static_cast<double>(m + 1 - limit_changes);
  return static_cast<float>(excess * excess / static_cast<double>(m + 1));
}

void fit_statistics(AbundanceState& state, records::RunIo& io) {
  WorkTables& tables = state.tables;
  ModelCatalogueArgs& args = state.catalogue;
  FitStatistics& stats = state.statistics;
  // The statistics are reset first. The steps that follow run in order: half-widths, sign changes
  // with their lookup, the line, the head count, and the chi-square lookup.
  stats = FitStatistics{};
  const std::int32_t s = state.max_species;
  const std::int32_t so = state.observed_species;
  const std::int32_t n = state.settings.model_replicates;

  // Central ranks a..b of the line.
  const std::int32_t a = s / 4 + 1;
  std::int32_t b = s - a;
  if (b > so) b = so;
  double sy = 0.0;
  double sxy = 0.0;

  const float conf_factor = args.conf_factor;
  // A confidence level of 0 selects the fixed width (factor+1)·fit.
  const bool fixed_factor = args.conf_level == 0.0f;
  const bool power_width = first_replicate_width(args.model_code);
  const auto q = static_cast<float>(static_cast<double>(conf_factor) * static_cast<double>(0.33f));
  const double root_replicates = math::math_sqrt(static_cast<double>(n));
  double outside_sum = 0.0;

  for (std::int32_t i = 1; i <= so; ++i) {
    const double obs = tables.rank(i, 1);
    const double fit = tables.rank(i, 2);
    if (i >= a && i <= b && obs > 0.0) {
      const double log_obs = tables.log_observed[static_cast<std::size_t>(i - 1)];
      sy += log_obs;
      sxy += static_cast<double>(i) * log_obs;
    }
    tables.aux(i) = 1.0;
    tables.work(i) = 0.0;

    double width = 0.0;
    if (fixed_factor) {
      width = (static_cast<double>(conf_factor) + 1.0) * fit;
    } else if (power_width) {
      // Uses only replicate 1's value at rank i, raised to 0.9, with the factor scaled by 0.33 in
      // single precision.
      width = static_cast<double>(q) * math::real_power(tables.assemblage(i, 1), static_cast<double>(0.9f)) /
              root_replicates;
    } else {
      double spread = 0.0;
      for (std::int32_t r = 1; r <= n; ++r) {
        const double deviation = tables.assemblage(i, r) - fit;
        spread += deviation * deviation;
      }
      // A zero spread stays zero. The width is then 0, and since |obs−fit| < 0 never holds, the
      // rank always counts as outside.
      if (spread > 0.0) spread = math::math_sqrt(spread / n);
      // The divisor is the square root of fit_replicates, not of the model replicates used in the
      // spread.
      width = static_cast<double>(conf_factor) * spread /
              math::math_sqrt(static_cast<double>(state.settings.fit_replicates));
    }
    tables.work(i) = width;

    // aux 0 marks a rank inside the limits. Outside ranks keep 1 and add width/fit unless fit is
    // 0.
    if (std::fabs(obs - fit) < width) {
      tables.aux(i) = 0.0;
      ++stats.inside_count;
    } else if (fit != 0.0) {
      outside_sum += width / fit;
    }
    // limit_changes counts switches between neighbouring ranks in the inside/outside pattern.
    if (i >= 2 && tables.aux(i) != tables.aux(i - 1)) ++stats.limit_changes;
  }

  // Sign changes of the residuals over all model ranks (obs is 0 past so).
  std::int32_t sign_changes = 0;
  for (std::int32_t i = 1; i <= s - 1; ++i) {
    const double here = tables.rank(i, 1) - tables.rank(i, 2);
    const double next = tables.rank(i + 1, 1) - tables.rank(i + 1, 2);
    // The product is negative only for opposite signs, so a zero residual never counts as a
    // change.
    if (here * next < 0.0) ++sign_changes;
  }
  args.sign_count = static_cast<float>(sign_changes);
  // With no sign changes the lookup is skipped and the level is set to 0.5 directly.
  if (args.sign_count > 0.0f) {
    request(state, io, ModelRequest::sign_level_lookup);
  } else {
    args.sign_level = 0.5f;
  }

  central_rank_line(a, b, sy, sxy, stats.observed_slope, stats.observed_intercept);

  // Head ranks (the top 15 % of the model ranks) whose observed point lies above the line.
  const auto h = static_cast<std::int32_t>(std::int64_t{s} * 15 / 100) + 1;
  std::int32_t tail = 0;
  for (std::int32_t i = 1; i <= so && i <= h; ++i) {
    const double obs = tables.rank(i, 1);
    // A rank counts only when its observation is positive, because its logarithm is compared with
    // the line.
    if (obs > 0.0 &&
        stats.observed_slope * static_cast<double>(i) + stats.observed_intercept <
            tables.log_observed[static_cast<std::size_t>(i - 1)]) {
      ++tail;
    }
  }
  stats.tail_count = static_cast<double>(tail);

  args.chi2_value = inside_pattern_chi2(stats.inside_count, so, stats.limit_changes);
  request(state, io, ModelRequest::chi2_level_lookup);

  stats.inside_fraction = static_cast<double>(stats.inside_count) / static_cast<double>(so);
  stats.outside_limit_sum = outside_sum / static_cast<double>(so);
  // The probability of 1..tail head ranks out of h lying above the line when each does so with
  // chance one half.
  stats.binomial_tail_probability = binomial_tail_probability(tail, h);
}

}  // namespace tavaspir::abundance
