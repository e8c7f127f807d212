// A plain column-by-column transcription of the data-line splitting rule, kept
// beside the fast splitter so that the two can be compared on random lines (the
// reader tests and the fuzz target both use it).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "driver/data_file_reader.h"

namespace tavaspir::driver::reference {

struct Split {
  LineSplit result = LineSplit::end_of_input;
  std::vector<std::string> fields;
};

// Columns 1 to 650 of the line, blank-padded; a value is a run of non-blanks with a
// blank after it; a first value must start by column 648; at most 300 values.
inline Split split_line(std::string_view line) {
  std::string buffer(line.substr(0, std::min<std::size_t>(line.size(), 650)));
  buffer.resize(650, ' ');
  const auto blank = [&](int column) { return buffer[column - 1] == ' ' || buffer[column - 1] == '\t'; };
  Split split;
  int n = 1;
  int p = 1;
  while (p <= 649) {
    if (blank(p)) {
      p = p + 1;
      if (n < 2 && p > 648) return split;
      continue;
    }
    int q = 0;
    for (int c = p; c <= 650; ++c) {
      if (blank(c)) {
        q = c;
        break;
      }
    }
    if (q == 0) {
      p = p + 1;
      if (n < 2 && p > 648) return split;
      continue;
    }
    if (n > 300) {
      split.result = LineSplit::too_many_values;
      split.fields.clear();
      return split;
    }
    split.fields.push_back(buffer.substr(static_cast<std::size_t>(p - 1), std::min(q - p, 50)));
    p = q;
    n = n + 1;
  }
  split.result = LineSplit::values;
  return split;
}

}  // namespace tavaspir::driver::reference
