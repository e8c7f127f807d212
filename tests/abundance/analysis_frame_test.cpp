// The frame of the abundance analysis: the results-file name, the print question,
// the fit settings with their re-asking, the model-replicate question, the table
// extents and the values every column starts from.
#include "abundance/analysis_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "analysis_test_support.h"
#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::abundance {
namespace {

using fit_testing::FitConsole;

// Each ending is padded to 64 blanks before naming, so the empty answer arrives as 64 blanks. The
// cases show trailing blanks dropped, leading and inner blanks kept, and the name cut at 64
// characters: after 52 characters only ".t" of ".txt" fits, and after 60 none of it does.
TEST(AnalysisFrame, ResultsFileNameRule) {
  struct NameCase {
    const char* id;
    std::string ending;
    std::string name;  // without the blank padding to 64
  };
  const std::string letters52(52, 'x');
  const std::string letters60(60, 'y');
  const std::vector<NameCase> cases = {
      {"empty answer", "", "Assemblage.txt"},
      {"run1", "run1", "Assemblagerun1.txt"},
      {"inner and leading blanks stay", " a b", "Assemblage a b.txt"},
      // 10 + 52 = 62 characters leave room for ".t" only.
      {"52 characters", letters52, "Assemblage" + letters52 + ".t"},
      // Only the first 54 characters of the answer reach the name; no ".txt".
      {"60 characters", letters60, "Assemblage" + letters60.substr(0, 54)},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = assemblage_file_name(text::text_assign(c.ending, 64));
    // The name is itself a 64-character padded text, so only its trimmed part is compared with the
    // expected name.
    EXPECT_EQ(name.size(), 64u);
    EXPECT_EQ(name.substr(0, text::trimmed_length(name)), c.name);
  }
}

TEST(AnalysisFrame, AssemblageFileReplacesOutputTxtOnTheResultsChannel) {
  // Naming the directory by the process id keeps separate test processes from writing the same
  // files. The directory is removed at the end.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavaspir-frame-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    FitConsole console("run1\n", dir);
    // Output.txt is opened on the results channel first, so the test shows that
    // open_assemblage_file replaces it. The record written afterwards lands in Assemblagerun1.txt,
    // and Output.txt stays empty.
    records::create_results_file(console.io, "Output.txt");
    AbundanceState state;
    open_assemblage_file(state, console.io);
    records::write_record(console.io.results, "line");
    // Closing inside the block flushes both files before their sizes are read below.
    records::close_all(console.io);
    EXPECT_EQ(console.transcript(), "Ending of output files, give string or return\n");
  }
  EXPECT_EQ(std::filesystem::file_size(dir / "Output.txt"), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir / "Assemblagerun1.txt"), 6u);  // "line" CR LF
  std::filesystem::remove_all(dir);
}

TEST(AnalysisFrame, PrintQuestionAsksAgainUntilYesOrNo) {
  // A capital Y, a leading blank and the single letter come back; the first four
  // characters "yes " of a longer line are accepted.
  FitConsole console("Yes\n yes\ny\nyes and more\n");
  AbundanceState state;
  ask_print_question(state, console.io);
  EXPECT_EQ(state.settings.print_assemblages, text::text_assign("yes", 12));
  std::string expected;
  // Four lines give four questions: the first three answers are rejected and only the fourth is
  // taken.
  for (int i = 0; i < 4; ++i) expected += "Print assemblages (yes / no)?\n";
  EXPECT_EQ(console.transcript(), expected);
}

TEST(AnalysisFrame, EndOfInputAtThePrintQuestionStopsTheRun) {
  // "maybe" is rejected, the question is asked again, and the empty rest of the script ends the
  // read. The stop carries the status of error 24, whose 32-bit value 0xC0000018 keeps the low
  // byte 24.
  FitConsole console("maybe\n");
  AbundanceState state;
  try {
    ask_print_question(state, console.io);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, io_stop_exit_status(io_error::end_of_file));
  }
}

