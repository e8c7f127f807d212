// Free-format output, field editing and fixed-layout records, checked against
// exact expected texts and against plain decimal references written here.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "services/records.h"
#include "services/run_stop.h"

namespace tavaspir::records {
namespace {

// Returns n blanks, used to build expected texts column by column.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// ---------------------------------------------------------------- free-format output

TEST(FreeFormatReal, Table) {
  struct Case {
    const char* id;
    float value;
    std::string written;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // A real takes 15 columns. If its 7-digit rounding lies in [0.1, 1e7), it is written with 7
  // significant digits, right-aligned in 11 columns and followed by 4 blanks, e.g. 1.0 as
  // "1.000000". Any other value, zero included, takes 8 significant digits in E form right-aligned
  // in 15, e.g. 0.05f, which is 0.0500000007..., as "5.0000001E-02". Minus zero loses its sign,
  // and NaN and the infinities are right-aligned in 15.
  const Case cases[] = {
      {"one", 1.0f, blanks(3) + "1.000000" + blanks(4)},
      {"minus 2.5", -2.5f, blanks(2) + "-2.500000" + blanks(4)},
      {"0.1", 0.1f, blanks(2) + "0.1000000" + blanks(4)},
      {"9999999", 9999999.0f, blanks(3) + "9999999." + blanks(4)},
      {"1e7", 1.0e7f, blanks(2) + "1.0000000E+07"},
      {"0.05", 0.05f, blanks(2) + "5.0000001E-02"},
      {"zero", 0.0f, blanks(2) + "0.0000000E+00"},
      {"minus zero", -0.0f, blanks(2) + "0.0000000E+00"},
      {"1.5", 1.5f, blanks(3) + "1.500000" + blanks(4)},
      {"0.5", 0.5f, blanks(2) + "0.5000000" + blanks(4)},
      {"minus 0.5", -0.5f, blanks(1) + "-0.5000000" + blanks(4)},
      {"1234567", 1234567.0f, blanks(3) + "1234567." + blanks(4)},
      {"minus 1234567", -1234567.0f, blanks(2) + "-1234567." + blanks(4)},
      {"123.4567", 123.4567f, blanks(3) + "123.4567" + blanks(4)},
      {"2/3", 2.0f / 3.0f, blanks(2) + "0.6666667" + blanks(4)},
      {"below 0.1 not rounding", std::nextafter(0.1f, 0.0f), blanks(2) + "9.9999994E-02"},
      {"minus 0.05", -0.05f, blanks(1) + "-5.0000001E-02"},
      {"largest", std::numeric_limits<float>::max(), blanks(2) + "3.4028235E+38"},
      {"smallest denormal", std::numeric_limits<float>::denorm_min(), blanks(2) + "1.4012985E-45"},
      {"16777216", 16777216.0f, blanks(2) + "1.6777216E+07"},
      {"0.01 below its 8 digits", 0.01f, blanks(2) + "9.9999998E-03"},
      {"just below 1", 0.99999994f, blanks(2) + "0.9999999" + blanks(4)},
      {"1e-12 carries in 8 digits", 1.0e-12f, blanks(2) + "1.0000000E-12"},
      {"1.5e10 is 15000000512", 1.5e10f, blanks(2) + "1.5000001E+10"},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), blanks(12) + "NaN"},
      {"infinity", inf, blanks(7) + "Infinity"},
      {"minus infinity", -inf, blanks(6) + "-Infinity"},
  };
  // Whole texts are compared, blanks included, so the column widths are checked too.
  for (const Case& c : cases) EXPECT_EQ(free_format_real(c.value), c.written) << c.id;
}

// Integers take 12 columns, right-aligned; INT32_MIN needs 11 of them, leaving one blank.
TEST(FreeFormatInteger, TwelveColumns) {
  EXPECT_EQ(free_format_integer(25), blanks(10) + "25");
  EXPECT_EQ(free_format_integer(-7), blanks(10) + "-7");
  EXPECT_EQ(free_format_integer(INT32_MIN), " -2147483648");
  EXPECT_EQ(free_format_integer(0), blanks(11) + "0");
}

// A record that starts with text begins with one blank, items follow with no separator, numbers
// keep their 12 or 15 columns, and a record holds at most 80 characters.
TEST(FreeFormat, Records) {
  using Items = std::vector<FreeItem>;
  const std::string text20(20, 'a');
  const std::string text100(100, 'b');
  // Letters cycle through the alphabet, so a lost, doubled or reordered piece shows in the joined
  // text.
  const std::string text650 = [] {
    std::string t;
    for (int i = 0; i < 650; ++i) t += static_cast<char>('a' + i % 26);
    return t;
  }();
  const std::string text79(79, 'c');
  const std::string text80(80, 'd');
  struct Case {
    const char* id;
    Items items;
    std::vector<std::string> records;
  };
  // Six integers fill 72 columns and a seventh would reach 84, so it starts a new record; five
  // reals fill 75 and a sixth would reach 90. A text that does not fit the rest of a record starts
  // a new one, as "xy" after 79 characters does. A text longer than a record is cut into
  // 79-character pieces, each behind a blank. No items still give one empty record.
  const Case cases[] = {
      {"pool prompt",
       Items{std::string_view("Size of species pool?, Default= "), 25},
       {" Size of species pool?, Default= " + blanks(10) + "25"}},
      {"one blank", Items{std::string_view(" ")}, {"  "}},
      {"no items", Items{}, {""}},
      {"texts follow each other", Items{std::string_view("ab"), std::string_view("cd")}, {" abcd"}},
      {"number first", Items{7}, {blanks(11) + "7"}},
      {"text after number", Items{7, std::string_view("x")}, {blanks(11) + "7x"}},
      {"real after text", Items{std::string_view("z="), 1.5f}, {" z=" + blanks(3) + "1.500000" + blanks(4)}},
      {"79 characters fit", Items{std::string_view(text79)}, {" " + text79}},
      {"80 characters split", Items{std::string_view(text80)}, {" " + text80.substr(0, 79), " d"}},
      {"100 after 20",
       Items{std::string_view(text20), std::string_view(text100)},
       {" " + text20, " " + text100.substr(0, 79), " " + text100.substr(79)}},
      {"a text that fits the rest",
       Items{std::string_view(text20), std::string_view(text20)},
       {" " + text20 + text20}},
      {"seventh integer starts a record",
       Items{1, 2, 3, 4, 5, 6, 7},
       {blanks(11) + "1" + blanks(11) + "2" + blanks(11) + "3" + blanks(11) + "4" + blanks(11) + "5" +
            blanks(11) + "6",
        blanks(11) + "7"}},
      {"sixth real starts a record",
       Items{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
       {[] {
          std::string r;
          for (int i = 0; i < 5; ++i) r += blanks(3) + "1.000000" + blanks(4);
          return r;
        }(),
        blanks(3) + "1.000000" + blanks(4)}},
      {"a text too long for the rest",
       Items{std::string_view(text79), std::string_view("xy")},
       {" " + text79, " xy"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(free_format(c.items), c.records) << c.id;
  }

  // The 650-character line of the data-file reader: eight records of 80 and one of 19.
  const std::vector<FreeItem> line{std::string_view(text650)};
  const std::vector<std::string> records = free_format(line);
  // 650 = 8 × 79 + 18, so there are eight records of a blank and 79 characters, then one of a
  // blank and 18.
  ASSERT_EQ(records.size(), 9u);
  std::string joined;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].size(), i < 8 ? 80u : 19u) << i;
    EXPECT_EQ(records[i][0], ' ') << i;
    // Dropping each leading blank and joining the records must give the text back unchanged.
    joined += records[i].substr(1);
  }
  EXPECT_EQ(joined, text650);
}

// Each record is followed by its channel's line end: "\n" on the console channel and "\r\n" on the
// file channel made with true. An empty item list still writes one empty record, hence the second
// line end in the file.
TEST(ListWrite, ConsoleAndFileLineEnds) {
  std::ostringstream console_text;
  std::ostringstream file_text;
  OutputChannel console{&console_text, nullptr, "console", false};
  OutputChannel file{&file_text, nullptr, "Output.txt", true};
  list_write(console, {std::string_view("Which test to perform?")});
  list_write(file, {std::string_view("a"), 3});
  list_write(file, {});
  EXPECT_EQ(console_text.str(), " Which test to perform?\n");
  EXPECT_EQ(file_text.str(), " a" + blanks(11) + "3\r\n\r\n");
}

// ---------------------------------------------------------------- field editing

TEST(FieldEditing, Examples) {
  struct Case {
    const char* id;
    std::string written;
    std::string expected;
  };
  // Each helper edits into a fresh empty string and returns it, so a case holds just one field.
  auto integer = [](std::int64_t v, int w) {
    std::string s;
    edit_integer(s, v, w);
    return s;
  };
  // The value is taken as a double, so float arguments such as 0.95f are widened exactly, and the
  // float's own value, 0.949999988..., is what gets rounded.
  auto real = [](double v, int w, int d) {
    std::string s;
    edit_real(s, v, w, d);
    return s;
  };
  // A shorter width keeps the leftmost characters, a longer one right-aligns, and -1 writes the
  // text whole.
  auto text = [](std::string_view v, int w) {
    std::string s;
    edit_text(s, v, w);
    return s;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A field too narrow for the value is all asterisks of its width. The zero before the point is
  // dropped only when the text would not fit otherwise: -0.95 in F4.2 becomes "-.95", while F3.2
  // has no room even then. Halves round away from zero, so 2.5 in F9.0 gives "3." and the exact
  // 0.25 gives 0.3, but 0.35 is stored just below the half and gives 0.3. A value that rounds to
  // zero keeps its minus sign; an exact -0.0 does not.
  const Case cases[] = {
      {"I3 1000", integer(1000, 3), "***"},
      {"I3 -100", integer(-100, 3), "***"},
      {"I3 -99", integer(-99, 3), "-99"},
      {"I5 25", integer(25, 5), "   25"},
      {"I12 int64 min", integer(INT64_MIN, 20), "-9223372036854775808"},
      {"F9.4 -0.5", real(-0.5, 9, 4), "  -0.5000"},
      {"F4.2 0.95", real(0.95f, 4, 2), "0.95"},
      {"F4.2 -0.95", real(-0.95f, 4, 2), "-.95"},
      {"F5.2 -0.95", real(-0.95f, 5, 2), "-0.95"},
      {"F3.2 0.95", real(0.95f, 3, 2), ".95"},
      {"F3.2 -0.95", real(-0.95f, 3, 2), "***"},
      {"F4.2 10", real(10.0, 4, 2), "****"},
      {"F5.2 10", real(10.0, 5, 2), "10.00"},
      {"F8.3 0", real(0.0, 8, 3), "   0.000"},
      {"F8.3 -0", real(-0.0, 8, 3), "   0.000"},
      {"F18.0 7", real(7.0, 18, 0), blanks(16) + "7."},
      {"F9.0 2.5", real(2.5, 9, 0), blanks(7) + "3."},
      {"F9.0 -2.5", real(-2.5, 9, 0), blanks(6) + "-3."},
      {"F9.0 0.4", real(0.4, 9, 0), blanks(7) + "0."},
      {"F5.2 0.125", real(0.125f, 5, 2), " 0.13"},
      {"F5.2 -0.125", real(-0.125f, 5, 2), "-0.13"},
      {"F5.1 0.05f above half", real(0.05f, 5, 1), "  0.1"},   // 0.0500000007...
      {"F5.1 0.25 half", real(0.25, 5, 1), "  0.3"},
      {"F5.1 0.35 below half", real(0.35, 5, 1), "  0.3"},    // 0.34999999999999997...
      {"F6.2 -0.001 keeps its sign", real(-0.001, 6, 2), " -0.00"},
      {"F3.2 -0.001 has no room for its sign", real(-0.001, 3, 2), "***"},
      {"F4.2 -0.001 drops the zero for the sign", real(-0.001, 4, 2), "-.00"},
      {"F5.2 -0.0 is an exact zero", real(-0.0, 5, 2), " 0.00"},
      {"F8.3 999.9996 carries", real(999.9996, 8, 3), "1000.000"},
      {"F7.3 999.9996 too wide after carry", real(999.9996, 7, 3), "*******"},
      {"F4.2 0.999 carries to 1", real(0.999, 4, 2), "1.00"},
      {"F12.4 1e7", real(1.0e7f, 12, 4), "************"},  // 13 characters > 12
      {"F18.16 1/3", real(1.0 / 3.0, 18, 16), "0.3333333333333333"},
      {"F18.16 2/3", real(2.0 / 3.0, 18, 16), "0.6666666666666666"},
      {"F10.5 big double", real(123456.123456789, 12, 5), "123456.12346"},
      {"F40.0 1e30", real(1e30, 40, 0), blanks(8) + "1000000000000000019884624838656."},
      {"F8.3 NaN", real(std::nan(""), 8, 3), "     NaN"},
      {"F9.5 infinity", real(inf, 9, 5), " Infinity"},
      {"F9.5 minus infinity", real(-inf, 9, 5), "-Infinity"},
      {"F8.3 minus infinity", real(-inf, 8, 3), "********"},
      {"F2.1 NaN", real(std::nan(""), 2, 1), "**"},
      {"F12.30 many decimals", real(0.1, 32, 30), "0.100000000000000005551115123126"},
      {"F8.3 smallest denormal", real(std::numeric_limits<double>::denorm_min(), 8, 3), "   0.000"},
      {"A3 Var1", text("Var1", 3), "Var"},
      {"A9 Simulated", text(" Simulated", 9), " Simulate"},
      {"A9 short", text("Obs", 9), "      Obs"},
      {"A whole", text("ab  ", -1), "ab  "},
  };
  // Each edited text is compared in full, leading blanks included.
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected) << c.id;
}

// ---------------------------------------------------------------- plain references

// The exact decimal expansion of a finite double by schoolbook arithmetic on a
// digit string: the significand in decimal, then doubled or halved digit by digit.
struct PlainDecimal {
  std::string whole;     // integer part, no leading zeros ("" for zero)
  std::string fraction;  // all fraction digits, exact
};

// Finite values only, and the sign is dropped for the caller to handle. frexp splits |value| into
// a fraction in [0.5, 1) and a power of two, so the fraction times 2^53 is an integer without
// loss, and |value| is that integer times 2^(exponent - 53). The digit string is then doubled or
// halved once per power. Zero yields an empty whole part and an empty fraction.
PlainDecimal plain_decimal(double value) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  // digits: most significant first; `point` digits stand before the point.
  std::string digits = std::to_string(significand);
  // Halving only appends digits at the end, so the point moves only when doubling adds a leading
  // digit.
  std::size_t point = digits.size();
  for (; exponent > 0; --exponent) {
    int carry = 0;
    // Doubles from the last digit up, carrying into the next one: "56" becomes "112", with the
    // point one place further right.
    for (std::size_t i = digits.size(); i-- > 0;) {
      const int d = (digits[i] - '0') * 2 + carry;
      digits[i] = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    if (carry != 0) {
      digits.insert(digits.begin(), static_cast<char>('0' + carry));
      ++point;
    }
  }
  for (; exponent < 0; ++exponent) {
    int remainder = 0;
    // Halves from the first digit down, passing each remainder on as ten in the next position.
    for (char& c : digits) {
      const int d = remainder * 10 + (c - '0');
      c = static_cast<char>('0' + d / 2);
      remainder = d % 2;
    }
    // An odd last digit leaves half a unit in the last place, which is exactly one more digit 5:
    // "3" with the point after it becomes "15", i.e. 1.5.
    if (remainder != 0) digits += '5';
  }
  PlainDecimal result;
  result.whole = digits.substr(0, point);
  result.fraction = digits.substr(point);
  while (!result.whole.empty() && result.whole[0] == '0') result.whole.erase(0, 1);
  return result;
}

// Adds one to a decimal digit string.
void increment(std::string& digits) {
  // From the last digit, nines turn to zeros until a digit can be raised; if every digit was nine,
  // a 1 goes in front, so "199" becomes "200" and "99" becomes "100".
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// Fw.d written out plainly: round at d decimals (a 5 or more in the next digit
// rounds up: the expansion is exact), then try the text with a zero before the
// point, without it, and else asterisks.
std::string plain_fixed(double value, int width, int decimals) {
  const PlainDecimal exact = plain_decimal(value);
  std::string fraction = exact.fraction;
  // Pads with zeros or cuts so that exactly decimals + 1 fraction digits remain: the kept ones and
  // the one that decides the rounding.
  fraction.resize(static_cast<std::size_t>(decimals) + 1, '0');
  // Whole and kept decimals form one digit string, so rounding up is a single increment that
  // carries across the point.
  std::string kept = exact.whole + fraction.substr(0, static_cast<std::size_t>(decimals));
  // The sign is kept apart, so raising the magnitude on a 5 rounds negative values away from zero
  // too.
  if (fraction[static_cast<std::size_t>(decimals)] >= '5') increment(kept);
  while (kept.size() < static_cast<std::size_t>(decimals) + 1) kept.insert(kept.begin(), '0');
  std::string whole = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
  const std::string decimals_text = kept.substr(whole.size());
  while (!whole.empty() && whole[0] == '0') whole.erase(0, 1);
  // A negative value keeps its sign even when its rounded digits are all zero.
  const std::string sign = value < 0 ? "-" : "";
  std::string text = sign + (whole.empty() ? "0" : whole) + "." + decimals_text;
  // A zero whole part is written as "0" unless that makes the text too wide; then it is left out.
  if (static_cast<int>(text.size()) > width && whole.empty()) text = sign + "." + decimals_text;
  // Still too wide: asterisks fill the field.
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return blanks(static_cast<std::size_t>(width) - text.size()) + text;
}

// The 15 free-format columns written out plainly from the exact expansion.
std::string plain_free_real(float value) {
  // Minus zero compares equal to 0.0f, so it also gets the unsigned text.
  if (value == 0.0f) return "  0.0000000E+00";
  const PlainDecimal exact = plain_decimal(static_cast<double>(value));
  // All significant digits and the power of ten of the first one.
  std::string all = exact.whole + exact.fraction;
  // The whole part has no leading zeros, so its length minus one is the power of its first digit.
  // An empty whole part starts at -1, and each leading zero removed lowers the power by one: 0.05
  // ends at -2.
  int first_power = static_cast<int>(exact.whole.size()) - 1;
  while (all[0] == '0') {
    all.erase(0, 1);
    --first_power;
  }
  // Rounds to n significant digits, half up on the exact digits. A carry out of all nines gives n
  // + 1 digits, so the last one, a zero, is dropped and the power rises: 9.9999999 at 7 digits
  // becomes "1000000", one power higher.
  auto rounded = [&](std::size_t n, int& power) {
    std::string padded = all;
    padded.resize(n + 1, '0');
    std::string kept = padded.substr(0, n);
    power = first_power;
    if (padded[n] >= '5') increment(kept);
    if (kept.size() > n) {
      kept.pop_back();
      ++power;
    }
    return kept;
  };
  const std::string sign = value < 0 ? "-" : "";
  int power7 = 0;
  const std::string seven = rounded(7, power7);
  // The fixed form is chosen on the value after rounding to seven digits; powers -1 to 6 cover
  // [0.1, 1e7).
  if (power7 >= -1 && power7 <= 6) {
    // Digits before the point: at power -1 there are none, so the text starts with "0." and all
    // seven digits follow.
    const std::size_t before = static_cast<std::size_t>(power7 + 1);
    const std::string text =
        sign + (before == 0 ? "0" : seven.substr(0, before)) + "." + seven.substr(before);
    return blanks(11 - text.size()) + text + blanks(4);
  }
  int power8 = 0;
  // The E form rounds afresh to eight digits and uses the power of that rounding.
  const std::string eight = rounded(8, power8);
  std::string exponent = std::to_string(std::abs(power8));
  // The exponent always has at least two digits.
  if (exponent.size() < 2) exponent.insert(exponent.begin(), '0');
  const std::string text = sign + eight.substr(0, 1) + "." + eight.substr(1) + "E" + (power8 < 0 ? "-" : "+") + exponent;
  return blanks(15 - text.size()) + text;
}

// splitmix64 (Steele, Lea and Flood 2014): a small generator for test inputs.
struct TestRandom {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits scaled by 2^-53 give a double in [0, 1) on an even grid.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

// Width and decimals of an Fw.d field.
struct FieldShape {
  int width;
  int decimals;
};
// Fields of the program's tables and a few wider ones.
constexpr FieldShape field_shapes[] = {{8, 3},  {9, 5},  {9, 4},   {12, 4}, {18, 16}, {18, 0}, {9, 0},
                                       {13, 4}, {6, 2},  {4, 2},   {10, 3}, {15, 5},  {9, 7},  {12, 5},
                                       {7, 5},  {14, 5}, {18, 6},  {6, 3},  {12, 0},  {10, 5}, {30, 25}};

TEST(FieldEditing, RealAgainstPlainReferenceOnRandomFloats) {
  TestRandom random{12345};
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes from 1e-9 to 1e9, both signs, plus raw bit patterns now and then.
    float value = 0.0f;
    // Every tenth value is a raw bit pattern, which reaches denormals and the whole exponent
    // range. Only patterns with all exponent bits set are not finite, and those are skipped.
    if (i % 10 == 0) {
      const auto bits = static_cast<std::uint32_t>(random.next());
      value = std::bit_cast<float>(bits);
      if (!std::isfinite(value)) continue;
    } else {
      // Otherwise the magnitude is spread evenly in its logarithm, from 1e-9 to 1e9.
      value = static_cast<float>(std::pow(10.0, random.uniform() * 18.0 - 9.0));
      if (random.next() % 2 != 0) value = -value;
    }
    const FieldShape shape = field_shapes[random.next() % std::size(field_shapes)];
    std::string written;
    // Widening a float to double is exact, so both sides edit the same number.
    edit_real(written, static_cast<double>(value), shape.width, shape.decimals);
    ASSERT_EQ(written, plain_fixed(static_cast<double>(value), shape.width, shape.decimals))
        << "F" << shape.width << "." << shape.decimals << " of " << std::hexfloat << value;
    ++compared;
  }
  // About one raw pattern in 256 is not finite, so only a handful of the 20000 draws are skipped.
  EXPECT_GT(compared, 19000);
}

TEST(FieldEditing, RealAgainstPlainReferenceOnRandomDoubles) {
  TestRandom random{777};
  for (int i = 0; i < 20000; ++i) {
    // Magnitudes from 1e-15 to 1e15, far past the digits a float holds.
    double value = std::pow(10.0, random.uniform() * 30.0 - 15.0);
    if (random.next() % 2 != 0) value = -value;
    const FieldShape shape = field_shapes[random.next() % std::size(field_shapes)];
    std::string written;
    edit_real(written, value, shape.width, shape.decimals);
    ASSERT_EQ(written, plain_fixed(value, shape.width, shape.decimals))
        << "F" << shape.width << "." << shape.decimals << " of " << std::hexfloat << value;
  }
}

TEST(FieldEditing, ExactHalvesRoundAwayFromZero) {
  // odd / 2^(d+1) ends in a 5 right after the d-th decimal: an exact half.
  TestRandom random{99};
  for (int i = 0; i < 20000; ++i) {
    const int decimals = static_cast<int>(random.next() % 8);
    // Odd numbers below four million are exact in a double, and scaling by a power of two keeps
    // them exact.
    const auto odd = static_cast<double>((random.next() % 2000000) * 2 + 1);
    double value = std::ldexp(odd, -(decimals + 1));
    if (random.next() % 2 != 0) value = -value;
    // Sixteen columns hold every value drawn here, so only the rounding is under test.
    const int width = 16;
    std::string written;
    edit_real(written, value, width, decimals);
    const std::string expected = plain_fixed(value, width, decimals);
    ASSERT_EQ(written, expected) << "F16." << decimals << " of " << value;
  }
}

TEST(FieldEditing, ExtremeDoublesAgainstPlainReference) {
  // The largest double needs 309 whole digits, so only the 400-wide field holds it, while the
  // tiniest values round to zeros. 9007199254740993.0 is not a double and reads as 2^53.
  const double values[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(), 1e300, 1e-300, 9007199254740993.0,
                           0x1.fffffffffffffp+60, 5e-324 * 3};
  for (const double v : values) {
    for (const FieldShape shape : {FieldShape{400, 2}, FieldShape{30, 25}, FieldShape{8, 3}, FieldShape{60, 40}}) {
      std::string written;
      edit_real(written, v, shape.width, shape.decimals);
      EXPECT_EQ(written, plain_fixed(v, shape.width, shape.decimals)) << v << " F" << shape.width;
    }
  }
}

TEST(FreeFormatReal, AgainstPlainReferenceOnRandomFloats) {
  TestRandom random{2024};
  for (int i = 0; i < 20000; ++i) {
    float value = 0.0f;
    // Every fourth value is a raw bit pattern; the rest lie between 1e-2 and 1e8, across both
    // switch points.
    if (i % 4 == 0) {
      value = std::bit_cast<float>(static_cast<std::uint32_t>(random.next()));
      if (!std::isfinite(value)) continue;
    } else {
      // Around the switch points 0.1 and 1e7 and everything between.
      value = static_cast<float>(std::pow(10.0, random.uniform() * 10.0 - 2.0));
      if (random.next() % 2 != 0) value = -value;
    }
    ASSERT_EQ(free_format_real(value), plain_free_real(value)) << std::hexfloat << value;
  }
  // Steps float by float from just below 0.1f: the first step lands on 0.1f itself, then the 199
  // floats above it are checked.
  for (float value = std::nextafter(0.1f, 0.0f), n = 0; n < 200; ++n) {
    value = std::nextafter(value, 1.0f);
    ASSERT_EQ(free_format_real(value), plain_free_real(value)) << value;
  }
}

// ---------------------------------------------------------------- fixed-layout records

std::vector<std::string> format(const Layout& layout, std::span<const FixedItem> items,
                                std::span<const LayoutVariable> variables = {}) {
  // Formats into a fresh vector and returns the records.
  std::vector<std::string> records;
  format_fixed(layout, items, variables, records);
  return records;
}

TEST(FixedLayout, Records) {
  using Items = std::vector<FixedItem>;
  using Variables = std::vector<LayoutVariable>;
  struct Case {
    const char* id;
    const char* layout;
    Items items;
    Variables variables;
    std::vector<std::string> records;
  };
  // A count in angle brackets is taken from the variables, a skip after the last item is not
  // written, a slash ends a record, and an A field without width takes the text's own length. When
  // items remain at the end of the layout, a new record starts, and formatting goes on from the
  // last outermost group with its repeat, or from the start if there is no group: "(A,2(I3))" with
  // x and 1 to 5 gives "x  1  2", "  3  4", "  5".
  const Case cases[] = {
      {"cases and variables", "(A7,I5,A12,I4)",
       Items{std::string_view("Cases: "), 25, std::string_view(" Variables: "), 10}, {},
       {"Cases:    25 Variables:   10"}},
      {"three sites", "(<site_count>(F8.3,TR1))", Items{1.0f, -2.5f, 1000.0f}, Variables{{"site_count", 3}},
       {"   1.000   -2.500 1000.000"}},
      {"octaves on a second record", "(A,I4,TR1,A,I3,TR1/<octave_count>I4)",
       Items{std::string_view("Site"), 3, std::string_view("octaves"), 4, 1, 2, 3, 4},
       Variables{{"octave_count", 4}}, {"Site   3 octaves  4", "   1   2   3   4"}},
      {"last skip adds nothing", "(I3,TR1,I3,TR1,6(F9.5,TR1))",
       Items{1, 2, 0.5f, 0.25f, 0.125f, 1.0f, 2.0f, 3.0f}, {},
       {"  1   2   0.50000   0.25000   0.12500   1.00000   2.00000   3.00000"}},
      {"texts and a slash", "(3A/A,F9.5,A,F9.5)",
       Items{std::string_view("a"), std::string_view("b"), std::string_view("c"), std::string_view("x="), 0.5,
             std::string_view(" y="), 1.5},
       {}, {"abc", "x=  0.50000 y=  1.50000"}},
      {"runtime", "(A,I3,A,I3,A,I3,A)",
       Items{std::string_view("Runtime of program: "), 0, std::string_view("hh"), 5, std::string_view("min"), 12,
             std::string_view("sec")},
       {}, {"Runtime of program:   0hh  5min 12sec"}},
      {"reversion to the last outer group", "(A,2(I3))",
       Items{std::string_view("x"), 1, 2, 3, 4, 5}, {}, {"x  1  2", "  3  4", "  5"}},
      {"reversion to the start without groups", "(I2,I2)", Items{1, 2, 3}, {}, {" 1 2", " 3"}},
      {"reversion with nested groups", "(A,2(I2,2(A1)),I1)",
       Items{std::string_view("s"), 1, std::string_view("a"), std::string_view("b"), 2, std::string_view("c"),
             std::string_view("d"), 9, 3, std::string_view("e")},
       {}, {"s 1ab 2cd9", " 3e"}},
      {"leading skip", "(TR3,A)", Items{std::string_view("x")}, {}, {"   x"}},
      {"1X between fields", "(1X,A,I3,2(A,F10.5))",
       Items{std::string_view("a"), 7, std::string_view("b"), 0.5}, {}, {" a  7b   0.50000"}},
      {"two slashes give an empty record", "(A//A)", Items{std::string_view("a"), std::string_view("b")}, {},
       {"a", "", "b"}},
      {"no items", "(A)", Items{}, {}, {""}},
      {"slash carried out before the items end", "(A/A)", Items{std::string_view("a")}, {}, {"a", ""}},
      {"width from a variable", "(A<w>)", Items{std::string_view("ab")}, Variables{{"w", 5}}, {"   ab"}},
      {"too wide values", "(A,I10)", Items{std::string_view("n: "), 123456789}, {}, {"n:  123456789"}},
      {"F12.4 of a large total", "(A,F12.4)", Items{std::string_view("t: "), 1.0e7f}, {}, {"t: ************"}},
      {"double items", "(3(F18.16,TR1))", Items{1.0 / 3.0, 0.5, 0.25}, {},
       {"0.3333333333333333 0.5000000000000000 0.2500000000000000"}},
      {"lower case and blanks", "( a , i3 )", Items{std::string_view("k"), 4}, {}, {"k  4"}},
  };
  // Formatting stops at the first field with no item left, but the steps before that field still
  // run: "(A/A)" with one item gives "a" and an empty record.
  for (const Case& c : cases) {
    const Layout layout = parse_layout(c.layout);
    EXPECT_EQ(format(layout, c.items, c.variables), c.records) << c.id;
  }
}

TEST(FixedLayout, ThreeHundredSitesMakeOneRecord) {
  static const Layout layout = parse_layout("(<site_count>(F8.3,TR1))");
  std::vector<FixedItem> items;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    // Halves of small integers are exact in both float and double, so the expected text built from
    // the double has the same digits.
    items.emplace_back(static_cast<float>(i) * 0.5f);
    std::string field;
    edit_real(field, i * 0.5, 8, 3);
    // TR1 puts one blank between fields and none after the last.
    expected += (i == 0 ? "" : " ") + field;
  }
  const LayoutVariable sites[] = {{"site_count", 300}};
  const auto records = format(layout, items, sites);
  ASSERT_EQ(records.size(), 1u);
  // 300 fields of 8 plus 299 blanks make 2699 characters in one record; no 80-character limit
  // applies here.
  EXPECT_EQ(records[0].size(), 300u * 8 + 299);
  EXPECT_EQ(records[0], expected);
  // Fewer items than the count: the record ends after the last item.
  const auto short_records = format(layout, std::span<const FixedItem>(items).first(2), sites);
  EXPECT_EQ(short_records, std::vector<std::string>{"   0.000    0.500"});
}

TEST(FixedLayout, RecordBuffersAreReused) {
  static const Layout layout = parse_layout("(I2)");
  // The vector comes in holding four old strings; afterwards it holds exactly the two new records,
  // so both the old text and the surplus entry are gone.
  std::vector<std::string> records{"old", "older", "oldest", "extra"};
  const FixedItem items[] = {1, 2};
  // (I2) has one field, so the second item reverts to the start and makes a second record.
  format_fixed(layout, items, {}, records);
  EXPECT_EQ(records, (std::vector<std::string>{" 1", " 2"}));
}

TEST(FixedLayout, ParsedSteps) {
  // Eight steps: A, I4, a skip of width 1, A, I3, a skip, the slash, and I4 with its repeat taken
  // from octave_count. With no group, reversion goes back to step 0.
  const Layout layout = parse_layout("(A,I4,TR1,A,I3,TR1/<octave_count>I4)");
  ASSERT_EQ(layout.steps.size(), 8u);
  EXPECT_EQ(layout.steps[2].kind, LayoutStep::Kind::skip);
  EXPECT_EQ(layout.steps[2].width, 1);
  EXPECT_EQ(layout.steps[6].kind, LayoutStep::Kind::slash);
  EXPECT_EQ(layout.steps[7].repeat_variable, "octave_count");
  EXPECT_EQ(layout.steps[7].width, 4);
  EXPECT_EQ(layout.reversion_step, 0);

  // With groups, reversion_step indexes the group_begin of the last outermost group, 6(A9,TR1),
  // and its partner is the matching group_end.
  const Layout grouped = parse_layout("(I3,TR1,2(A3,TR1),6(A9,TR1))");
  EXPECT_EQ(grouped.steps[grouped.reversion_step].kind, LayoutStep::Kind::group_begin);
  EXPECT_EQ(grouped.steps[grouped.reversion_step].repeat, 6);
  EXPECT_EQ(grouped.steps[grouped.steps[grouped.reversion_step].partner].kind, LayoutStep::Kind::group_end);
}

// A count below one, whether a group repeat, a width or a field repeat, stops the run with 68 and
// a message naming 68 once formatting reaches that step.
TEST(FixedLayout, CountBelowOneStopsTheRun) {
  static const Layout layout = parse_layout("(<site_count>(F8.3,TR1))");
  static const Layout widths = parse_layout("(A<w>)");
  static const Layout fields = parse_layout("(A,<n>I4)");
  const FixedItem items[] = {1.0f};
  const FixedItem text_items[] = {std::string_view("a"), 1};
  struct Case {
    const char* id;
    const Layout* layout;
    std::span<const FixedItem> items;
    LayoutVariable variable;
  };
  const Case cases[] = {
      {"group count 0", &layout, items, {"site_count", 0}},
      {"group count -1", &layout, items, {"site_count", -1}},
      {"width 0", &widths, std::span<const FixedItem>(text_items).first(1), {"w", 0}},
      {"field count 0", &fields, text_items, {"n", 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> records;
    try {
      format_fixed(*c.layout, c.items, std::span<const LayoutVariable>(&c.variable, 1), records);
      // Returning instead of stopping counts as a failure.
      ADD_FAILURE() << c.id << ": no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.exit_status, 68) << c.id;
      EXPECT_NE(stop.message.find("68"), std::string::npos) << c.id << stop.message;
    }
  }
  // A field count that is never reached is never taken.
  std::vector<std::string> records;
  const LayoutVariable zero{"n", 0};
  // With only the text item, formatting ends before <n>I4 is reached, so n = 0 is never read and
  // the record is just "a".
  format_fixed(fields, std::span<const FixedItem>(text_items).first(1), std::span<const LayoutVariable>(&zero, 1),
               records);
  EXPECT_EQ(records, std::vector<std::string>{"a"});
}

TEST(FixedWrite, CountStopNamesTheChannel) {
  static const Layout layout = parse_layout("(<octave_count>I4)");
  std::ostringstream text;
  OutputChannel file{&text, nullptr, "Output.txt", true};
  try {
    // fixed_write passes the stop on with the channel's name in its message, and the stream stays
    // empty.
    fixed_write(file, layout, {1}, {{"octave_count", 0}});
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, 68);
    EXPECT_NE(stop.message.find("Output.txt"), std::string::npos) << stop.message;
  }
  EXPECT_EQ(text.str(), "");
}

TEST(FixedLayout, FaultsOfTheCallerAreReported) {
  for (const char* text : {"A7", "(A7", "(I)", "(F8)", "(F8.)", "(Q5)", "(A7 I5)", "(0I3)", "(TR)", "(<>I3)",
                           "(A))"}) {
    EXPECT_THROW(parse_layout(text), std::invalid_argument) << text;
  }
  const Layout layout = parse_layout("(I3)");
  const FixedItem text_item[] = {std::string_view("x")};
  std::vector<std::string> records;
  EXPECT_THROW(format_fixed(layout, text_item, {}, records), std::invalid_argument);
  const Layout no_fields = parse_layout("(TR1)");
  const FixedItem number[] = {1};
  EXPECT_THROW(format_fixed(no_fields, number, {}, records), std::invalid_argument);
  const Layout variable = parse_layout("(<n>I3)");
  EXPECT_THROW(format_fixed(variable, number, {}, records), std::invalid_argument);
}

TEST(FixedWrite, ChannelLineEnds) {
  static const Layout layout = parse_layout("(A,I3/A)");
  std::ostringstream file_text;
  OutputChannel file{&file_text, nullptr, "Output.txt", true};
  // On the file channel every record, the last one included, ends in "\r\n"; the slash splits the
  // items into two records.
  fixed_write(file, layout, {std::string_view("n"), 5, std::string_view("end")});
  EXPECT_EQ(file_text.str(), "n  5\r\nend\r\n");
  std::ostringstream console_text;
  OutputChannel console{&console_text, nullptr, "console", false};
  static const Layout sites = parse_layout("(<site_count>(F8.3,TR1))");
  // On the console channel records end in "\n"; here two sites make one record.
  fixed_write(console, sites, {1.0f, 2.0f}, {{"site_count", 2}});
  EXPECT_EQ(console_text.str(), "   1.000    2.000\n");
}

}  // namespace
}  // namespace tavaspir::records
