// The data-file reader. Lines are taken as views into the file held in memory, split
// in place, and each value is converted straight into its cell of the one
// column-major array: no allocation per line or per value.
#include "driver/data_file_reader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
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

// Bit j set when text[j] is a blank or a TAB, for up to 64 characters: eight at a
// time with the exact zero-byte test on the word XOR the blank pattern.
std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t t = (word & low7) + low7;
  return ~(t | word | low7);  // the high bit of every zero byte
}

std::uint64_t high_bits_to_mask(std::uint64_t high_bits) {
  return ((high_bits >> 7) * 0x0102040810204080ull) >> 56;  // byte k's high bit to bit k
}

std::uint64_t blank_mask(const char* text, std::size_t width) {
  std::uint64_t mask = 0;
  std::size_t j = 0;
  for (; j + 8 <= width; j += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + j, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t hits = zero_bytes(word ^ 0x2020202020202020ull) | zero_bytes(word ^ 0x0909090909090909ull);
    mask |= high_bits_to_mask(hits) << j;
  }
  for (; j < width; ++j) mask |= static_cast<std::uint64_t>(is_blank_char(text[j])) << j;
  return mask;
}

// The comment line, read without status: a missing line ends the run (end of file).
void read_comment_line(records::InputFile& file) {
  std::string_view line;
  if (records::read_file_line(file, line) != 0) io_error_stop(io_error::end_of_file, file.name);
}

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
  records::edit_whole_number(message, row);
  message += ", column ";
  records::edit_whole_number(message, column);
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
      records::edit_whole_number(message, site_count);
      message += " of the first data line; they are ignored";
      break;
  }
  records::write_record(io.console, message);
}

void warn_further_rows(records::RunIo& io, const LostValueReport& report) {
  if (report.further_rows == 0) return;
  std::string message = " Warning: ";
  records::edit_whole_number(message, report.further_rows);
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
  // A value is a run of non-blanks followed by a blank within the 650 columns
  // (columns beyond the line are blanks). The line is scanned 64 columns at a time:
  // a bit mask of its blanks gives the starts and ends of all runs at once, which
  // avoids a mispredicted branch at every short value.
  const std::string_view columns = line.substr(0, std::min(line.size(), line_length));
  const std::size_t used = columns.size();
  const char* const text = columns.data();
  std::array<std::uint16_t, line_length / 2 + 1> starts;
  std::array<std::uint16_t, line_length / 2 + 1> ends;
  std::size_t started = 0;
  std::size_t ended = 0;
  std::uint64_t previous_blank = 1;  // column 0 counts as a blank
  for (std::size_t base = 0; base < used; base += 64) {
    const std::size_t width = std::min<std::size_t>(64, used - base);
    const std::uint64_t valid = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    const std::uint64_t blanks = blank_mask(text + base, width);
    const std::uint64_t before = (blanks << 1) | previous_blank;  // bit j: column j - 1 is blank
    std::uint64_t start_bits = ~blanks & before & valid;
    std::uint64_t end_bits = blanks & ~before & valid;
    previous_blank = (blanks >> (width - 1)) & 1;
    for (; start_bits != 0; start_bits &= start_bits - 1) {
      starts[started++] = static_cast<std::uint16_t>(base + static_cast<std::size_t>(std::countr_zero(start_bits)));
    }
    for (; end_bits != 0; end_bits &= end_bits - 1) {
      ends[ended++] = static_cast<std::uint16_t>(base + static_cast<std::size_t>(std::countr_zero(end_bits)));
    }
  }
  // A run that reaches the end of a short line ends at the padding; one that reaches
  // column 650 is not a value.
  if (previous_blank == 0 && used < line_length) ends[ended++] = static_cast<std::uint16_t>(used);

  fields.line = columns;
  fields.field_count = 0;
  if (ended == 0 || starts[0] >= first_value_limit) return LineSplit::end_of_input;
  if (ended > max_fields) return LineSplit::too_many_values;
  for (std::size_t k = 0; k < ended; ++k) {
    fields.fields[k] = std::string_view(text + starts[k], std::min<std::size_t>(ends[k] - starts[k], field_length));
  }
  fields.field_count = static_cast<std::int32_t>(ended);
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
      services::end_run_on_bad_data(io, shared.start_seconds);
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
