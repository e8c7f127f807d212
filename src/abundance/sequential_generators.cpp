// The twelve sequential breakage models. Each replicate builds its assemblage
// species by species, from rank 1 to rank S: seven models give every new species
// an abundance of its own, five split an existing piece by a fraction and give the
// new species the smaller part. One frame serves all twelve; the table
// `sequential_models` below says, model by model, how row 1 and every later row
// are made, whether the column is re-sorted after each row and which piece is
// split next.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "abundance/generators.h"
#include "services/constants.h"
#include "services/math_functions.h"
#include "services/random.h"
#include "services/records.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// Row 1 (after A(1) := 1), u_S being the last of the S opening draws.
enum class FirstRow : std::uint8_t {
  z,                         // A(1) := z
  one_plus_x_to_minus_z,     // A(1) := (1 + X)^-z
  inverse_last_draw_power,   // A(1) := 1 / (u_S + X)^z
  last_draw_to_z,            // A(1) := u_S^z ("par": a z of 0 becomes 0.01 first)
  two_draws_distance_to_z,   // A(1) := |u2 - u1|^z, two further draws
  one_exponent_z_or_one,     // A(1) := 1; exponent c := z, or 1 when z = 0
  one,                       // A(1) := 1
};

// Row b >= 2, u being the draw that opens the row.
enum class LaterRow : std::uint8_t {
  geometric_term,            // z (1 - z)^(b-1), or 0 when ln z + (b-1) ln(1 - z) < -16
  b_plus_x_to_minus_z,       // (b + X)^-z
  inverse_draw_power,        // 1 / (u + X)^z
  draw_to_z,                 // u^z ("par" runs with z = 0.01 in place of 0)
  two_draws_distance_to_z,   // |v - u|^z, v one further draw
  draw_to_c_times_previous,  // u^c A(b-1)
  split_sugihara_fraction,   // split piece k, f := z + X N accepted in [0.5, 0.99999]; f := u when z = 0
  split_fixed_fraction,      // split piece k, f := z; f := u when z = 0
  split_drawn_fraction,      // split piece k, f := u
};

// The piece k split when the next row is made, u'' being the draw that closes the row.
enum class NextPiece : std::uint8_t {
  newest,               // k := b
  first,                // k := 1
  uniform,              // k := INT(b u'') + 1, a uniform choice of 1..b
  weighted_by_power,    // piece j with probability A(j)^z / sum of A(i)^z
};

struct SequentialModel {
  std::string_view code;   // model code without its trailing blanks
  FirstRow first_row;      // how row 1 is made
  LaterRow later_row;      // how row b >= 2 is made
  bool resorted;           // column re-sorted (rerank_column) after every row
  NextPiece next_piece;    // piece to split at the next row
};

// The twelve models, as their definitions give them: geometric series (Motomura
// 1932), Zipf-Mandelbrot and its stochastic form, power of a uniform draw, power
// of the distance of two draws, random assortment (products of uniform powers;
// "rane" is its negative-exponent range), Sugihara (1980) fraction, and the
// dominance pre-emption, dominance decay, random fraction (Tokeshi 1990) and
// power fraction (Tokeshi 1996) models.
constexpr SequentialModel sequential_models[] = {
    // code  row 1                              row b >= 2                          re-sorted next k
    {"geo",  FirstRow::z,                       LaterRow::geometric_term,           false, NextPiece::newest},
    {"zm",   FirstRow::one_plus_x_to_minus_z,   LaterRow::b_plus_x_to_minus_z,      false, NextPiece::newest},
    {"stoz", FirstRow::inverse_last_draw_power, LaterRow::inverse_draw_power,       true,  NextPiece::newest},
    {"par",  FirstRow::last_draw_to_z,          LaterRow::draw_to_z,                true,  NextPiece::newest},
    {"over", FirstRow::two_draws_distance_to_z, LaterRow::two_draws_distance_to_z,  true,  NextPiece::newest},
    {"raas", FirstRow::one_exponent_z_or_one,   LaterRow::draw_to_c_times_previous, false, NextPiece::newest},
    {"rane", FirstRow::one_exponent_z_or_one,   LaterRow::draw_to_c_times_previous, false, NextPiece::newest},
    {"sug",  FirstRow::one,                     LaterRow::split_sugihara_fraction,  true,  NextPiece::uniform},
    {"dpre", FirstRow::one,                     LaterRow::split_fixed_fraction,     false, NextPiece::newest},
    {"ddec", FirstRow::one,                     LaterRow::split_fixed_fraction,     true,  NextPiece::first},
    {"ranf", FirstRow::one,                     LaterRow::split_drawn_fraction,     true,  NextPiece::uniform},
    {"pow",  FirstRow::one,                     LaterRow::split_drawn_fraction,     true,  NextPiece::weighted_by_power},
};

