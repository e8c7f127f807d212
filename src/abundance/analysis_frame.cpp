// The start, the results file, the dialogue and the work tables of the abundance analysis.
#include "abundance/analysis_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "abundance/model_catalogue.h"
#include "services/run_report.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

const records::Layout& line_layout() {
  // The layout is parsed on the first call and then reused by every write_line.
  static const records::Layout layout = records::parse_layout("(A)");
  return layout;
}

void write_line(records::RunIo& io, std::string_view line) { records::fixed_write(io.console, line_layout(), {line}); }

// Asks a count until it is at least 1: a fit without replicates or iterations
// divides by zero or never makes its final choice.
void ask_positive_count(records::RunIo& io, std::string_view question, std::int32_t& value) {
  // The question is written before each read, so whatever value held before does not matter;
  // answers such as 0 or -3 ask again.
  do {
    write_line(io, question);
    records::list_read_integer(io, value);
  } while (value < 1);
}

// For these model codes, set_table_extents gives the species rows extra octave room.
bool is_octave_model(std::string_view model_code) {
  return text::text_equal(model_code, "log") || text::text_equal(model_code, "nbin") ||
         text::text_equal(model_code, "lser");
}

}  // namespace

void start_analysis(AbundanceState& state, records::RunIo& io, random::CombinedState& combined,
                    std::int32_t species_count) {
  // The start time is taken before the generator is reseeded from the same clock.
  state.model_start_seconds = services::clock_seconds_of_day(io.platform.clock);
  random::reseed_from_clock(combined, io.platform.clock);
  const double u = random::combined_uniform(combined);
  // For example, a draw of 0.5 gives a seed of 500,000,000.
  state.model_seed = static_cast<std::int32_t>(u * 1.0e9);  // truncated: 0 .. 999,999,999
  state.hubbell_species_limit = 2000;
  state.walk_intervals = 20;
  state.walk_runtime = 10;
  state.const_y = 0.0f;
  // This is the data matrix's species count; choose_model may raise it for "hub".
  state.max_species = species_count;
}

std::string assemblage_file_name(std::string_view file_ending) {
  // Blanks inside the ending, leading ones included, stay in the name; characters
  // 55 to 64 of the answer never reach it, and a long name leaves no room for ".txt".
  const std::string name = "Assemblage" + text::text_assign(file_ending, 54);
  // For example, the ending "run1" gives "Assemblagerun1" plus blanks, which is trimmed, extended
  // to "Assemblagerun1.txt" and blank-padded to 64.
  return text::text_assign(name.substr(0, text::trimmed_length(name)) + ".txt", 64);
}

void open_assemblage_file(AbundanceState& state, records::RunIo& io) {
  for (;;) {
    write_line(io, "Ending of output files, give string or return");
    records::read_text_answer_or_stop(io, 64, 64, state.settings.file_ending);
    state.assemblage_file_name = assemblage_file_name(state.settings.file_ending);
    const std::string_view name(state.assemblage_file_name);
    // File operations use the name without its blank padding.
    const std::string_view results_name = name.substr(0, text::trimmed_length(name));
    // A refused ending goes back to the question.
    if (records::refuse_data_file_as_results(io, results_name)) continue;
    records::create_results_file(io, results_name);
    return;
  }
}

void ask_print_question(AbundanceState& state, records::RunIo& io) {
  std::string& answer = state.settings.print_assemblages;
  do {
    write_line(io, "Print assemblages (yes / no)?");
    // The answer goes straight into the settings, so an answer such as "y" is stored and then
    // asked again.
    records::read_text_answer_or_stop(io, 4, 12, answer);
  } while (!text::text_equal(answer, "yes") && !text::text_equal(answer, "no"));
}

