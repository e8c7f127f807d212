// Reads the species-by-sites data file into the data matrix: a comment line, then
// one matrix row per line of blank- or TAB-separated values (650 columns and 300
// values per line at most), in two passes so that the matrix is allocated once;
// species in columns are transposed on the way in.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "driver/data_matrix.h"
#include "services/constants.h"
#include "services/records.h"

namespace tavaspir::driver {

// The values of the data line read last, as views into the line (no copies).
struct LineFields {
  std::string_view line;                                                 // the line, at most 650 columns
  std::array<std::string_view, constants::max_line_fields> fields;       // values in order, each at most 50 characters
  std::int32_t field_count = 0;                                          // values found; 0 after the end of the input
};

enum class LineSplit : std::uint8_t {
  values,           // field_count values found
  end_of_input,     // no value starts in columns 1-648 or none is followed by a blank
  too_many_values,  // a 301st value was found
};

// Splits the first 650 columns of one line into its values (pure; no output).
LineSplit split_line_fields(std::string_view line, LineFields& fields);

// True when the first 650 columns of a line hold only blanks and TABs.
bool is_blank_line(std::string_view line);

// Reads the next line of the data file into `fields`. At the end of the input it
// writes "End of input file reached", closes the data file and leaves no values.
// A line with more than 300 values ends the run after "Error while reading file",
// the line, the elapsed-time report and the pause (exit status 1).
void read_line_fields(records::RunIo& io, const SharedScalars& shared, LineFields& fields);

// Loads the whole data file (open, at its start) into `data_matrix`, species in rows
// whatever the orientation ("r" or "c"); sets the counts and the swap count. Cells
// that are never read are 0; lost values are reported as warnings on the console.
void load_data_matrix(records::RunIo& io, std::string_view orientation_answer, DataMatrix& data_matrix,
                      SharedScalars& shared);

}  // namespace tavaspir::driver
