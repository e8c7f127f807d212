// Whole runs of the null-model tests, menu answers "v", "c" and "o": with the fixed
// clock the start-up seed is known, so "Output.txt" and the console are compared
// digit for digit with the plain reference chain; runs of the real binary check
// what a user meets (exit status, files, the end-of-input stop at the swap question).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cooccurrence/community_fixture.h"
#include "cooccurrence/null_model_reference.h"
#include "services/platform.h"
#include "services/random.h"
#include "services/run_stop.h"
#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

const std::string runtime_and_pause = "Runtime of program:   0hh  0min  0sec\n Press Enter to continue\n";

// Four species (rows) by four sites, counts with a few zeros.
const std::string data_text =
    "Four beetles at four sites\n"
    "3 0 2 5\n"
    "0 4 1 0\n"
    "1 1 0 2\n"
    "0 2 6 1\n";

DataMatrix data_matrix() {
  const float rows[4][4] = {{3, 0, 2, 5}, {0, 4, 1, 0}, {1, 1, 0, 2}, {0, 2, 6, 1}};
  DataMatrix m;
  m.species_count = 4;
  m.site_count = 4;
  m.cells.resize(16);
  for (std::int32_t i = 1; i <= 4; ++i)
    for (std::int32_t j = 1; j <= 4; ++j) m(i, j) = rows[i - 1][j - 1];
  return m;
}

// ran_seed as the driver seeds it from run_scripted's fixed clock.
std::int32_t scripted_seed() {
  random::CombinedState state;
  return random::startup_ran_seed(state, fixed_clock("120000.000", 1700000000, 0));
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(NullModelRun, VarianceTestBothSwapTypes) {
  for (const char swap_type : {'s', 'r'}) {
    SCOPED_TRACE(swap_type);
    ScratchDir dir;
    dir.write("beetles.txt", data_text);
    const RunResult run = run_scripted(dir, std::string("beetles.txt\nr\nv\n") + swap_type + "\n\n");
    std::int32_t seed = scripted_seed();
    const reference::VarianceResult v = reference::variance_test(data_matrix(), swap_type, seed);
    const std::string summary = reference::variance_summary_line(v, 4, 4);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ends_with(run.out, reference::variance_swap_question + reference::variance_progress_lines() + reference::variance_heading + summary +
                                       runtime_and_pause));
    EXPECT_EQ(dir.read("Output.txt"),
              reference::to_crlf(reference::variance_heading + summary + "  \nLast random matrix\n" +
                                 reference::matrix_rows(v.last)));
  }
}

TEST(NullModelRun, ColwellFutuyamaAndOccurrenceOverlapTables) {
  struct Case {
    const char* answer;
    const std::string* heading;
  };
  for (const Case c : {Case{"c", &reference::colwell_futuyma_heading}, Case{"o", &reference::occurrence_overlap_heading}}) {
    SCOPED_TRACE(c.answer);
    ScratchDir dir;
    dir.write("beetles.txt", data_text);
    const RunResult run = run_scripted(dir, std::string("beetles.txt\nr\n") + c.answer + "\n\n");
    std::int32_t seed = scripted_seed();
    std::string table = *c.heading;
    if (c.answer[0] == 'c') {
      for (const auto& line : reference::colwell_futuyma(data_matrix(), 1000, 1000, seed))
        table += reference::colwell_futuyma_line(line);
    } else {
      for (const auto& line : reference::occurrence_overlap(data_matrix(), 1000, 1000, seed))
        table += reference::occurrence_overlap_line(line);
    }
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ends_with(run.out, table + runtime_and_pause)) << run.out;
    EXPECT_EQ(dir.read("Output.txt"), reference::to_crlf(table));
  }
}

// The matrix of an example file with species in rows: the lines after the comment.
DataMatrix example_matrix(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::vector<std::vector<float>> rows;
  while (std::getline(lines, line)) {
    std::istringstream values(line);
    std::vector<float> row;
    for (float value = 0; values >> value;) row.push_back(value);
    if (!row.empty()) rows.push_back(row);
  }
  return matrix_from_rows(rows);
}

std::vector<std::string> fields_of(const std::string& line) {
  std::istringstream text(line);
  std::vector<std::string> fields;
  for (std::string field; text >> field;) fields.push_back(field);
  return fields;
}

