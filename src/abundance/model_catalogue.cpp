// The model catalogue: model codes, menu, default ranges and limits of z, and the
// level tables. Every constant is a single-precision value and every comparison
// is made between single-precision values.
#include "abundance/model_catalogue.h"

#include <cmath>
#include <cstddef>
#include <optional>

#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// How one limit of a default range tests z.
enum class LimitTest : std::uint8_t {
  none,     // no limit on this side
  below,    // z < bound
  at_most,  // z <= bound
  above,    // z > bound
};

// One limit: when z meets the test against `bound` it becomes `value`, which for
// several models is not the bound itself.
struct ZLimit {
  LimitTest test = LimitTest::none;
  float bound = 0.0f;
  float value = 0.0f;
};

// The default range of z of one model; "norm" has one row per variant in X.
struct DefaultRange {
  std::string_view code;
  std::optional<float> variant_x;  // the row holds only for this exact X
  std::optional<float> start;      // none: range_start leaves z as it is
  std::optional<float> end;        // none: range_end leaves z as it is
  ZLimit lower;
  ZLimit upper;
};

constexpr ZLimit none{};
constexpr ZLimit below(float bound, float value) { return {LimitTest::below, bound, value}; }
constexpr ZLimit at_most(float bound, float value) { return {LimitTest::at_most, bound, value}; }
constexpr ZLimit above(float bound, float value) { return {LimitTest::above, bound, value}; }
constexpr std::optional<float> no_value = std::nullopt;

const DefaultRange* find_default_range(const ModelCatalogueArgs& args) {
  // code, variant X, start, end, lower limit (test -> value), upper limit (test -> value)
  static const DefaultRange table[] = {
      {"rw", no_value, 1.0f, 30.0f, at_most(1.0f, 1.0f), above(30.0f, 30.0f)},
      {"norm", 0.0f, 0.1f, 10000000.0f, below(0.1f, 0.1f), above(10000000.0f, 10000000.0f)},
      {"norm", 1.0f, 1.0f, 10000000.0f, below(1.0f, 1.0f), above(10000000.0f, 10000000.0f)},
      {"norm", 2.0f, 0.00001f, 10.0f, below(0.00001f, 0.00001f), above(10.0f, 10.0f)},
      {"hub", no_value, 0.1f, 1000.0f, at_most(0.0f, 0.1f), above(1000.0f, 1000.0f)},
      {"geo", no_value, 0.01f, 0.5f, at_most(0.01f, 0.01f), above(0.5f, 0.5f)},
      {"nbin", no_value, 0.01f, 100.0f, below(0.01f, 0.01f), above(100.0f, 100.0f)},
      {"lser", no_value, 0.01f, 500.0f, below(0.01f, 0.01f), above(1000.0f, 1000.0f)},
      {"log", no_value, 0.01f, 0.9f, at_most(0.0f, 0.01f), above(0.9f, 0.9f)},
      {"kfac", no_value, 0.0f, 100.0f, below(0.0f, 0.0f), above(100.0f, 100.0f)},
      {"stoz", no_value, 0.1f, 9.99999f, below(0.0f, 0.1f), above(10.0f, 10.0f)},
      {"zm", no_value, 0.1f, 9.99999f, below(1.0f, 0.1f), above(10.0f, 10.0f)},
      {"ranf", no_value, 0.0f, no_value, none, none},
      {"dpre", no_value, 0.00001f, 0.99999f, below(0.001f, 0.00001f), above(0.99999f, 0.99999f)},
      {"ddec", no_value, 0.00001f, 0.99999f, below(0.001f, 0.00001f), above(0.99999f, 0.99999f)},
      {"over", no_value, 0.00001f, 10.0f, below(0.0f, 0.00001f), none},
      {"par", no_value, -10.0f, 10.0f, below(-100.0f, -10.0f), above(100.0f, 10.0f)},
      {"rane", no_value, -0.01f, -10.0f, below(-10.0f, -10.0f), above(-0.01f, -0.01f)},
      {"raas", no_value, 0.01f, 1.0f, below(0.01f, 0.01f), above(1.0f, 1.0f)},
      {"sug", no_value, 0.51f, 0.99999f, below(0.51f, 0.51f), above(0.99f, 0.99999f)},
      {"pow", no_value, -0.5f, 1.0f, below(-1.0f, -1.0f), above(3.0f, 3.0f)},
      {"bro", no_value, no_value, no_value, none, none},
  };
  for (const DefaultRange& row : table) {
    if (text::text_equal(args.model_code, row.code) && (!row.variant_x || *row.variant_x == args.const_x)) {
      return &row;
    }
  }
  return nullptr;  // "norm" with another X: no default range
}

bool meets(const ZLimit& limit, float z) {
  switch (limit.test) {
    case LimitTest::none: return false;
    case LimitTest::below: return z < limit.bound;
    case LimitTest::at_most: return z <= limit.bound;
    case LimitTest::above: return z > limit.bound;
  }
  return false;
}

bool uses_default_range(const ModelCatalogueArgs& args) { return args.const_z_min == default_range_marker; }

}  // namespace

const std::array<std::string_view, 20>& model_codes() {
  static const std::array<std::string_view, 20> codes = {
      "rw",   "norm", "hub",  "geo",  "nbin", "lser", "log",  "kfac", "stoz", "zm",
      "ranf", "dpre", "ddec", "over", "par",  "rane", "raas", "sug",  "pow",  "bro",
  };
  return codes;
}

