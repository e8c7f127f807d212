// Input statements of the records engine: free-format reads (separators, nulls,
// repeat counts, quoted texts), the fixed-column answers (A, Aw, Iw), the internal
// reads of the clock text and of one data value, and the conversions of numbers.
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "services/records.h"
#include "services/records_detail.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::records {

// ---------------------------------------------------------------- conversions

namespace detail {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// The shape of a decimal real, checked and measured in one pass.
struct RealShape {
  bool negative = false;
  std::uint64_t mantissa = 0;       // first significant digits
  int mantissa_digits = 0;          // significant digits held in `mantissa` (at most 19)
  bool inexact = false;             // non-zero significant digits beyond the 19
  int decimal_exponent = 0;         // value = mantissa x 10^decimal_exponent (when exact)
  int significant_digits = 0;       // all significant digits, leading zeros excluded
  int leading_exponent = 0;         // power of ten of the first significant digit
  std::size_t exponent_letter = std::string_view::npos;  // where E, D or Q stands
};

constexpr int max_exponent_magnitude = 100000;  // beyond any range; keeps int arithmetic safe

bool measure_real(std::string_view token, RealShape& shape) {
  std::size_t at = 0;
  const std::size_t size = token.size();
  if (at < size && (token[at] == '+' || token[at] == '-')) {
    shape.negative = token[at] == '-';
    ++at;
  }
  int digits = 0;
  int whole_digits_after_first = 0;  // digits before the point, from the first significant one
  bool seen_point = false;
  int fraction_zeros = 0;            // zeros after the point before the first significant digit
  for (; at < size; ++at) {
    const char c = token[at];
    if (is_digit(c)) {
      ++digits;
      if (shape.significant_digits == 0 && c == '0') {
        if (seen_point) {
          ++fraction_zeros;
          --shape.decimal_exponent;
        }
        continue;
      }
      ++shape.significant_digits;
      if (!seen_point) ++whole_digits_after_first;
      if (shape.mantissa_digits < 19) {
        shape.mantissa = shape.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++shape.mantissa_digits;
        if (seen_point) --shape.decimal_exponent;
      } else {
        if (c != '0') shape.inexact = true;
        if (!seen_point) ++shape.decimal_exponent;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  int exponent = 0;
  if (at < size) {
    if (!is_exponent_letter(token[at])) return false;
    shape.exponent_letter = at;
    ++at;
    bool exponent_negative = false;
    if (at < size && (token[at] == '+' || token[at] == '-')) {
      exponent_negative = token[at] == '-';
      ++at;
    }
    if (at == size) return false;
    for (; at < size; ++at) {
      if (!is_digit(token[at])) return false;
      if (exponent < max_exponent_magnitude) exponent = exponent * 10 + (token[at] - '0');
    }
    if (exponent_negative) exponent = -exponent;
  }
  shape.decimal_exponent += exponent;
  shape.leading_exponent =
      shape.significant_digits == 0 ? 0
                                    : (whole_digits_after_first > 0 ? whole_digits_after_first - 1
                                                                    : -fraction_zeros - 1) + exponent;
  return true;
}

template <typename Real>
bool convert_real_value(std::string_view token, Real& value) {
  RealShape shape;
  if (!measure_real(token, shape)) return false;
  if (shape.significant_digits == 0) {
    value = shape.negative ? -Real(0) : Real(0);
    return true;
  }
  // Exact operands and one rounded operation give the correctly rounded value
  // (Clinger 1990): a mantissa within the significand and an exact power of ten.
  constexpr int exact_powers = std::numeric_limits<Real>::digits == 24 ? 10 : 22;
  constexpr std::uint64_t exact_mantissa = std::uint64_t{1} << std::numeric_limits<Real>::digits;
  constexpr auto powers = [] {
    std::array<Real, exact_powers + 1> table{};
    Real p = 1;
    for (auto& entry : table) {
      entry = p;
      p *= 10;
    }
    return table;
  }();
  if (!shape.inexact && shape.mantissa <= exact_mantissa && shape.decimal_exponent >= -exact_powers &&
      shape.decimal_exponent <= exact_powers) {
    Real result = static_cast<Real>(shape.mantissa);
    if (shape.decimal_exponent >= 0) {
      result *= powers[static_cast<std::size_t>(shape.decimal_exponent)];
    } else {
      result /= powers[static_cast<std::size_t>(-shape.decimal_exponent)];
    }
    value = shape.negative ? -result : result;
    return true;
  }
  // Everything else: the standard conversion, with the exponent letter as E and
  // without a leading plus sign, which it does not take.
  std::string_view body = token;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  char buffer[128];
  std::string long_copy;
  const char* first = body.data();
  if (shape.exponent_letter != std::string_view::npos) {
    const std::size_t letter = shape.exponent_letter - (token.size() - body.size());
    char* copy = buffer;
    if (body.size() > sizeof buffer) {
      long_copy.assign(body);
      copy = long_copy.data();
    } else {
      std::copy(body.begin(), body.end(), buffer);
    }
    copy[letter] = 'e';
    first = copy;
  }
  Real result{};
  const auto [end, error] = std::from_chars(first, first + body.size(), result);
  if (error == std::errc::result_out_of_range) {
    // Too small for the type gives zero; too large is no valid value of it.
    if (shape.leading_exponent > 0) return false;
    value = shape.negative ? -Real(0) : Real(0);
    return true;
  }
  if (error != std::errc() || end != first + body.size() || !std::isfinite(result)) return false;
  value = result;
  return true;
}

}  // namespace

bool convert_real(std::string_view token, float& value) { return convert_real_value(token, value); }
bool convert_real(std::string_view token, double& value) { return convert_real_value(token, value); }

bool convert_integer(std::string_view token, std::int32_t& value) {
  std::size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  if (at == token.size()) return false;
  std::int64_t magnitude = 0;
  for (; at < token.size(); ++at) {
    if (!is_digit(token[at])) return false;
    magnitude = magnitude * 10 + (token[at] - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) return false;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = static_cast<std::int32_t>(result);
  return true;
}

}  // namespace detail

// ---------------------------------------------------------------- free-format input

namespace {

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

// A repeat count "r*" at the start of `text`: its length including the star, 0 when
// there is none; `count` then receives r (0 too, for the caller to reject).
std::size_t repeat_prefix(std::string_view text, std::int64_t& count) {
  std::size_t at = 0;
  std::int64_t number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (number < INT32_MAX) number = number * 10 + (text[at] - '0');
    ++at;
  }
  if (at == 0 || at == text.size() || text[at] != '*') return 0;
  count = number;
  return at + 1;
}

// One value read from the input: absent (a null) or its characters.
struct ListValue {
  bool null = true;
  bool quoted = false;
  std::string characters;
};

int assign_value(const ListValue& value, const ListTarget& target) {
  if (value.null) return 0;
  if (const auto* text = std::get_if<TextTarget>(&target)) {
    *text->text = text::text_assign(value.characters, text->length);
    return 0;
  }
  if (value.quoted) return io_error::syntax_error;
  if (auto* const* integer = std::get_if<std::int32_t*>(&target)) {
    return detail::convert_integer(value.characters, **integer) ? 0 : io_error::syntax_error;
  }
  if (auto* const* real = std::get_if<float*>(&target)) {
    return detail::convert_real(value.characters, **real) ? 0 : io_error::syntax_error;
  }
  return detail::convert_real(value.characters, *std::get<double*>(target)) ? 0 : io_error::syntax_error;
}

struct ListInput {
  const std::function<bool(std::string&)>& next_line;
  std::string line;
  std::size_t at = 0;

  bool fetch() {
    if (!next_line(line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = 0;
    return true;
  }
  void skip_blanks() {
    while (at < line.size() && is_blank_or_tab(line[at])) ++at;
  }
};

// A quoted text from the opening quote at `input.at`; a doubled quote stands for
// itself, and an open quote continues on the next line. False at the end of input.
bool read_quoted(ListInput& input, std::string& characters) {
  const char quote = input.line[input.at++];
  for (;;) {
    if (input.at >= input.line.size()) {
      if (!input.fetch()) return false;
      continue;
    }
    const char c = input.line[input.at++];
    if (c != quote) {
      characters += c;
    } else if (input.at < input.line.size() && input.line[input.at] == quote) {
      characters += quote;
      ++input.at;
    } else {
      return true;
    }
  }
}

}  // namespace

int list_parse(const std::function<bool(std::string&)>& next_line, std::span<const ListTarget> targets) {
  ListInput input{next_line, {}, 0};
  bool have_line = false;
  bool after_value = false;  // a comma now is the separator after a value, not a null
  ListValue repeated;
  std::int64_t repeats_left = 0;
  for (const ListTarget& target : targets) {
    if (repeats_left > 0) {
      --repeats_left;
      if (const int status = assign_value(repeated, target); status != 0) return status;
      continue;
    }
    // The start of the next value: blanks, line ends and empty lines are passed over.
    bool null_value = false;
    for (;;) {
      if (have_line) input.skip_blanks();
      if (!have_line || input.at >= input.line.size()) {
        if (!input.fetch()) return -1;
        have_line = true;
        continue;
      }
      const char c = input.line[input.at];
      if (c == ',') {
        ++input.at;
        if (after_value) {
          after_value = false;
          continue;
        }
        null_value = true;
      } else if (c == '/') {
        return 0;
      }
      break;
    }
    if (null_value) continue;

    ListValue value;
    value.null = false;
    std::int64_t count = 1;
    const std::string_view rest = std::string_view(input.line).substr(input.at);
    if (const std::size_t prefix = repeat_prefix(rest, count); prefix != 0) {
      if (count < 1) return io_error::syntax_error;
      input.at += prefix;
      if (input.at >= input.line.size() || ends_value(input.line[input.at])) value.null = true;  // r*
    }
    if (!value.null) {
      if (is_quote(input.line[input.at])) {
        value.quoted = true;
        if (!read_quoted(input, value.characters)) return -1;
      } else {
        const std::size_t start = input.at;
        while (input.at < input.line.size() && !ends_value(input.line[input.at])) ++input.at;
        value.characters.assign(input.line, start, input.at - start);
      }
    }
    after_value = true;
    if (const int status = assign_value(value, target); status != 0) return status;
    if (count > 1) {
      repeated = std::move(value);
      repeats_left = count - 1;
    }
  }
  return 0;  // the rest of the last line is skipped
}

void list_read(RunIo& io, std::span<const ListTarget> targets) {
  const std::function<bool(std::string&)> next_line = [&io](std::string& line) {
    return read_console_line(io, line);
  };
  const int status = list_parse(next_line, targets);
  if (status < 0) io_error_stop(io_error::end_of_file, "console");
  if (status > 0) io_error_stop(status, "console");
}

void list_read_integer(RunIo& io, std::int32_t& value) {
  const ListTarget target = &value;
  list_read(io, std::span<const ListTarget>(&target, 1));
}

void list_read_real(RunIo& io, float& value) {
  const ListTarget target = &value;
  list_read(io, std::span<const ListTarget>(&target, 1));
}

void list_read_text(RunIo& io, std::string& text, std::size_t length) {
  const ListTarget target = TextTarget{&text, length};
  list_read(io, std::span<const ListTarget>(&target, 1));
}

// ---------------------------------------------------------------- fixed-layout input

int read_text_answer(RunIo& io, std::size_t columns, std::size_t length, std::string& text) {
  std::string line;
  if (!read_console_line(io, line)) return -1;
  // The w columns of the field, a short line padded with blanks; a field wider
  // than the text keeps its rightmost characters.
  std::string field = text::text_assign(line, columns);
  if (columns > length) field.erase(0, columns - length);
  text = text::text_assign(field, length);
  return 0;
}

void read_text_answer_or_stop(RunIo& io, std::size_t columns, std::size_t length, std::string& text) {
  if (read_text_answer(io, columns, length, text) != 0) io_error_stop(io_error::end_of_file, "console");
}

int convert_integer_field(std::string_view field, std::int32_t& value) {
  // Blanks count as nothing wherever they stand; a sign may only lead.
  std::int64_t magnitude = 0;
  bool negative = false;
  bool seen_sign = false;
  bool seen_digit = false;
  for (const char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !seen_sign && !seen_digit) {
      seen_sign = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return io_error::conversion_error;
    seen_digit = true;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) return io_error::conversion_error;
  }
  if (seen_sign && !seen_digit) return io_error::conversion_error;
  const std::int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) return io_error::conversion_error;
  value = static_cast<std::int32_t>(result);
  return 0;
}

std::int32_t read_integer_answer(RunIo& io, std::int32_t width) {
  std::string line;
  if (!read_console_line(io, line)) io_error_stop(io_error::end_of_file, "console");
  const std::string_view field = std::string_view(line).substr(0, static_cast<std::size_t>(std::max(width, 0)));
  std::int32_t value = 0;
  if (const int status = convert_integer_field(field, value); status != 0) io_error_stop(status, "console");
  return value;
}

// ---------------------------------------------------------------- internal reads

std::int32_t read_i2(std::string_view two) {
  std::int32_t value = 0;
  for (const char c : two.substr(0, 2)) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value;
}

int read_real_from_text(std::string_view text, float& value) {
  const std::size_t size = text.size();
  // Most data values are counts: up to nine plain digits are an exact integer,
  // and its conversion to single precision rounds as the decimal value does.
  if (size != 0 && size <= 9) {
    std::int32_t whole = 0;
    std::size_t digits = 0;
    while (digits < size && text[digits] >= '0' && text[digits] <= '9') {
      whole = whole * 10 + (text[digits] - '0');
      ++digits;
    }
    if (digits == size) {
      value = static_cast<float>(whole);
      return 0;
    }
  }
  std::size_t at = 0;
  while (at < size && is_blank_or_tab(text[at])) ++at;
  if (at == size) return -1;
  // A slash ends the read and a comma is a null value: the value stays.
  if (text[at] == '/' || text[at] == ',') return 0;
  std::int64_t count = 1;
  if (const std::size_t prefix = repeat_prefix(text.substr(at), count); prefix != 0) {
    if (count < 1) return io_error::syntax_error;
    at += prefix;
    if (at == size || ends_value(text[at])) return 0;  // r*: null values
  }
  const std::size_t start = at;
  while (at < size && !ends_value(text[at])) ++at;
  return detail::convert_real(text.substr(start, at - start), value) ? 0 : io_error::syntax_error;
}

}  // namespace tavaspir::records
