// Whole "a" runs of the broken stick with scripted answers and a fixed clock: the
// exact console transcript and "Assemblage<ending>.txt" (CR LF) are compared with
// stored files, with and without the table by rank and with every correction
// mode. The key numbers of the stored results (test variable, octave misfit, the
// central-rank line, the mean model curve) are checked against a plain reference
// of the fit worked out here, so the stored files are not the program's word alone.
//
// Regenerate the stored files after an intended change with
//   TAVASPIR_REGENERATE_GOLDEN=1 build/golden_tests --gtest_filter='AbundanceRun*'
// and read the diff before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "golden/results_text.h"
#include "support/test_support.h"

namespace tavaspir::testing {
namespace {

// 8 species (rows) by 3 sites; site 2 is empty in the first layout, site 1 in the second.
const std::string middle_empty =
    "Broken stick test data: 8 species (rows) by 3 sites\n"
    "40 0 12\n21 0 9\n13 0 7\n8 0 0\n5 0 4\n3 0 2\n2 0 1\n1 0 1\n";
const std::string first_empty =
    "Broken stick test data: 8 species (rows) by 3 sites, the first empty\n"
    "0 40 12\n0 21 9\n0 13 7\n0 8 0\n0 5 4\n0 3 2\n0 2 1\n0 1 1\n";

struct GoldenCase {
  const char* id;           // also the ending of the results file and the stored file names
  const std::string* data;
  const char* print;        // answer to the print question
  const char* correction;   // "no", "dens", "spec", "both"
};

const std::vector<GoldenCase>& golden_cases() {
  static const std::vector<GoldenCase> cases = {
      {"bro_no", &middle_empty, "no", "no"},
      {"bro_dens_table", &middle_empty, "yes", "dens"},
      {"bro_spec_table", &first_empty, "yes", "spec"},
      {"bro_both", &middle_empty, "no", "both"},
  };
  return cases;
}

// Every question of the run, answered: data file, orientation, menu, ending, print
// question, correction, fit replicates, confidence, iterations, model, model
// replicates, range of z (typed), and the final pause.
std::string answers_for(const GoldenCase& c) {
  return std::string("data.txt\nr\na\n") + c.id + "\n" + c.print + "\n" + c.correction +
         "\n1\n0.95\n3\nbro\n5\n0.1\n0.9\n\n";
}

std::string golden_path(const std::string& name) { return "tests/golden/abundance/" + name; }

bool regenerating() { return std::getenv("TAVASPIR_REGENERATE_GOLDEN") != nullptr; }

void store(const std::string& name, const std::string& contents) {
  std::ofstream out(std::string(TAVASPIR_SOURCE_DIR) + "/" + golden_path(name), std::ios::binary);
  out << contents;
}

std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> numbers;
  std::istringstream in(line);
  std::string field;
  while (in >> field) numbers.push_back(std::stod(field));
  return numbers;
}

// The fit of one column by the broken stick, worked out plainly: every replicate
// of every run is the same stick, so the last run's curve is that of any run.
struct ReferenceFit {
  std::vector<double> observed;
  std::vector<double> fitted;
  double test_variable = 0.0;
  double misfit = 0.0;
  double slope = 0.0;
  double intercept = 0.0;
  // The statistics of the last run, at confidence 0.95 (deviation factor 1.96).
  std::vector<double> half_width;  // q x A(i,1)^0.9 / sqrt(N), A(i,1) the first replicate's share
  double inside_fraction = 0.0;
  double outside_sum = 0.0;        // sum of w(i)/fit(i) over the outside ranks, over So
  double chi2 = 0.0;
  int sign_changes = 0;
  int tail = 0;
  double tail_probability = 0.0;
};

std::vector<double> octave_counts(const std::vector<double>& values) {
  std::vector<double> counts(values.size() + 1, 0.0);
  std::size_t k = 1;
  for (std::size_t j = values.size(); j >= 1; --j) {
    if (std::ldexp(1.0, static_cast<int>(k)) <= values[j - 1] / values.back()) ++k;
    counts[k - 1] += 1.0;
  }
  return counts;
}

ReferenceFit reference_fit(const std::vector<float>& cells, int model_ranks, int replicates,
                           const std::string& correction) {
  ReferenceFit ref;
  for (float cell : cells) {
    if (cell > 0.0f) ref.observed.push_back(cell);
  }
  std::sort(ref.observed.begin(), ref.observed.end(), std::greater<>());
  double total = 0.0;
  for (double v : ref.observed) total += v;
  for (double& v : ref.observed) v /= total;
  const int so = static_cast<int>(ref.observed.size());

  // The stick: the i-th longest of S pieces has the share (1/i + ... + 1/S) / S.
  std::vector<double> shares;
  std::vector<double> stick(static_cast<std::size_t>(model_ranks));
  double sum = 0.0;
  for (int i = 1; i <= model_ranks; ++i) {
    double tail = 0.0;
    for (int j = i; j <= model_ranks; ++j) tail += 1.0 / j;
    stick[static_cast<std::size_t>(i - 1)] = tail / model_ranks;
    sum += stick[static_cast<std::size_t>(i - 1)];
  }
  for (double& v : stick) {
    const double share = v / sum;
    shares.push_back(share);
    double mean = 0.0;
    for (int r = 0; r < replicates; ++r) mean += share;
    ref.fitted.push_back(mean / replicates);
  }

  // Smallest squared distance of each observed point to the curve in the plane
  // of rank and ln abundance, scanning toward the curve while it comes closer.
  for (int j = 0; j < so; ++j) {
    const double ly = std::log(ref.observed[static_cast<std::size_t>(j)]);
    const double d = ly - std::log(ref.fitted[static_cast<std::size_t>(j)]);
    double best = d * d;
    const int step = d > 0 ? 1 : -1;
    for (int i = j + step; i >= 0 && i < so; i += step) {
      const double e = std::pow(std::log(ref.fitted[static_cast<std::size_t>(i)]) - ly, 2) + (i - j) * (i - j);
      if (e > best) break;
      best = e;
    }
    ref.test_variable += best;
  }
  const std::vector<double> data_octaves = octave_counts(ref.observed);
  const std::vector<double> model_octaves =
      octave_counts(std::vector<double>(ref.fitted.begin(), ref.fitted.begin() + so));
  for (int j = 0; j < so; ++j) {
    ref.misfit += std::pow(data_octaves[static_cast<std::size_t>(j)] - model_octaves[static_cast<std::size_t>(j)], 2);
  }
  const double q = ref.observed.front() / ref.observed.back();
  // The broken stick's divisors; their decimal constants are single-precision
  // values widened to double.
  const auto widened = [](float v) { return static_cast<double>(v); };
  if (correction == "dens" || correction == "both") {
    ref.test_variable /= std::sqrt(q) * widened(0.005f);
    ref.misfit /= std::pow(q, widened(0.1f)) * widened(3.7f);
  }
  if (correction == "spec" || correction == "both") {
    ref.test_variable /= (1.0 / so) * 63.0;
    ref.misfit /= std::pow(so, widened(0.3f)) * widened(0.24f);
  }

  // Least-squares line of ln abundance on rank over ranks S/4 + 1 .. min(S - a, So).
  const int a = model_ranks / 4 + 1;
  const int b = std::min(model_ranks - a, so);
  double mx = 0.0;
  double my = 0.0;
  for (int i = a; i <= b; ++i) {
    mx += i;
    my += std::log(ref.observed[static_cast<std::size_t>(i - 1)]);
  }
  mx /= (b - a + 1);
  my /= (b - a + 1);
  double sxy = 0.0;
  double sxx = 0.0;
  for (int i = a; i <= b; ++i) {
    sxy += (i - mx) * (std::log(ref.observed[static_cast<std::size_t>(i - 1)]) - my);
    sxx += (i - mx) * (i - mx);
  }
  ref.slope = sxy / sxx;
  ref.intercept = my - ref.slope * mx;

  // Half-widths of the broken stick from the first replicate: 1.96 x 0.33 in single
  // precision, the exponent 0.9 as a single-precision value.
  const double factor = static_cast<float>(static_cast<double>(1.96f) * static_cast<double>(0.33f));
  int inside = 0;
  int changes = 0;
  bool previous_outside = false;
  for (int i = 0; i < so; ++i) {
    const double w =
        factor * std::pow(shares[static_cast<std::size_t>(i)], static_cast<double>(0.9f)) / std::sqrt(replicates);
    ref.half_width.push_back(w);
    const double fit = ref.fitted[static_cast<std::size_t>(i)];
    const bool outside = !(std::fabs(ref.observed[static_cast<std::size_t>(i)] - fit) < w);
    if (outside) {
      ref.outside_sum += w / fit;
    } else {
      ++inside;
    }
    if (i > 0 && outside != previous_outside) ++changes;
    previous_outside = outside;
  }
  ref.inside_fraction = static_cast<double>(inside) / so;
  ref.outside_sum /= so;
  const int m = 2 * inside <= so ? inside : so - inside;
  ref.chi2 = static_cast<double>((m + 1 - changes) * (m + 1 - changes)) / (m + 1);
  // Residual signs over every model rank, the observed value 0 past So.
  for (int i = 0; i + 1 < model_ranks; ++i) {
    const auto residual = [&](int r) {
      const double o = r < so ? ref.observed[static_cast<std::size_t>(r)] : 0.0;
      return o - ref.fitted[static_cast<std::size_t>(r)];
    };
    if ((residual(i) > 0 && residual(i + 1) < 0) || (residual(i) < 0 && residual(i + 1) > 0)) ++ref.sign_changes;
  }
  // Head ranks 1..h (h = 15 % of the model ranks, plus 1) above the line, and
  // 2^-h times the sum of C(h, i) for i = 1..tail.
  const int h = model_ranks * 15 / 100 + 1;
  for (int i = 1; i <= std::min(h, so); ++i) {
    if (ref.slope * i + ref.intercept < std::log(ref.observed[static_cast<std::size_t>(i - 1)])) ++ref.tail;
  }
  double coefficient = 1.0;
  for (int i = 1; i <= ref.tail; ++i) {
    coefficient = coefficient * (h - i + 1) / i;
    ref.tail_probability += coefficient / std::ldexp(1.0, h);
  }
  return ref;
}

// The cells of one site of a data text (rows after the comment line).
std::vector<float> site_cells(const std::string& data, int site) {
  std::vector<float> cells;
  const std::vector<std::string> lines = lines_of(data);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    cells.push_back(static_cast<float>(numbers_of(lines[i])[static_cast<std::size_t>(site - 1)]));
  }
  return cells;
}

