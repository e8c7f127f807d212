// Whole runs of the driver with scripted console input and a fixed clock: the exact
// console transcript, "Output.txt" and the exit status, from the banner to the end
// of the run, for the example files and for the bad input the reader must survive.
// The menu answers here select no analysis, so the transcripts are the driver's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

// Concatenates `piece` `times` times, giving an empty string for zero or fewer. Tests use it for
// prompts that are asked again, e.g. `repeat(file_prompt, 4)` for three refused answers followed
// by the accepted one.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Free-format console records: a leading blank, then the text.
std::string free_line(const std::string& text) {
  // Each console record gets one leading blank and a closing newline, so `free_line("x")` is `"
  // x\n"`.
  std::string line(" ");
  line += text;
  line += '\n';
  return line;
}

// Every framed record is 55 characters wide: 55 stars, a star, 53 blanks and a star, or 55 blanks.
// The blank rows are therefore filled with spaces rather than empty. The closing `"\n"` is an
// empty record with no leading blank.
std::string banner() {
  const std::string stars = free_line(std::string(55, '*'));
  const std::string framed = free_line("*" + std::string(53, ' ') + "*");
  const std::string blank = free_line(std::string(55, ' '));
  return stars + framed + free_line("* Program Tavaspir: Version 1; 23.03.2005             *") + framed + framed +
         blank + blank + framed + stars + "\n";
}

// Shared pieces of the expected transcripts, each built the way the driver prints them.
const std::string file_prompt = free_line("Name of input file with extension. First line has to be a comment line");
const std::string orientation_prompt = free_line("Species in rows (r) or columns (c)?");
// `free_line(" ")` yields `"  \n"`, a record of two blanks that comes before the menu text.
const std::string menu = free_line(" ") + free_line("Which test to perform?") +
                         free_line("Rarefaction (r), Colwell and Futuyma (c), Species overlap (s)?") +
                         free_line("Abundance rank order model (a), Variance test (v), Occurrence Overlap (o)");
// Unlike `free_line` records, the runtime report has no leading blank. It shows zero time because
// these runs take the default clock of `run_scripted`.
const std::string no_time = "Runtime of program:   0hh  0min  0sec\n";
const std::string pause = free_line("Press Enter to continue");
const std::string end_of_input = free_line("End of input file reached");

// The transcript up to the orientation answer, for a file found at the first try.
std::string opening() { return banner() + file_prompt + orientation_prompt; }

// Only the `Cases:` line is passed in whole. The species count is right-aligned in 10 characters,
// and the items use F12.4, 12 characters with 4 decimals: 294 becomes `"    294.0000"`.
std::string totals(const std::string& cases, const std::string& species, const std::string& items) {
  return cases + "\n" + "Total number of species in the matrix: " + species + "\n" +
         "Total number of items in the matrix: " + items + "\n";
}

// Swapping the orientation swaps cases and variables, and the species total follows the cases. The
// item total stays the same, e.g. meadow gives 12 species by rows, 6 by columns and 294 items
// either way.
TEST(DriverRun, ExampleFilesInBothOrientations) {
  struct Case {
    const char* file;
    const char* orientation;
    std::string counts;  // the "Cases:" line and the two totals
  };
  // Totals by hand: meadow 294 individuals, ponds 252, islands 33 presences.
  const Case cases[] = {
      {"meadow_rows.txt", "r", totals("Cases:    12 Variables:    6", "        12", "    294.0000")},
      {"meadow_rows.txt", "c", totals("Cases:     6 Variables:   12", "         6", "    294.0000")},
      {"ponds_columns.txt", "c", totals("Cases:     8 Variables:    5", "         8", "    252.0000")},
      {"ponds_columns.txt", "r", totals("Cases:     5 Variables:    8", "         5", "    252.0000")},
      {"island_birds_presence.txt", "r", totals("Cases:    10 Variables:    7", "        10", "     33.0000")},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps a previous run's `Output.txt` from being seen.
    ScratchDir dir;
    dir.write(c.file, read_source_file(std::string("examples/") + c.file));
    // The answers are file name, orientation, the menu answer `x` (which selects nothing), and an
    // empty line for the closing pause.
    const RunResult run = run_scripted(dir, std::string(c.file) + "\n" + c.orientation + "\nx\n\n");
    EXPECT_EQ(run.exit_status, 0) << c.file << " " << c.orientation;
    EXPECT_EQ(run.err, "") << c.file;
    EXPECT_EQ(run.out, opening() + c.counts + menu + no_time + pause) << c.file << " " << c.orientation;
    EXPECT_TRUE(dir.exists("Output.txt"));
    // The results file is created even though no analysis writes to it.
    EXPECT_EQ(dir.read("Output.txt"), "") << c.file;  // no analysis was chosen
  }
}

