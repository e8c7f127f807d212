// The one run of the program, from the start time to the exit status. Every stop
// of the run (input-output error, math error, a failed run on bad data) arrives
// here as a RunStop and is turned into its message and exit status.
#include "driver/main_program.h"

#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "abundance/abundance_analysis.h"
#include "cooccurrence/analyses.h"
#include "driver/data_file_reader.h"
#include "driver/data_matrix.h"
#include "driver/dialogue.h"
#include "driver/matrix_totals.h"
#include "services/random.h"
#include "services/records.h"
#include "services/run_report.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::driver {

namespace {

constexpr int status_success = 0;
constexpr int status_bad_data = 1;  // the run ended on a data file it could not use

void write_totals(records::RunIo& io, const SharedScalars& shared) {
  static const records::Layout species_layout = records::parse_layout("(A,I10)");
  static const records::Layout items_layout = records::parse_layout("(A,F12.4)");
  records::fixed_write(io.console, species_layout,
                       {"Total number of species in the matrix: ", shared.present_species_count});
  records::fixed_write(io.console, items_layout, {"Total number of items in the matrix: ", shared.item_total});
}

// Runs the chosen analysis, if the answer names one. Returns the exit status when
// the analysis ended the run itself (the abundance analysis).
std::optional<int> dispatch(records::RunIo& io, const std::string& test_choice, DataMatrix& data_matrix, SharedScalars& shared,
             random::CombinedState& combined) {
  if (text::text_equal(test_choice, "r")) cooccurrence::rarefaction_analysis(io, data_matrix, shared);
  if (text::text_equal(test_choice, "a")) return abundance::abundance_rank_order_model(io, data_matrix, combined);
  if (text::text_equal(test_choice, "c")) cooccurrence::colwell_futuyma_test(io, data_matrix, shared);
  if (text::text_equal(test_choice, "o")) cooccurrence::occurrence_overlap_test(io, data_matrix, shared);
  if (text::text_equal(test_choice, "v")) cooccurrence::variance_ratio_test(io, data_matrix, shared);
  if (text::text_equal(test_choice, "s")) {
    shared.species_pool_size = ask_species_pool(io, shared);
    cooccurrence::species_overlap_test(io, data_matrix, shared);
  }
  return std::nullopt;
}

int run(records::RunIo& io) {
  SharedScalars shared;
  random::CombinedState combined;
  shared.start_seconds = services::clock_seconds_of_day(io.platform.clock);
  shared.ran_seed = random::startup_ran_seed(combined, io.platform.clock);
  print_banner(io);

  constexpr std::string_view results_file_name = "Output.txt";
  ask_data_file(io, results_file_name);
  records::create_results_file(io, results_file_name);
  const std::string orientation_answer = ask_orientation(io);

  DataMatrix data_matrix;
  load_data_matrix(io, orientation_answer, data_matrix, shared);
  static const records::Layout counts_layout = records::parse_layout("(A7,I5,A12,I4)");
  records::fixed_write(io.console, counts_layout,
                       {"Cases: ", data_matrix.species_count, " Variables: ", data_matrix.site_count});

  compute_matrix_totals(data_matrix, shared);
  int status = status_success;
  if (!matrix_is_valid(shared)) {
    records::list_write(io.console, {std::string_view("Data matrix ill constructed, computation aborted")});
    status = status_bad_data;
  } else {
    write_totals(io, shared);
    std::string test_choice(answer_length, ' ');  // unset: matches no menu letter
    ask_test_choice(io, test_choice);
    const std::optional<int> analysis_status = dispatch(io, test_choice, data_matrix, shared, combined);
    if (analysis_status) return *analysis_status;  // it wrote its own report and pause
  }
  services::report_run_time(io, shared.start_seconds);
  services::pause_for_enter(io);
  return status;
}

// Every run ends here, with its own status or a stop. What the run wrote to the
// console is completed before the stop's message, also on a terminal where
// standard output is buffered and standard error is not; every file is completed
// and closed. When a file cannot be completed, a run that ended without a message
// of its own (also one that ended on bad data) becomes that write-error stop, so
// no lost result goes unreported; a stop with its own message keeps it. Messages
// go to standard error, never to the console, which may be what failed.
int finish_run(records::RunIo& io, RunStop outcome) {
  std::optional<RunStop> close_failure = records::close_all(io);
  if (outcome.message.empty() && close_failure) outcome = std::move(*close_failure);
  if (!outcome.message.empty() && io.platform.console_err != nullptr) {
    *io.platform.console_err << outcome.message << '\n';
    io.platform.console_err->flush();
  }
  return outcome.exit_status;
}

}  // namespace

int main_program(const Platform& platform) {
  records::RunIo io = records::make_run_io(platform);
  try {
    return finish_run(io, RunStop{run(io), std::string()});
  } catch (const RunStop& stop) {
    return finish_run(io, stop);
  } catch (const std::bad_alloc&) {
    // Storage that could not be obtained anywhere in the run: the memory stop.
    return finish_run(io, io_stop(io_error::out_of_memory, ""));
  }
}

}  // namespace tavaspir::driver