// Checks every column block of a results file against the reference fit.
void check_key_numbers(const GoldenCase& c, const std::string& results) {
  const std::vector<std::string> lines = lines_of(results);
  const bool table = std::string(c.print) == "yes";
  std::size_t at = 0;
  int blocks = 0;
  while (at < lines.size()) {
    const std::vector<double> settings = numbers_of(lines[at + 1].substr(0, 53));
    const int site = static_cast<int>(settings[0]);
    SCOPED_TRACE(::testing::Message() << "site " << site);
    EXPECT_EQ(settings[1], 8.0);  // max_species: the data rows
    const ReferenceFit ref = reference_fit(site_cells(*c.data, site), 8, 5, c.correction);
    EXPECT_EQ(settings[3], static_cast<double>(ref.observed.size()));
    const std::vector<double> fit = numbers_of(lines[at + 3]);
    EXPECT_NEAR(fit[0], ref.test_variable, 0.6e-5 * std::max(1.0, std::fabs(ref.test_variable) * 1e-7));
    EXPECT_NEAR(fit[1], ref.misfit, 0.6e-5);
    EXPECT_NEAR(fit[8], ref.slope, 0.6e-5);
    EXPECT_NEAR(fit[9], ref.intercept, 0.6e-5);
    EXPECT_NEAR(fit[2], ref.inside_fraction, 0.6e-5);
    EXPECT_NEAR(fit[3], ref.outside_sum, 0.6e-5);
    EXPECT_NEAR(fit[4], ref.chi2, 0.6e-4);
    EXPECT_EQ(fit[6], ref.sign_changes);
    EXPECT_EQ(fit[10], ref.tail);
    EXPECT_NEAR(fit[11], ref.tail_probability, 0.6e-7);
    EXPECT_EQ(fit[12], ref.tail);  // the second tail count and probability repeat the first
    EXPECT_EQ(fit[13], fit[11]);
    at += 4;
    if (table) {
      for (std::size_t i = 0; i < ref.observed.size(); ++i) {
        const std::vector<double> row = numbers_of(lines[at + 1 + i]);
        EXPECT_NEAR(row[0], ref.observed[i], 0.6e-16);
        EXPECT_NEAR(row[1], ref.fitted[i], 0.6e-16);
        EXPECT_NEAR(row[2], ref.half_width[i], 1.1e-16);  // last digit: the power may differ by an ulp
      }
      at += 1 + ref.observed.size() + 1;
    }
    ++blocks;
  }
  EXPECT_EQ(blocks, 2);  // the empty site leaves nothing
}

