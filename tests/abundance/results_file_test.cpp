// The block of a fitted column in the results file: the four records, and with
// "yes" the table by rank, whose run fields are 0 past the column's last run.
#include "abundance/results_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "analysis_test_support.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// A results file in a fresh directory, read back after the records are written.
struct ResultsFile {
  std::filesystem::path dir;
  ResultsFile() {
    // The static counter joined with the process id gives each ResultsFile its own directory, both
    // within one test and across test processes running at once.
    static std::atomic<int> counter{0};
    dir = std::filesystem::temp_directory_path() /
          ("tavaspir-results-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
  }
  // remove_all deletes the directory and the results file in it, even when an expectation in the
  // test failed.
  ~ResultsFile() { std::filesystem::remove_all(dir); }
  std::string read() const {
    // Binary mode keeps the "\r\n" record endings exactly as written, so the expected strings
    // compare byte for byte.
    std::ifstream in(dir / "Assemblage.txt", std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
  }
};

// A fitted column of two observed species after one run.
AbundanceState fitted_column(const std::string& print) {
  AbundanceState state = fit_testing::make_fit_state(fit_testing::matrix_of_column({3, 1}), "bro", 100);
  // The print setting decides whether the table by rank follows the four records: "no" in the
  // first test, "yes" in the second.
  state.settings.print_assemblages = text::text_assign(print, 12);
  state.max_species = 12;
  state.sample_size = 2.0;
  state.observed_species = 2;
  // With fit_run at 1, the table prints row 1's run fields and shows 0 for row 2's run fields,
  // whatever they hold.
  state.fit_run = 1;
  ModelCatalogueArgs& args = state.catalogue;
  args.conf_level = 0.95f;
  args.conf_factor = 1.96f;
  args.chi2_value = 1.0f;
  args.chi2_level = 0.75f;
  args.sign_count = 3.0f;
  args.sign_level = 0.9f;
  FitStatistics& s = state.statistics;
  s.inside_fraction = 0.75;
  s.outside_limit_sum = 0.125;
  s.observed_slope = -0.25;
  s.observed_intercept = -1.5;
  s.tail_count = 2.0;
  s.binomial_tail_probability = 0.625f;
  WorkTables& t = state.tables;
  t.rank(1, 1) = 0.75;
  t.rank(2, 1) = 0.25;
  t.rank(1, 2) = 0.5;
  t.rank(2, 2) = 0.5;
  t.work(1) = 0.125;
  t.work(2) = 0.0625;
  // In the expected row 1, run(1, 4) gives 1, rank(1, 4) gives 2, run(1, 1) gives 1.250000,
  // misfit(1) gives 3.500 and run(1, 2) gives 0.500000.
  t.run(1, 4) = 1.0;
  t.run(2, 4) = 1.0;
  t.rank(1, 4) = 2.0;
  t.run(1, 1) = 1.25;
  t.run(1, 2) = 0.5;
  t.misfit(1) = 3.5;
  t.run(2, 1) = 99.0;  // no run 2 was made: its row shows 0
  t.misfit(2) = 99.0;
  t.run(2, 2) = 99.0;
  return state;
}

// Each expected record is fixed width and ends in "\r\n"; the settings line carries "bro" and 100
// runs from make_fit_state.
const std::string settings_heading =
    "Col   Species            Density  SampSize      Runs      RepM Model           Const z       Const X   Const Y"
    "   TruncFa Modus     CorrMod  \r\n";
const std::string settings_line =
    "  1        12 10000000272564224.        2.       100         1 bro              0.0000        0.0000    0.0000"
    "    0.0000 s         no       \r\n";
const std::string result_heading =
    "Testvariable Testvar Octaves FR<conf Rel.Sum R>conf Chi2confid    p-value KolmogSmir     p-value  50%Slope "
    "50%Interc    15%Spe    15%Pro  15%SpeZM  15%ProZM\r\n";
// Traced from fitted_column: run(1, 1) 1.25, misfit(1) 3.5, inside_fraction 0.75,
// outside_limit_sum 0.125, chi2 1.0 at 0.75, sign_count 3 at 0.9, slope -0.25, intercept -1.5, and
// tail_count 2 with probability 0.625 twice.
const std::string result_line =
    "     1.25000         3.50000 0.75000        0.12500     1.0000      0.750          3       0.900  -0.25000 "
    " -1.50000         2 0.6250000         2 0.6250000\r\n";

TEST(ResultsFile, FourRecordsPerFittedColumn) {
  ResultsFile file;
  {
    // The inner block ends the console's lifetime before read(), after close_all, so the whole
    // file is on disk when it is compared.
    FitConsole console("", file.dir);
    records::create_results_file(console.io, "Assemblage.txt");
    AbundanceState state = fitted_column("no");
    write_column_results(state, console.io);
    records::close_all(console.io);
  }
  // The four records appear in order, with no table because print is "no".
  EXPECT_EQ(file.read(), settings_heading + settings_line + result_heading + result_line);
}

TEST(ResultsFile, TableByRankWhenAskedFor) {
  struct TableCase {
    const char* id;
    float conf_level;
    float conf_factor;
    std::string confidence;  // as the table heading shows it
  };
  // The heading shows conf_level when it is nonzero, otherwise conf_factor with two decimals; 10.0
  // does not fit the four-character field and prints as "****".
  const std::vector<TableCase> cases = {
      {"level", 0.95f, 1.96f, "0.95"},
      {"fixed factor", 0.0f, 2.0f, "2.00"},
      {"factor too wide", 0.0f, 10.0f, "****"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.id);
    ResultsFile file;
    {
      FitConsole console("", file.dir);
      records::create_results_file(console.io, "Assemblage.txt");
      AbundanceState state = fitted_column("yes");
      state.catalogue.conf_level = c.conf_level;
      state.catalogue.conf_factor = c.conf_factor;
      write_column_results(state, console.io);
      records::close_all(console.io);
    }
    const std::string heading = "*          Testcom         Fitted Com   " + c.confidence +
                                " Conf. Limit Oct. Testcom  Oct. Fitted           Testvar. Testvar Oct.         "
                                "Constant z\r\n";
    const std::string row1 =
        "0.7500000000000000 0.5000000000000000 0.1250000000000000            1            2           1.250000"
        "        3.500           0.500000\r\n";
    // Row 2 keeps its rank and work values (0.25, 0.5, 0.0625) and its run(2, 4) of 1, while
    // rank(2, 4) was never set and so prints 0.
    const std::string row2 =
        "0.2500000000000000 0.5000000000000000 0.0625000000000000            1            0           0.000000"
        "        0.000           0.000000\r\n";
    // A final "  \r\n" record follows the table's last row.
    EXPECT_EQ(file.read(), settings_heading + settings_line + result_heading + result_line + heading + row1 + row2 +
                               "  \r\n");
  }
}

}  // namespace
}  // namespace tavaspir::abundance
