// Free-format input, the fixed-column answers and the internal reads.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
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

// Console lines handed out one by one; false after the last.
struct ScriptedLines {
  // Lines handed out in order; an empty vector makes the source report the end on its first call.
  std::vector<std::string> lines;
  // Index of the next line to hand out; it only grows, so each line is given once.
  std::size_t next = 0;
  // The returned function captures this, so the script must stay alive and in place while the
  // function is called, and every function made from one script shares the same position.
  std::function<bool(std::string&)> source() {
    return [this](std::string& line) {
      // Once every line has been given, each later call returns false and leaves the caller's line
      // as it was.
      if (next == lines.size()) return false;
      line = lines[next++];
      return true;
    };
  }
};

// ---------------------------------------------------------------- free-format input

// Reads an integer, a real and a text of 10 characters; each starts at a
// recognisable previous value so that unchanged items show.
struct ThreeItems {
  // None of the cases reads these starting values, so an item the parser left alone shows up; the
  // text is already 10 wide, like its target.
  std::int32_t integer = -1;
  float real = -1.0f;
  std::string text = "unchanged ";
};

// Status 0 means every item was settled, -1 that the lines ran out first, and 59 that an item
// could not be converted. On 59 the items read before the bad one keep their new values, as in
// "real word", where the integer is already 5.
TEST(ListParse, IntegerRealText) {
  struct Case {
    const char* id;
    std::vector<std::string> lines;
    int status;
    std::int32_t integer;
    float real;
    std::string text;
  };
  // A repeat r*v gives v to the next r items, and r* alone skips r items: "2*7 x" sets the integer
  // and the real to 7 and the text to x, while "2*,x" leaves the first two and reads x. A slash
  // ends the statement with all later items unchanged. Text is cut or padded with blanks to 10
  // characters, so "rarefaction" keeps "rarefactio".
  const Case cases[] = {
      {"blanks", {"5 2.5 rows"}, 0, 5, 2.5f, "rows      "},
      {"commas", {"5,2.5,rows"}, 0, 5, 2.5f, "rows      "},
      {"comma with blanks", {"5 , 2.5 ,  rows"}, 0, 5, 2.5f, "rows      "},
      {"tabs", {"\t5\t2.5\trows"}, 0, 5, 2.5f, "rows      "},
      {"over lines", {"5", "2.5", "rows"}, 0, 5, 2.5f, "rows      "},
      {"empty lines skipped", {"", "   ", "5 2.5", "", "rows"}, 0, 5, 2.5f, "rows      "},
      {"comma at the line end", {"5,", "2.5,rows"}, 0, 5, 2.5f, "rows      "},
      {"comma after a line end", {"5", ",2.5 rows"}, 0, 5, 2.5f, "rows      "},
      {"null first", {",2.5,rows"}, 0, -1, 2.5f, "rows      "},
      {"null in the middle", {"5,,rows"}, 0, 5, -1.0f, "rows      "},
      {"null with blanks", {"5 , , rows"}, 0, 5, -1.0f, "rows      "},
      {"slash ends", {"5 /"}, 0, 5, -1.0f, "unchanged "},
      {"slash alone", {"/"}, 0, -1, -1.0f, "unchanged "},
      {"slash after a value without blank", {"5/ 3"}, 0, 5, -1.0f, "unchanged "},
      {"repeat nulls", {"2*,x"}, 0, -1, -1.0f, "x         "},
      {"repeat nulls at the end", {"5 2*"}, 0, 5, -1.0f, "unchanged "},
      {"repeat value", {"2*7 x"}, 0, 7, 7.0f, "x         "},
      {"repeat value for all", {"3*7"}, 0, 7, 7.0f, "7         "},
      {"text cut", {"5 2.5 rarefaction"}, 0, 5, 2.5f, "rarefactio"},
      {"text ends at a blank", {"5 2.5 r x"}, 0, 5, 2.5f, "r         "},
      {"text ends at a comma", {"5 2.5 r,x"}, 0, 5, 2.5f, "r         "},
      {"apostrophes", {"5 2.5 'r'"}, 0, 5, 2.5f, "r         "},
      {"quotes with a blank", {"5 2.5 \"a b\""}, 0, 5, 2.5f, "a b       "},
      {"doubled apostrophe", {"5 2.5 'it''s'"}, 0, 5, 2.5f, "it's      "},
      {"quoted slash and comma", {"5 2.5 '/,'"}, 0, 5, 2.5f, "/,        "},
      {"quote over a line end", {"5 2.5 'ab", "cd'"}, 0, 5, 2.5f, "abcd      "},
      {"signs", {"-5 +2.5 x"}, 0, -5, 2.5f, "x         "},
      {"real from integer digits", {"5 7 x"}, 0, 5, 7.0f, "x         "},
      {"exponent E", {"5 1.5E2 x"}, 0, 5, 150.0f, "x         "},
      {"exponent e", {"5 1.5e+2 x"}, 0, 5, 150.0f, "x         "},
      {"exponent D", {"5 1.5D2 x"}, 0, 5, 150.0f, "x         "},
      {"exponent d", {"5 15d-1 x"}, 0, 5, 1.5f, "x         "},
      {"exponent Q", {"5 1.5Q2 x"}, 0, 5, 150.0f, "x         "},
      {"exponent q", {"5 1.5q2 x"}, 0, 5, 150.0f, "x         "},
      {"point first", {"5 .5 x"}, 0, 5, 0.5f, "x         "},
      {"point last", {"5 5. x"}, 0, 5, 5.0f, "x         "},
      {"rest of the line skipped", {"5 2.5 x y z"}, 0, 5, 2.5f, "x         "},
      {"carriage return is no data", {"5 2.5 x\r"}, 0, 5, 2.5f, "x         "},
      {"end before the first item", {}, -1, -1, -1.0f, "unchanged "},
      {"end after blank lines", {"", " "}, -1, -1, -1.0f, "unchanged "},
      {"end before the last item", {"5 2.5"}, -1, 5, 2.5f, "unchanged "},
      {"end inside a quote", {"5 2.5 'ab"}, -1, 5, 2.5f, "unchanged "},
      {"integer with a point", {"5.0 2.5 x"}, 59, -1, -1.0f, "unchanged "},
      {"integer with letters", {"5a 2.5 x"}, 59, -1, -1.0f, "unchanged "},
      {"integer quoted", {"'5' 2.5 x"}, 59, -1, -1.0f, "unchanged "},
      {"integer too large", {"2147483648 2.5 x"}, 59, -1, -1.0f, "unchanged "},
      {"integer smallest", {"-2147483648 2.5 x"}, 0, INT32_MIN, 2.5f, "x         "},
      {"sign alone", {"- 2.5 x"}, 59, -1, -1.0f, "unchanged "},
      {"real word", {"5 abc x"}, 59, 5, -1.0f, "unchanged "},
      {"real two points", {"5 1.2.3 x"}, 59, 5, -1.0f, "unchanged "},
      {"real exponent without digits", {"5 1e x"}, 59, 5, -1.0f, "unchanged "},
      {"real too large", {"5 1e39 x"}, 59, 5, -1.0f, "unchanged "},
      {"zero repeat count", {"0*5 2.5 x"}, 59, -1, -1.0f, "unchanged "},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh script and fresh starting values, so no line or value leaks between
    // cases.
    ScriptedLines script{c.lines};
    ThreeItems items;
    // The integer and real targets are plain pointers; the text target also carries its width, 10,
    // which sets the cut and the padding seen in the table.
    const ListTarget targets[] = {&items.integer, &items.real, TextTarget{&items.text, 10}};
    const int status = list_parse(script.source(), targets);
    // Each failure is tagged with the case id, so the failing row of the table can be found.
    EXPECT_EQ(status, c.status) << c.id;
    EXPECT_EQ(items.integer, c.integer) << c.id;
    EXPECT_EQ(items.real, c.real) << c.id;
    EXPECT_EQ(items.text, c.text) << c.id;
  }
}