const SequentialModel* find_sequential_model(std::string_view model_code) {
  for (const SequentialModel& model : sequential_models) {
    if (model_code.size() == 9 && text::text_equal(model_code, model.code)) return &model;
  }
  return nullptr;
}

// Upper bound of an accepted Sugihara fraction: the single-precision 0.99999.
constexpr double sugihara_upper = static_cast<double>(0.99999f);

// "geo" cuts a species to 0 when the logarithm of its abundance falls below this.
constexpr double geometric_log_cut = -16.0;

static_assert(constants::max_failed_draws == 10'000'000, "the message below names the bound");
constexpr std::string_view sugihara_failure = "No admissible fraction in 10000000 draws ";

// A draw of exactly 0 ("par", "rane", "over") or a piece that has shrunk to 0 or
// nearly so ("pow", whose small pieces are chosen again and again when z < 0
// until they underflow; species-rich columns meet it) raised to a negative power
// has no finite value: the column ends with this error instead of the whole run.
constexpr std::string_view no_finite_power = "Abundance raised to a negative power is not finite ";

// x^y as the power function gives it, or nothing where it has no finite value
// (0 to a negative power, or an overflow) and the power function would stop.
std::optional<double> finite_power(double x, double y) {
  if (x == 0.0 && y < 0.0) return std::nullopt;
  if (y != 0.0 && x > 0.0 && std::isfinite(x) && std::isfinite(y) && std::isinf(std::pow(x, y))) return std::nullopt;
  return math::real_power(x, y);
}

GeneratorError power_error() { return GeneratorError{std::string(no_finite_power), 1}; }

// "stoz" divides 1 by (u + X)^z: with u + X exactly 0 the row follows plain
// arithmetic, 1/0 an infinity for z > 0 and 1/infinity = 0 for z < 0.
double inverse_power(double base, double exponent) {
  if (base == 0.0) return 1.0 / std::pow(0.0, exponent);
  return 1.0 / math::real_power(base, exponent);
}

// Splits piece k by the fraction f into piece k and the new row b: the new species
// always gets the smaller part, min(f, 1 - f); both products use the old A(k).
void split_piece(double* column, std::int32_t k, std::int32_t b, double f) {
  const double piece = column[k - 1];
  if (f > 0.5) {
    column[b - 1] = (1.0 - f) * piece;
    column[k - 1] = f * piece;
  } else {
    column[b - 1] = f * piece;
    column[k - 1] = (1.0 - f) * piece;
  }
}

// The weights A(j)^z of the pieces of one "pow" replicate, by row, with the
// abundance each was computed from. A split and its re-sorting change two values
// and move every other row by at most one place, so most weights are taken over
// from the row above, the same row or the row below instead of being powered
// again: the same abundance gives the same power, bit for bit.
struct PieceWeights {
  std::vector<double> base;             // abundance of each row when its weight was made
  std::vector<double> weight;           // A^z of that abundance
  std::vector<double> previous_base;    // the same, for the rows before this step
  std::vector<double> previous_weight;
  std::int32_t rows = 0;                // rows holding a weight (0 before the first step)
};

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Brings the weights of rows 1..b up to the column as it now stands; false when a
// weight has no finite value.
bool update_weights(PieceWeights& weights, const double* column, std::int32_t b, double z) {
  weights.base.swap(weights.previous_base);
  weights.weight.swap(weights.previous_weight);
  const std::int32_t previous_rows = weights.rows;
  weights.rows = b;
  for (std::int32_t j = 1; j <= b; ++j) {
    const double value = column[j - 1];
    double weight = 0.0;
    bool found = false;
    for (const std::int32_t candidate : {j, j - 1, j + 1}) {
      if (candidate >= 1 && candidate <= previous_rows &&
          same_bits(weights.previous_base[static_cast<std::size_t>(candidate - 1)], value)) {
        weight = weights.previous_weight[static_cast<std::size_t>(candidate - 1)];
        found = true;
        break;
      }
    }
    if (!found) {
      const auto power = finite_power(value, z);
      if (!power) return false;
      weight = *power;
    }
    weights.base[static_cast<std::size_t>(j - 1)] = value;
    weights.weight[static_cast<std::size_t>(j - 1)] = weight;
  }
  return true;
}

