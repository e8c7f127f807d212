// Whole runs of the species-overlap test, menu answer "s", on the example files:
// the species-pool question, then the heading and one line per pair of sites on the
// console and, the same records with CR LF, in "Output.txt". The expected lines come
// from an independent single-precision emulation of the formulas; each mean is also
// s1 s2 / P and each variance s1 (s2/P)(1 - s2/P)(P - s1)/(P - 1), the hypergeometric
// moments, which the figures can be checked against by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

const std::string runtime_and_pause = "Runtime of program:   0hh  0min  0sec\n Press Enter to continue\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Island birds: 10 species on 7 islands, the default pool of the 10 species present.
const std::string birds_table =
    "Var1 Var2 Pool  SV1 SV2  Overlap Soerensen  Simulate  StDevSim\n"
    "   1    2   10    6    5       3   0.54545   3.00000   0.81650\n"
    "   1    3   10    6    5       3   0.54545   3.00000   0.81650\n"
    "   1    4   10    6    4       2   0.40000   2.40000   0.80000\n"
    "   1    5   10    6    4       3   0.60000   2.40000   0.80000\n"
    "   1    6   10    6    5       4   0.72727   3.00000   0.81650\n"
    "   1    7   10    6    4       1   0.20000   2.40000   0.80000\n"
    "   2    3   10    5    5       3   0.60000   2.50000   0.83333\n"
    "   2    4   10    5    4       2   0.44444   2.00000   0.81650\n"
    "   2    5   10    5    4       3   0.66667   2.00000   0.81650\n"
    "   2    6   10    5    5       3   0.60000   2.50000   0.83333\n"
    "   2    7   10    5    4       2   0.44444   2.00000   0.81650\n"
    "   3    4   10    5    4       3   0.66667   2.00000   0.81650\n"
    "   3    5   10    5    4       2   0.44444   2.00000   0.81650\n"
    "   3    6   10    5    5       4   0.80000   2.50000   0.83333\n"
    "   3    7   10    5    4       3   0.66667   2.00000   0.81650\n"
    "   4    5   10    4    4       1   0.25000   1.60000   0.80000\n"
    "   4    6   10    4    5       2   0.44444   2.00000   0.81650\n"
    "   4    7   10    4    4       2   0.50000   1.60000   0.80000\n"
    "   5    6   10    4    5       2   0.44444   2.00000   0.81650\n"
    "   5    7   10    4    4       2   0.50000   1.60000   0.80000\n"
    "   6    7   10    5    4       2   0.44444   2.00000   0.81650\n";

TEST(SpeciesOverlapRun, IslandBirdsWithTheDefaultPool) {
  ScratchDir dir;
  dir.write("islands.txt", read_source_file("examples/island_birds_presence.txt"));
  const RunResult run = run_scripted(dir, "islands.txt\nr\ns\n\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ends_with(run.out, " Size of species pool?, Default=           10\n" + birds_table + runtime_and_pause))
      << run.out;
  EXPECT_EQ(dir.read("Output.txt"), with_crlf(birds_table));
}

TEST(SpeciesOverlapRun, TypedPoolWithTheRealBinary) {
  // The pool is read from columns 1-5: "   15" gives 15.
  ScratchDir dir;
  dir.write("islands.txt", read_source_file("examples/island_birds_presence.txt"));
  const RunResult run = run_binary(dir, "islands.txt\nr\ns\n   15\n\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  const std::string first_lines =
      "Var1 Var2 Pool  SV1 SV2  Overlap Soerensen  Simulate  StDevSim\n"
      "   1    2   15    6    5       3   0.54545   2.00000   0.92582\n"
      "   1    3   15    6    5       3   0.54545   2.00000   0.92582\n"
      "   1    4   15    6    4       2   0.40000   1.60000   0.86850\n";
  EXPECT_NE(run.out.find(first_lines), std::string::npos) << run.out;
  const std::string results = dir.read("Output.txt");
  EXPECT_EQ(results.substr(0, with_crlf(first_lines).size()), with_crlf(first_lines));
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 22);  // heading and 21 pairs
}

// A pool smaller than the larger richness of a pair holds no such pair of
// selections: the pair is left out, and one warning after the table counts those
// pairs. Sites of 3, 2 and 2 species (sites 2 and 3 share one of them).
struct PoolCase {
  const char* id;
  const char* data;
  const char* pool;   // the typed answer
  std::string table;  // console lines after the pool question, also in "Output.txt"
};

TEST(SpeciesOverlapRun, PoolsSmallerThanASiteWithTheRealBinary) {
  const std::string heading = "Var1 Var2 Pool  SV1 SV2  Overlap Soerensen  Simulate  StDevSim\n";
  const char* const three_sites = "c\n1 1 0\n1 1 1\n1 0 1\n";
  const PoolCase cases[] = {
      // Below site 1 only: its two pairs go, the pair of equal richness 2 stays.
      {"below one site", three_sites, "2",
       heading + "   2    3    2    2    2       1   0.50000   2.00000   0.00000\n"
                 " Warning: 2 pairs left out: the species pool 2 is smaller than the richness of a site\n"},
      // Below both sites: no line is left (E was 6.00000 before).
      {"below both sites", "c\n1 1\n1 1\n1 1\n", "1",
       heading + " Warning: 1 pair left out: the species pool 1 is smaller than the richness of a site\n"},
      // Equal to the larger richness: every pair stays, no warning.
      {"equal to the larger", three_sites, "3",
       heading + "   1    2    3    3    2       2   0.80000   2.00000   0.00000\n"
                 "   1    3    3    3    2       2   0.80000   2.00000   0.00000\n"
                 "   2    3    3    2    2       1   0.50000   1.33333   0.47140\n"},
  };
  for (const PoolCase& c : cases) {
    ScratchDir dir;
    dir.write("sites.txt", c.data);
    const RunResult run = run_binary(dir, std::string("sites.txt\nr\ns\n") + c.pool + "\n\n");
    EXPECT_EQ(run.exit_status, 0) << c.id;
    EXPECT_EQ(run.err, "") << c.id;
    EXPECT_TRUE(ends_with(run.out, "Default=            3\n" + c.table + runtime_and_pause)) << c.id << "\n" << run.out;
    EXPECT_EQ(dir.read("Output.txt"), with_crlf(c.table)) << c.id;
  }
}

}  // namespace
}  // namespace tavaspir::testing