TEST(DriverRun, FileNameAskedAgainUntilAFileOpens) {
  ScratchDir dir;
  dir.write("data.txt", "comment\n1 2\n3 4\n");
  // The missing name, the empty line and the blank-only line are each asked again. The padded `"
  // data.txt   "` is accepted, which shows surrounding blanks are ignored. The total 1+2+3+4 gives
  // 10 items.
  const RunResult run = run_scripted(dir, "missing.txt\n\n   \n   data.txt   \nr\nx\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, banner() + repeat(file_prompt, 4) + orientation_prompt +
                         totals("Cases:     2 Variables:    2", "         2", "     10.0000") + menu + no_time +
                         pause);
}

// Printed after the file prompt each time a name leads to the results file.
const std::string refusal =
    free_line("The data file cannot be Output.txt: the results would replace it. Rename it.");

TEST(DriverRun, DataFileThatIsTheResultsFileIsAskedAgain) {
  // "Output.txt" is created afresh once the data file is known, so a data file that
  // is that file, by its name, another spelling or a link, would be emptied. A
  // file of the same contents under another name is another file and is taken.
  ScratchDir dir;
  // Both files hold the same bytes, so only identity, not contents, can tell them apart.
  const std::string data = "comment\n1 2\n3 4\n";
  dir.write("Output.txt", data);
  dir.write("data.txt", data);
  // The relative target resolves inside the scratch directory, so `link.txt` leads to
  // `Output.txt`.
  std::filesystem::create_symlink("Output.txt", dir.path / "link.txt");
  // An absolute path is the fourth spelling of the same file.
  const std::string absolute = (dir.path / "Output.txt").string();
  // Four refusals come first, then `data.txt` is taken; `link.txt` carries blanks as well.
  const RunResult run =
      run_scripted(dir, "Output.txt\n./Output.txt\n  link.txt  \n" + absolute + "\ndata.txt\nr\nx\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, banner() + repeat(file_prompt + refusal, 4) + file_prompt + orientation_prompt +
                         totals("Cases:     2 Variables:    2", "         2", "     10.0000") + menu + no_time +
                         pause);
  EXPECT_EQ(dir.read("data.txt"), data);
  // After the run, `Output.txt` holds this run's empty results rather than the data it held
  // before.
  EXPECT_EQ(dir.read("Output.txt"), "");  // the results file of the run on data.txt
}

TEST(DriverRun, OrientationAskedAgainUntilExactlyROrC) {
  ScratchDir dir;
  dir.write("data.txt", "comment\n1 2 3\n4 5 6\n");
  // "R", " r", "rows" and an empty line are asked again; "c" with text from column 11 is taken.
  const RunResult run = run_scripted(dir, "data.txt\nR\n r\nrows\n\nc         species in columns\nx\n\n");
  // The orientation prompt appears five times: four refusals and the accepted answer. By columns,
  // the 2x3 matrix becomes 3 cases and 2 variables, with items 1+…+6 = 21.
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, banner() + file_prompt + repeat(orientation_prompt, 5) +
                         totals("Cases:     3 Variables:    2", "         3", "     21.0000") + menu + no_time +
                         pause);
}

TEST(DriverRun, MenuAnswersThatSelectNothing) {
  ScratchDir dir;
  dir.write("data.txt", "comment\n1 2\n");
  const std::string expected =
      opening() + totals("Cases:     1 Variables:    2", "         1", "      3.0000") + menu + no_time + pause;
  // Uppercase `R`, a whole word and punctuation select nothing. The menu is printed once for
  // `"\n\n  X  ,r"`, so the empty lines before it are passed over rather than asked again, and an
  // `r` after a comma still selects nothing.
  for (const char* answer : {"R", "x", "rarefaction", "/", "\n\n  X  ,r"}) {
    const RunResult run = run_scripted(dir, std::string("data.txt\nr\n") + answer + "\n\n");
    EXPECT_EQ(run.exit_status, 0) << answer;
    EXPECT_EQ(run.out, expected) << answer;
  }
}

