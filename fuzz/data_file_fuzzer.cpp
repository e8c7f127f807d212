// libFuzzer target: the data-file reader on arbitrary file contents, in both
// orientations. Every stop must be a RunStop; the matrix must match its counts, and
// every line must split as the column-by-column reference splits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/data_file_reader.h"
#include "driver/line_split_reference.h"
#include "services/run_stop.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_split(std::string_view line) {
  using namespace tavaspir::driver;
  LineFields fields;
  const LineSplit fast = split_line_fields(line, fields);
  const reference::Split plain = reference::split_line(line);
  check(fast == plain.result);
  if (fast != LineSplit::values) return;
  check(fields.field_count == static_cast<std::int32_t>(plain.fields.size()));
  for (std::size_t i = 0; i < plain.fields.size(); ++i) check(fields.fields[i] == plain.fields[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavaspir;
  if (size == 0) return 0;
  // The first byte chooses the orientation; the rest is the data file.
  const std::string orientation = (data[0] & 1) != 0 ? "c" : "r";
  const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string_view rest(contents);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    check_split(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }

  std::istringstream in("\n");  // the pause after a line of too many values
  std::ostringstream out;
  std::ostringstream err;
  Platform platform;
  platform.console_in = &in;
  platform.console_out = &out;
  platform.console_err = &err;
  platform.clock = fixed_clock("120000.000", 0, 0);
  records::RunIo io = records::make_run_io(platform);
  io.data_file.name = "fuzz.txt";
  io.data_file.contents = contents;
  io.data_file.open = true;

  DataMatrix matrix;
  SharedScalars shared;
  try {
    driver::load_data_matrix(io, orientation, matrix, shared);
    check(matrix.species_count >= 1 && matrix.site_count >= 1);
    check(matrix.cells.size() ==
          static_cast<std::size_t>(matrix.species_count) * static_cast<std::size_t>(matrix.site_count));
    check(matrix.site_count <= 300 || orientation == "c");
    check(shared.swap_count == (matrix.species_count > 1000 ? 2 * matrix.species_count : 1000));
  } catch (const RunStop& stop) {
    check(stop.exit_status == 1 || stop.exit_status == 24);
  }
  records::close_all(io);
  return 0;
}
