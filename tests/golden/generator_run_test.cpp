// Whole "a" runs of the octave models ("log", "nbin", "lser") and of the stochastic
// models "norm", "kfac" and "rw" with scripted answers and a fixed clock. The mean
// model curve that the results file prints by rank ("Fitted Com") must be the mean
// of the normalised replicates of the column's last fit run, worked out here from
// the model seed that the fixed clock gives and plain loops written from the model
// definitions, with the draws of every earlier run skipped in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "services/platform.h"
#include "services/random.h"
#include "golden/results_text.h"
#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

// 8 species (rows) by 2 sites, every cell positive. Octaves by the one-step rule,
// worked by hand: column 1 (40 20 11 6 3 2 1 1) spans 6, column 2 (12 9 7 5 4 2 1 1) 4.
const std::string data_file =
    "Generator model test data\n40 12\n20 9\n11 7\n6 5\n3 4\n2 2\n1 1\n1 1\n";
constexpr int species = 8;
constexpr int model_replicates = 3;
const int octaves_of_column[2] = {6, 4};
constexpr double density_limit = 10000000272564224.0;  // per-column largest density difference

std::int32_t analysis_seed() {
  random::CombinedState combined;
  random::reseed_from_clock(combined, fixed_clock("120000.000", 1700000000, 0));
  return static_cast<std::int32_t>(random::combined_uniform(combined) * 1.0e9);
}

double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// Descending insertion: a new value moves up past every smaller one; ties keep
// their order of arrival.
void insert_descending(std::vector<double>& rows, double v) {
  rows.push_back(v);
  std::size_t at = rows.size() - 1;
  while (at > 0 && rows[at - 1] < v) {
    rows[at] = rows[at - 1];
    --at;
  }
  rows[at] = v;
}

// Octave weights written straight from the model definitions.
std::vector<double> octave_weights(const std::string& code, double z, double x, int octaves) {
  std::vector<double> w(static_cast<std::size_t>(octaves), 0.0);
  for (int j = 1; j <= octaves; ++j) {
    double& wj = w[static_cast<std::size_t>(j - 1)];
    if (code == "log") {
      const double e = -(z * z) * ((j - x) * (j - x));
      wj = e < -36.0 ? 0.0 : std::exp(e);
    } else if (code == "nbin") {  // octaves up to 12 only in these runs
      for (int n = 1 << (j - 1); n <= (1 << j) - 1; ++n) {
        const double q = n * std::log(x + 1.0) < 30.0 ? std::pow(x + 1.0, -static_cast<double>(n)) : 0.0;
        double rising = 0.0;
        for (int i = 2; i <= n; ++i) rising += std::log(i + z - 1.0);
        double factorial = 0.0;
        for (int i = 1; i <= n; ++i) factorial += std::log(static_cast<double>(i));
        const double l = rising - factorial + n * std::log(x) - (n + z) * std::log(x + 1.0) - std::log(1.0 - single(q));
        if (l > -30.0 && l < 30.0) wj += std::exp(l);
      }
    } else {  // "lser", octaves up to 16 only in these runs
      if (j == 1) wj = x * z;
      for (int n = (1 << (j - 1)) / 2 + 1; j >= 2 && n <= (1 << (j - 1)) - 1; ++n) {
        wj += std::exp(single(std::log(z)) - std::log(static_cast<double>(n)) + n * std::log(x));
      }
    }
  }
  return w;
}

