// The data-file reader: the splitting rules of one line as a table, and whole loads
// of small files (orientation, conversion of values, lost values, ends of input).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/data_file_reader.h"
#include "driver/line_split_reference.h"
#include "services/run_stop.h"
#include "support/test_support.h"

namespace tavaspir::driver {
namespace {

using testing::ScratchDir;

// Appends `piece` to itself `times` times, so a zero or negative count gives an empty string;
// repeat("1 ", 3) is "1 1 1 ", six columns.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Joins pieces by appending (avoids a false -Wrestrict of GCC 12 on "text" + string).
std::string join(std::initializer_list<std::string> pieces) {
  // Each piece is appended in order, so join({"1 ", repeat(" ", 643), "23456"}) puts "1" in column
  // 1 and "23456" in columns 645 to 649.
  std::string out;
  for (const std::string& piece : pieces) out += piece;
  return out;
}

// One row of the split table: the line, the outcome split_line_fields must give, and for
// LineSplit::values the fields in order.
struct SplitCase {
  const char* id;
  std::string line;
  LineSplit split;
  std::vector<std::string> fields;  // expected values (only checked for LineSplit::values)
};

// `count` copies of the same field text, for the long rows of the table such as 300 fields "1".
std::vector<std::string> numbers(int count, const std::string& value) { return std::vector<std::string>(count, value); }

TEST(SplitLineFields, Rules) {
  const std::string sixty_digits = repeat("1234567890", 6);
  const SplitCase cases[] = {
      {"three values", "1 2 3", LineSplit::values, {"1", "2", "3"}},
      {"several blanks", "   12    7  ", LineSplit::values, {"12", "7"}},
      {"empty line", "", LineSplit::end_of_input, {}},
      {"only blanks", "      ", LineSplit::end_of_input, {}},
      {"only TABs", "\t\t \t", LineSplit::end_of_input, {}},
      {"TAB separated", "1\t2\t\t3", LineSplit::values, {"1", "2", "3"}},
      {"words stay values", "abc 2*4 3,5 /", LineSplit::values, {"abc", "2*4", "3,5", "/"}},
      {"60 digits cut to 50", sixty_digits + " 7", LineSplit::values, {sixty_digits.substr(0, 50), "7"}},
      {"exactly 300 values", repeat("1 ", 300), LineSplit::values, numbers(300, "1")},
      {"301 values", repeat("1 ", 301), LineSplit::too_many_values, {}},
      {"301st value reaches column 650", repeat("1 ", 300) + repeat("2", 50), LineSplit::values,
       numbers(300, "1")},
      {"value reaching column 650 dropped", join({"1 ", repeat("x", 648)}), LineSplit::values, {"1"}},
      {"value in 645-649, blank in 650", join({"1", repeat(" ", 643), "23456 "}), LineSplit::values, {"1", "23456"}},
      {"value in 646-650", join({"1", repeat(" ", 644), "23456"}), LineSplit::values, {"1"}},
      {"value in 645-649, line ends there", join({"1", repeat(" ", 643), "23456"}), LineSplit::values,
       {"1", "23456"}},
      {"first value at column 648", repeat(" ", 647) + "5", LineSplit::values, {"5"}},
      {"first value at column 649", repeat(" ", 648) + "5", LineSplit::end_of_input, {}},
      {"first value runs to column 650", repeat("x", 650), LineSplit::end_of_input, {}},
      {"one run longer than 650 columns", repeat("x", 700) + " 1", LineSplit::end_of_input, {}},
      {"text beyond column 650 ignored", join({"1 2", repeat(" ", 647), " 3 4"}), LineSplit::values, {"1", "2"}},
      {"blanks to column 650, value after", repeat(" ", 650) + "9", LineSplit::end_of_input, {}},
  };
  // Fields are compared only when both the actual and the expected outcome are values, so a wrong
  // outcome is reported once and not followed by field mismatches.
  for (const SplitCase& c : cases) {
    LineFields fields;
    const LineSplit split = split_line_fields(c.line, fields);
    EXPECT_EQ(split, c.split) << c.id;
    if (split != LineSplit::values || c.split != LineSplit::values) continue;
    // ASSERT ends the case at a wrong count before the loop indexes fields that were never filled.
    ASSERT_EQ(fields.field_count, static_cast<std::int32_t>(c.fields.size())) << c.id;
    for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(fields.fields[i], c.fields[i]) << c.id << " #" << i;
  }
}

TEST(IsBlankLine, BlanksAndTabsWithin650Columns) {
  EXPECT_TRUE(is_blank_line(""));
  EXPECT_TRUE(is_blank_line(" \t "));
  EXPECT_FALSE(is_blank_line("  0"));
  // Column 650 is still read: 649 blanks put "x" in column 650 and the line is not blank, while
  // 650 blanks push it to 651.
  EXPECT_TRUE(is_blank_line(repeat(" ", 650) + "x"));  // only 650 columns are read
  EXPECT_FALSE(is_blank_line(repeat(" ", 649) + "x"));
}

// One load of a data file with captured console.
struct Load {
  ScratchDir dir;
  // Console input for questions asked during the load, such as the Enter prompt after an error.
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  records::RunIo io;
  DataMatrix matrix;
  SharedScalars shared;
  // Set when load_data_matrix ends the run by throwing RunStop, so a test can check the exit
  // status and message.
  std::optional<RunStop> stop;

