// Number editing of the records engine: the exact decimal expansion of binary
// values, the Iw, Fw.d and A field editing, and the free-format integer and real.
// Every digit comes from exact arithmetic on the binary significand, never from
// printf, so halves round away from zero as the layouts require.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>

#include "services/records.h"
#include "services/records_detail.h"

namespace tavaspir::records {

namespace detail {

namespace {

// A finite double as m x 2^e with m below 2^53 (subnormals have e = -1074).
struct BinaryParts {
  std::uint64_t significand;
  int exponent;
};

BinaryParts binary_parts(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | (std::uint64_t{1} << 52), biased - 1075};
}

// A non-negative integer of up to 3200 bits, enough for m x 5^1074 (the smallest
// double) and for m x 2^971 (the largest one).
struct BigInteger {
  std::array<std::uint32_t, 100> limbs{};  // least significant first
  int size = 0;                            // limbs in use

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t product = static_cast<std::uint64_t>(limbs[i]) * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs[size++] = static_cast<std::uint32_t>(carry);
  }

  void shift_left(int bits) {
    const int whole = bits / 32;
    const int part = bits % 32;
    if (part != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < size; ++i) {
        const std::uint32_t limb = limbs[i];
        limbs[i] = (limb << part) | carry;
        carry = limb >> (32 - part);
      }
      if (carry != 0) limbs[size++] = carry;
    }
    if (whole != 0) {
      for (int i = size - 1; i >= 0; --i) limbs[i + whole] = limbs[i];
      for (int i = 0; i < whole; ++i) limbs[i] = 0;
      size += whole;
    }
  }

  // Divides by `divisor` in place and returns the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      const std::uint64_t current = (remainder << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    while (size > 0 && limbs[size - 1] == 0) --size;
    return static_cast<std::uint32_t>(remainder);
  }
};

