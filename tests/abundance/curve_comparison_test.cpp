// The comparison of a fit run with the observed column, against a plain
// step-by-step reference on random columns (falling, rising and gapped model
// curves), and the corrections, the zero-value warning and the simple cases.
#include "abundance/curve_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "abundance/observed_column.h"
#include "analysis_test_support.h"
#include "services/random.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// The comparison as the steps read, on copies of the tables: every logarithm is
// taken where the step names it.
struct ReferenceRun {
  // Rank columns 2, 3 and 4 copied out of the table, position j - 1 holding rank j; the reference
  // writes only these copies, so the table stays as the real comparison will find it.
  std::vector<double> fitted, distance, model_octaves;
  double test_variable = 0.0;
  double misfit = 0.0;
  bool warned = false;
};

// Works in four passes over the copies: the mean absolute model value of each rank, a squared log
// distance for each observed rank, then either the zero floor with its warning or the model octave
// counts, and last the two sums. It reads state.tables without writing to it.
ReferenceRun reference_compare(AbundanceState& state) {
  WorkTables& t = state.tables;
  const std::int32_t so = state.observed_species;
  const std::int32_t s = state.max_species;
  const std::int32_t n = state.settings.model_replicates;
  const std::int32_t rows = t.run_rows;
  ReferenceRun ref;
  ref.fitted.resize(static_cast<std::size_t>(rows));
  ref.distance.resize(static_cast<std::size_t>(rows));
  ref.model_octaves.resize(static_cast<std::size_t>(rows));
  // Starting from the table's own columns matters: a rank whose distance is skipped below keeps
  // whatever column 3 held, such as the earlier distances random_run plants.
  for (std::int32_t j = 1; j <= rows; ++j) {
    ref.fitted[static_cast<std::size_t>(j - 1)] = t.rank(j, 2);
    ref.distance[static_cast<std::size_t>(j - 1)] = t.rank(j, 3);
    ref.model_octaves[static_cast<std::size_t>(j - 1)] = t.rank(j, 4);
  }
  auto obs = [&](std::int32_t j) { return t.rank(j, 1); };
  auto fit = [&](std::int32_t j) -> double& { return ref.fitted[static_cast<std::size_t>(j - 1)]; };
  auto dist = [&](std::int32_t j) -> double& { return ref.distance[static_cast<std::size_t>(j - 1)]; };
  auto oct = [&](std::int32_t j) -> double& { return ref.model_octaves[static_cast<std::size_t>(j - 1)]; };
  // Every model rank up to max_species gets the mean of the absolute values over the n replicates
  // and a cleared octave count, including ranks past the observed ones.
  for (std::int32_t j = 1; j <= s; ++j) {
    oct(j) = 0.0;
    fit(j) = 0.0;
    for (std::int32_t r = 1; r <= n; ++r) fit(j) += std::fabs(t.assemblage(j, r));
    fit(j) /= n;
  }
  // The distance starts at the squared log gap and then scans later ranks (i > j) when the
  // observed value lies above the fit, earlier ranks otherwise, each candidate adding the squared
  // rank offset. Example: a gap of 2 gives 4; if rank j + 1 has l = -0.5, then 0.25 + 1 = 1.25
  // replaces it; if rank j + 2 has l = -1, then 1 + 4 = 5 exceeds 1.25 and ends the scan.
  for (std::int32_t j = 1; j <= so; ++j) {
    // Written as a negated test, so a NaN value is skipped like a zero; a skipped rank keeps its
    // copied distance.
    if (!(obs(j) > 0.0 && fit(j) > 0.0)) continue;
    const double d = std::log(obs(j)) - std::log(fit(j));
    dist(j) = d * d;
    if (d > 0.0) {
      for (std::int32_t i = j + 1; i <= so; ++i) {
        // A rank with no positive fitted value is passed over without ending the scan.
        if (fit(i) <= 0.0) continue;
        const double l = std::log(fit(i)) - std::log(obs(j));
        const double e = l * l + static_cast<double>((i - j) * (i - j));
        // Only a strictly larger candidate stops the scan; an equal one replaces the distance and
        // the scan goes on.
        if (e > dist(j)) break;
        dist(j) = e;
      }
    } else {
      for (std::int32_t i = j - 1; i >= 1; --i) {
        if (fit(i) <= 0.0) continue;
        const double l = std::log(fit(i)) - std::log(obs(j));
        const double e = l * l + static_cast<double>((i - j) * (i - j));
        if (e > dist(j)) break;
        dist(j) = e;
      }
    }
  }
  // Decided by the rarest observed rank alone: when its fit is not positive, every non-positive
  // fit among the observed ranks is floored and no octave is counted, so all model octave counts
  // stay 0.
  if (fit(so) <= 0.0) {
    ref.warned = true;
    for (std::int32_t j = 1; j <= so; ++j) {
      // The float just below 1e-16f, widened to double; this is the 9.999999506879345e-17 the
      // zero-value test expects.
      if (fit(j) <= 0.0) fit(j) = static_cast<double>(std::nextafter(1.0e-16f, 0.0f));
    }
  } else {
    // Walking from the rarest observed rank upward, k moves to the next octave when 2^k is at most
    // fit(j) / fit(so), and at most once per rank. Example: fits 8, 4, 2, 1 give ratios 1, 2, 4, 8
    // and one rank in each of octaves 1 to 4; fits 16, 1 put rank 2 in octave 1 and rank 1 in
    // octave 2, not in octave 5.
    std::int32_t k = 1;
    for (std::int32_t j = so; j >= 1; --j) {
      // The power is formed in single precision and only then compared with the double ratio, as
      // the exact comparison with the real run requires.
      if (std::pow(2.0f, static_cast<float>(k)) <= fit(j) / fit(so)) ++k;
      oct(k) += 1.0;
    }
  }
  // run(j, 4) holds the data's octave counts; dist(j) still holds the copied earlier distance for
  // any rank the distance loop skipped.
  for (std::int32_t j = 1; j <= so; ++j) {
    ref.misfit += (t.run(j, 4) - oct(j)) * (t.run(j, 4) - oct(j));
    ref.test_variable += dist(j);
  }
  return ref;
}