// Each call reads one statement and drops the rest of its last line. The first call takes 1 from
// "1 2 3", the second starts on "4", and the third finds no line left and returns -1.
TEST(ListParse, EachStatementStartsOnANewLine) {
  ScriptedLines script{{"1 2 3", "4"}};
  std::int32_t value = 0;
  const ListTarget target = &value;
  // One function is kept across the three calls, so the script's position carries from call to
  // call.
  const auto source = script.source();
  EXPECT_EQ(list_parse(source, std::span<const ListTarget>(&target, 1)), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(list_parse(source, std::span<const ListTarget>(&target, 1)), 0);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(list_parse(source, std::span<const ListTarget>(&target, 1)), -1);
}

// A double target is filled at double precision: 0.1 must equal the double literal, not a widened
// float, and 1.5D300, far beyond the float range, is accepted.
TEST(ListParse, DoubleTargets) {
  ScriptedLines script{{"0.1 1.5D300"}};
  double a = 0;
  double b = 0;
  const ListTarget targets[] = {&a, &b};
  EXPECT_EQ(list_parse(script.source(), targets), 0);
  EXPECT_EQ(a, 0.1);
  EXPECT_EQ(b, 1.5e300);
}

// ---------------------------------------------------------------- real conversion

TEST(ReadRealFromText, DataValues) {
  struct Case {
    const char* id;
    std::string text;
    int status;  // 1 stands for any positive status
    float value;
  };
  // Stored before each read; a case expecting it checks that the read stored nothing, e.g. after a
  // slash, a null or an error.
  const float unchanged = -123.0f;
  // A comma ends the value, so "3,5" reads 3; a leading slash or null gives status 0 and no store;
  // empty or blank text gives -1. "tie to even": 16777217 lies halfway between the floats 16777216
  // and 16777218 and goes to the even one. "not via double": the text lies a hair above the
  // midpoint 1 + 2^-24 between 1 and the next float. Rounding it to double first lands exactly on
  // that midpoint, which would then tie to 1, so only direct rounding gives the upper float.
  const Case cases[] = {
      {"count", "12", 0, 12.0f},
      {"zero", "0", 0, 0.0f},
      {"decimal", "3.5", 0, 3.5f},
      {"repeat", "2*4", 0, 4.0f},
      {"comma separates", "3,5", 0, 3.0f},
      {"exponent", "1.5e2", 0, 150.0f},
      {"exponent d", "1.5d2", 0, 150.0f},
      {"exponent D", "1.5D2", 0, 150.0f},
      {"exponent Q", "25Q-1", 0, 2.5f},
      {"negative", "-7", 0, -7.0f},
      {"plus", "+7.25", 0, 7.25f},
      {"blanks around", "  42  ", 0, 42.0f},
      {"tab before", "\t42", 0, 42.0f},
      {"one tenth", "0.1", 0, 0.1f},
      {"slash first", "/5", 0, unchanged},
      {"slash after blanks", "  /", 0, unchanged},
      {"null", ",5", 0, unchanged},
      {"repeat of nulls", "2*", 0, unchanged},
      {"value then slash", "5/", 0, 5.0f},
      {"empty", "", -1, unchanged},
      {"blank", "     ", -1, unchanged},
      {"word", "abc", 1, unchanged},
      {"digits then letters", "12abc", 1, unchanged},
      {"two points", "1.5.2", 1, unchanged},
      {"exponent without digits", "1e", 1, unchanged},
      {"zero repeat count", "0*4", 1, unchanged},
      {"star without count", "*4", 1, unchanged},
      {"quoted", "'4'", 1, unchanged},
      {"overflow", "3.5e38", 1, unchanged},
      {"largest float", "3.4028235e38", 0, std::numeric_limits<float>::max()},
      {"underflow to zero", "1e-60", 0, 0.0f},
      {"denormal", "1.4e-45", 0, std::numeric_limits<float>::denorm_min()},
      {"tie to even", "16777217", 0, 16777216.0f},
      {"not via double", "1.0000000596046447753906251", 0, std::nextafter(1.0f, 2.0f)},
      {"exactly halfway", "1.000000059604644775390625", 0, 1.0f},
      {"long mantissa", "0.10000000000000000000000000000000000001", 0, 0.1f},
  };
  for (const Case& c : cases) {
    float value = unchanged;
    const int status = read_real_from_text(c.text, value);
    // A table status of 1 accepts any positive error code.
    if (c.status == 1) {
      EXPECT_GT(status, 0) << c.id;
    } else {
      EXPECT_EQ(status, c.status) << c.id;
    }
    // Bit patterns are compared, so a neighbouring float or a wrong sign of zero counts as a
    // mismatch; plain float equality would accept -0 for 0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.value)) << c.id << ": " << value;
  }
  // Fifty nines overflow single precision: not a valid value of the item.
  float value = unchanged;
  EXPECT_GT(read_real_from_text(std::string(50, '9'), value), 0);
  // Thirty nines, 10^30 - 1, round to the same float as 1e30.
  EXPECT_EQ(read_real_from_text(std::string(30, '9'), value), 0);
  EXPECT_EQ(value, 1e30f);
}

// splitmix64 (Steele, Lea and Flood 2014) for test inputs.
struct TestRandom {
  // Advanced by a fixed step on every draw; the same seed always gives the same sequence.
  std::uint64_t state;
  // Mixes the advanced state with shifts, xors and multiplies into the next 64-bit value.
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// The fast conversion against the standard correctly rounded one, bit for bit, on
// random decimal texts of the shapes a data file holds.
TEST(ReadRealFromText, AgainstStandardConversion) {
  // A fixed seed, so every run checks the same 200000 texts and a failure can be repeated.
  TestRandom random{31};
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    if (random.next() % 4 == 0) text += '-';
    // Zero to eleven digits before the point.
    const int whole = static_cast<int>(random.next() % 12);
    for (int k = 0; k < whole; ++k) text += static_cast<char>('0' + random.next() % 10);
    const int fraction = static_cast<int>(random.next() % 12);
    // The point is written when there are fraction digits or when there are no whole digits, and
    // at least one digit follows it. A text therefore always holds a digit: "." alone cannot
    // occur, but ".0" can.
    if (fraction > 0 || whole == 0) {
      text += '.';
      for (int k = 0; k < std::max(fraction, 1); ++k) text += static_cast<char>('0' + random.next() % 10);
    }
    // About a third of the texts get an exponent from -30 to 29.
    if (random.next() % 3 == 0) {
      text += 'e';
      text += std::to_string(static_cast<int>(random.next() % 60) - 30);
    }
    float expected = 0.0f;
    // std::from_chars into a float is correctly rounded and serves as the reference.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
    float value = -1.0f;
    if (result.ec == std::errc::result_out_of_range) {
      // Beyond the range: too large is no valid value, too small reads zero.
      double wide = 0.0;
      // Reading as a double tells overflow from underflow. With at most 11 whole digits and
      // exponents from -30 to 29, every text stays well inside the double range.
      std::from_chars(text.data(), text.data() + text.size(), wide);
      if (std::fabs(wide) > 1.0) {
        // Too large for a float: any positive status is accepted.
        ASSERT_GT(read_real_from_text(text, value), 0) << text;
      } else {
        ASSERT_EQ(read_real_from_text(text, value), 0) << text;
        ASSERT_EQ(value, 0.0f) << text;
        // An underflow keeps the sign of its text, so a negative text gives negative zero.
        ASSERT_EQ(std::signbit(value), text[0] == '-') << text;
      }
      continue;
    }
    // Everything else must read with status 0 and the same bits as the reference.
    ASSERT_EQ(result.ec, std::errc()) << text;
    ASSERT_EQ(read_real_from_text(text, value), 0) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(expected)) << text;
  }
}