TEST(DriverRun, EndOfConsoleInputAtAQuestionStopsWithStatus24) {
  struct Case {
    const char* id;
    const char* input;
    std::string transcript;
    bool results_file;
  };
  // `results_file` is false only when input ends at the file name question. `Output.txt` appears
  // once a data file has been accepted.
  const Case cases[] = {
      {"file name", "", banner() + file_prompt, false},
      {"file name after a miss", "nothing.txt\n", banner() + repeat(file_prompt, 2), false},
      {"orientation", "data.txt\nrows\n", banner() + file_prompt + repeat(orientation_prompt, 2), true},
      {"menu", "data.txt\nr\n\n  \n",
       opening() + totals("Cases:     1 Variables:    2", "         1", "      3.0000") + menu, true},
      {"species pool", "data.txt\nr\ns\n",
       opening() + totals("Cases:     1 Variables:    2", "         1", "      3.0000") + menu +
           free_line("Size of species pool?, Default= " + std::string(11, ' ') + "1"),
       true},
  };
  for (const Case& c : cases) {
    ScratchDir run_dir;
    run_dir.write("data.txt", "comment\n1 2\n");
    const RunResult run = run_scripted(run_dir, c.input);
    EXPECT_EQ(run.exit_status, 24) << c.id;
    EXPECT_EQ(run.out, c.transcript) << c.id;
    // Standard error must name the error number and the console as the source.
    EXPECT_NE(run.err.find("error 24"), std::string::npos) << c.id << ": " << run.err;
    EXPECT_NE(run.err.find("console"), std::string::npos) << c.id << ": " << run.err;
    EXPECT_EQ(run_dir.exists("Output.txt"), c.results_file) << c.id;
  }
}

TEST(DriverRun, SpeciesPoolAnswerThatIsNotANumberStops) {
  ScratchDir dir;
  dir.write("data.txt", "comment\n1 2\n0 1\n");
  // `"1a"` is not a number, so the run stops with status 64 right after the species pool question.
  // The default shown is 2 because both rows hold a positive cell.
  const RunResult run = run_scripted(dir, "data.txt\nr\ns\n1a\n");
  EXPECT_EQ(run.exit_status, 64);
  EXPECT_EQ(run.out, opening() + totals("Cases:     2 Variables:    2", "         2", "      4.0000") + menu +
                         free_line("Size of species pool?, Default= " + std::string(11, ' ') + "2"));
  EXPECT_NE(run.err.find("error 64"), std::string::npos) << run.err;
}

TEST(DriverRun, MatrixWithoutPositiveCellFailsWithStatus1) {
  for (const char* contents : {"zeros\n0 0 0\n0 0 0\n", "negative\n-1 0\n0 -2.5\n"}) {
    ScratchDir dir;
    dir.write("data.txt", contents);
    // The empty answer lands on the pause that follows the abort message.
    const RunResult run = run_scripted(dir, "data.txt\nr\n\n");
    // The abort shows up only on the console, with status 1 and nothing on standard error.
    EXPECT_EQ(run.exit_status, 1) << contents;
    EXPECT_EQ(run.err, "");
    // The first character tells the two inputs apart: `"zeros"` is 2x3 and `"negative"` is 2x2.
    // Only the `Cases:` line is printed; no totals follow it.
    const std::string counts = std::string(contents)[0] == 'z' ? "Cases:     2 Variables:    3\n"
                                                               : "Cases:     2 Variables:    2\n";
    // After the abort, the runtime report and the pause still close the run.
    EXPECT_EQ(run.out, opening() + counts + free_line("Data matrix ill constructed, computation aborted") +
                           no_time + pause)
        << contents;
    EXPECT_TRUE(dir.exists("Output.txt"));
  }
}