// One replicate, all rows the generator writes (the octave models may place more
// species than `species`).
std::vector<double> replicate(const std::string& code, float zf, float xf, int octaves, std::int32_t& seed) {
  const double z = zf;
  const double x = xf;
  std::vector<double> rows;
  if (code == "log" || code == "nbin" || code == "lser") {
    const std::vector<double> w = octave_weights(code, z, x, octaves);
    double sum = 0.0;
    for (const double v : w) sum += v;
    for (int j = 1; j <= octaves; ++j) {
      const double share = species * (w[static_cast<std::size_t>(j - 1)] / sum);
      const int count = share > 0.0 ? static_cast<int>(share + 0.5) : 0;
      for (int s = 0; s < count; ++s) {
        double v = 0.0;
        if (code == "lser") {
          random::ran_uniform(seed);
          random::ran_uniform(seed);
          v = std::ldexp(1.0, j) * random::ran_uniform(seed);
        } else {
          const double u1 = random::ran_uniform(seed);
          const double u2 = random::ran_uniform(seed);
          v = std::ldexp(1.0, j) * (std::exp(std::log(u1) / u2) + 1.0);  // u1 to the power 1/u2
        }
        insert_descending(rows, v);
      }
    }
  } else if (code == "norm") {  // X = 0 in these runs
    std::vector<double> a;
    for (int b = 0; b < species; ++b) a.push_back(random::normal_deviate(seed) * z);
    double m = random::normal_deviate(seed) * z;
    for (int j = 1; j < species; ++j) {
      if (a[static_cast<std::size_t>(j)] < m) std::swap(a[static_cast<std::size_t>(j)], m);
    }
    for (const double v : a) insert_descending(rows, v - m + 1.0);
  } else if (code == "kfac") {  // normal spread X in these runs
    const int k_max = static_cast<int>(z + 1.0);
    for (int b = 0; b < species; ++b) {
      int k = 0;
      do {
        double t = 0.0;
        do {
          t = 0.5 + x * random::normal_deviate(seed);
        } while (t < 0.0 || t > 0.9999899864196777);
        k = static_cast<int>(k_max * t) + 1;
      } while (k > k_max);
      double v = 1.0;
      for (int f = 0; f < k; ++f) v = random::ran_uniform(seed) * v;
      insert_descending(rows, v);
    }
  } else {  // "rw" with X >= 1: threshold X, ceilings not rescaled
    const double t = x;
    const double s = single(z / 0.75);
    const auto ceiling = [&] {
      for (;;) {
        const double c = std::exp((0.25 * random::normal_deviate(seed) + 0.5) * s);
        if (c <= density_limit && c >= t) return c;
      }
    };
    std::vector<double> c;
    for (int b = 0; b < species; ++b) c.push_back(ceiling());
    std::vector<double> a;
    for (int b = 0; b < species; ++b) {
      double cb = c[static_cast<std::size_t>(b)];
      double v = random::ran_uniform(seed) * cb;
      for (int step = 0; step < 200; ++step) {
        const int n = static_cast<int>(cb + 0.5);
        for (int i = 0; i < n; ++i) v += random::normal_deviate(seed);
        if (v > cb) v = std::pow(cb, 1.0 - random::ran_uniform(seed));
        if (v < t) {
          cb = ceiling();
          v = std::pow(cb, static_cast<double>(random::ran_uniform(seed)));
        }
      }
      a.push_back(v < t ? 0.0 : v);
    }
    for (std::size_t i = 0; i < a.size(); ++i) {  // exchange sort, descending
      for (std::size_t j = i + 1; j < a.size(); ++j) {
        if (a[j] > a[i]) std::swap(a[i], a[j]);
      }
    }
    rows = a;
  }
  if (rows.size() < static_cast<std::size_t>(species)) rows.resize(static_cast<std::size_t>(species), 0.0);
  return rows;
}

// The mean over the replicates of one fit run: rows 1..S of each replicate floored
// at 1 / density_limit and divided by their sum.
std::vector<double> run_mean_curve(const std::string& code, float z, float x, int octaves, std::int32_t& seed) {
  return mean_finished_curve(species, model_replicates, density_limit,
                             [&] { return replicate(code, z, x, octaves, seed); });
}

// "Fitted Com" of every column block of the results file.
std::vector<std::vector<double>> fitted_curves(const std::string& results) {
  std::vector<std::string> lines;
  std::istringstream in(results);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::vector<std::vector<double>> curves;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Col ", 0) != 0) continue;
    EXPECT_EQ(lines.at(i + 4).substr(0, 1), "*");
    std::vector<double> fitted;
    for (std::size_t row = i + 5; row < i + 5 + species; ++row) fitted.push_back(std::stod(fields_of(lines.at(row)).at(1)));
    curves.push_back(fitted);
  }
  return curves;
}