// Plain counts take a short way; they must round as the decimal value does.
TEST(ReadRealFromText, PlainCountsRoundAsDecimals) {
  // 16777219 is halfway between 16777218 and 16777220 and ties to the even 16777220. 123456789
  // lies between floats 8 apart, 123456784 and 123456792, and goes to the nearer upper one.
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"0", 0.0f},          {"7", 7.0f},  {"000000007", 7.0f}, {"16777217", 16777216.0f},
      {"16777219", 16777220.0f}, {"123456789", 123456792.0f}, {"999999999", 1.0e9f},
      {"1234567891", 1234567936.0f},  // ten digits: the general conversion
  };
  for (const auto& c : cases) {
    float value = -1.0f;
    // Every plain count is valid, so the status must be 0.
    ASSERT_EQ(read_real_from_text(c.text, value), 0) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

// ---------------------------------------------------------------- fixed-column answers and the stops

struct ConsoleFixture {
  // The streams are members, and the platform given to make_run_io holds pointers to them, so the
  // fixture stays in one place while io is used.
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  RunIo io;
  explicit ConsoleFixture(const std::string& input) : in(input) {
    Platform platform;
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    platform.clock = fixed_clock("120000.000", 0, 0);
    io = make_run_io(platform);
  }
};

// Runs the action and returns the exit status of the RunStop it throws, or 0 when it returns
// normally. The stop's message is copied out only when a string is given; exceptions of other
// types pass through.
int stop_status(const std::function<void()>& action, std::string* message = nullptr) {
  try {
    action();
  } catch (const RunStop& stop) {
    if (message != nullptr) *message = stop.message;
    return stop.exit_status;
  }
  return 0;
}

TEST(ReadTextAnswer, ColumnsAndEnd) {
  // Each read takes one line. The 10-column field over "c         more" keeps the first ten
  // characters. "rows\r" read as one column into ten gives "r" and nine blanks. The empty line
  // fills all 650 with blanks, and a 6-column field into 4 characters keeps the rightmost four of
  // "abcdef".
  ConsoleFixture console("c         more\nrows\r\n\nabcdef\n");
  std::string text;
  EXPECT_EQ(read_text_answer(console.io, 10, 10, text), 0);
  EXPECT_EQ(text, "c         ");
  EXPECT_EQ(read_text_answer(console.io, 1, 10, text), 0);  // "(A1)" into 10 characters
  EXPECT_EQ(text, "r         ");
  EXPECT_EQ(read_text_answer(console.io, 650, 650, text), 0);
  EXPECT_EQ(text, std::string(650, ' '));
  EXPECT_EQ(read_text_answer(console.io, 6, 4, text), 0);  // a field wider than the text
  EXPECT_EQ(text, "cdef");
  // Past the last line the plain read returns -1.
  EXPECT_EQ(read_text_answer(console.io, 10, 10, text), -1);
  EXPECT_EQ(read_text_answer(console.io, 10, 10, text), -1);  // and again
  std::string message;
  // The stopping form turns the same end of input into a stop with status 24, whose message names
  // the status and the console.
  EXPECT_EQ(stop_status([&] { read_text_answer_or_stop(console.io, 4, 4, text); }, &message), 24);
  EXPECT_NE(message.find("24"), std::string::npos);
  EXPECT_NE(message.find("console"), std::string::npos);
}

// Only columns one to five count, and blanks are dropped even between digits. An empty or blank
// field reads 0, and anything else, a tab included, stops the run with 64.
TEST(ReadIntegerAnswer, FiveColumns) {
  struct Case {
    const char* id;
    std::string line;
    std::int32_t value;
    int stop;
  };
  // "123456" reads 12345 because the sixth column lies outside the field, and "1 2" reads 12
  // because the inner blank is dropped.
  const Case cases[] = {
      {"columns 1-2", "12", 12, 0},
      {"columns 4-5", "   12", 12, 0},
      {"empty line", "", 0, 0},
      {"blanks", "     ", 0, 0},
      {"six digits", "123456", 12345, 0},
      {"negative", "-3", -3, 0},
      {"plus", "+3", 3, 0},
      {"inner blank", "1 2", 12, 0},
      {"rest of the line ignored", "   7 abc", 7, 0},
      {"blank after the sign", " - 4", -4, 0},
      {"letters", "ab", 0, 64},
      {"digits and letters", "12x", 0, 64},
      {"decimal point", "1.5", 0, 64},
      {"sign alone", "-", 0, 64},
      {"sign after a digit", "1-2", 0, 64},
      {"tab", "\t12", 0, 64},
  };
  for (const Case& c : cases) {
    // Each case gets its own console holding one line.
    ConsoleFixture console(c.line + "\n");
    std::int32_t value = -99;
    // value is assigned only when the read returns, so it is checked only for cases without a
    // stop.
    const int status = stop_status([&] { value = read_integer_answer(console.io, 5); });
    EXPECT_EQ(status, c.stop) << c.id;
    if (c.stop == 0) {
      EXPECT_EQ(value, c.value) << c.id;
    }
  }
  ConsoleFixture empty("");
  // No line at all is the end of input, which stops with 24 rather than reading 0.
  EXPECT_EQ(stop_status([&] { read_integer_answer(empty.io, 5); }), 24);
}

// The whole int32 range converts, the asymmetric minimum included; one past the maximum and a
// 20-digit field give 64 instead of a wrapped value.
TEST(ConvertIntegerField, Limits) {
  std::int32_t value = 0;
  EXPECT_EQ(convert_integer_field("2147483647", value), 0);
  EXPECT_EQ(value, INT32_MAX);
  EXPECT_EQ(convert_integer_field("-2147483648", value), 0);
  EXPECT_EQ(value, INT32_MIN);
  EXPECT_EQ(convert_integer_field("2147483648", value), 64);
  EXPECT_EQ(convert_integer_field("99999999999999999999", value), 64);
}

// Only the first two characters are read and blanks are dropped: "235959" gives 23, " 5" and "5 "
// both give 5, and two blanks give 0.
TEST(ReadI2, ClockFields) {
  EXPECT_EQ(read_i2("12"), 12);
  EXPECT_EQ(read_i2("07"), 7);
  EXPECT_EQ(read_i2(" 5"), 5);
  EXPECT_EQ(read_i2("5 "), 5);
  EXPECT_EQ(read_i2("  "), 0);
  EXPECT_EQ(read_i2("235959"), 23);
}

// A text read skips leading blanks, stops at the next blank and pads to 10. An integer read passes
// over an empty line. A bad integer stops with 59 and a message naming 59 and the console, and
// blank lines followed by the end stop with 24.
TEST(ListRead, ConsoleStops) {
  {
    ConsoleFixture console("  r x\n");
    std::string text = "old";
    list_read_text(console.io, text, 10);
    EXPECT_EQ(text, "r         ");
  }
  {
    ConsoleFixture console("\n42\n");
    std::int32_t value = 0;
    list_read_integer(console.io, value);
    EXPECT_EQ(value, 42);
  }
  {
    ConsoleFixture console("1.25\n");
    float value = 0;
    list_read_real(console.io, value);
    EXPECT_EQ(value, 1.25f);
  }
  {
    ConsoleFixture console("abc\n");
    std::int32_t value = 0;
    std::string message;
    EXPECT_EQ(stop_status([&] { list_read_integer(console.io, value); }, &message), 59);
    EXPECT_NE(message.find("59"), std::string::npos);
    EXPECT_NE(message.find("console"), std::string::npos);
  }
  {
    ConsoleFixture console("\n  \n");
    float value = 0;
    EXPECT_EQ(stop_status([&] { list_read_real(console.io, value); }), 24);
  }
}

}  // namespace
}  // namespace tavaspir::records