TEST(AbundanceRun, BrokenStickGoldenRuns) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.id);
    ScratchDir dir;
    dir.write("data.txt", *c.data);
    const RunResult run = run_scripted(dir, answers_for(c));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    const std::string results_name = std::string("Assemblage") + c.id + ".txt";
    ASSERT_TRUE(dir.exists(results_name));
    const std::string results = dir.read(results_name);
    EXPECT_EQ(dir.read("Output.txt"), "");
    check_key_numbers(c, results);
    const std::string console_name = std::string(c.id) + ".console.txt";
    if (regenerating()) {
      store(console_name, run.out);
      store(results_name, results);
      continue;
    }
    EXPECT_EQ(run.out, read_source_file(golden_path(console_name)));
    EXPECT_EQ(results, read_source_file(golden_path(results_name)));
  }
}

TEST(AbundanceRun, ElapsedTimeCountsFromTheStartOfTheAnalysis) {
  // The clock is read at the start of the program, at the start of the analysis
  // and at its end. The report counts from the analysis's own start; a run past
  // midnight is counted across midnight (one day added to a negative difference).
  struct Case {
    const char* program_start;
    const char* analysis_start;
    const char* end;
    const char* report;
  };
  const Case cases[] = {
      {"000000.000", "001000.000", "001512.000", "Runtime of program:   0hh  5min 12sec\n"},
      {"235900.000", "235950.000", "000010.000", "Runtime of program:   0hh  0min 20sec\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    ScratchDir dir;
    dir.write("data.txt", middle_empty);
    const RunResult run =
        run_scripted(dir, answers_for(golden_cases()[0]), stepping_clock({c.program_start, c.analysis_start, c.end}));
    EXPECT_EQ(run.exit_status, 0);
    // The report and the pause end the run: the menu is not shown again.
    const std::string ending = std::string(c.report) + " Press Enter to continue\n";
    ASSERT_GE(run.out.size(), ending.size());
    EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending);
    EXPECT_EQ(run.out.find("Runtime of program:"), run.out.size() - ending.size());
  }
}