// A random column and model run: the observed values, then `replicates` model
// columns of the given shape.
enum class Shape { falling, rising, gapped, rarest_zero };

AbundanceState random_run(std::int32_t& seed, Shape shape) {
  // The species count is 2 plus the truncated product of a draw and 30; the observed cells are
  // whole numbers, the floor of exp of six times a draw.
  const auto species = 2 + static_cast<std::int32_t>(random::ran_uniform(seed) * 30.0f);
  std::vector<float> cells;
  for (std::int32_t i = 0; i < species; ++i) {
    cells.push_back(std::floor(std::exp(random::ran_uniform(seed) * 6.0f)));
  }
  const DataMatrix data = fit_testing::matrix_of_column(cells);
  // Three replicates, matching the r = 1..3 loops below.
  AbundanceState state = fit_testing::make_fit_state(data, "kfac", 3);
  FitConsole quiet;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
  // returning void.
  EXPECT_EQ(prepare_observed_column(state, quiet.io, data), ColumnStart::ready);
  WorkTables& t = state.tables;
  for (std::int32_t j = 1; j <= species; ++j) t.rank(j, 3) = random::ran_uniform(seed);  // an earlier run's distances
  // Each replicate is its own sorted draw: descending for every shape except Shape::rising, which
  // reverses it to ascending.
  for (std::int32_t r = 1; r <= 3; ++r) {
    std::vector<double> column;
    for (std::int32_t j = 0; j < species; ++j) column.push_back(random::ran_uniform(seed));
    std::sort(column.begin(), column.end(), std::greater<>());
    if (shape == Shape::rising) std::reverse(column.begin(), column.end());
    for (std::int32_t j = 1; j <= species; ++j) t.assemblage(j, r) = column[static_cast<std::size_t>(j - 1)];
  }
  // The chosen rank is zeroed in all three replicates, so its mean fitted value is exactly 0: a
  // random rank for Shape::gapped, the last rank for Shape::rarest_zero.
  if (shape == Shape::gapped || shape == Shape::rarest_zero) {
    const std::int32_t gap = shape == Shape::rarest_zero ? species : 1 + static_cast<std::int32_t>(random::ran_uniform(seed) * static_cast<float>(species));
    for (std::int32_t r = 1; r <= 3; ++r) t.assemblage(gap, r) = 0.0;
  }
  // Run 1 makes the comparison write row 1; z 0.25 and X 3.0 are exact in float, so run(1, 2) and
  // run(1, 3) compare equal after widening.
  state.fit_run = 1;
  state.catalogue.const_z = 0.25f;
  state.catalogue.const_x = 3.0f;
  return state;
}