TEST(AnalysisFrame, FitSettingsAskCountsBelowOneAgain) {
  const std::string replicates = "Number of replicates (number of sampling units) of assemblage to be fitted\n";
  const std::string confidence =
      "Confidence limit of relative densities:\n(0.3, 0.5, 0.75, 0.9, 0.95, 0.99),default 0.95.\n"
      "For a fixed density deviation from mean relative density write 0\n";
  const std::string iterations = "Maximum number of iterations of the fit?\n";
  const std::string correction =
      "Data fitting without correction (no) or with correction for\n"
      "density (dens), for species numbers (spec) or for both (both)?\n";
  {
    // The script answers in order: correction "densities", replicates 0 (asked again) then 5,
    // level 0.95, iterations -1 (asked again) then 10. Only the first four characters "dens" reach
    // the 9-character correction field.
    FitConsole console("densities\n0\n5\n0.95\n-1\n10\n");
    AbundanceState state;
    ask_fit_settings(state, console.io);
    EXPECT_EQ(state.settings.correction_mode, text::text_assign("dens", 9));
    EXPECT_EQ(state.settings.fit_replicates, 5);
    EXPECT_EQ(state.catalogue.conf_level, 0.95f);
    EXPECT_EQ(state.catalogue.conf_factor, 1.96f);
    EXPECT_EQ(state.settings.max_fit_iterations, 10);
    EXPECT_EQ(console.transcript(), correction + replicates + replicates + confidence + iterations + iterations);
  }
  {
    // Level 0 asks the factor; a level outside the table keeps its value with 1.96.
    FitConsole console("no\n1\n0\n2.5\n3\n");
    AbundanceState state;
    ask_fit_settings(state, console.io);
    // Level 0 adds the deviation-factor question between the level and the iterations. Its answer
    // 2.5 becomes the factor while the level stays 0.
    EXPECT_EQ(state.catalogue.conf_level, 0.0f);
    EXPECT_EQ(state.catalogue.conf_factor, 2.5f);
    EXPECT_EQ(console.transcript(),
              correction + replicates + confidence + "Maximum deviation factor from mean:\n" + iterations);
    FitConsole other("no\n1\n0.8\n3\n");
    AbundanceState state2;
    ask_fit_settings(state2, other.io);
    EXPECT_EQ(state2.catalogue.conf_level, 0.8f);
    EXPECT_EQ(state2.catalogue.conf_factor, 1.96f);
  }
}

TEST(AnalysisFrame, ModelReplicatesAskedAgainAndExtentsFixed) {
  const DataMatrix data = fit_testing::matrix_of_column(std::vector<float>(150, 1.0f));
  // The replicate answers 0 and -2 are asked again before 10 is taken. The extents follow from the
  // 150 species: 151 model species (150 + 1) and 11 replicate columns (10 + 1).
  FitConsole console("geo\n0\n-2\n10\n");
  AbundanceState state;
  state.max_species = data.species_count;
  state.settings.max_fit_iterations = 20;
  choose_model(state, console.io, data);
  EXPECT_EQ(state.settings.model_replicates, 10);
  EXPECT_EQ(state.model_species_dim, 151);
  EXPECT_EQ(state.tables.replicate_dim, 11);
  EXPECT_EQ(state.column_start_max_species, 150);
  const std::string transcript = console.transcript();
  const std::string question = "Number of replicates of the model\n";
  // Earlier dialogue comes first, so only the tail is checked: the last three lines written are
  // the replicate question three times.
  EXPECT_EQ(transcript.substr(transcript.size() - 3 * question.size()), question + question + question);
}