TEST(AbundanceRun, TooFewModelSpeciesAbandonEveryColumn) {
  // Four data rows: every replicate of the stick has 4 species, fewer than 5, so
  // each column ends with the error in its wide layout and writes nothing.
  ScratchDir dir;
  dir.write("data.txt", "Four species by two sites\n5 3\n3 2\n2 1\n1 1\n");
  const RunResult run = run_scripted(dir, "data.txt\nr\na\n\nno\nno\n1\n0.95\n3\nbro\n2\n0.1\n0.9\n\n");
  EXPECT_EQ(run.exit_status, 0);
  const std::string error =
      "Total species number is less than 5 for Model = bro      \n with z=         0.10000 and X=   0.00000\n";
  // Column 1 (5, 3, 2, 1) asks the range and fails in run 1; column 2 asks nothing
  // and fails too.
  const std::string column1 = "Data Column:   1\nSpecies:    4 Octaves:   3\n   1   2   1\n  \n" +
                              std::string("Range of constants: minimum value (if defaults type 999)\n") +
                              "Range of constants: maximum value\n" + error;
  const std::string column2 = "Data Column:   2\nSpecies:    4 Octaves:   2\n   2   2\n  \n" + error;
  const std::size_t first = run.out.find(column1 + column2);
  ASSERT_NE(first, std::string::npos) << run.out;
  const std::string after = run.out.substr(first);
  EXPECT_NE(after.find("Runtime of program:   0hh  0min  0sec\n"), std::string::npos);
  EXPECT_EQ(dir.read("Assemblage.txt"), "");
}

