// The data-file reader. Lines are taken as views into the file held in memory, split
// in place, and each value is converted straight into its cell of the one
// column-major array: no allocation per line or per value.
#include "driver/data_file_reader.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <string>

#include "services/run_report.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::driver {

namespace {

constexpr std::size_t line_length = static_cast<std::size_t>(constants::line_length);
constexpr std::size_t max_fields = static_cast<std::size_t>(constants::max_line_fields);
constexpr std::size_t field_length = static_cast<std::size_t>(constants::field_text_length);
// A first value must start within columns 1 to 648: from index 648 on, a line
// without a value so far is the end of the input.
constexpr std::size_t first_value_limit = line_length - 2;
constexpr int warnings_in_full = 10;  // lost-value warnings before they are only counted

// The space and the TAB both separate values (spreadsheet exports use TABs).
inline bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

// The comment line, read without status: a missing line ends the run (end of file).
void read_comment_line(records::InputFile& file) {
  std::string_view line;
  if (records::read_file_line(file, line) != 0) io_error_stop(io_error::end_of_file, file.name);
}

std::int32_t digit_count(std::int64_t value) {
  std::int32_t digits = value < 0 ? 2 : 1;
  for (std::int64_t rest = value < 0 ? -value : value; rest >= 10; rest /= 10) ++digits;
  return digits;
}

void append_number(std::string& out, std::int64_t value) { records::edit_integer(out, value, digit_count(value)); }

// Values lost while a row is read. Only the first loss of a row is reported; after
// ten reported rows the rest are counted and reported in one line at the end.
struct LostValueReport {
  std::int32_t rows_reported = 0;
  std::int64_t further_rows = 0;
};

enum class RowLoss : std::uint8_t { bad_value, missing_value, extra_values };

void warn_lost_values(records::RunIo& io, LostValueReport& report, RowLoss loss, std::int64_t row,
                      std::int32_t column, std::string_view value_text, std::int32_t site_count) {
  if (report.rows_reported >= warnings_in_full) {
    ++report.further_rows;
    return;
  }
  ++report.rows_reported;
  std::string message = " Warning: row ";
  append_number(message, row);
  message += ", column ";
  append_number(message, column);
  switch (loss) {
    case RowLoss::bad_value:
      message += ": \"";
      message += value_text;
      message += "\" is not a number; the rest of the row is read as 0";
      break;
    case RowLoss::missing_value:
      message += ": no value; the rest of the row is read as 0";
      break;
    case RowLoss::extra_values:
      message += ": more values than the ";
      append_number(message, site_count);
      message += " of the first data line; they are ignored";
      break;
  }
  records::write_record(io.console, message);
}

void warn_further_rows(records::RunIo& io, const LostValueReport& report) {
  if (report.further_rows == 0) return;
  std::string message = " Warning: ";
  append_number(message, report.further_rows);
  message += report.further_rows == 1 ? " further row with lost values" : " further rows with lost values";
  records::write_record(io.console, message);
}

void allocate_cells(DataMatrix& data_matrix, std::int64_t species_count, std::int64_t site_count) {
  const std::int64_t limit = std::numeric_limits<std::int32_t>::max();
  if (species_count > limit || site_count > limit) io_error_stop(io_error::out_of_memory, "");
  const std::size_t cells = static_cast<std::size_t>(std::max<std::int64_t>(species_count, 0)) *
                            static_cast<std::size_t>(std::max<std::int64_t>(site_count, 0));
  try {
    data_matrix.cells.assign(cells, 0.0f);
  } catch (const std::bad_alloc&) {
    io_error_stop(io_error::out_of_memory, "");
  } catch (const std::length_error&) {
    io_error_stop(io_error::out_of_memory, "");
  }
  data_matrix.species_count = static_cast<std::int32_t>(species_count);
  data_matrix.site_count = static_cast<std::int32_t>(site_count);
}

}  // namespace

LineSplit split_line_fields(std::string_view line, LineFields& fields) {
  const std::string_view columns = line.substr(0, std::min(line.size(), line_length));
  const std::size_t used = columns.size();  // columns beyond the line are blanks
  fields.line = columns;
  fields.field_count = 0;
  std::size_t count = 0;
  std::size_t p = 0;
  while (p + 1 < line_length) {  // columns 1 to 649
    if (p >= used) break;        // only blanks remain
    if (is_blank_char(columns[p])) {
      ++p;
      if (count == 0 && p >= first_value_limit) return LineSplit::end_of_input;
      continue;
    }
    // A value is a run of non-blanks followed by a blank within the 650 columns.
    std::size_t q = p;
    while (q < line_length && q < used && !is_blank_char(columns[q])) ++q;
    if (q >= line_length) break;  // the run reaches column 650: not a value
    if (count == max_fields) return LineSplit::too_many_values;
    fields.fields[count++] = columns.substr(p, std::min(q - p, field_length));
    p = q;
  }
  if (count == 0) return LineSplit::end_of_input;
  fields.field_count = static_cast<std::int32_t>(count);
  return LineSplit::values;
}

