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

}  // namespace
}  // namespace tavaspir::testing
