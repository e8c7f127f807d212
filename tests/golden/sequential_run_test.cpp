// Whole "a" runs of sequential breakage models with scripted answers and a fixed
// clock. The mean model curve that the results file prints by rank ("Fitted Com")
// must be the mean of the normalised replicates of the column's last fit run,
// worked out here from the model seed that the fixed clock gives and the plain
// reference of the models, with every earlier run's draws skipped in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "abundance/sequential_reference.h"
#include "services/platform.h"
#include "services/random.h"
#include "golden/results_text.h"
#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

using abundance::testing_reference::Lcg;
using abundance::testing_reference::reference_column;

// 8 species (rows) by 2 sites, every cell positive.
const std::string data_file =
    "Sequential model test data\n40 12\n20 9\n11 7\n6 5\n3 4\n2 2\n1 1\n1 1\n";
constexpr int species = 8;
constexpr int model_replicates = 3;

// The model seed of the analysis: the combined generator seeded from the fixed
// clock of run_scripted, its first value times 1e9 truncated.
std::int32_t analysis_seed() {
  random::CombinedState combined;
  random::reseed_from_clock(combined, fixed_clock("120000.000", 1700000000, 0));
  return static_cast<std::int32_t>(random::combined_uniform(combined) * 1.0e9);
}

// The mean over the replicates of one fit run, each replicate floored at
// 1 / 10000000272564224 and divided by its sum, as the finishing step does.
std::vector<double> run_mean_curve(const std::string& code, float z, float x, Lcg& g) {
  return mean_finished_curve(species, model_replicates, 10000000272564224.0,
                             [&] { return reference_column(code, species, z, x, g); });
}

// One column block of the results file: its "Const z" and the "Fitted Com" rows.
struct ColumnBlock {
  double printed_z = 0.0;
  std::vector<double> fitted;
};

std::vector<ColumnBlock> read_blocks(const std::string& results) {
  std::vector<ColumnBlock> blocks;
  const std::vector<std::string> lines = lines_of(results);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Col ", 0) != 0) continue;
    ColumnBlock block;
    block.printed_z = std::stod(fields_of(lines[i + 1]).at(7));  // settings line, "Const z"
    std::size_t row = i + 5;                                      // after the table heading "*"
    EXPECT_EQ(lines.at(i + 4).substr(0, 1), "*");
    for (int j = 0; j < species; ++j, ++row) block.fitted.push_back(std::stod(fields_of(lines.at(row)).at(1)));
    blocks.push_back(block);
  }
  return blocks;
}

struct RunCase {
  const char* code;
  std::string model_answers;              // after the minimum of the range, 999
  int max_iterations;                     // 1: run 1 and its repetition; 2: both ends, then the better
  std::vector<float> earlier_runs[2];     // z of the runs before the last one, per column
  std::vector<float> last_run_options[2]; // the z the last run may have (told apart by the printed "Const z")
  float x;
};

TEST(SequentialRun, FittedCurveIsTheMeanOfTheLastRun) {
  const RunCase cases[] = {
      // "rane": the default range falls from -0.01 to -10; with two iterations both
      // ends are probed and the better one is repeated.
      {"rane", "", 2, {{-0.01f, -10.0f}, {-0.01f, -10.0f}}, {{-0.01f, -10.0f}, {-0.01f, -10.0f}}, 0.0f},
      // "ddec": column 1 starts at the typed proportion, column 2 at the range start.
      {"ddec", "0.7\n", 1, {{0.7f}, {0.00001f}}, {{0.7f}, {0.00001f}}, 0.0f},
      {"pow", "", 1, {{-0.5f}, {-0.5f}}, {{-0.5f}, {-0.5f}}, 0.0f},
      {"sug", "0.085\n", 1, {{0.51f}, {0.51f}}, {{0.51f}, {0.51f}}, 0.085f},
      {"zm", "2\n", 1, {{0.1f}, {0.1f}}, {{0.1f}, {0.1f}}, 2.0f},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.code);
    ScratchDir dir;
    dir.write("data.txt", data_file);
    const std::string input = "data.txt\nr\na\nseq\nyes\nno\n5\n0.95\n" + std::to_string(c.max_iterations) +
                              "\n" + c.code + "\n" + std::to_string(model_replicates) + "\n999\n" +
                              c.model_answers + "\n";
    const RunResult run = run_scripted(dir, input);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Total species number"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Too small value of z:"), std::string::npos);
    ASSERT_TRUE(dir.exists("Assemblageseq.txt"));
    const std::vector<ColumnBlock> blocks = read_blocks(dir.read("Assemblageseq.txt"));
    ASSERT_EQ(blocks.size(), 2u);

    Lcg g{static_cast<std::uint32_t>(analysis_seed())};
    for (int column = 0; column < 2; ++column) {
      SCOPED_TRACE("column " + std::to_string(column + 1));
      const ColumnBlock& block = blocks[static_cast<std::size_t>(column)];
      for (const float z : c.earlier_runs[column]) run_mean_curve(c.code, z, c.x, g);
      float last_z = c.last_run_options[column].front();
      for (const float option : c.last_run_options[column]) {
        if (std::fabs(block.printed_z - option) < 1.0e-4) last_z = option;
      }
      EXPECT_LT(std::fabs(block.printed_z - last_z), 1.0e-4);
      const std::vector<double> expected = run_mean_curve(c.code, last_z, c.x, g);
      ASSERT_EQ(block.fitted.size(), expected.size());
      for (int j = 0; j < species; ++j) {
        EXPECT_NEAR(block.fitted[static_cast<std::size_t>(j)], expected[static_cast<std::size_t>(j)], 1.0e-16)
            << "rank " << j + 1;
      }
      if (std::string(c.code) == "rane") {  // a negative exponent: the curve rises with rank
        for (int j = 1; j < species; ++j) {
          EXPECT_GE(block.fitted[static_cast<std::size_t>(j)], block.fitted[static_cast<std::size_t>(j - 1)]);
        }
      }
    }
    if (std::string(c.code) == "rane") {
      EXPECT_NE(run.out.find("Start of fit: run   1, z:   -0.01000"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("Start of fit: run   2, z:  -10.00000"), std::string::npos) << run.out;
    }
  }
}

}  // namespace
}  // namespace tavaspir::testing