void ask_fit_settings(AbundanceState& state, records::RunIo& io) {
  FitSettings& settings = state.settings;
  ModelCatalogueArgs& args = state.catalogue;
  write_line(io, "Data fitting without correction (no) or with correction for");
  write_line(io, "density (dens), for species numbers (spec) or for both (both)?");
  records::read_text_answer_or_stop(io, 4, 9, settings.correction_mode);

  ask_positive_count(io, "Number of replicates (number of sampling units) of assemblage to be fitted",
                     settings.fit_replicates);

  static const records::Layout two_lines = records::parse_layout("(A/A)");
  records::fixed_write(io.console, two_lines,
                       {"Confidence limit of relative densities:", "(0.3, 0.5, 0.75, 0.9, 0.95, 0.99),default 0.95."});
  write_line(io, "For a fixed density deviation from mean relative density write 0");
  // Exactly 0 means the user gives the factor; any other value has the catalogue look it up.
  records::list_read_real(io, args.conf_level);
  if (args.conf_level == 0.0f) {
    write_line(io, "Maximum deviation factor from mean:");
    records::list_read_real(io, args.conf_factor);
  } else {
    args.model_request = ModelRequest::conf_factor_lookup;
    model_catalogue(args, io, state.max_species);
  }

  ask_positive_count(io, "Maximum number of iterations of the fit?", settings.max_fit_iterations);
}

std::int32_t largest_octave_span(const DataMatrix& data_matrix) {
  std::int32_t largest = 0;
  // For each column, the span comes from the ratio of its largest to its smallest positive cell.
  // For example, 100 and 3 give log(33.3) / 0.6931 + 1 = 6.06, truncated to 6. If 6 is the largest
  // span, the function returns 8.
  for (std::int32_t site = 1; site <= data_matrix.site_count; ++site) {
    const float* cells = data_matrix.column(site);
    double high = 0.0;
    double low = std::numeric_limits<double>::infinity();
    for (std::int32_t i = 0; i < data_matrix.species_count; ++i) {
      if (cells[i] > 0.0f) {
        high = std::max(high, static_cast<double>(cells[i]));
        low = std::min(low, static_cast<double>(cells[i]));
      }
    }
    // A column without a positive cell is skipped, so if every column is empty the result is 2.
    // When high is positive, low is positive too, so the division is defined.
    if (high <= 0.0) continue;
    const double span = std::log(high / low) / 0.6931471824645996 + 1.0;
    largest = std::max(largest, static_cast<std::int32_t>(span));
  }
  return largest + 2;
}

void set_table_extents(AbundanceState& state, std::int32_t species_count) {
  WorkTables& tables = state.tables;
  const std::int64_t model_rows = state.model_species_dim;
  // There are never fewer species rows than the data's species count plus one.
  std::int64_t species_rows = std::max<std::int64_t>(model_rows, std::int64_t{species_count} + 1);
  if (is_octave_model(state.catalogue.model_code)) species_rows += state.max_octave_span + 1;
  const std::int64_t replicate_dim = std::int64_t{state.settings.model_replicates} + 1;
  // For example, 201 model rows and 10 replicates give 212. With 201 species rows, 50 iterations
  // (52) and a span of 8 (9), run_rows is 212.
  const std::int64_t run_rows =
      std::max({model_rows + replicate_dim, species_rows, std::int64_t{state.settings.max_fit_iterations} + 2,
                std::int64_t{state.max_octave_span} + 1});
  // The octave table keeps at least the 53 rows that begin_data_column sets as octave_count.
  const std::int64_t octave_rows = std::max<std::int64_t>(53, state.max_octave_span);
  constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  // The sums are made in 64 bits, so an answer near the 32-bit limit (for example, model
  // replicates plus one) stops the run as out of memory instead of wrapping when narrowed.
  if (species_rows > limit || replicate_dim > limit || run_rows > limit || octave_rows > limit) {
    io_error_stop(io_error::out_of_memory, "");
  }
  tables.species_dim = static_cast<std::int32_t>(species_rows);
  tables.replicate_dim = static_cast<std::int32_t>(replicate_dim);
  tables.run_rows = static_cast<std::int32_t>(run_rows);
  tables.octave_rows = static_cast<std::int32_t>(octave_rows);
}