  // The whole load happens in the constructor and tests only inspect the fields afterward. The
  // fixed clock and start_seconds together make the runtime printed on a stop come out as 0hh 0min
  // 0sec, as the status-1 test expects.
  Load(const std::string& contents, const std::string& orientation, const std::string& console_input = "")
      : in(console_input) {
    dir.write("data.txt", contents);
    Platform platform;
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    platform.clock = fixed_clock("120000.000", 0, 0);
    platform.working_dir = dir.path;
    io = records::make_run_io(platform);
    EXPECT_EQ(records::open_input_file(io.data_file, "data.txt", dir.path), 0);
    shared.start_seconds = 12 * 3600;
    try {
      load_data_matrix(io, orientation, matrix, shared);
    } catch (const RunStop& s) {
      stop = s;
    }
  }

  // The matrix species by species (rows), for comparison.
  std::vector<std::vector<float>> rows() const {
    // matrix(i, j) counts from 1 and cells are stored site by site, so the rows are rebuilt here
    // species by species.
    std::vector<std::vector<float>> result(static_cast<std::size_t>(matrix.species_count));
    for (std::int32_t i = 1; i <= matrix.species_count; ++i) {
      for (std::int32_t j = 1; j <= matrix.site_count; ++j) result[static_cast<std::size_t>(i - 1)].push_back(matrix(i, j));
    }
    return result;
  }
};

using Rows = std::vector<std::vector<float>>;

TEST(LoadDataMatrix, SpeciesInRowsAndInColumns) {
  const std::string file = "a comment\n1 2 3\n4 5 6\n";
  // The first file line is skipped as a comment. With "r" each file row is a species; with "c"
  // each file column is.
  const Load by_rows(file, "r         ");
  ASSERT_FALSE(by_rows.stop);
  EXPECT_EQ(by_rows.matrix.species_count, 2);
  EXPECT_EQ(by_rows.matrix.site_count, 3);
  EXPECT_EQ(by_rows.rows(), (Rows{{1, 2, 3}, {4, 5, 6}}));
  // Within each site the species run fastest, so rows {1,2,3} and {4,5,6} are stored as 1, 4, 2,
  // 5, 3, 6.
  EXPECT_EQ(by_rows.matrix.cells, (std::vector<float>{1, 4, 2, 5, 3, 6}));  // column by column
  EXPECT_EQ(by_rows.out.str(), "");

  const Load by_columns(file, "c         ");
  ASSERT_FALSE(by_columns.stop);
  EXPECT_EQ(by_columns.matrix.species_count, 3);
  EXPECT_EQ(by_columns.matrix.site_count, 2);
  EXPECT_EQ(by_columns.rows(), (Rows{{1, 4}, {2, 5}, {3, 6}}));
  EXPECT_EQ(by_columns.matrix.cells, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(LoadDataMatrix, ValueForms) {
  // 60 digits are converted from their first 50: 49 zeros and a one.
  const std::string sixty_digits = repeat("0", 49) + "1" + repeat("2", 10);
  // As the expected row shows, "2*4" gives 4, "3,5" gives 3, "1.5d2" reads like "1.5e2", and "/"
  // gives 0, all without a warning.
  const Load load("c\n2*4 3,5 1.5e2 1.5d2 / -2 -0.25 " + sixty_digits + "\n", "r");
  ASSERT_FALSE(load.stop);
  EXPECT_EQ(load.rows(), (Rows{{4, 3, 150, 150, 0, -2, -0.25f, 1}}));
  EXPECT_EQ(load.out.str(), "");
}

TEST(LoadDataMatrix, TabSeparatedAndCrLf) {
  const Load tabs("c\r\n1\t2\t3\r\n4\t5\t6\r\n", "r");
  ASSERT_FALSE(tabs.stop);
  EXPECT_EQ(tabs.rows(), (Rows{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(tabs.out.str(), "");
}

TEST(LoadDataMatrix, LostValuesAreZeroWithWarnings) {
  // The first data line fixes four columns. Extra values are ignored with a warning, and a missing
  // or unreadable field makes it and the rest of its row 0. Rows are numbered from the first data
  // line.
  const Load load("c\n1 2 3 4\n5 6 7 8 9 10\n11 12\n13 abc 15 16\n17 18x 19 20\n", "r");
  ASSERT_FALSE(load.stop);
  EXPECT_EQ(load.rows(), (Rows{{1, 2, 3, 4}, {5, 6, 7, 8}, {11, 12, 0, 0}, {13, 0, 0, 0}, {17, 0, 0, 0}}));
  EXPECT_EQ(load.out.str(),
            " Warning: row 2, column 5: more values than the 4 of the first data line; they are ignored\n"
            " Warning: row 3, column 3: no value; the rest of the row is read as 0\n"
            " Warning: row 4, column 2: \"abc\" is not a number; the rest of the row is read as 0\n"
            " Warning: row 5, column 2: \"18x\" is not a number; the rest of the row is read as 0\n");
}

TEST(LoadDataMatrix, TenWarningsThenACount) {
  std::string file = "c\n1 2\n";
  // Thirteen short rows, rows 2 to 14: the first ten warn one by one and the last three are
  // counted in a single line.
  for (int i = 0; i < 13; ++i) file += "1\n";
  const Load load(file, "r");
  ASSERT_FALSE(load.stop);
  std::string expected;
  for (int row = 2; row <= 11; ++row) {
    expected += " Warning: row ";
    expected += std::to_string(row);
    expected += ", column 2: no value; the rest of the row is read as 0\n";
  }
  expected += " Warning: 3 further rows with lost values\n";
  EXPECT_EQ(load.out.str(), expected);
}

TEST(LoadDataMatrix, BlankLineInTheMiddleEndsTheInput) {
  // Reading stops at the blank line, so "3 4" and "5 6" are never read and their rows stay 0.
  // Three rows remain, because the blank line is not counted. The end message is written twice and
  // the data file is closed.
  const Load load("c\n1 2\n\n3 4\n5 6\n", "r");
  ASSERT_FALSE(load.stop);
  EXPECT_EQ(load.rows(), (Rows{{1, 2}, {0, 0}, {0, 0}}));  // the blank line is not counted
  EXPECT_EQ(load.out.str(), " End of input file reached\n End of input file reached\n");
  EXPECT_FALSE(load.io.data_file.open);
}

TEST(LoadDataMatrix, FilesWithoutData) {
  struct Case {
    const char* id;
    const char* contents;
    const char* console;
  };
  // Each case ends the run with status 24 and a message naming 24. An empty file prints nothing,
  // while the others first report the end of input.
  const Case cases[] = {
      {"empty file", "", ""},
      {"comment only", "comment\n", " End of input file reached\n"},
      {"blank first data line", "comment\n   \n1 2\n", " End of input file reached\n"},
      {"first data line without a value", "comment\n\t\n", " End of input file reached\n"},
  };
  for (const Case& c : cases) {
    const Load load(c.contents, "r");
    ASSERT_TRUE(load.stop) << c.id;
    EXPECT_EQ(load.stop->exit_status, 24) << c.id;
    EXPECT_NE(load.stop->message.find("24"), std::string::npos) << c.id;
    EXPECT_EQ(load.out.str(), c.console) << c.id;
  }
}

TEST(LoadDataMatrix, MoreThan300ValuesEndsTheRunWithStatus1) {
  const std::string long_line = repeat("1 ", 301);
  // The console input "\n" answers the Enter prompt written after the error echo.
  const Load load(join({"c\n1 2\n", long_line, "\n"}), "r", "\n");
  ASSERT_TRUE(load.stop);
  EXPECT_EQ(load.stop->exit_status, 1);
  EXPECT_EQ(load.stop->message, "");
  // The line is echoed as one 650-character text: eight records of 79 characters
  // after the leading blank and one of 18.
  std::string padded = long_line + repeat(" ", 650 - static_cast<int>(long_line.size()));
  std::string expected = " Error while reading file\n";
  for (std::size_t start = 0; start < 650; start += 79) {
    expected += ' ';
    expected += padded.substr(start, 79);  // the last record holds 18 characters
    expected += '\n';
  }
  expected += "Runtime of program:   0hh  0min  0sec\n Press Enter to continue\n";
  EXPECT_EQ(load.out.str(), expected);
}

TEST(LoadDataMatrix, ThreeHundredValuesAreRead) {
  // Exactly 300 values is the largest line accepted; under "c" they become 300 species at one
  // site.
  const Load load(join({"c\n", repeat("2 ", 300), "\n"}), "c");
  ASSERT_FALSE(load.stop);
  EXPECT_EQ(load.matrix.species_count, 300);
  EXPECT_EQ(load.matrix.site_count, 1);
  EXPECT_EQ(load.matrix.cells, std::vector<float>(300, 2.0f));
}

TEST(LoadDataMatrix, SwapCountFollowsTheSpeciesAfterTransposition) {
  // Only swap_count is returned; the Load and its scratch directory are destroyed on return.
  const auto load_rows = [](int rows, const char* orientation) {
    std::string file = "c\n";
    for (int i = 0; i < rows; ++i) file += "1 0\n";
    return Load(file, orientation).shared.swap_count;
  };
  // The points shown: 1000 species give 1000 and 1001 give 2002, and transposing 1001 rows leaves
  // two species and a count of 1000.
  EXPECT_EQ(load_rows(1000, "r"), 1000);
  EXPECT_EQ(load_rows(1001, "r"), 2002);
  EXPECT_EQ(load_rows(1001, "c"), 1000);  // two species
}

TEST(LoadDataMatrix, ManyRows) {
  std::string file = "many rows\n";
  const int rows = 100000;
  for (int i = 0; i < rows; ++i) file += std::to_string(i % 97) + " " + std::to_string(i % 13) + " 1\n";
  const Load load(file, "r");
  ASSERT_FALSE(load.stop);
  ASSERT_EQ(load.matrix.species_count, rows);
  ASSERT_EQ(load.matrix.site_count, 3);
  // Every 997th row is spot-checked; i % 97 and i % 13 make neighbouring rows differ, so a shifted
  // row would show.
  for (int i = 0; i < rows; i += 997) {
    EXPECT_EQ(load.matrix(i + 1, 1), static_cast<float>(i % 97));
    EXPECT_EQ(load.matrix(i + 1, 2), static_cast<float>(i % 13));
    EXPECT_EQ(load.matrix(i + 1, 3), 1.0f);
  }
}

}  // namespace
}  // namespace tavaspir::driver

namespace tavaspir::driver {
namespace {

// Random lines of blanks, TABs and short runs, with lengths around the 650-column
// edge and up to 320 values, against the column-by-column reference.
TEST(SplitLineFields, MatchesTheReferenceOnRandomLines) {
  // A linear congruential generator with a fixed start, so every run checks the same 20000 lines.
  // next() drops the low 8 bits, whose periods are short in this generator, before reducing modulo
  // `bound`.
  std::uint32_t state = 12345u;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  // Blanks fill three slots in ten so that many short values form; the rest are non-blank
  // characters.
  const char alphabet[] = {' ', ' ', ' ', '\t', '1', '2', 'a', '/', ',', '*'};
  for (int trial = 0; trial < 20000; ++trial) {
    std::string line;
    const std::uint32_t style = next(4);
    // Style 0 gives lines under 40 columns and the others 600 to 699, around the 650 edge. Style 3
    // writes two-column values, about 300 to 350 of them, near the 300-value limit.
    const std::size_t length = style == 0 ? next(40) : 600 + next(100);
    while (line.size() < length) {
      if (style == 3) {  // many short values: near or over 300
        line += static_cast<char>('0' + next(10));
        line += next(8) == 0 ? "\t" : " ";
      } else if (next(30) == 0) {
        // An occasional blank run of up to 699 columns can push all later text past column 650.
        line.append(next(700), ' ');
      } else {
        line += alphabet[next(sizeof alphabet)];
      }
    }
    LineFields fields;
    const LineSplit fast = split_line_fields(line, fields);
    // The reference splits column by column; fields are compared only when both sides give values.
    const reference::Split plain = reference::split_line(line);
    ASSERT_EQ(fast, plain.result) << "line [" << line << "]";
    if (fast != LineSplit::values) continue;
    ASSERT_EQ(fields.field_count, static_cast<std::int32_t>(plain.fields.size())) << "line [" << line << "]";
    for (std::size_t i = 0; i < plain.fields.size(); ++i) ASSERT_EQ(fields.fields[i], plain.fields[i]);
  }
}

}  // namespace
}  // namespace tavaspir::driver
