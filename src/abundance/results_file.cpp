// The column block of the results file, the end of a column and of the analysis.
#include "abundance/results_file.h"

#include <string_view>

#include "abundance/analysis_frame.h"
#include "services/random.h"
#include "services/run_report.h"
#include "services/text.h"

namespace tavaspir::abundance {

namespace {

// Rounds half away from zero, then narrows to a 32-bit count for the integer fields of the layouts
// below, e.g. 2.5 gives 3 and -2.5 gives -3.
std::int32_t rounded(double value) { return static_cast<std::int32_t>(random::round_half_away(value)); }

}  // namespace

// Writes four records (the settings heading and line, then the result heading and line) and, only
// when print_assemblages is "yes", the rank table followed by one blank record.
void write_column_results(AbundanceState& state, records::RunIo& io) {
  // The layouts are static, so each is parsed once on the first call and reused for every later
  // column.
  static const records::Layout settings_heading =
      records::parse_layout("(A3,TR1,A9,TR1,A18,TR1,4(A9,TR1),2(A13,TR1),4(A9,TR1))");
  static const records::Layout settings_line = records::parse_layout(
      "(I3,TR1,I9,TR1,F18.0,TR1,F9.0,TR1,I9,TR1,I9,TR1,A9,TR1,F13.4,TR1,F13.4,TR1,F9.4,TR1,F9.4,TR1,2(A9,TR1))");
  static const records::Layout result_heading = records::parse_layout("(14(A,TR1))");
  static const records::Layout result_line = records::parse_layout(
      "(F12.5,TR1,F15.5,TR1,F7.5,TR1,F14.5,TR2,F9.4,TR2,F9.3,TR2,I9,TR3,F9.3,TR1,2(F9.5,TR1),I9,TR1,F9.7,TR1,I9,TR1,"
      "F9.7)");
  static const records::Layout table_heading =
      records::parse_layout("(A,TR10,A,TR9,A,TR3,F4.2,A,TR1,A,TR2,A,TR11,A,TR1,A,TR9,A)");
  static const records::Layout table_row =
      records::parse_layout("(3(F18.16,TR1),2(I12,TR1),F18.6,TR1,F12.3,TR1,F18.6)");

  WorkTables& tables = state.tables;
  const ModelCatalogueArgs& args = state.catalogue;
  const FitStatistics& stats = state.statistics;
  // Fit run k picks the row of the run and misfit tables for the result line, and it bounds which
  // rank rows of the table carry run fields.
  const std::int32_t k = state.fit_run;
  records::OutputChannel& out = io.results;

  records::fixed_write(out, settings_heading,
                       {"Col", "Species", "Density", "SampSize", "Runs", "RepM", "Model    ", "Const z", "Const X",
                        "Const Y", "TruncFa", "Modus    ", "CorrMod  "});
  const std::string modus = text::text_assign("s", 9);
  records::fixed_write(out, settings_line,
                       {state.current_column, state.max_species, state.max_density_difference, state.sample_size,
                        state.settings.model_replicates, state.settings.fit_replicates,
                        std::string_view(args.model_code), args.const_z, args.const_x, state.const_y,
                        state.truncation_fraction, std::string_view(modus),
                        std::string_view(state.settings.correction_mode)});
  records::fixed_write(out, result_heading,
                       {"Testvariable", "Testvar Octaves", "FR<conf", "Rel.Sum R>conf", "Chi2confid", "   p-value",
                        "KolmogSmir ", "   p-value", " 50%Slope", "50%Interc", "   15%Spe", "   15%Pro", " 15%SpeZM",
                        " 15%ProZM"});
  // The tail count and its binomial probability fill both the 15% columns and the 15% ZM columns,
  // so those two pairs always hold the same values.
  const auto tail = static_cast<std::int32_t>(stats.tail_count);
  records::fixed_write(out, result_line,
                       {tables.run(k, 1), tables.misfit(k), stats.inside_fraction, stats.outside_limit_sum,
                        args.chi2_value, args.chi2_level, rounded(static_cast<double>(args.sign_count)),
                        args.sign_level, stats.observed_slope, stats.observed_intercept, tail,
                        stats.binomial_tail_probability, tail, stats.binomial_tail_probability});

  // Without "yes" the block ends here, with neither the table nor the blank closing record.
  if (!text::text_equal(state.settings.print_assemblages, "yes")) return;
  // A confidence level of exactly 0 falls back to the confidence factor, which is then printed in
  // the F4.2 heading field.
  const float confidence = args.conf_level == 0.0f ? args.conf_factor : args.conf_level;
  records::fixed_write(out, table_heading,
                       {"*", "Testcom", "Fitted Com", confidence, " Conf. Limit", "Oct. Testcom", "Oct. Fitted",
                        "Testvar.", "Testvar Oct.", "Constant z"});
  // One row per observed rank; the last three fields are those of fit run i,
  // 0 past the column's last run.
  for (std::int32_t i = 1; i <= state.observed_species; ++i) {
    const bool run_made = i <= k;
    // Columns 4 of the run and rank tables are rounded to whole numbers for the two I12 fields.
    records::fixed_write(out, table_row,
                         {tables.rank(i, 1), tables.rank(i, 2), tables.work(i), rounded(tables.run(i, 4)),
                          rounded(tables.rank(i, 4)), run_made ? tables.run(i, 1) : 0.0,
                          run_made ? tables.misfit(i) : 0.0, run_made ? tables.run(i, 2) : 0.0});
  }
  // A blank record closes the table before the next column's block.
  records::list_write(out, {std::string_view(" ")});
}

void end_of_column(AbundanceState& state) { release_work_arrays(state.tables); }

int end_of_analysis(AbundanceState& state, records::RunIo& io) {
  // The elapsed time is reported before the pause, so the time spent waiting for Enter is not
  // counted.
  services::report_run_time(io, state.model_start_seconds);
  services::pause_for_enter(io);
  return 0;
}

}  // namespace tavaspir::abundance