void choose_model(AbundanceState& state, records::RunIo& io, const DataMatrix& data_matrix) {
  ModelCatalogueArgs& args = state.catalogue;
  args.model_request = ModelRequest::model_menu;
  model_catalogue(args, io, state.max_species);
  const bool hub = text::text_equal(args.model_code, "hub");
  // For "hub", at least 2000 species are allowed.
  if (hub && state.max_species < state.hubbell_species_limit) state.max_species = state.hubbell_species_limit;
  // begin_data_column restores this value at every later column.
  state.column_start_max_species = state.max_species;

  // The record ends before its number field: the question alone.
  static const records::Layout question = records::parse_layout("(A,I3,A)");
  do {
    records::fixed_write(io.console, question, {"Number of replicates of the model"});
    records::list_read_integer(io, state.settings.model_replicates);
  } while (state.settings.model_replicates < 1);

  // For "hub" the species dimension is the limit itself, not max_species + 1.
  state.model_species_dim = hub ? state.hubbell_species_limit : state.max_species + 1;
  state.max_octave_span = largest_octave_span(data_matrix);
  // This passes the data's own species count, not the possibly raised max_species.
  set_table_extents(state, data_matrix.species_count);
}

void begin_data_column(AbundanceState& state, records::RunIo& io, const DataMatrix& data_matrix) {
  state.fit_state = 1;
  state.reask_at_run = 5;
  state.truncation_fraction = 0.0f;
  state.octave_count = 53;
  state.catalogue.const_z = 0.0f;
  state.fit_tolerance = 1.0e-7f;
  state.fit_run = 0;
  state.reask_toggle = 1;
  const bool first_column = state.current_column == 1;
  // The extents that choose_model fixes in the first column's pass hold for every later column.
  if (first_column) ask_fit_settings(state, io);
  state.sample_per_species = text::text_assign("yes", 9);
  state.max_density_difference = 10000000272564224.0;  // 1.0e16 in single precision, widened
  if (first_column) {
    choose_model(state, io, data_matrix);
  } else {
    // Every column starts from the species number fixed with the model: the "hub"
    // urn lowers it for the rest of its own column only.
    state.max_species = state.column_start_max_species;
  }
  state.statistics = FitStatistics{};
  // The tables are rebuilt at each column, after the statistics are reset.
  allocate_work_arrays(state.tables);
}

void allocate_work_arrays(WorkTables& tables) {
  const std::size_t species = static_cast<std::size_t>(tables.species_dim);
  const std::size_t replicates = static_cast<std::size_t>(tables.replicate_dim);
  const std::size_t runs = static_cast<std::size_t>(tables.run_rows);
  const std::size_t octaves = static_cast<std::size_t>(tables.octave_rows);
  try {
    // assign both resizes and zero-fills, so a column never sees the previous column's values.
    tables.model_assemblage.assign(species * replicates, 0.0);
    tables.rank_work.assign(runs, 0.0);
    tables.rank_aux.assign(runs, 0.0);
    // The run and rank tables hold 4 values per run row; octave_species holds octave_rows x
    // replicate_dim integers.
    tables.run_table.assign(runs * 4, 0.0);
    tables.rank_table.assign(runs * 4, 0.0);
    tables.octave_misfit.assign(runs, 0.0);
    tables.octave_species.assign(octaves * replicates, 0);
    tables.log_observed.assign(runs, 0.0);
    tables.log_model_mean.assign(runs, 0.0);
  } catch (const std::bad_alloc&) {
    // Both an allocation failure and a length beyond the vector's maximum stop the run with the
    // same out-of-memory error.
    io_error_stop(io_error::out_of_memory, "");
  } catch (const std::length_error&) {
    io_error_stop(io_error::out_of_memory, "");
  }
}

void release_work_arrays(WorkTables& tables) {
  for (std::vector<double>* table : {&tables.model_assemblage, &tables.rank_work, &tables.rank_aux,
                                     &tables.run_table, &tables.rank_table, &tables.octave_misfit,
                                     &tables.log_observed, &tables.log_model_mean}) {
    table->clear();
    // clear keeps the capacity, so shrink_to_fit asks the library to give the storage back.
    table->shrink_to_fit();
  }
  // octave_species is not a vector of doubles, so it cannot be in the loop's list.
  tables.octave_species.clear();
  tables.octave_species.shrink_to_fit();
}

}  // namespace tavaspir::abundance