TEST(AbundanceRun, RealBinaryFitsAndEndsWithStatusZero) {
  ScratchDir dir;
  dir.write("data.txt", middle_empty);
  const RunResult run = run_binary(dir, answers_for(golden_cases()[0]));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(dir.exists("Assemblagebro_no.txt"));
  EXPECT_EQ(dir.read("Output.txt"), "");
  EXPECT_EQ(lines_of(dir.read("Assemblagebro_no.txt")).size(), 8u);
}

// ---------------------------------------------------------------- a data file named as the results

const std::string ending_prompt = "Ending of output files, give string or return\n";

std::string refusal(const std::string& results_name) {
  return " The data file cannot be " + results_name + ": the results would replace it. Rename it.\n";
}

TEST(AbundanceRun, EndingWhoseResultsFileIsTheDataFileIsAskedAgain) {
  // The data stand in "Assemblagex.txt": the ending "x" is refused and "bro_no"
  // then gives the stored run, with the refusal and the question once more.
  const GoldenCase& c = golden_cases()[0];
  ScratchDir dir;
  dir.write("Assemblagex.txt", *c.data);
  const std::string answers = answers_for(c);
  const std::string after_menu = "data.txt\nr\na\n";
  ASSERT_EQ(answers.substr(0, after_menu.size()), after_menu);
  const RunResult run = run_scripted(dir, "Assemblagex.txt\nr\na\nx\n" + answers.substr(after_menu.size()));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  std::string expected = read_source_file(golden_path("bro_no.console.txt"));
  const std::size_t at = expected.find(ending_prompt);
  ASSERT_NE(at, std::string::npos);
  expected.insert(at + ending_prompt.size(), refusal("Assemblagex.txt") + ending_prompt);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(dir.read("Assemblagebro_no.txt"), read_source_file(golden_path("Assemblagebro_no.txt")));
  EXPECT_EQ(dir.read("Assemblagex.txt"), *c.data);
  EXPECT_EQ(dir.read("Output.txt"), "");
}

TEST(AbundanceRun, RealBinaryLeavesTheDataFileUntouchedAtTheEndOfInput) {
  struct Case {
    const char* id;
    const char* data_name;  // where the data stand
    const char* link_name;  // a symbolic link to them, typed as the data file; nullptr: none
    const char* ending;
    const char* results_name;
  };
  const Case cases[] = {
      {"the ending typed", "Assemblagerun1.txt", nullptr, "run1", "Assemblagerun1.txt"},
      {"the empty ending", "Assemblage.txt", nullptr, "", "Assemblage.txt"},
      {"blanks inside the ending", "Assemblage a b.txt", nullptr, " a b", "Assemblage a b.txt"},
      {"the data typed through a link", "Assemblagerun1.txt", "data.txt", "run1", "Assemblagerun1.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ScratchDir dir;
    dir.write(c.data_name, middle_empty);
    if (c.link_name != nullptr) std::filesystem::create_symlink(c.data_name, dir.path / c.link_name);
    const std::string typed = c.link_name != nullptr ? c.link_name : c.data_name;
    const RunResult run = run_binary(dir, typed + "\nr\na\n" + c.ending + "\n");
    EXPECT_EQ(run.exit_status, 24);
    EXPECT_TRUE(run.out.ends_with(ending_prompt + refusal(c.results_name) + ending_prompt)) << run.out;
    EXPECT_EQ(run.out.find(ending_prompt), run.out.size() - 2 * ending_prompt.size() - refusal(c.results_name).size());
    EXPECT_NE(run.err.find("error 24"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(dir.read(c.data_name), middle_empty);
    EXPECT_EQ(dir.read("Output.txt"), "");
  }
}

TEST(AbundanceRun, EndOfInputInTheDialogueStopsWithEndOfFile) {
  ScratchDir dir;
  dir.write("data.txt", middle_empty);
  const RunResult run = run_binary(dir, "data.txt\nr\na\nx\nno\nno\n1\n0.95\n");
  EXPECT_EQ(run.exit_status, (0xC0000000 + 24) & 0xFF);
  EXPECT_NE(run.err, "");
}

}  // namespace
}  // namespace tavaspir::testing