// A row is counted as a species when it holds at least one positive cell, and only positive cells
// add to the items. In `"mixed"`, rows 1 and 3 count, adding 1+2 = 3. In `"big"`, 9999999+1 is
// 10000000.0000, which has 13 characters and fills F12.4 with stars.
TEST(DriverRun, TotalsOfPositiveCellsOnly) {
  struct Case {
    const char* contents;
    std::string counts;
  };
  const Case cases[] = {
      // The only positive cell is 2.5.
      {"one\n0 2.5\n-3 0\n", totals("Cases:     2 Variables:    2", "         1", "      2.5000")},
      // A row with a negative and a positive cell is present; the negative is not added.
      {"mixed\n-4 1\n0 0\n2 -1\n", totals("Cases:     3 Variables:    2", "         2", "      3.0000")},
      // Ten million items overflow the F12.4 field.
      {"big\n9999999 1\n", totals("Cases:     1 Variables:    2", "         1", "************")},
      // Values of all forms: 2*4 3,5 1.5e2 1.5d2, a slash (0) and a negative value.
      {"forms\n2*4 3,5 1.5e2 1.5d2 / -7\n", totals("Cases:     1 Variables:    6", "         1", "    307.0000")},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("data.txt", c.contents);
    const RunResult run = run_scripted(dir, "data.txt\nr\nx\n\n");
    EXPECT_EQ(run.exit_status, 0) << c.contents;
    EXPECT_EQ(run.out, opening() + c.counts + menu + no_time + pause) << c.contents;
  }
}

// Status 24 with the data file named on standard error, for input that ends before the first data
// row. An empty file gives no console message at all.
TEST(DriverRun, DataFileThatEndsTooEarlyStopsWithStatus24) {
  struct Case {
    const char* id;
    const char* contents;
    std::string console;  // the reader's messages after the orientation
  };
  const Case cases[] = {
      {"empty file", "", ""},
      {"comment only", "comment\n", end_of_input},
      {"blank first data line", "comment\n\n1 2\n", end_of_input},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("data.txt", c.contents);
    const RunResult run = run_scripted(dir, "data.txt\nr\n\n");
    EXPECT_EQ(run.exit_status, 24) << c.id;
    EXPECT_EQ(run.out, opening() + c.console) << c.id;
    EXPECT_NE(run.err.find("error 24"), std::string::npos) << c.id << ": " << run.err;
    EXPECT_NE(run.err.find("data.txt"), std::string::npos) << c.id << ": " << run.err;
    // `Output.txt` was created before the read failed and stays empty.
    EXPECT_EQ(dir.read("Output.txt"), "") << c.id;
  }
}

TEST(DriverRun, BlankLineInTheMiddleAndLostValues) {
  ScratchDir dir;
  // Row 2 reads as 4 0 0 and row 3 as 7 8 0, so items are 1+2+3+4+7+8 = 25. The two rows after the
  // blank line count as cases but add no species or items, and the end-of-input message is printed
  // twice.
  dir.write("data.txt", "comment\n1 2 3\n4 x 6\n7 8\n\n9 9 9\n9 9 9\n");
  const RunResult run = run_scripted(dir, "data.txt\nr\nx\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, opening() + free_line("Warning: row 2, column 2: \"x\" is not a number; the rest of the row is read as 0") +
                         free_line("Warning: row 3, column 3: no value; the rest of the row is read as 0") +
                         end_of_input + end_of_input +
                         totals("Cases:     5 Variables:    3", "         3", "     25.0000") + menu + no_time + pause);
}