// "pow": the piece to split next, chosen with probability A(j)^z over the sum of
// all weights, through the falling table T of `rank_work`: the first j with
// u'' >= T(j). A weight sum that is not positive is reported on the console; the
// table then never falls below 1 and the newest piece is chosen.
std::int32_t weighted_piece(AbundanceState& state, records::RunIo& io, const PieceWeights& weights,
                            std::int32_t b, double u_closing) {
  double w = 0.0;
  for (std::int32_t j = 1; j <= b; ++j) w += weights.weight[static_cast<std::size_t>(j - 1)];
  if (w > 0.0) {
    w = 1.0 / w;
  } else {
    records::list_write(io.console, {std::string_view("Too small value of z:"), state.catalogue.const_z});
  }
  WorkTables& tables = state.tables;
  tables.work(1) = 1.0 - weights.weight[0] * w;
  for (std::int32_t j = 2; j <= b; ++j) {
    tables.work(j) = tables.work(j - 1) - weights.weight[static_cast<std::size_t>(j - 1)] * w;
  }
  for (std::int32_t j = 1; j <= b; ++j) {
    if (u_closing >= tables.work(j)) return j;
  }
  return b;
}

// "geo", row b: z (1 - z)^(b-1). The test of the cut adds ln z rounded to single
// precision to (b - 1) ln(1 - z); the power of (1 - z), formed in single
// precision, is taken in single precision. A sum of exactly -16 keeps the value.
double geometric_row(float z, std::int32_t b) {
  const float log_z = static_cast<float>(math::math_log(z));
  const double log_term = static_cast<double>(log_z) +
                          static_cast<double>(b - 1) * math::math_log(1.0 - static_cast<double>(z));
  if (log_term < geometric_log_cut) return 0.0;
  const float remainder = 1.0f - z;
  return static_cast<double>(z) * static_cast<double>(math::real_int_power(remainder, b - 1));
}

// "par" runs with z = 0.01 in place of a z of 0, and keeps it.
float par_exponent(AbundanceState& state) {
  if (state.catalogue.const_z == 0.0f) state.catalogue.const_z = 0.01f;
  return state.catalogue.const_z;
}

}  // namespace

