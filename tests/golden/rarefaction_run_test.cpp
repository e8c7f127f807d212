// Whole runs of the rarefaction, menu answer "r", on the example files: the exact
// "Output.txt" table and the console's progress lines between the menu and the
// elapsed-time report. The expected tables come from an independent term-by-term
// single-precision emulation of the formulas (every q and product from its own
// sum of logarithms), not from the program.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

const std::string menu =
    "  \n Which test to perform?\n Rarefaction (r), Colwell and Futuyma (c), Species overlap (s)?\n"
    " Abundance rank order model (a), Variance test (v), Occurrence Overlap (o)\n";
const std::string runtime_and_pause = "Runtime of program:   0hh  0min  0sec\n Press Enter to continue\n";
const std::string heading =
    "Column S obs. Individuals S expected  Std. Dev.  ESite StDSit ETotal StDTot AlphaS AlphaR AlphaT\r\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string progress_lines(int sites) {
  std::string text;
  for (int j = 1; j <= sites; ++j) text += " Site:            " + std::to_string(j) + "\n";
  return text;
}

TEST(RarefactionRun, MeadowSpeciesInRows) {
  ScratchDir dir;
  dir.write("meadow_rows.txt", read_source_file("examples/meadow_rows.txt"));
  const RunResult run = run_scripted(dir, "meadow_rows.txt\nr\nr\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ends_with(run.out, menu + progress_lines(6) + runtime_and_pause)) << run.out;
  // 12 species, 294 individuals; ETotal, StDTot and AlphaT repeat on every line.
  EXPECT_EQ(dir.read("Output.txt"),
            heading +
                "     1     10          78         11      0.973  0.748  0.038  0.835  0.019   3.04   3.29   2.51\r\n"
                "     2      7          55         10      1.106  0.730  0.047  0.835  0.019   2.12   3.44   2.51\r\n"
                "     3      7          42          9      1.167  0.678  0.066  0.835  0.019   2.39   3.56   2.51\r\n"
                "     4      6          35          9      1.192  0.713  0.052  0.835  0.019   2.08   3.65   2.51\r\n"
                "     5      8          47          9      1.146  0.749  0.052  0.835  0.019   2.76   3.51   2.51\r\n"
                "     6      8          37          9      1.186  0.784  0.046  0.835  0.019   3.13   3.62   2.51\r\n");
}

TEST(RarefactionRun, PondsSpeciesInColumnsWithTheRealBinary) {
  ScratchDir dir;
  dir.write("ponds_columns.txt", read_source_file("examples/ponds_columns.txt"));
  const RunResult run = run_binary(dir, "ponds_columns.txt\nc\nr\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find(menu + progress_lines(5) + "Runtime of program:"), std::string::npos) << run.out;
  EXPECT_EQ(dir.read("Output.txt"),
            heading +
                "     1      6          73          8      0.495  0.613  0.049  0.784  0.036   1.54   2.17   1.57\r\n"
                "     2      6          61          8      0.596  0.652  0.054  0.784  0.036   1.64   2.27   1.57\r\n"
                "     3      5          36          7      0.836  0.770  0.077  0.784  0.036   1.57   2.53   1.57\r\n"
                "     4      5          45          7      0.746  0.584  0.069  0.784  0.036   1.43   2.42   1.57\r\n"
                "     5      6          37          7      0.826  0.770  0.043  0.784  0.036   2.02   2.52   1.57\r\n");
}

// A count that does not fit 32 bits ends the run with a console message naming
// the site, the species or the whole matrix, the elapsed-time report, the pause and
// status 1; the records written before stay. Individuals are counted in units of
// the smallest cell, so a tiny cell beside a large one is enough. A pooled total
// that is too large names the site or species that makes it so, if there is one;
// then nothing can be drawn and the table is not begun.
struct CountStopCase {
  const char* id;
  const char* data;
  const char* holder;  // named by the console line before the report
  bool below;          // a negative count (negative cells) below the range
  std::string table;   // "Output.txt" at the end (CR LF)
};

TEST(RarefactionRun, CountsBeyond32BitsStopTheRunWithTheRealBinary) {
  const std::string exceeds = ": the count exceeds 2147483647 individuals in units of the smallest cell, computation aborted";
  const std::string below = ": the count is below -2147483648 individuals in units of the smallest cell, computation aborted";
  const CountStopCase cases[] = {
      {"huge cell", "c\n1e38 1\n1 1\n", "Site 1", false, ""},
      {"just beyond", "c\n2147483648 1\n1 1\n", "Site 1", false, ""},
      {"tiny unit", "c\n5000000 0.000002\n", "Site 1", false, ""},
      {"species total", "c\n1500000000 1500000000\n1 1\n", "Species 1", false, ""},
      {"pooled total", "c\n1500000000 0\n0 1500000000\n1 1\n", "The matrix", false, ""},
      // Negative cells: the pool fits, a later site's count does not.
      {"negative site", "c\n1 -1500000000\n-1 -1500000000\n0 1\n", "Site 2", true,
       heading + "     1      2           0          0      0.000  0.000  0.000  0.000  0.000   0.00   0.00   0.00\r\n"},
      {"negative species", "c\n1 1 1\n1 -3e9 1\n", "Species 2", true, heading},
  };
  for (const CountStopCase& c : cases) {
    ScratchDir dir;
    dir.write("counts.txt", c.data);
    const RunResult run = run_binary(dir, "counts.txt\nr\nr\n\n");
    std::string message = " ";
    message += c.holder;
    message += c.below ? below : exceeds;
    EXPECT_EQ(run.exit_status, 1) << c.id;
    EXPECT_EQ(run.err, "") << c.id;
    const std::string sites_before = c.table.size() > heading.size() ? progress_lines(1) : "";
    EXPECT_TRUE(ends_with(run.out, menu + sites_before + message + "\n" + runtime_and_pause)) << c.id << "\n" << run.out;
    EXPECT_EQ(dir.read("Output.txt"), c.table) << c.id;
  }
}

TEST(RarefactionRun, ExpectedSpeciesBeyond32BitsStopTheRun) {
  // A negative species total makes that species more than certain to be missed
  // (q about e^93 at site 2), and the expected number of species falls without bound.
  ScratchDir dir;
  dir.write("negative.txt", "c\n1 20\n-1000 0\n");
  const RunResult run = run_binary(dir, "negative.txt\nr\nr\n\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ends_with(run.out, menu + progress_lines(2) +
                                     " Site 2: the expected number of species is below -2147483648, computation aborted\n" +
                                     runtime_and_pause))
      << run.out;
  EXPECT_EQ(dir.read("Output.txt"),
            heading + "     1      2        -999          0      0.000  0.000  0.000  0.000  0.000   0.00   0.00   0.54\r\n");
}

}  // namespace
}  // namespace tavaspir::testing
