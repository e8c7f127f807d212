// The search over z: the probe sequence of the runs, the stop test, the final
// choice with its repetition run, zero and equal test variables, falling ranges and
// probes pushed beyond the range.
#include "abundance/const_z_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "abundance/model_catalogue.h"
#include "analysis_test_support.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

using TestVariable = std::function<double(std::int32_t run, float z)>;

// Makes fit runs as the analysis does (count, record T, z, X) and lets the search
// decide after each; returns the z of every run made.
std::vector<float> search(const std::string& code, float z_min, float z_max, std::int32_t max_iterations,
                          const TestVariable& test_variable, std::string* transcript = nullptr) {
  const DataMatrix data = fit_testing::matrix_of_column({3, 2, 1});
  AbundanceState state = fit_testing::make_fit_state(data, code, 1, max_iterations);
  state.catalogue.const_z_min = z_min;
  state.catalogue.const_z_max = z_max;
  FitConsole console;
  state.catalogue.model_request = ModelRequest::range_start;
  model_catalogue(state.catalogue, console.io, state.max_species);
  std::vector<float> zs;
  for (;;) {
    ++state.fit_run;
    const std::int32_t k = state.fit_run;
    zs.push_back(state.catalogue.const_z);
    state.tables.run(k, 1) = test_variable(k, state.catalogue.const_z);
    state.tables.run(k, 2) = static_cast<double>(state.catalogue.const_z);
    state.tables.run(k, 3) = static_cast<double>(state.catalogue.const_x);
    state.tables.misfit(k) = 0.0;
    if (const_z_search(state, console.io) == SearchOutcome::finished) break;
    if (k > 200) break;
  }
  if (transcript != nullptr) *transcript = console.transcript();
  return zs;
}

void expect_runs(const std::vector<float>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << "run " << i + 1;
}

double distance_to(float z, double target) { return std::fabs(static_cast<double>(z) - target); }

TEST(ConstZSearch, ProbesTheEndsTheInteriorThenAlternatesAroundTheBestRun) {
  // Best near 0.47: after run 5 the best run is run 3 (0.5); run 6 probes midway to
  // 0.7 above, run 7 midway to 0.3 below, still around run 3.
  const std::vector<float> zs =
      search("geo", 0.1f, 0.9f, 9, [](std::int32_t, float z) { return distance_to(z, 0.47); });
  // At the limit (run 9) the best run is run 9 itself, which is made once more.
  expect_runs(zs, {0.1, 0.9, 0.5, 0.3, 0.7, 0.6, 0.4, 0.55, 0.45, 0.45});
}

TEST(ConstZSearch, ProgressLines) {
  std::string transcript;
  search("geo", 0.1f, 0.9f, 1, [](std::int32_t, float z) { return distance_to(z, 0.47); }, &transcript);
  const std::string run1 =
      " Start of fit: run   1, z:    0.10000,  X:    0.00000\n Testvar.:         0.37000, Testvar. Oct.:      0.000\n  \n";
  const std::string run2 =
      " Start of fit: run   2, z:    0.10000,  X:    0.00000\n Testvar.:         0.37000, Testvar. Oct.:      0.000\n  \n";
  EXPECT_EQ(transcript, run1 + run2);
}

TEST(ConstZSearch, FinalChoiceAtTheIterationLimitIsRepeatedOnce) {
  const TestVariable near = [](std::int32_t, float z) { return distance_to(z, 0.47); };
  // One iteration: run 1 is repeated as run 2; the end of the range is never probed.
  expect_runs(search("geo", 0.1f, 0.9f, 1, near), {0.1, 0.1});
  // Two: the final choice comes before the stop test of run 2.
  const TestVariable close = [](std::int32_t run, float) { return run == 1 ? 1.0 : 1.00000005; };
  expect_runs(search("geo", 0.1f, 0.9f, 2, close), {0.1, 0.9, 0.1});
}