TEST(AnalysisFrame, TableExtentsCoverEverythingTheFitIndexes) {
  struct ExtentCase {
    const char* id;
    std::string code;
    std::int32_t rows;
    std::int32_t replicates;
    std::int32_t iterations;
    float largest;  // one cell of this value, the others 1: sets the octave span
    std::int32_t model_species_dim;
    std::int32_t species_dim;
    std::int32_t run_rows;
    std::int32_t octave_rows;
  };
  // Across the cases, run_rows is whichever requirement is largest. It is 162 for geo and 2011 for
  // hub, and 2501 when 2500 data rows pass the urn's 2000 limit. It is 102 when 100 iterations
  // outgrow 5 rows, and 78 or 73 once a 70-octave span dominates.
  const std::vector<ExtentCase> cases = {
      {"geo", "geo", 150, 10, 20, 1.0f, 151, 151, 162, 53},
      {"hub below the limit", "hub", 150, 10, 20, 1.0f, 2000, 2000, 2011, 53},
      // More data rows than the urn's limit: the rows of the data still fit.
      {"hub above the limit", "hub", 2500, 10, 20, 1.0f, 2000, 2501, 2501, 53},
      {"iterations beyond the rows", "bro", 5, 2, 100, 1.0f, 6, 6, 102, 53},
      // A ratio of 2^70 spans 70 octaves (72 with the margin); the octave models
      // get room for the extra species they may place.
      {"log spanning 70 octaves", "log", 4, 2, 20, std::ldexp(1.0f, 70), 5, 5 + 73, 78, 72},
      {"bro spanning 70 octaves", "bro", 4, 2, 20, std::ldexp(1.0f, 70), 5, 5, 73, 72},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<float> cells(static_cast<std::size_t>(c.rows), 1.0f);
    // One large cell among cells of 1 sets the ratio that decides the octave span. With 1.0 every
    // case gets 53 octave rows.
    cells[0] = c.largest;
    const DataMatrix data = fit_testing::matrix_of_column(cells);
    AbundanceState state = fit_testing::make_fit_state(data, c.code, c.replicates, c.iterations);
    EXPECT_EQ(state.model_species_dim, c.model_species_dim);
    EXPECT_EQ(state.tables.species_dim, c.species_dim);
    EXPECT_EQ(state.tables.replicate_dim, c.replicates + 1);
    EXPECT_EQ(state.tables.run_rows, c.run_rows);
    EXPECT_EQ(state.tables.octave_rows, c.octave_rows);
    // Both tables hold one column per replicate plus one, so their sizes are the row extent times
    // replicate_dim.
    EXPECT_EQ(state.tables.model_assemblage.size(),
              static_cast<std::size_t>(c.species_dim) * static_cast<std::size_t>(c.replicates + 1));
    EXPECT_EQ(state.tables.octave_species.size(),
              static_cast<std::size_t>(c.octave_rows) * static_cast<std::size_t>(c.replicates + 1));
  }
}

TEST(AnalysisFrame, EveryColumnStartsFromTheValuesFixedWithTheModel) {
  const DataMatrix data = fit_testing::matrix_of_rows({{1, 2}, {3, 4}, {5, 6}});
  AbundanceState state = fit_testing::make_fit_state(data, "hub");
  // What a fitted column leaves behind.
  state.max_species = 7;  // the urn's last species count
  state.fit_state = 0;
  state.fit_run = 12;
  state.reask_at_run = 15;
  state.reask_toggle = 2;
  state.octave_count = 3;
  state.catalogue.const_z = 4.5f;
  state.catalogue.const_x = 2.5f;
  state.sample_per_species = text::text_assign("h", 9);
  state.max_density_difference = 14.0;
  state.current_column = 2;
  FitConsole console;
  begin_data_column(state, console.io, data);
  EXPECT_EQ(console.transcript(), "");  // nothing is asked again
  // The hub limit 2000 comes back even though the last species count was 7.
  EXPECT_EQ(state.max_species, 2000);
  EXPECT_EQ(state.fit_state, 1);
  EXPECT_EQ(state.fit_run, 0);
  EXPECT_EQ(state.reask_at_run, 5);
  EXPECT_EQ(state.reask_toggle, 1);
  EXPECT_EQ(state.octave_count, 53);
  EXPECT_EQ(state.catalogue.const_z, 0.0f);
  EXPECT_EQ(state.catalogue.const_x, 2.5f);  // never reset
  EXPECT_EQ(state.sample_per_species, "yes      ");
  // The expected value is 1e16 rounded to single precision and widened, not the exact decimal.
  EXPECT_EQ(state.max_density_difference, 10000000272564224.0);
  EXPECT_EQ(state.fit_tolerance, 1.0e-7f);
}

TEST(AnalysisFrame, ModelSeedIsTruncatedFromTheFreshCombinedDraw) {
  FitConsole console;
  random::CombinedState combined;
  AbundanceState state;
  start_analysis(state, console.io, combined, 12);
  random::CombinedState check;
  // The second state is reseeded from the same clock and drawn once. It matches only if the clock
  // gives the same reading and start_analysis draws first after its own reseed. The seed is u
  // times 1e9, truncated toward zero.
  random::reseed_from_clock(check, console.io.platform.clock);
  const double u = random::combined_uniform(check);
  EXPECT_EQ(state.model_seed, static_cast<std::int32_t>(u * 1.0e9));
  EXPECT_EQ(state.model_start_seconds, 12 * 3600);
  EXPECT_EQ(state.max_species, 12);
}

}  // namespace
}  // namespace tavaspir::abundance