void append_decimal(BigInteger& number, std::string& digits) {
  // Nine digits at a time from the least significant end, then reversed.
  digits.clear();
  while (number.size > 0) {
    std::uint32_t chunk = number.divide(1'000'000'000u);
    for (int i = 0; i < 9; ++i) {
      digits += static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();  // leading zeros
  std::reverse(digits.begin(), digits.end());
}

}  // namespace

void exact_decimal(double value, DecimalDigits& out) {
  out.digits.clear();
  out.point = 0;
  const BinaryParts parts = binary_parts(value);
  std::uint64_t significand = parts.significand;
  int exponent = parts.exponent;
  if (significand == 0) return;
  const int trailing = std::countr_zero(significand);
  significand >>= trailing;
  exponent += trailing;

  BigInteger number;
  number.limbs[0] = static_cast<std::uint32_t>(significand);
  number.limbs[1] = static_cast<std::uint32_t>(significand >> 32);
  number.size = number.limbs[1] != 0 ? 2 : 1;
  if (exponent >= 0) {
    number.shift_left(exponent);
    append_decimal(number, out.digits);
    out.point = static_cast<int>(out.digits.size());
  } else {
    // m / 2^s = m x 5^s / 10^s.
    int power = -exponent;
    while (power >= 13) {
      number.multiply(1'220'703'125u);  // 5^13
      power -= 13;
    }
    std::uint32_t rest = 1;
    for (int i = 0; i < power; ++i) rest *= 5;
    number.multiply(rest);
    append_decimal(number, out.digits);
    out.point = static_cast<int>(out.digits.size()) + exponent;
  }
}

void round_to_digits(DecimalDigits& value, int keep) {
  const int count = static_cast<int>(value.digits.size());
  if (keep >= count) return;
  if (keep < 0) {
    value.digits.clear();
    return;
  }
  const bool round_up = value.digits[static_cast<std::size_t>(keep)] >= '5';
  value.digits.resize(static_cast<std::size_t>(keep));
  if (!round_up) {
    while (!value.digits.empty() && value.digits.back() == '0') value.digits.pop_back();
    return;
  }
  int i = keep - 1;
  while (i >= 0 && value.digits[static_cast<std::size_t>(i)] == '9') {
    value.digits.pop_back();  // a trailing zero after the carry
    --i;
  }
  if (i < 0) {
    value.digits.assign(1, '1');
    value.point += 1;
  } else {
    value.digits[static_cast<std::size_t>(i)] += 1;
  }
}

}  // namespace detail

namespace {

using detail::DecimalDigits;

// A negative value whose rounded digits are all zero keeps its minus sign, as
// Fortran 95 and later compilers write it ("-0.00" for -0.001 in F5.2): the table
// then still shows on which side of zero a small statistic fell. An exact zero,
// also -0.0, is written without a sign.
constexpr bool minus_sign_on_rounded_zero = true;

void append_asterisks(std::string& out, std::int32_t width) {
  if (width > 0) out.append(static_cast<std::size_t>(width), '*');
}

void append_right_justified(std::string& out, std::string_view text, std::int32_t width) {
  if (static_cast<std::int64_t>(text.size()) > width) {
    append_asterisks(out, width);
    return;
  }
  out.append(static_cast<std::size_t>(width) - text.size(), ' ');
  out.append(text);
}

// Lays out Fw.d from the rounded value q / 10^d, q given by its decimal digits
// without leading zeros (empty for zero).
void lay_out_fixed_point(std::string& out, bool negative, const char* q, int q_length, std::int32_t width,
                         std::int32_t decimals) {
  const bool sign = negative && (q_length > 0 || minus_sign_on_rounded_zero);
  const int whole_digits = q_length > decimals ? q_length - decimals : 0;
  const std::int64_t needed = (sign ? 1 : 0) + whole_digits + 1 + static_cast<std::int64_t>(decimals);
  if (needed > width) {
    append_asterisks(out, width);
    return;
  }
  const bool leading_zero = whole_digits == 0 && needed < width;
  const std::int64_t pad = width - needed - (leading_zero ? 1 : 0);
  const int fraction_digits = q_length - whole_digits;
  // The field is built in place at the end of `out`.
  const std::size_t start = out.size();
  out.append(static_cast<std::size_t>(width), ' ');
  char* p = out.data() + start + pad;
  if (sign) *p++ = '-';
  if (leading_zero) *p++ = '0';
  for (int i = 0; i < whole_digits; ++i) *p++ = q[i];
  *p++ = '.';
  // The decimals: the last d digits of q, zeros in front where q is shorter.
  for (int i = fraction_digits; i < decimals; ++i) *p++ = '0';
  for (int i = 0; i < fraction_digits; ++i) *p++ = q[whole_digits + i];
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of q written backwards from `end`; returns the first digit (none for 0).
char* unsigned_digits(unsigned __int128 q, char* end) {
  char* p = end;
  constexpr std::uint64_t ten_to_19 = 10'000'000'000'000'000'000u;
  while (q > UINT64_MAX) {
    std::uint64_t chunk = static_cast<std::uint64_t>(q % ten_to_19);
    q /= ten_to_19;
    for (int i = 0; i < 19; ++i) {
      *--p = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  auto small = static_cast<std::uint64_t>(q);
  while (small >= 100) {
    const std::size_t pair = static_cast<std::size_t>(small % 100) * 2;
    small /= 100;
    *--p = digit_pairs[pair + 1];
    *--p = digit_pairs[pair];
  }
  if (small >= 10) {
    const std::size_t pair = static_cast<std::size_t>(small) * 2;
    *--p = digit_pairs[pair + 1];
    *--p = digit_pairs[pair];
  } else if (small > 0) {
    *--p = static_cast<char>('0' + small);
  }
  return p;
}

int bit_length(unsigned __int128 x) {
  const auto high = static_cast<std::uint64_t>(x >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(x));
}

// Decimals up to 19 keep 10^d within 64 bits and m x 10^d below 2^117.
constexpr int fast_max_decimals = 19;

constexpr std::array<std::uint64_t, fast_max_decimals + 1> powers_of_ten = [] {
  std::array<std::uint64_t, fast_max_decimals + 1> table{};
  std::uint64_t p = 1;
  for (auto& entry : table) {
    entry = p;
    p *= 10;
  }
  return table;
}();

// The exact value of |value| x 10^d rounded half away from zero, when it can be
// computed in 128 bits: |value| = m x 2^e with m below 2^53.
bool fast_scaled_round(double magnitude, std::int32_t decimals, unsigned __int128& q) {
  if (decimals > fast_max_decimals) return false;
  const detail::BinaryParts parts = detail::binary_parts(magnitude);
  const std::uint64_t significand = parts.significand;
  const int exponent = parts.exponent;
  const std::uint64_t scale = powers_of_ten[static_cast<std::size_t>(decimals)];
  const int shift = -exponent;
  std::uint64_t narrow = 0;
  if (shift > 0 && shift < 64 && !__builtin_mul_overflow(significand, scale, &narrow)) {
    // The common case (table values with a few decimals) in 64 bits.
    const std::uint64_t whole = narrow >> shift;
    const std::uint64_t remainder = narrow & ((std::uint64_t{1} << shift) - 1);
    q = whole + (remainder >= (std::uint64_t{1} << (shift - 1)) ? 1 : 0);
    return true;
  }
  const unsigned __int128 product = static_cast<unsigned __int128>(significand) * scale;
  if (exponent >= 0) {
    // A whole number: exact unless the shift leaves 128 bits.
    if (bit_length(product) + exponent > 127) return false;
    q = product << exponent;
    return true;
  }
  if (shift >= 118) {
    q = 0;  // product < 2^117 <= half of 2^shift
    return true;
  }
  const unsigned __int128 whole = product >> shift;
  const unsigned __int128 remainder = product - (whole << shift);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  q = remainder >= half ? whole + 1 : whole;
  return true;
}

std::string_view special_value_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

void edit_text(std::string& out, std::string_view value, std::int32_t width) {
  if (width < 0) {
    out.append(value);
  } else if (value.size() >= static_cast<std::size_t>(width)) {
    out.append(value.substr(0, static_cast<std::size_t>(width)));
  } else {
    out.append(static_cast<std::size_t>(width) - value.size(), ' ');
    out.append(value);
  }
}

void edit_integer(std::string& out, std::int64_t value, std::int32_t width) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  append_right_justified(out, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), width);
}

void edit_whole_number(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void edit_real(std::string& out, double value, std::int32_t width, std::int32_t decimals) {
  if (!std::isfinite(value)) {
    append_right_justified(out, special_value_text(value), width);
    return;
  }
  const bool negative = value < 0;  // -0.0 is written as zero
  const double magnitude = std::fabs(value);
  unsigned __int128 q = 0;
  if (fast_scaled_round(magnitude, decimals, q)) {
    char buffer[48];
    char* end = buffer + sizeof buffer;
    const char* first = unsigned_digits(q, end);
    lay_out_fixed_point(out, negative, first, static_cast<int>(end - first), width, decimals);
    return;
  }
  // Very large values or many decimals: the full exact expansion.
  DecimalDigits exact;
  detail::exact_decimal(magnitude, exact);
  detail::round_to_digits(exact, exact.point + decimals);
  std::string q_digits;
  if (!exact.digits.empty()) {
    q_digits = exact.digits;
    const std::int64_t length = static_cast<std::int64_t>(exact.point) + decimals;
    q_digits.resize(static_cast<std::size_t>(length), '0');
  }
  lay_out_fixed_point(out, negative, q_digits.data(), static_cast<int>(q_digits.size()), width, decimals);
}

// ---------------------------------------------------------------- free-format numbers

namespace {
constexpr std::int32_t free_integer_width = 12;
constexpr std::int32_t free_real_width = 15;
constexpr std::int32_t free_fixed_width = 11;  // fixed-point form, followed by 4 blanks
constexpr int free_significant_digits = 7;
constexpr int free_exponent_digits = 8;  // d.ddddddd of the exponent form
}  // namespace

std::string free_format_integer(std::int32_t v) {
  std::string out;
  edit_integer(out, v, free_integer_width);
  return out;
}

std::string free_format_real(float value) {
  std::string out;
  out.reserve(free_real_width);
  if (!std::isfinite(value)) {
    append_right_justified(out, special_value_text(value), free_real_width);
    return out;
  }
  if (value == 0.0f) return "  0.0000000E+00";
  const bool negative = value < 0;
  DecimalDigits exact;
  detail::exact_decimal(std::fabs(static_cast<double>(value)), exact);
  DecimalDigits rounded = exact;
  detail::round_to_digits(rounded, free_significant_digits);
  std::string body;
  if (negative) body += '-';
  if (rounded.point >= 0 && rounded.point <= free_significant_digits) {
    // 0.1 <= |rounded| < 10^7: fixed-point form, 7 - k decimals.
    const int whole = rounded.point;
    rounded.digits.resize(free_significant_digits, '0');
    if (whole == 0) body += '0';
    body.append(rounded.digits, 0, static_cast<std::size_t>(whole));
    body += '.';
    body.append(rounded.digits, static_cast<std::size_t>(whole), std::string::npos);
    append_right_justified(out, body, free_fixed_width);
    out.append(free_real_width - free_fixed_width, ' ');
    return out;
  }
  DecimalDigits mantissa = exact;
  detail::round_to_digits(mantissa, free_exponent_digits);
  mantissa.digits.resize(free_exponent_digits, '0');
  const int exponent = mantissa.point - 1;
  body += mantissa.digits[0];
  body += '.';
  body.append(mantissa.digits, 1, std::string::npos);
  body += 'E';
  body += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  body += static_cast<char>('0' + magnitude / 10);
  body += static_cast<char>('0' + magnitude % 10);
  append_right_justified(out, body, free_real_width);
  return out;
}

}  // namespace tavaspir::records