TEST(DriverRun, LineOfMoreThan300ValuesFailsWithStatus1) {
  ScratchDir dir;
  // 301 values go past the 300 a line may hold; the line is 602 characters long.
  const std::string long_line = repeat("7 ", 301);
  dir.write("data.txt", "comment\n1 2\n" + long_line + "\n");
  const RunResult run = run_scripted(dir, "data.txt\nc\nnot yet\n\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  // The echo pads the line to 650 characters and prints it in 79-character records. These start at
  // 0, 79, …, 632, making nine records, the last of 18 characters.
  const std::string padded = long_line + std::string(650 - long_line.size(), ' ');
  std::string echo;
  for (std::size_t start = 0; start < 650; start += 79) echo += free_line(padded.substr(start, 79));
  // The pause is printed twice, and the answers `"not yet"` and the empty line are read at those
  // two pauses.
  EXPECT_EQ(run.out, opening() + free_line("Error while reading file") + echo + no_time + pause + pause);
}

TEST(DriverRun, CrLfFileReadsAsLf) {
  ScratchDir dir;
  dir.write("lf.txt", "comment\n1 2 3\n4 5 6\n");
  dir.write("crlf.txt", "comment\r\n1 2 3\r\n4 5 6\r\n");
  dir.write("tabs.txt", "comment\r\n1\t2\t3\r\n4\t5\t6\r\n");
  const RunResult lf = run_scripted(dir, "lf.txt\nc\nx\n\n");
  for (const char* other : {"crlf.txt", "tabs.txt"}) {
    // Console answers also end in CR LF here. Both CR LF and tab separators must give exactly the
    // LF transcript.
    const RunResult run = run_scripted(dir, std::string(other) + "\r\nc\r\nx\r\n\r\n");
    EXPECT_EQ(run.exit_status, 0) << other;
    EXPECT_EQ(run.out, lf.out) << other;
  }
  EXPECT_EQ(lf.out, opening() + totals("Cases:     3 Variables:    2", "         3", "     21.0000") + menu + no_time + pause);
}

TEST(DriverRun, HundredThousandSpecies) {
  ScratchDir dir;
  std::string contents = "large\n";
  // Alternating rows hold one item and two items, so 50000·1 + 50000·2 = 150000 items.
  for (int i = 0; i < 100000; ++i) contents += (i % 2 == 0 ? "1 0\n" : "0 2\n");
  dir.write("data.txt", contents);
  const RunResult run = run_scripted(dir, "data.txt\nr\nx\n\n");
  EXPECT_EQ(run.exit_status, 0);
  // More than 99,999 species overflow the I5 field; 150,000 items fit F12.4.
  EXPECT_EQ(run.out, opening() + totals("Cases: ***** Variables:    2", "    100000", " 150000.0000") + menu + no_time + pause);
}

TEST(DriverRun, ElapsedTime) {
  struct Case {
    const char* start;
    const char* end;
    const char* report;
  };
  const Case cases[] = {
      {"120000.000", "150205.999", "Runtime of program:   3hh  2min  5sec\n"},
      {"235950.000", "000010.000", "Runtime of program:   0hh  0min 20sec\n"},  // across midnight
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("data.txt", "comment\n1\n");
    // The clock strings read as hhmmss.sss. From 12:00:00.000 to 15:02:05.999 the report is 3h
    // 2min 5sec, with the fraction dropped. From 23:59:50 to 00:00:10 it is 20 sec.
    const RunResult run = run_scripted(dir, "data.txt\nr\nx\n\n", stepping_clock({c.start, c.end}));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, opening() + totals("Cases:     1 Variables:    1", "         1", "      1.0000") + menu +
                           c.report + pause);
  }
}

// ---------------------------------------------------------------- the real binary

