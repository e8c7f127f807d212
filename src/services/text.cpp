/*
 * Implements the fixed-length text rules: equality checks the longer operand's prefix against the
 * shorter one, then requires blanks in the rest; assignment cuts or blank-pads to an exact length;
 * trimming stops at the last non-blank.
 */
#include "services/text.h"

#include <algorithm>

namespace tavaspir::text {

bool text_equal(std::string_view a, std::string_view b) {
  const std::string_view& shorter = a.size() <= b.size() ? a : b;
  const std::string_view& longer = a.size() <= b.size() ? b : a;
  if (longer.substr(0, shorter.size()) != shorter) return false;
  return std::all_of(longer.begin() + static_cast<std::ptrdiff_t>(shorter.size()), longer.end(),
                     [](char c) { return c == ' '; });
}

std::string text_assign(std::string_view source, std::size_t length) {
  std::string result(source.substr(0, std::min(source.size(), length)));
  result.resize(length, ' ');
  return result;
}

std::size_t trimmed_length(std::string_view value) {
  std::size_t n = value.size();
  while (n > 0 && value[n - 1] == ' ') --n;
  return n;
}

}  // namespace tavaspir::text