TEST(NullModelRun, ExamplesPrintTheSpreadOfTheirSimulatedValues) {
  // The meadow beetles under both randomisations: the printed SimStDev is the
  // standard deviation of the 1000 simulated ratios (about 0.001 under "r", where
  // the ratios hardly move), and the effect has the sign of observed minus mean.
  const std::string meadow = read_source_file("examples/meadow_rows.txt");
  for (const char swap_type : {'r', 's'}) {
    SCOPED_TRACE(swap_type);
    ScratchDir dir;
    dir.write("meadow.txt", meadow);
    const RunResult run = run_scripted(dir, std::string("meadow.txt\nr\nv\n") + swap_type + "\n\n");
    std::int32_t seed = scripted_seed();
    const reference::VarianceResult v = reference::variance_test(example_matrix(meadow), swap_type, seed);
    const std::string results = dir.read("Output.txt");
    const std::size_t start = results.find("\r\n") + 2;
    const std::string summary = results.substr(start, results.find("\r\n", start) - start);
    EXPECT_EQ(summary + "\n", reference::variance_summary_line(v, 6, 12));
    long double mean = 0;
    for (const float ratio : v.ratios) mean += ratio;
    mean /= 1000;
    long double squares = 0;
    for (const float ratio : v.ratios) squares += (ratio - mean) * (ratio - mean);
    const auto sd = static_cast<double>(std::sqrt(squares / 1000));
    const std::vector<std::string> fields = fields_of(summary);
    ASSERT_EQ(fields.size(), 9u) << summary;
    EXPECT_GT(sd, 0.0);
    EXPECT_NEAR(std::stod(fields[5]), sd, 0.0005 + 1e-9) << summary;
    const double effect = (static_cast<double>(v.observed) - static_cast<double>(mean)) / sd;
    EXPECT_NEAR(std::stod(fields[8]), effect, 0.0005 + 1e-5 * std::fabs(effect)) << summary;
  }

  // Island birds: species 1 is on every island, so no shuffle changes the Soerensen
  // index of any of its pairs, and those lines show a spread and skewness of exactly
  // 0; no line shows a negative spread.
  ScratchDir dir;
  dir.write("birds.txt", read_source_file("examples/island_birds_presence.txt"));
  const RunResult run = run_scripted(dir, "birds.txt\nr\no\n\n");
  EXPECT_EQ(run.exit_status, 0);
  std::istringstream results(dir.read("Output.txt"));
  std::string line;
  std::getline(results, line);
  int pairs = 0;
  while (std::getline(results, line)) {
    const std::vector<std::string> fields = fields_of(line);
    ASSERT_EQ(fields.size(), 10u) << line;
    ++pairs;
    EXPECT_NE(fields[6][0], '-') << line;
    if (fields[0] == "1") {
      EXPECT_EQ(fields[6], "0.00000") << line;
      EXPECT_EQ(fields[7], "0.00000") << line;
      EXPECT_EQ(fields[8], fields[4]) << line;
      EXPECT_EQ(fields[9], fields[4]) << line;
    }
  }
  EXPECT_EQ(pairs, 45);
}

std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(NullModelRun, BinaryRunsEachMenuAnswer) {
  // The real clock seeds the binary, so the digits are not known: the shape is.
  {
    ScratchDir dir;
    dir.write("beetles.txt", data_text);
    const RunResult run = run_binary(dir, "beetles.txt\nr\nv\ns\n\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string results = dir.read("Output.txt");
    EXPECT_EQ(results.substr(0, 82), reference::to_crlf(reference::variance_heading));
    EXPECT_EQ(results.substr(82, 20), "     4       4  1000");
    EXPECT_EQ(line_count(results), 2u + 2u + 4u);
    EXPECT_NE(run.out.find(" Simulation:         1000\n"), std::string::npos);
  }
  for (const char* answer : {"c", "o"}) {
    SCOPED_TRACE(answer);
    ScratchDir dir;
    // Species in columns this time: the matrix is transposed on reading.
    dir.write("beetles.txt", "Four beetles (columns) at four sites (rows)\n3 0 1 0\n0 4 1 2\n2 1 0 6\n5 0 2 1\n");
    const RunResult run = run_binary(dir, std::string("beetles.txt\nc\n") + answer + "\n\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string results = dir.read("Output.txt");
    EXPECT_EQ(line_count(results), 1u + 6u);  // the heading and six pairs
    EXPECT_EQ(results.find(answer[0] == 'c' ? "Var Var      Data" : "Var Var Spec Spec"), 0u);
    EXPECT_NE(run.out.find(results.substr(0, results.find('\r'))), std::string::npos);
  }
}

TEST(NullModelRun, EndOfInputAtTheSwapQuestionStopsWithEndOfFile) {
  ScratchDir dir;
  dir.write("beetles.txt", data_text);
  const RunResult run = run_binary(dir, "beetles.txt\nr\nv\nS\n");
  EXPECT_EQ(run.exit_status, io_stop_exit_status(io_error::end_of_file));
  EXPECT_NE(run.err, "");
  EXPECT_TRUE(ends_with(run.out, reference::variance_swap_question + reference::variance_swap_question));
  EXPECT_TRUE(dir.exists("Output.txt"));
  EXPECT_EQ(dir.read("Output.txt"), "");
}

}  // namespace
}  // namespace tavaspir::testing
