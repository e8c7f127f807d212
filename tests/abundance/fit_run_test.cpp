// The fit run frame: finishing of a replicate (density floor, species count,
// normalisation), the generator error layouts, the re-asking of X and the
// clearing at the start of every run.
#include "abundance/fit_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// A column of `species` ones fitted with "geo" and three replicates; each test then overwrites the
// tables it needs.
AbundanceState state_with_rows(std::int32_t species) {
  return fit_testing::make_fit_state(fit_testing::matrix_of_column(std::vector<float>(static_cast<std::size_t>(species), 1.0f)),
                                     "geo", 3);
}

// By the cases below, the floor is 1 / max_density_difference: values below it are raised, and
// values at or above it are counted. Fewer than 5 counted gives "less than 5" before the sum is
// looked at, as the empty case shows; a sum of 0 or NaN then gives "is 0". Otherwise each row is
// divided by the raised sum.
TEST(FinishModelReplicate, FloorCountAndNormalisation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct FinishCase {
    const char* id;
    std::vector<double> rows;        // rows 1..max_species of replicate 2 before
    double max_density_difference;
    std::string error;               // empty: finished
  };
  const std::vector<FinishCase> cases = {
      {"five species", {5, 4, 3, 2, 1, 0, 0, 0, 0, 0}, 10000000272564224.0, ""},
      {"four species", {5, 4, 3, 2, 0, 0, 0, 0, 0, 0}, 10000000272564224.0, "Total species number is less than 5 "},
      {"three of ten left at zero", {7, 6, 5, 4, 3, 2, 1, 0, 0, 0}, 10000000272564224.0, ""},
      // A value equal to the floor counts; a value below it is raised and does not.
      {"at the floor", {0.5, 0.5, 0.5, 0.5, 0.49, 0.0}, 2.0, "Total species number is less than 5 "},
      {"at the floor counts", {0.5, 0.5, 0.5, 0.5, 0.5, 0.1}, 2.0, ""},
      {"no species", {}, 10000000272564224.0, "Total species number is less than 5 "},
      // NaN is not below the floor: it is counted, and the sum is not a number.
      {"not a number", {nan, 4, 3, 2, 1}, 10000000272564224.0, "Total species number is 0 "},
      // An infinite urn makes the floor 0: zeros count and the sum is 0.
      {"zero sum", {0, 0, 0, 0, 0}, std::numeric_limits<double>::infinity(), "Total species number is 0 "},
  };
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.id);
    AbundanceState state = state_with_rows(12);
    // Only rows 1..max_species take part; the 9.0 placed one row further checks that the finish
    // stops there.
    state.max_species = static_cast<std::int32_t>(c.rows.size());
    state.max_density_difference = c.max_density_difference;
    for (std::size_t i = 0; i < c.rows.size(); ++i) state.tables.assemblage(static_cast<std::int32_t>(i) + 1, 2) = c.rows[i];
    state.tables.assemblage(static_cast<std::int32_t>(c.rows.size()) + 1, 2) = 9.0;  // past max_species: untouched
    const GeneratorResult result = finish_model_replicate(state, 2);
    EXPECT_EQ(state.tables.assemblage(static_cast<std::int32_t>(c.rows.size()) + 1, 2), 9.0);
    if (!c.error.empty()) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->message, c.error);
      // Every error from finishing carries layout 2, whichever message it has.
      EXPECT_EQ(result->layout, 2);
      continue;
    }
    ASSERT_FALSE(result.has_value());
    // The expectation floors and sums in the same row order as the replicate, so the divided
    // values compare exactly.
    const double floor = 1.0 / c.max_density_difference;
    double sum = 0.0;
    for (double v : c.rows) sum += v < floor ? floor : v;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const double raised = c.rows[i] < floor ? floor : c.rows[i];
      EXPECT_EQ(state.tables.assemblage(static_cast<std::int32_t>(i) + 1, 2), raised / sum) << "row " << i + 1;
    }
  }
}

// Layouts 1 and 2 append the padded model code and then z and X at different field widths; layout
// 3 writes the message alone.
TEST(GeneratorErrors, ThreeLayouts) {
  ModelCatalogueArgs args;
  args.model_code = text::text_assign("log", 9);
  args.const_z = 10.0f;
  args.const_x = 50.0f;
  struct LayoutCase {
    const char* id;
    const char* message;
    int layout;
    const char* written;
  };
  const std::vector<LayoutCase> cases = {
      {"layout 1", "Total species number is 0 ", 1,
       "Total species number is 0 for Model = log      \n with z=  10.00000 and X=  50.00000\n"},
      {"layout 2", "Total species number is less than 5 ", 2,
       "Total species number is less than 5 for Model = log      \n with z=        10.00000 and X=  50.00000\n"},
      {"layout 3", "Species number of model larger than predefined", 3,
       "Species number of model larger than predefined\n"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.id);
    FitConsole console;
    write_generator_error(console.io, GeneratorError{c.message, c.layout}, args);
    EXPECT_EQ(console.transcript(), c.written);
  }
}

// Runs begin_fit_run for runs 1..last, answering the X questions in turn, and
// records const_z and const_x as each run starts.
struct RunStart {
  float const_z;
  float const_x;
};
std::vector<RunStart> start_runs(AbundanceState& state, FitConsole& console, std::int32_t last) {
  std::vector<RunStart> starts;
  while (state.fit_run < last) {
    state.catalogue.const_z = 0.5f;  // what the search would set
    begin_fit_run(state, console.io);
    starts.push_back({state.catalogue.const_z, state.catalogue.const_x});
  }
  return starts;
}

