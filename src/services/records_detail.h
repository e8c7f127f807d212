// Internals of the records engine shared by its source files: the exact decimal
// expansion of binary floating-point values and the conversion of one free-format
// value. Not for use outside src/services/records*.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavaspir::records::detail {

// A non-negative decimal value: `digits` (no leading zero, empty for zero) times
// 10^(point - digits.size()); `point` is the number of digits before the decimal
// point (zero or negative below 1).
struct DecimalDigits {
  std::string digits;
  int point = 0;
};

// The exact decimal expansion of |value| (finite): every binary value has one.
void exact_decimal(double value, DecimalDigits& out);

// Rounds to `keep` leading digits, a remaining half or more rounding up (away
// from zero); `keep` may be zero or negative. May lengthen `point` on a carry.
void round_to_digits(DecimalDigits& value, int keep);

// Converts one free-format real value (sign, digits, optional point, optional
// exponent introduced by E, D or Q in either case) exactly rounded to single or
// double precision. False for anything else, and for a value beyond the range.
bool convert_real(std::string_view token, float& value);
bool convert_real(std::string_view token, double& value);

// Optional sign and decimal digits only, within 32 bits.
bool convert_integer(std::string_view token, std::int32_t& value);

}  // namespace tavaspir::records::detail
