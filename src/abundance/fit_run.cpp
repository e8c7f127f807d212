// The fit run: clearing, re-asking X, replicate loop, finishing and generator errors.
#include "abundance/fit_run.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "abundance/generators.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

using Generator = GeneratorResult (*)(AbundanceState&, records::RunIo&);

// The generators by model code, tested in this order; every other code is one of
// the twelve sequential breakage models.
struct GeneratorEntry {
  std::string_view code;
  Generator generator;
};

Generator find_generator(std::string_view model_code) {
  static const GeneratorEntry table[] = {
      {"norm", generate_norm}, {"hub", generate_hub},   {"log", generate_log},   {"nbin", generate_nbin},
      {"lser", generate_lser}, {"kfac", generate_kfac}, {"rw", generate_rw},     {"bro", generate_bro},
  };
  for (const GeneratorEntry& entry : table) {
    if (text::text_equal(model_code, entry.code)) return entry.generator;
  }
  return generate_sequential;
}

}  // namespace

// Returns early unless all three conditions hold: sample_per_species is "h", the model is "log",
// "lser" or "nbin", and fit_run has reached reask_at_run.
void reask_const_x(AbundanceState& state, records::RunIo& io) {
  ModelCatalogueArgs& args = state.catalogue;
  if (!text::text_equal(state.sample_per_species, "h")) return;
  const bool log = text::text_equal(args.model_code, "log");
  const bool lser = text::text_equal(args.model_code, "lser");
  const bool nbin = text::text_equal(args.model_code, "nbin");
  if (!log && !lser && !nbin) return;
  // begin_fit_run calls this before it increments fit_run, so the test sees the number of runs
  // already finished; for example, reask_at_run 5 asks at the start of the sixth run.
  if (state.fit_run != state.reask_at_run) return;

  static const records::Layout layout = records::parse_layout("(A)");
  const std::string_view prompt = log ? "Mean" : lser ? "Constant X (0 < X < 1)" : "Constant X";
  records::fixed_write(io.console, layout, {prompt});
  // The answer is read into const_x itself. A null answer therefore leaves X equal to last_x, and
  // the branch below is skipped.
  records::list_read_real(io, args.const_x);

  // The comparison is exact, so only a different typed value moves z or X. If reask_toggle is
  // neither 1 nor 2, only last_x is updated.
  if (args.const_x != state.last_x) {
    // With the 999 marker, the ends used are the fixed 0.00001 and 0.99999, not the model's
    // default range from the catalogue.
    const bool default_range = args.const_z_min == 999.0f;
    if (log || lser) {
      // A new X starts the run from one end of the range of z, the ends alternating.
      if (state.reask_toggle == 1) {
        args.const_z = default_range ? 0.00001f : args.const_z_min;
        state.reask_toggle = 2;
      } else if (state.reask_toggle == 2) {
        args.const_z = default_range ? 0.99999f : args.const_z_max;
        state.reask_toggle = 1;
      }
    } else {
      // "nbin": the typed value gives way to the two ends 1 and 500 in turn.
      if (state.reask_toggle == 1) {
        // For "nbin" the typed X is discarded, so last_x records 1 or 500, and the next answer is
        // compared against that value.
        args.const_x = 1.0f;
        state.reask_toggle = 2;
      } else if (state.reask_toggle == 2) {
        args.const_x = 500.0f;
        state.reask_toggle = 1;
      }
    }
    state.last_x = args.const_x;
  }
  // Advances whenever X was asked at a due run, whether or not X changed.
  state.reask_at_run += 5;
}

// compare_fit_run uses state.fit_run as its row in the run table, so the increment here must
// happen before the comparison.
void begin_fit_run(AbundanceState& state, records::RunIo& io) {
  WorkTables& tables = state.tables;
  std::fill(tables.octave_species.begin(), tables.octave_species.end(), 0);
  std::fill(tables.rank_work.begin(), tables.rank_work.end(), 0.0);
  std::fill(tables.rank_aux.begin(), tables.rank_aux.end(), 0.0);
  std::fill(tables.model_assemblage.begin(), tables.model_assemblage.end(), 0.0);
  reask_const_x(state, io);
  ++state.fit_run;
}

// The floor is 1/max_density_difference; for example, a difference of 1e6 gives a floor of 1e-6.
// Raised values go into the sum, so the normalised column sums to 1.
GeneratorResult finish_model_replicate(AbundanceState& state, std::int32_t r) {
  double* a = state.tables.assemblage_column(r);
  const double density_floor = 1.0 / state.max_density_difference;
  std::int32_t count = 0;
  double sum = 0.0;
  for (std::int32_t i = 0; i < state.max_species; ++i) {
    // A value at the floor counts as a species; NaN is not below it and counts.
    if (a[i] < density_floor) {
      a[i] = density_floor;
    } else {
      ++count;
    }
    sum += a[i];
  }
  // The species count is tested before the sum, so a column with fewer than 5 species above the
  // floor reports that error first.
  if (count < 5) return GeneratorError{"Total species number is less than 5 ", 2};
  if (sum == 0.0 || std::isnan(sum)) return GeneratorError{"Total species number is 0 ", 2};
  for (std::int32_t i = 0; i < state.max_species; ++i) a[i] = a[i] / sum;
  return std::nullopt;
}

// current_replicate is set before each call because the generator writes that column. The first
// error returns at once, and later replicates are not generated.
GeneratorResult generate_model_replicates(AbundanceState& state, records::RunIo& io) {
  const Generator generator = find_generator(state.catalogue.model_code);
  for (std::int32_t r = 1; r <= state.settings.model_replicates; ++r) {
    state.current_replicate = r;
    if (GeneratorResult error = generator(state, io)) return error;
    if (GeneratorResult error = finish_model_replicate(state, r)) return error;
  }
  return std::nullopt;
}

void write_generator_error(records::RunIo& io, const GeneratorError& error, const ModelCatalogueArgs& args) {
  static const records::Layout narrow = records::parse_layout("(3A/A,F9.5,A,F9.5)");
  static const records::Layout wide = records::parse_layout("(3A/A,F15.5,A,F9.5)");
  static const records::Layout alone = records::parse_layout("(A)");
  // Layout 3 prints the message alone. Layout 2 prints z in a 15-character field for large values.
  // Any other value uses the 9-character field.
  if (error.layout == 3) {
    records::fixed_write(io.console, alone, {std::string_view(error.message)});
    return;
  }
  records::fixed_write(io.console, error.layout == 2 ? wide : narrow,
                       {std::string_view(error.message), "for Model = ", std::string_view(args.model_code),
                        " with z= ", args.const_z, " and X= ", args.const_x});
}

}  // namespace tavaspir::abundance