TEST(GeneratorRun, FittedCurveIsTheMeanOfTheLastRun) {
  struct RunCase {
    const char* code;
    const char* answers;  // typed range of z, then X
    float z;              // both runs of both columns start at the typed minimum
    float x;
  };
  const RunCase cases[] = {
      // 9 species over 6 octaves in column 1 (shares 1, 2, 2, 2, 1, 1): the ninth
      // is placed and ranked before rows 1 to 8 are kept.
      {"log", "0.3\n0.9\n3\n", 0.3f, 3.0f},
      {"nbin", "1\n2\n5\n", 1.0f, 5.0f},
      {"lser", "5\n10\n0.9\n", 5.0f, 0.9f},
      {"norm", "1\n2\n0\n", 1.0f, 0.0f},
      {"kfac", "3\n5\n0.3\n", 3.0f, 0.3f},
      {"rw", "1\n2\n1\n", 1.0f, 1.0f},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.code);
    ScratchDir dir;
    dir.write("data.txt", data_file);
    const std::string input = std::string("data.txt\nr\na\ngen\nyes\nno\n1\n0.95\n1\n") + c.code + "\n" +
                              std::to_string(model_replicates) + "\n" + c.answers + "\n";
    const RunResult run = run_scripted(dir, input);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Total species number"), std::string::npos) << run.out;
    ASSERT_TRUE(dir.exists("Assemblagegen.txt"));
    const std::vector<std::vector<double>> curves = fitted_curves(dir.read("Assemblagegen.txt"));
    ASSERT_EQ(curves.size(), 2u);

    std::int32_t seed = analysis_seed();
    for (int column = 0; column < 2; ++column) {
      SCOPED_TRACE("column " + std::to_string(column + 1));
      const int octaves = octaves_of_column[column];
      run_mean_curve(c.code, c.z, c.x, octaves, seed);  // run 1
      const std::vector<double> expected = run_mean_curve(c.code, c.z, c.x, octaves, seed);
      for (int j = 0; j < species; ++j) {
        EXPECT_NEAR(curves[static_cast<std::size_t>(column)][static_cast<std::size_t>(j)],
                    expected[static_cast<std::size_t>(j)], 1.0e-16)
            << "rank " << j + 1;
      }
    }
  }
}

// "rw" with X = 1e-7 rescales every ceiling by about 1e7: each replicate would walk
// some 1e10 sub-steps. The column ends with the error before any walk, and the
// run ends normally.
TEST(GeneratorRun, RandomWalkBeyondItsSubStepLimitEndsTheColumn) {
  const std::string answers = "x\nno\nno\n2\n0.95\n3\nrw\n2\n1\n2\n1e-7\n\n";
  const std::string error =
      "Random walk needs more than 50000000 sub-steps: type a narrower range of z or an X nearer 1 "
      "for Model = rw       \n with z=   1.00000 and X=   0.00000\n";
  {
    SCOPED_TRACE("the real program, one site");
    ScratchDir dir;
    dir.write("data.txt", "c\n10\n5\n3\n2\n1\n");
    const RunResult run = run_binary(dir, "data.txt\nr\na\n" + answers);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string ending = "Extinction threshold\n" + error +
                               "Runtime of program:   0hh  0min  0sec\n Press Enter to continue\n";
    ASSERT_GE(run.out.size(), ending.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
    EXPECT_EQ(dir.read("Assemblagex.txt"), "");
  }
  {
    SCOPED_TRACE("two sites: the second is fitted after the first has ended");
    ScratchDir dir;
    dir.write("data.txt", "c\n10 4\n5 3\n3 2\n2 1\n1 1\n");
    const RunResult run = run_scripted(dir, "data.txt\nr\na\n" + answers);
    EXPECT_EQ(run.exit_status, 0);
    const std::string column1 = "Extinction threshold\n" + error + "Data Column:   2\n";
    const std::size_t first = run.out.find(column1);
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(error, first + column1.size()), std::string::npos) << run.out;
  }
}

}  // namespace
}  // namespace tavaspir::testing