// Four shapes of 60 trials each draw from one advancing seed. Every check is exact equality, so
// the reference must carry out the same floating steps in the same order.
TEST(CurveComparison, MatchesThePlainStepsBitForBit) {
  std::int32_t seed = 987654;
  for (Shape shape : {Shape::falling, Shape::rising, Shape::gapped, Shape::rarest_zero}) {
    for (int trial = 0; trial < 60; ++trial) {
      SCOPED_TRACE(trial);
      AbundanceState state = random_run(seed, shape);
      // The reference runs first, because compare_fit_run overwrites the rank columns the
      // reference copies.
      const ReferenceRun ref = reference_compare(state);
      FitConsole console;
      compare_fit_run(state, console.io);
      WorkTables& t = state.tables;
      for (std::int32_t j = 1; j <= state.max_species; ++j) {
        ASSERT_EQ(t.rank(j, 2), ref.fitted[static_cast<std::size_t>(j - 1)]) << "rank " << j;
        ASSERT_EQ(t.rank(j, 3), ref.distance[static_cast<std::size_t>(j - 1)]) << "rank " << j;
        ASSERT_EQ(t.rank(j, 4), ref.model_octaves[static_cast<std::size_t>(j - 1)]) << "rank " << j;
      }
      ASSERT_EQ(t.run(1, 1), ref.test_variable);
      ASSERT_EQ(t.misfit(1), ref.misfit);
      ASSERT_EQ(t.run(1, 2), 0.25);
      ASSERT_EQ(t.run(1, 3), 3.0);
      // The warning is the only output: the transcript is empty exactly when no floor was applied.
      ASSERT_EQ(!console.transcript().empty(), ref.warned);
    }
  }
}

// Observed 6, 3, 1 and one replicate with only rank 1 set to 0.5: ranks 2 and 3 have no fit, so
// the rarest rank triggers the floor. A misfit of 3 with three ranks means each data rank sits
// alone in its own octave.
TEST(CurveComparison, ZeroValuesAtTheRarestRankAreFlooredWithAWarning) {
  const DataMatrix data = fit_testing::matrix_of_column({6, 3, 1});
  AbundanceState state = fit_testing::make_fit_state(data, "geo", 1);
  FitConsole quiet;
  ASSERT_EQ(prepare_observed_column(state, quiet.io, data), ColumnStart::ready);
  state.tables.assemblage(1, 1) = 0.5;
  state.fit_run = 1;
  FitConsole console;
  compare_fit_run(state, console.io);
  EXPECT_EQ(console.transcript(),
            "Fitted assemblage has zero-values:\nThey are set to minimum    3 0.0000000000000001\n");
  EXPECT_EQ(state.tables.rank(2, 2), 9.999999506879345e-17);
  EXPECT_EQ(state.tables.rank(3, 2), 9.999999506879345e-17);
  // No model octaves: the misfit is the sum of the squared data octave counts.
  EXPECT_EQ(state.tables.misfit(1), 3.0);
  // The floored ranks get no distance in this run.
  EXPECT_EQ(state.tables.rank(2, 3), 0.0);
}

// Copying the observed values into the single replicate makes every log gap 0 and the model
// octaves equal to the data's, so both sums are 0.
TEST(CurveComparison, EqualCurvesAndFallingCurves) {
  const std::vector<float> cells = {40, 20, 9, 5, 2, 1};
  const DataMatrix data = fit_testing::matrix_of_column(cells);
  AbundanceState state = fit_testing::make_fit_state(data, "bro", 1);
  FitConsole quiet;
  ASSERT_EQ(prepare_observed_column(state, quiet.io, data), ColumnStart::ready);
  for (std::int32_t j = 1; j <= 6; ++j) state.tables.assemblage(j, 1) = state.tables.rank(j, 1);
  state.fit_run = 1;
  compare_fit_run(state, quiet.io);
  EXPECT_EQ(state.tables.run(1, 1), 0.0);
  EXPECT_EQ(state.tables.misfit(1), 0.0);

  // A falling model curve below the data: each scan ends at its first candidate,
  // so the test variable is the plain sum of squared log differences.
  const std::vector<double> model = {0.5, 0.3, 0.1, 0.05, 0.03, 0.02};
  double expected = 0.0;
  for (std::int32_t j = 1; j <= 6; ++j) {
    state.tables.assemblage(j, 1) = model[static_cast<std::size_t>(j - 1)];
    const double d = std::log(state.tables.rank(j, 1)) - std::log(model[static_cast<std::size_t>(j - 1)]);
    expected += d * d;
  }
  // Run 2 writes row 2, leaving row 1's results in place.
  state.fit_run = 2;
  compare_fit_run(state, quiet.io);
  EXPECT_EQ(state.tables.run(2, 1), expected);
}