// last_x equals const_x, so the first answer is compared with the starting X; sample "h" marks the
// column where the re-ask applies.
AbundanceState reasking_state(const std::string& code, float z_min, float z_max, float x) {
  AbundanceState state = state_with_rows(6);
  state.catalogue.model_code = text::text_assign(code, 9);
  state.catalogue.const_z_min = z_min;
  state.catalogue.const_z_max = z_max;
  state.catalogue.const_x = x;
  state.last_x = x;
  state.sample_per_species = text::text_assign("h", 9);
  return state;
}

// Answers 4, 5, 5 are read before runs 6, 11 and 16. The first change of X moves z to the low end
// of the range and the second to the high end; the default range, with its minimum above its
// maximum, uses 0.00001 and 0.99999. The repeated 5 leaves z as the search set it, and after the
// third question reask_at_run is 20.
TEST(ReaskConstX, LogStartsRunsFromTheEndsOfTheRange) {
  struct ReaskCase {
    const char* id;
    float z_min;
    float z_max;
    float z_run6;
    float z_run11;
  };
  const std::vector<ReaskCase> cases = {
      {"default range", 999.0f, 0.0f, 0.00001f, 0.99999f},
      {"typed range", 0.1f, 0.5f, 0.1f, 0.5f},
  };
  for (const ReaskCase& c : cases) {
    SCOPED_TRACE(c.id);
    // Before run 6 a new X, before run 11 another, before run 16 the same again.
    FitConsole console("4\n5\n5\n");
    AbundanceState state = reasking_state("log", c.z_min, c.z_max, 3.0f);
    const std::vector<RunStart> starts = start_runs(state, console, 16);
    EXPECT_EQ(console.transcript(), "Mean\nMean\nMean\n");
    EXPECT_EQ(starts[5].const_z, c.z_run6);
    EXPECT_EQ(starts[5].const_x, 4.0f);
    EXPECT_EQ(starts[10].const_z, c.z_run11);
    EXPECT_EQ(starts[15].const_z, 0.5f);  // unchanged X: z as the search set it
    EXPECT_EQ(state.last_x, 5.0f);
    EXPECT_EQ(state.reask_at_run, 20);
    EXPECT_EQ(starts[6].const_z, 0.5f);
  }
}

// The typed 7 and 8 become 1 and 500; the typed 1 equals the X already in use, so run 11 keeps 1.
TEST(ReaskConstX, NbinReplacesTheTypedValueByOneAndFiveHundred) {
  FitConsole console("7\n1\n8\n");
  AbundanceState state = reasking_state("nbin", 999.0f, 0.0f, 3.0f);
  const std::vector<RunStart> starts = start_runs(state, console, 16);
  EXPECT_EQ(console.transcript(), "Constant X\nConstant X\nConstant X\n");
  EXPECT_EQ(starts[5].const_x, 1.0f);
  EXPECT_EQ(starts[10].const_x, 1.0f);   // 1 equals last_x: nothing changes
  EXPECT_EQ(starts[15].const_x, 500.0f);
  EXPECT_EQ(starts[15].const_z, 0.5f);   // z is not moved for "nbin"
}

// lser with a later-column mark, and zm or hub in the marked column, are never asked, and
// reask_at_run stays 5; lser in the marked column with X 0.3 is asked with its bounds before run
// 6.
TEST(ReaskConstX, AskedOnlyForTheThreeModelsInTheMarkedColumn) {
  struct QuietCase {
    const char* id;
    const char* code;
    const char* sample;
  };
  const std::vector<QuietCase> cases = {
      {"lser in a later column", "lser", "yes"},
      {"zm in the marked column", "zm", "h"},
      {"hub in the marked column", "hub", "h"},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.id);
    FitConsole console;
    AbundanceState state = reasking_state(c.code, 999.0f, 0.0f, 3.0f);
    state.sample_per_species = text::text_assign(c.sample, 9);
    start_runs(state, console, 12);
    EXPECT_EQ(console.transcript(), "");
    EXPECT_EQ(state.reask_at_run, 5);
  }
  FitConsole console("0.5\n");
  AbundanceState state = reasking_state("lser", 999.0f, 0.0f, 0.3f);
  start_runs(state, console, 6);
  EXPECT_EQ(console.transcript(), "Constant X (0 < X < 1)\n");
}

// Filling every work table with 3 first shows that a single begin_fit_run zeroes all four tables,
// makes this run 1 and leaves the run history in row 1.
TEST(BeginFitRun, ClearsTheRunTablesAndCountsTheRun) {
  AbundanceState state = state_with_rows(6);
  std::fill(state.tables.model_assemblage.begin(), state.tables.model_assemblage.end(), 3.0);
  std::fill(state.tables.rank_work.begin(), state.tables.rank_work.end(), 3.0);
  std::fill(state.tables.rank_aux.begin(), state.tables.rank_aux.end(), 3.0);
  std::fill(state.tables.octave_species.begin(), state.tables.octave_species.end(), 3);
  state.tables.run(1, 1) = 3.0;
  FitConsole console;
  begin_fit_run(state, console.io);
  EXPECT_EQ(state.fit_run, 1);
  for (double v : state.tables.model_assemblage) ASSERT_EQ(v, 0.0);
  for (double v : state.tables.rank_work) ASSERT_EQ(v, 0.0);
  for (double v : state.tables.rank_aux) ASSERT_EQ(v, 0.0);
  for (std::int32_t v : state.tables.octave_species) ASSERT_EQ(v, 0);
  EXPECT_EQ(state.tables.run(1, 1), 3.0);  // the run history stays
}

}  // namespace
}  // namespace tavaspir::abundance