TEST(ConstZSearch, StopTestNeedsDifferentButCloseTestVariables) {
  // Within the tolerance after run 2: run 2 gives the statistics.
  const TestVariable close = [](std::int32_t run, float) { return run == 1 ? 1.0 : 1.00000005; };
  expect_runs(search("geo", 0.1f, 0.9f, 20, close), {0.1, 0.9});
  // Exactly equal test variables never stop the search: the best run is run 1, the
  // lowest number, so every probe steps |z(1)| / k^2 from z(1).
  const TestVariable flat = [](std::int32_t, float) { return 2.0; };
  expect_runs(search("geo", 0.1f, 0.9f, 7, flat),
              {0.1, 0.9, 0.5, 0.3, 0.7, 0.1 + 0.1 / 25.0, 0.1 + 0.1 / 36.0, 0.1});
  // A close pair at runs 7 and 6 stops after run 7.
  const TestVariable settle = [](std::int32_t run, float z) {
    return run == 7 ? 0.13000001 : run == 6 ? 0.13 : distance_to(z, 0.47);
  };
  EXPECT_EQ(search("geo", 0.1f, 0.9f, 20, settle).size(), 7u);
}

TEST(ConstZSearch, ZeroTestVariables) {
  // Run 3 has a test variable of 0: the search takes it as best (run 6 probes
  // above it), the final choice passes over it and repeats run 6 (0.13).
  const TestVariable zero_at_3 = [](std::int32_t run, float z) { return run == 3 ? 0.0 : distance_to(z, 0.47); };
  expect_runs(search("geo", 0.1f, 0.9f, 6, zero_at_3), {0.1, 0.9, 0.5, 0.3, 0.7, 0.6, 0.6});
  // A 0 in run 1 stays the final minimum: the scan starts from it.
  const TestVariable zero_at_1 = [](std::int32_t run, float z) { return run == 1 ? 0.0 : distance_to(z, 0.47); };
  expect_runs(search("geo", 0.1f, 0.9f, 5, zero_at_1), {0.1, 0.9, 0.5, 0.3, 0.7, 0.1});
}

TEST(ConstZSearch, FallingRangeLeavesTheRangeUnclampedUntilRunSix) {
  // "rane" runs from -0.01 down to -10: runs 3 to 5 lie above -0.01, unclamped.
  // Run 5 is best and has no probe above it: pushed by 5e6, then clamped to -0.01.
  const std::vector<float> zs =
      search("rane", 999.0f, 0.0f, 6, [](std::int32_t, float z) { return distance_to(z, 30.0); });
  expect_runs(zs, {-0.01, -10.0, 4.985, 2.4875, 12.4775, -0.01, 12.4775});
}

TEST(ConstZSearch, NoProbeOnTheProbedSideIsPushedToTheLimit) {
  // Lower test variables at higher z: the best run (0.9) has no probe above it;
  // the push of 5e6 is clamped to the typed end of the range.
  const std::vector<float> zs = search("geo", 0.1f, 0.9f, 6, [](std::int32_t, float z) { return 10.0 - z; });
  expect_runs(zs, {0.1, 0.9, 0.5, 0.3, 0.7, 0.9, 0.9});
  // Below: "rane" aimed at -30 has its best run at the range end -10 (run 2).
  // Run 6 probes midway to -0.01 above it (-10 + 9.99 / 2); run 7, in state 2,
  // finds no probe below -10: pushed 5e6 down, clamped back to -10. At the limit
  // runs 2 and 7 tie and the lower number is repeated.
  const std::vector<float> below =
      search("rane", 999.0f, 0.0f, 7, [](std::int32_t, float z) { return distance_to(z, -30.0); });
  expect_runs(below, {-0.01, -10.0, 4.985, 2.4875, 12.4775, -5.005, -10.0, -10.0});
}

}  // namespace
}  // namespace tavaspir::abundance