GeneratorResult generate_sequential(AbundanceState& state, records::RunIo& io) {
  const SequentialModel* model = find_sequential_model(state.catalogue.model_code);
  if (model == nullptr) return GeneratorError{"Model not available ", 3};

  const std::int32_t species = state.max_species;  // S
  const std::int32_t r = state.current_replicate;
  if (species < 1) return std::nullopt;  // no rank to make; the finishing step reports it
  std::int32_t& seed = state.model_seed;
  const float x = state.catalogue.const_x;
  const double xd = static_cast<double>(x);
  double* column = state.tables.assemblage_column(r);
  auto a = [column](std::int32_t row) -> double& { return column[row - 1]; };

  // Step 1: S opening draws; only the last is used.
  float last_draw = 0.0f;
  for (std::int32_t i = 1; i <= species; ++i) last_draw = random::ran_uniform(seed);

  // Step 2: row 1.
  std::int32_t k = 1;
  double c = 0.0;  // exponent of "raas" and "rane"
  state.assemblage_row = 1;
  a(1) = 1.0;
  switch (model->first_row) {
    case FirstRow::z:
      a(1) = static_cast<double>(state.catalogue.const_z);
      break;
    case FirstRow::one_plus_x_to_minus_z:
      a(1) = math::real_power(1.0 + xd, -static_cast<double>(state.catalogue.const_z));
      break;
    case FirstRow::inverse_last_draw_power:
      a(1) = inverse_power(static_cast<double>(last_draw) + xd, static_cast<double>(state.catalogue.const_z));
      break;
    case FirstRow::last_draw_to_z: {
      const auto value = finite_power(static_cast<double>(last_draw), static_cast<double>(par_exponent(state)));
      if (!value) return power_error();
      a(1) = *value;
      break;
    }
    case FirstRow::two_draws_distance_to_z: {
      const double u1 = random::ran_uniform(seed);
      const double u2 = random::ran_uniform(seed);
      const auto value = finite_power(std::fabs(u2 - u1), static_cast<double>(state.catalogue.const_z));
      if (!value) return power_error();
      a(1) = *value;
      break;
    }
    case FirstRow::one_exponent_z_or_one:
      c = state.catalogue.const_z == 0.0f ? 1.0 : static_cast<double>(state.catalogue.const_z);
      break;
    case FirstRow::one:
      break;
  }

  PieceWeights weights;
  if (model->next_piece == NextPiece::weighted_by_power) {
    const auto rows = static_cast<std::size_t>(species);
    weights.base.resize(rows);
    weights.weight.resize(rows);
    weights.previous_base.resize(rows);
    weights.previous_weight.resize(rows);
  }

  // Step 3: rows 2..S.
  for (std::int32_t b = 2; b <= species; ++b) {
    state.assemblage_row = b;
    const float u_opening = random::ran_uniform(seed);
    const double u = static_cast<double>(u_opening);
    const float z = state.catalogue.const_z;
    const double zd = static_cast<double>(z);

    switch (model->later_row) {
      case LaterRow::geometric_term:
        a(b) = geometric_row(z, b);
        break;
      case LaterRow::b_plus_x_to_minus_z:
        a(b) = math::real_power(static_cast<double>(b) + xd, -zd);
        break;
      case LaterRow::inverse_draw_power:
        a(b) = inverse_power(u + xd, zd);
        break;
      case LaterRow::draw_to_z: {
        const auto value = finite_power(u, static_cast<double>(par_exponent(state)));
        if (!value) return power_error();
        a(b) = *value;
        break;
      }
      case LaterRow::two_draws_distance_to_z: {
        const double v = random::ran_uniform(seed);
        const auto value = finite_power(std::fabs(v - u), zd);
        if (!value) return power_error();
        a(b) = *value;
        break;
      }
      case LaterRow::draw_to_c_times_previous: {
        const auto value = finite_power(u, c);
        if (!value) return power_error();
        a(b) = *value * a(b - 1);
        break;
      }
      case LaterRow::split_sugihara_fraction: {
        double f = u;
        if (z != 0.0f) {
          // The fraction is drawn again while it lies outside [0.5, 0.99999]; a
          // setting that never yields one ends the column instead of the run.
          std::int32_t failed = 0;
          for (;;) {
            f = zd + xd * random::normal_deviate(seed);
            if (!(f < 0.5 || f > sugihara_upper)) break;
            if (++failed >= constants::max_failed_draws) {
              return GeneratorError{std::string(sugihara_failure), 1};
            }
          }
        }
        split_piece(column, k, b, f);
        break;
      }
      case LaterRow::split_fixed_fraction:
        split_piece(column, k, b, z != 0.0f ? zd : u);
        break;
      case LaterRow::split_drawn_fraction:
        split_piece(column, k, b, u);
        break;
    }

    if (model->resorted) rerank_column(state.catalogue.model_code, state.tables, k, b, r);

    const double u_closing = static_cast<double>(random::ran_uniform(seed));

    switch (model->next_piece) {
      case NextPiece::newest:
        k = b;
        break;
      case NextPiece::first:
        k = 1;
        break;
      case NextPiece::uniform:
        k = static_cast<std::int32_t>(static_cast<double>(b) * u_closing) + 1;
        break;
      case NextPiece::weighted_by_power:
        if (!update_weights(weights, column, b, zd)) return power_error();
        k = weighted_piece(state, io, weights, b, u_closing);
        break;
    }
  }
  return std::nullopt;
}

}  // namespace tavaspir::abundance