TEST(CurveComparison, CorrectionDivisors) {
  // Mode names are padded to nine characters, the same way correction_mode is set in the later
  // test.
  const std::string dens = text::text_assign("dens", 9);
  const std::string spec = text::text_assign("spec", 9);
  const std::string both = text::text_assign("both", 9);
  struct CorrectionCase {
    const char* id;
    std::string mode;
    CorrectionGroup group;
    double q;
    double s;
    double test_divisor;    // expected divisor of the test variable
    double misfit_divisor;  // expected divisor of the octave misfit
  };
  // Every constant is a single-precision value widened to double, so the expected divisors equal
  // the real ones exactly.
  const double f025 = static_cast<double>(0.025f);
  const std::vector<CorrectionCase> cases = {
      // Equal observed abundances (Q = 1): the density divisors are their factors.
      {"dens A, Q 1", dens, CorrectionGroup::a, 1.0, 10.0, f025, static_cast<double>(1.5f)},
      {"dens B, Q 1", dens, CorrectionGroup::b, 1.0, 10.0, static_cast<double>(0.04f), static_cast<double>(1.5f)},
      {"dens C, Q 4", dens, CorrectionGroup::c, 4.0, 10.0, 2.0 * static_cast<double>(0.005f),
       std::pow(4.0, static_cast<double>(0.1f)) * static_cast<double>(3.7f)},
      // S = 5 in group A: the divisor is about -7.45e-9.
      {"spec A, S 5", spec, CorrectionGroup::a, 1.0, 5.0, 5.0 * static_cast<double>(0.04f) - static_cast<double>(0.2f),
       std::exp(5.0 * static_cast<double>(0.02f)) * 0.5},
      {"spec A, S 70 linear", spec, CorrectionGroup::a, 1.0, 70.0,
       70.0 * static_cast<double>(0.04f) - static_cast<double>(0.2f), std::exp(70.0 * static_cast<double>(0.02f)) * 0.5},
      {"spec A, S 71 powers", spec, CorrectionGroup::a, 1.0, 71.0, std::pow(71.0, -2.5) * 120000.0,
       std::pow(71.0, -0.5) * 23.0},
      {"spec B leaves the test variable", spec, CorrectionGroup::b, 1.0, 10.0, 1.0,
       std::pow(10.0, static_cast<double>(0.6f)) * static_cast<double>(0.08f)},
      {"spec C", spec, CorrectionGroup::c, 1.0, 9.0, (1.0 / 9.0) * 63.0,
       std::pow(9.0, static_cast<double>(0.3f)) * static_cast<double>(0.24f)},
      {"no", text::text_assign("no", 9), CorrectionGroup::a, 3.0, 9.0, 1.0, 1.0},
  };
  // Starting from t = 2 and m = 3 makes each expectation 2 and 3 over the case's divisor.
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(c.id);
    double t = 2.0;
    double m = 3.0;
    apply_corrections(c.mode, c.group, c.q, c.s, t, m);
    EXPECT_EQ(t, 2.0 / c.test_divisor);
    EXPECT_EQ(m, 3.0 / c.misfit_divisor);
  }
  // 5 × 0.04f − 0.2f is not 0 but only the rounding left by the two widened floats, since neither
  // value is exact in binary.
  double t = 1.0;
  double m = 1.0;
  apply_corrections(spec, CorrectionGroup::a, 1.0, 5.0, t, m);
  EXPECT_NEAR(t, -1.0 / 7.45e-9, 0.01 / 7.45e-9);  // negative, about -1.3e8 times

  // "both" divides by the density divisor, then by the species divisor; for
  // group B only the density divisor reaches the test variable.
  double tb = 1.0;
  double mb = 1.0;
  // Q = 4 brings in the density exponents, which drop out in the Q = 1 cases because 1 to any
  // power is 1.
  apply_corrections(both, CorrectionGroup::b, 4.0, 10.0, tb, mb);
  EXPECT_EQ(tb, 1.0 / (std::pow(4.0, static_cast<double>(0.4f)) * static_cast<double>(0.04f)));
  EXPECT_EQ(mb, 1.0 / (std::pow(4.0, static_cast<double>(0.15f)) * static_cast<double>(1.5f)) /
                    (std::pow(10.0, static_cast<double>(0.6f)) * static_cast<double>(0.08f)));
}