bool is_blank_line(std::string_view line) {
  const std::string_view columns = line.substr(0, std::min(line.size(), line_length));
  return std::all_of(columns.begin(), columns.end(), is_blank_char);
}

void read_line_fields(records::RunIo& io, const SharedScalars& shared, LineFields& fields) {
  std::string_view line;
  LineSplit split = LineSplit::end_of_input;
  if (records::read_file_line(io.data_file, line) == 0) split = split_line_fields(line, fields);
  switch (split) {
    case LineSplit::values:
      return;
    case LineSplit::end_of_input:
      fields.line = {};
      fields.field_count = 0;
      records::list_write(io.console, {std::string_view("End of input file reached")});
      records::close_file(io.data_file);
      return;
    case LineSplit::too_many_values: {
      records::list_write(io.console, {std::string_view("Error while reading file")});
      const std::string line_buffer = text::text_assign(line, line_length);
      records::list_write(io.console, {std::string_view(line_buffer)});
      services::report_run_time(io, shared.start_seconds);
      services::pause_for_enter(io);
      end_run(1);  // a failed run: the message and report are written
    }
  }
}

void load_data_matrix(records::RunIo& io, std::string_view orientation_answer, DataMatrix& data_matrix,
                      SharedScalars& shared) {
  records::InputFile& file = io.data_file;
  read_comment_line(file);

  // The first data line fixes the number of columns.
  LineFields fields;
  read_line_fields(io, shared, fields);
  if (file.open) records::backspace_file(file);
  const std::int32_t file_site_count = fields.field_count;

  // First pass: every line that is not entirely blank is one row.
  std::int64_t file_row_count = 0;
  std::string_view line;
  while (records::read_file_line(file, line) == 0) {
    if (!is_blank_line(line)) ++file_row_count;
  }

  if (file.open) records::rewind_file(file);
  read_comment_line(file);

  // Second pass: each value goes straight into its cell. With species in columns a
  // file row is one site, which is one contiguous column of the matrix.
  const bool species_in_columns = text::text_equal(orientation_answer, "c");
  if (species_in_columns) {
    allocate_cells(data_matrix, file_site_count, file_row_count);
  } else {
    allocate_cells(data_matrix, file_row_count, file_site_count);
  }
  const std::size_t row_stride = species_in_columns ? 1 : static_cast<std::size_t>(data_matrix.species_count);
  const std::size_t column_stride = species_in_columns ? static_cast<std::size_t>(data_matrix.species_count) : 1;
  float* const cells = data_matrix.cells.data();

  LostValueReport report;
  for (std::int64_t row = 1; row <= file_row_count; ++row) {
    read_line_fields(io, shared, fields);
    float* cell = cells + static_cast<std::size_t>(row - 1) * column_stride;
    bool lost = false;
    for (std::int32_t column = 1; column <= file_site_count; ++column, cell += row_stride) {
      if (column > fields.field_count) {
        // A row after the end of the input is reported by the reader's own message.
        if (fields.field_count > 0) {
          warn_lost_values(io, report, RowLoss::missing_value, row, column, {}, file_site_count);
        }
        lost = true;
        break;
      }
      const std::string_view value_text = fields.fields[static_cast<std::size_t>(column - 1)];
      float value = 0.0f;  // a value starting with a slash leaves it unread
      if (records::read_real_from_text(value_text, value) != 0) {
        warn_lost_values(io, report, RowLoss::bad_value, row, column, value_text, file_site_count);
        lost = true;
        break;
      }
      *cell = value;
    }
    if (!lost && fields.field_count > file_site_count) {
      warn_lost_values(io, report, RowLoss::extra_values, row, file_site_count + 1, {}, file_site_count);
    }
  }
  warn_further_rows(io, report);

  if (data_matrix.species_count > shared.swap_count) shared.swap_count = 2 * data_matrix.species_count;
}

}  // namespace tavaspir::driver
