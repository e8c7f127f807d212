// The observed data column: collection, ranking, relative abundances, octaves, summary.
#include "abundance/observed_column.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "services/math_functions.h"
#include "services/text.h"

namespace tavaspir::abundance {

void sort_and_count_species(double* values, std::int32_t& n) {
  if (n <= 0) return;
  // The exchange sort moves no equal values past each other, and equal values are
  // indistinguishable, so any descending sort leaves the same array.
  std::sort(values, values + n, std::greater<>());
  for (std::int32_t j = n; j >= 1; --j) {
    if (values[j - 1] > 0.0) {
      n = j;
      return;
    }
  }
}

std::int32_t octave_span(double ratio) {
  // The single-precision ln 2, slightly above ln 2: a ratio of exactly 2^m gives m.
  return static_cast<std::int32_t>(math::math_log(ratio) / 0.6931471824645996) + 1;
}

void count_octaves(const double* values, std::int32_t n, double* counts) {
  if (n <= 0) return;
  const double rarest = values[n - 1];
  std::int32_t k = 1;
  for (std::int32_t j = n; j >= 1; --j) {
    const double ratio = values[j - 1] / rarest;
    // 2^k in single precision: exact, infinite beyond the single-precision range.
    if (static_cast<double>(std::ldexp(1.0f, k)) <= ratio) ++k;
    counts[k - 1] += 1.0;
  }
}

ColumnStart prepare_observed_column(AbundanceState& state, records::RunIo& io, const DataMatrix& data_matrix) {
  WorkTables& tables = state.tables;
  const std::int32_t column = state.current_column;
  double* observed = &tables.rank(1, 1);

  // Collect the positive cells in row order (zero and negative cells are passed over).
  std::int32_t species = 0;
  for (std::int32_t i = 1; i <= data_matrix.species_count; ++i) {
    for (std::int32_t c = 1; c <= 4; ++c) tables.rank(i, c) = 0.0;
    tables.run(i, 4) = 0.0;
    const float cell = data_matrix(i, column);
    if (cell > 0.0f) {
      ++species;
      observed[species - 1] = static_cast<double>(cell);
    }
  }
  state.observed_species = species;

  if (species > state.max_species) {
    records::list_write(io.console, {std::string_view("Species number of datafile larger than initially assumed")});
    records::list_write(io.console, {std::string_view("Fit terminated")});
    return ColumnStart::species_limit;
  }

  sort_and_count_species(observed, state.observed_species);
  species = state.observed_species;
  state.sample_size = static_cast<double>(species);

  double total = 0.0;
  for (std::int32_t i = 0; i < species; ++i) total += observed[i];
  state.observed_total = total;

  if (!(total > 0.0)) {
    static const records::Layout empty_layout = records::parse_layout("(TR3,A)");
    records::fixed_write(io.console, empty_layout, {"Error in dataset. Too few individuals."});
    return ColumnStart::empty;
  }

  if (text::text_equal(state.catalogue.model_code, "hub")) {
    // The urn holds as many individuals as the column.
    if (total >= 2.0) state.max_density_difference = total;
    static const records::Layout hub_layout = records::parse_layout("(A,F12.0,TR1,A,TR1,F12.0)");
    records::fixed_write(io.console, hub_layout, {"a:", total, "Sample size:", state.max_density_difference});
  }

  for (std::int32_t i = 0; i < species; ++i) observed[i] = observed[i] / total;

  count_octaves(observed, species, &tables.run(1, 4));
  state.octave_count = octave_span(observed[0] / observed[species - 1]);

  // The logarithms that the curve comparison uses in every run.
  for (std::int32_t i = 0; i < species; ++i) tables.log_observed[static_cast<std::size_t>(i)] = math::math_log(observed[i]);

  static const records::Layout column_layout = records::parse_layout("(A,I3)");
  static const records::Layout species_layout = records::parse_layout("(A,I4,TR1,A,I3,TR1/<octave_count>I4)");
  records::fixed_write(io.console, column_layout, {"Data Column: ", column});
  std::vector<records::FixedItem> items{std::string_view("Species: "), species, std::string_view("Octaves: "),
                                        state.octave_count};
  for (std::int32_t k = 1; k <= state.octave_count; ++k) {
    items.emplace_back(static_cast<std::int32_t>(tables.run(k, 4)));
  }
  const records::LayoutVariable variables[] = {{"octave_count", state.octave_count}};
  records::fixed_write(io.console, species_layout, items, variables);
  records::list_write(io.console, {std::string_view(" ")});
  return ColumnStart::ready;
}

}  // namespace tavaspir::abundance