TEST(CurveComparison, CorrectedRunUsesTheObservedDensityRangeAndSpeciesNumber) {
  // Six data rows, four of them positive: S is the 4 observed species, not the 6
  // model ranks, and Q the largest over the smallest observed share (12 / 2).
  const DataMatrix data = fit_testing::matrix_of_column({12, 0, 5, 3, 0, 2});
  struct ModeCase {
    const char* code;
    const char* mode;
  };
  // There is one model per group (geo A, zm B, kfac C), each with a different mode, so every
  // correction branch is run on real comparison output.
  for (const ModeCase& c : std::vector<ModeCase>{{"geo", "both"}, {"zm", "dens"}, {"kfac", "spec"}}) {
    SCOPED_TRACE(std::string(c.code) + " " + c.mode);
    AbundanceState state = fit_testing::make_fit_state(data, c.code, 2);
    state.settings.correction_mode = text::text_assign(c.mode, 9);
    FitConsole quiet;
    ASSERT_EQ(prepare_observed_column(state, quiet.io, data), ColumnStart::ready);
    const std::vector<double> model = {0.4, 0.3, 0.12, 0.1, 0.05, 0.03};
    for (std::int32_t r = 1; r <= 2; ++r) {
      for (std::int32_t j = 1; j <= 6; ++j) state.tables.assemblage(j, r) = model[static_cast<std::size_t>(j - 1)];
    }
    state.fit_run = 1;
    // The reference runs first, because compare_fit_run then rewrites the columns it copies.
    const ReferenceRun ref = reference_compare(state);
    compare_fit_run(state, quiet.io);

    // The divisors as the table gives them, single-precision constants widened.
    const double q = (12.0 / 22.0) / (2.0 / 22.0);
    const double s = 4.0;
    auto c1 = [](float v) { return static_cast<double>(v); };
    double t = ref.test_variable;
    double m = ref.misfit;
    const std::string mode = c.mode;
    const std::string code = c.code;
    // Only the branches for the three pairs tested here are rebuilt; any other code falls through
    // undivided.
    if (mode == "dens" || mode == "both") {
      if (code == "geo") {
        t = t / (std::pow(q, c1(0.33f)) * c1(0.025f));
        m = m / (std::pow(q, c1(0.15f)) * c1(1.5f));
      } else if (code == "zm") {
        t = t / (std::pow(q, c1(0.4f)) * c1(0.04f));
        m = m / (std::pow(q, c1(0.15f)) * c1(1.5f));
      }
    }
    if (mode == "spec" || mode == "both") {
      if (code == "geo") {
        t = t / (s * c1(0.04f) - c1(0.2f));
        m = m / (std::exp(s * c1(0.02f)) * c1(0.5f));
      } else if (code == "kfac") {
        t = t / ((1.0 / s) * 63.0);
        m = m / (std::pow(s, c1(0.3f)) * c1(0.24f));
      }
    }
    EXPECT_EQ(state.density_range, q);
    EXPECT_EQ(state.tables.run(1, 1), t);
    EXPECT_EQ(state.tables.misfit(1), m);
  }
}

// Membership is checked only for the listed codes.
TEST(CurveComparison, CorrectionGroupsOfTheModels) {
  for (const char* code : {"lser", "geo", "dpre", "raas", "rane"}) {
    EXPECT_EQ(correction_group(text::text_assign(code, 9)), CorrectionGroup::a) << code;
  }
  for (const char* code : {"zm", "stoz"}) EXPECT_EQ(correction_group(text::text_assign(code, 9)), CorrectionGroup::b);
  for (const char* code : {"bro", "log", "hub", "nbin", "sug"}) {
    EXPECT_EQ(correction_group(text::text_assign(code, 9)), CorrectionGroup::c) << code;
  }
}

}  // namespace
}  // namespace tavaspir::abundance