TEST(DriverBinary, GoodRunCreatesAnEmptyOutputFile) {
  // The built program runs with the real clock, so only stable parts are checked: the banner
  // prefix, the `Cases:` line and the closing pause.
  ScratchDir dir;
  dir.write("meadow.txt", read_source_file("examples/meadow_rows.txt"));
  const RunResult run = run_binary(dir, "meadow.txt\nr\nx\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(dir.exists("Output.txt"));
  EXPECT_EQ(dir.read("Output.txt"), "");
  EXPECT_EQ(run.out.substr(0, banner().size()), banner());
  EXPECT_NE(run.out.find("Cases:    12 Variables:    6\n"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with(pause));
}

TEST(DriverBinary, StatusesAndMessagesOfFailedRuns) {
  struct Case {
    const char* id;
    const char* contents;
    const char* input;
    int status;
    const char* stderr_part;  // nullptr: standard error stays empty
    bool results_file;
  };
  const Case cases[] = {
      {"no console input", "comment\n1\n", "", 24, "error 24", false},
      {"empty data file", "", "data.txt\nr\n", 24, "data.txt", true},
      {"matrix of zeros", "comment\n0 0\n", "data.txt\nr\n\n", 1, nullptr, true},
      {"301 values", nullptr, "data.txt\nr\n\n", 1, nullptr, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // A null `contents` stands for the generated line of 301 values.
    dir.write("data.txt", c.contents != nullptr ? std::string(c.contents) : "comment\n" + repeat("1 ", 301) + "\n");
    const RunResult run = run_binary(dir, c.input);
    EXPECT_EQ(run.exit_status, c.status) << c.id;
    if (c.stderr_part == nullptr) {
      EXPECT_EQ(run.err, "") << c.id;
    } else {
      EXPECT_NE(run.err.find(c.stderr_part), std::string::npos) << c.id << ": " << run.err;
      EXPECT_TRUE(run.err.ends_with("\n")) << c.id;
      // When standard error is written, it is exactly one line ending in a newline.
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.id << ": one line";
    }
    EXPECT_EQ(dir.exists("Output.txt"), c.results_file) << c.id;
  }
}

TEST(DriverBinary, ResultsFileThatCannotBeCreatedStopsBeforeTheOrientation) {
  ScratchDir dir;
  dir.write("data.txt", "comment\n1 2\n");
  // A directory under that name cannot be opened as a file, so creating the results fails.
  std::filesystem::create_directory(dir.path / "Output.txt");  // a directory is no file to write
  const RunResult run = run_binary(dir, "data.txt\nr\nx\n\n");
  // Status 30 stops the run right after the file name is read, before the orientation question is
  // asked.
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_EQ(run.out, banner() + file_prompt);
  EXPECT_NE(run.err.find("30"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Output.txt"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

TEST(DriverBinary, DataFileThatIsTheResultsFileStaysUntouchedAtTheEndOfInput) {
  // The data file is refused wherever "Output.txt" leads to it; the end of console
  // input at the question asked again stops the run before any file is created.
  enum class Files { data_named_output, output_hard_link, output_symbolic_link, data_symbolic_link };
  struct Case {
    const char* id;
    Files files;
    const char* typed;
    const char* data_name;  // where the data stand
  };
  const Case cases[] = {
      {"named Output.txt", Files::data_named_output, "Output.txt", "Output.txt"},
      {"another spelling", Files::data_named_output, "./Output.txt", "Output.txt"},
      {"Output.txt a hard link to the data", Files::output_hard_link, "data.txt", "data.txt"},
      {"Output.txt a symbolic link to the data", Files::output_symbolic_link, "data.txt", "data.txt"},
      {"the data typed through a symbolic link", Files::data_symbolic_link, "link.txt", "Output.txt"},
  };
  // CR LF line ends and no last line end: any rewrite of the file would show.
  const std::string data = "comment\r\n1 2\r\n3 4";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScratchDir dir;
    dir.write(c.data_name, data);
    // With a hard link, typing `data.txt` still reaches the same file as `Output.txt`, and it is
    // refused.
    if (c.files == Files::output_hard_link) std::filesystem::create_hard_link(dir.path / "data.txt", dir.path / "Output.txt");
    if (c.files == Files::output_symbolic_link) std::filesystem::create_symlink("data.txt", dir.path / "Output.txt");
    if (c.files == Files::data_symbolic_link) std::filesystem::create_symlink("Output.txt", dir.path / "link.txt");
    // Only one answer is typed, so the question asked again meets the end of input and the run
    // ends with status 24.
    const RunResult run = run_binary(dir, std::string(c.typed) + "\n");
    EXPECT_EQ(run.exit_status, 24);
    EXPECT_EQ(run.out, banner() + file_prompt + refusal + file_prompt);
    EXPECT_NE(run.err.find("error 24"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(dir.read(c.data_name), data);
    // `Output.txt` still shows the data, whether it is the data file itself, a second link to it,
    // or a symbolic link.
    EXPECT_EQ(dir.read("Output.txt"), data);
    // A symbolic link `Output.txt` must remain a link rather than being replaced by a regular
    // file.
    EXPECT_EQ(std::filesystem::is_symlink(dir.path / "Output.txt"), c.files == Files::output_symbolic_link);
  }
}

TEST(DriverBinary, MathErrorStopsWithStatus3AndKeepsWhatWasWritten) {
  // Rarefaction of site 2 draws 201 individuals from a species pool whose second
  // species has a total of -100,000: the exponential of the hypergeometric term
  // overflows. Site 1 has been written to "Output.txt" before the stop.
  ScratchDir dir;
  dir.write("data.txt", "comment\n0 200 0\n0 0 -100000\n0 1 0\n");
  // The answers are rows, then `r` to choose rarefaction.
  const RunResult run = run_binary(dir, "data.txt\nr\nr\n\n");
  EXPECT_EQ(run.exit_status, 3);
  // The console stops at site 1, and the runtime report and pause are not printed.
  EXPECT_TRUE(run.out.ends_with(free_line("Site:            1"))) << run.out;
  EXPECT_EQ(run.out.find("Runtime of program"), std::string::npos);  // no report and no pause
  EXPECT_NE(run.err.find("6203"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("exponential"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  const std::string results = dir.read("Output.txt");
  // Exactly two records survive in the results file, each ending in CR LF.
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 2) << results;  // heading and site 1, completed
  EXPECT_TRUE(results.ends_with("\r\n"));
}

}  // namespace
}  // namespace tavaspir::testing