bool is_model_code(std::string_view model_code) {
  for (std::string_view code : model_codes()) {
    if (text::text_equal(model_code, code)) return true;
  }
  return false;
}

void range_start(ModelCatalogueArgs& args) {
  if (!uses_default_range(args)) {
    args.const_z = args.const_z_min;
    return;
  }
  const DefaultRange* row = find_default_range(args);
  if (row != nullptr && row->start) args.const_z = *row->start;
}

void range_end(ModelCatalogueArgs& args) {
  // The default range is selected by the minimum, here too.
  if (!uses_default_range(args)) {
    args.const_z = args.const_z_max;
    return;
  }
  const DefaultRange* row = find_default_range(args);
  if (row != nullptr && row->end) args.const_z = *row->end;
}

void clamp_const_z(ModelCatalogueArgs& args) {
  if (!uses_default_range(args)) {
    // Minimum first, then maximum: a minimum above the maximum yields the maximum.
    if (args.const_z < args.const_z_min) args.const_z = args.const_z_min;
    if (args.const_z > args.const_z_max) args.const_z = args.const_z_max;
    return;
  }
  const DefaultRange* row = find_default_range(args);
  if (row == nullptr) return;
  if (meets(row->lower, args.const_z)) args.const_z = row->lower.value;
  if (meets(row->upper, args.const_z)) args.const_z = row->upper.value;
}

void conf_factor_lookup(ModelCatalogueArgs& args) {
  // Two-sided standard normal quantiles of the confidence levels.
  struct ConfRow {
    float level;
    float factor;
  };
  static const ConfRow table[] = {
      {0.3f, 0.352f}, {0.5f, 0.6f}, {0.75f, 1.17f}, {0.9f, 1.645f}, {0.95f, 1.96f}, {0.99f, 2.576f},
  };
  args.conf_factor = 1.96f;
  for (const ConfRow& row : table) {
    if (args.conf_level == row.level) args.conf_factor = row.factor;
  }
}

void chi2_level_lookup(ModelCatalogueArgs& args) {
  // Critical values of chi-square with one degree of freedom, in two decimals,
  // for the upper-tail probabilities 0.5, 0.25, 0.1, 0.05, 0.01, 0.005, 0.001.
  struct Chi2Row {
    float critical;
    float level;
  };
  static const Chi2Row table[] = {
      {0.45f, 0.5f}, {1.32f, 0.75f}, {2.71f, 0.9f}, {3.84f, 0.95f}, {6.63f, 0.99f}, {7.88f, 0.995f}, {10.83f, 0.999f},
  };
  args.chi2_level = 0.0f;
  for (const Chi2Row& row : table) {
    if (args.chi2_value > row.critical) args.chi2_level = row.level;
  }
}

void sign_level_lookup(ModelCatalogueArgs& args, std::int32_t max_species) {
  // Normal approximation of the number of sign changes among n neighbouring
  // pairs of ranks: mean n/2, standard deviation sqrt(n/4).
  struct SignRow {
    float factor;  // distance from the mean in standard deviations
    float level;
  };
  static const SignRow table[] = {
      {1.17f, 0.75f}, {1.645f, 0.9f}, {1.96f, 0.95f}, {2.576f, 0.99f}, {3.2f, 0.999f},
  };
  args.sign_level = 0.5f;
  const std::int32_t pairs = max_species - 1;
  if (pairs < 1) return;  // no pair compared: nothing to test
  const double n = static_cast<double>(pairs);
  const float deviation = static_cast<float>(std::sqrt(n * 0.25));
  const float distance = static_cast<float>(std::fabs(static_cast<double>(args.sign_count) - n / 2.0));
  for (const SignRow& row : table) {
    if (static_cast<double>(distance) > static_cast<double>(row.factor) * static_cast<double>(deviation)) {
      args.sign_level = row.level;
    }
  }
}

void model_menu(ModelCatalogueArgs& args, records::RunIo& io) {
  static const records::Layout heading = records::parse_layout("(A)");
  static const records::Layout entry = records::parse_layout("(TR3,A)");
  // The menu names five models; every one of the twenty codes is accepted.
  static const std::string_view listed[] = {
      "Stochastic normal/lognormal distribution (norm)",
      "Random assortment (raas)",
      "Stochastic Zipf-Mandelbrot (stoz)",
      "Sugihara fraction (sug)",
      "Power fraction (pow)",
  };
  for (;;) {
    records::fixed_write(io.console, heading, {std::string_view("Model to be comuted:")});
    for (std::string_view line : listed) records::fixed_write(io.console, entry, {line});
    // "(A4)" into the nine characters of the code: only the first four columns
    // of the answer count. The end of console input stops the run.
    records::read_text_answer_or_stop(io, 4, 9, args.model_code);
    if (is_model_code(args.model_code)) return;
  }
}

void model_catalogue(ModelCatalogueArgs& args, records::RunIo& io, std::int32_t max_species) {
  switch (args.model_request) {
    case ModelRequest::range_start: range_start(args); return;
    case ModelRequest::conf_factor_lookup: conf_factor_lookup(args); return;
    case ModelRequest::model_menu: model_menu(args, io); return;
    case ModelRequest::chi2_level_lookup: chi2_level_lookup(args); return;
    case ModelRequest::range_end: range_end(args); return;
    case ModelRequest::clamp_const_z: clamp_const_z(args); return;
    case ModelRequest::sign_level_lookup: sign_level_lookup(args, max_species); return;
  }
}

}  // namespace tavaspir::abundance
