/*
 * Runs the opening console dialogue: a framed banner, then questions for the data file, the
 * orientation of species, the test to run and the species pool size. Each question writes its
 * prompt to the console and reads the answer through the records services; the file and
 * orientation questions repeat until they get an acceptable answer.
 */
#include "driver/dialogue.h"

#include <string>
#include <string_view>

#include "services/constants.h"
#include "services/text.h"

namespace tavaspir::driver {

namespace {

constexpr std::size_t banner_width = 55;

}  // namespace

void print_banner(records::RunIo& io) {
  const std::string stars(banner_width, '*');
  const std::string framed = "*" + std::string(banner_width - 2, ' ') + "*";
  const std::string title = "* Program Tavaspir: Version 1; 23.03.2005             *";
  const std::string empty = text::text_assign("", banner_width);
  // Nine lines: a star rule, blank framed lines around the title and two unframed padded lines,
  // then a closing star rule.
  const std::string* const lines[] = {&stars, &framed, &title, &framed, &framed, &empty, &empty, &framed, &stars};
  for (const std::string* line : lines) records::list_write(io.console, {std::string_view(*line)});
  // A write with no items follows the banner.
  records::list_write(io.console, std::span<const records::FreeItem>{});
}

void ask_data_file(records::RunIo& io, std::string_view results_name) {
  const std::size_t line_length = static_cast<std::size_t>(constants::line_length);
  std::string line_buffer;
  // Repeats until a file opens and is not refused as the results file; a refused file is closed
  // before the question is asked again.
  for (;;) {
    records::list_write(io.console,
                        {std::string_view("Name of input file with extension. First line has to be a comment line")});
    records::read_text_answer_or_stop(io, line_length, line_length, line_buffer);
    if (records::open_input_file(io.data_file, line_buffer, io.platform.working_dir) != 0) continue;
    if (!records::refuse_data_file_as_results(io, results_name)) return;
    records::close_file(io.data_file);
  }
}

std::string ask_orientation(records::RunIo& io) {
  std::string orientation_answer;
  for (;;) {
    records::list_write(io.console, {std::string_view("Species in rows (r) or columns (c)?")});
    records::read_text_answer_or_stop(io, answer_length, answer_length, orientation_answer);
    // Any answer other than exactly "c" or "r" brings the question back.
    if (text::text_equal(orientation_answer, "c") || text::text_equal(orientation_answer, "r")) {
      return orientation_answer;
    }
  }
}

void ask_test_choice(records::RunIo& io, std::string& test_choice) {
  records::list_write(io.console, {std::string_view(" ")});
  records::list_write(io.console, {std::string_view("Which test to perform?")});
  records::list_write(io.console, {std::string_view("Rarefaction (r), Colwell and Futuyma (c), Species overlap (s)?")});
  records::list_write(io.console,
                      {std::string_view("Abundance rank order model (a), Variance test (v), Occurrence Overlap (o)")});
  // The choice is read as it stands; nothing here checks it against the menu letters.
  records::list_read_text(io, test_choice, answer_length);
}

std::int32_t ask_species_pool(records::RunIo& io, const SharedScalars& shared) {
  records::list_write(io.console, {std::string_view("Size of species pool?, Default= "), shared.present_species_count});
  const std::int32_t species_pool_size = records::read_integer_answer(io, 5);
  // An answer of 0 takes the default of present species (with 12 present, 0 gives 12 and 30 gives
  // 30); any other value, negative included, is returned unchanged.
  return species_pool_size == 0 ? shared.present_species_count : species_pool_size;
}

}  // namespace tavaspir::driver
