// The elapsed-time report and the pause that end every run.
#include "services/run_report.h"

#include <string>

#include "services/run_stop.h"
#include "services/text.h"

namespace tavaspir::services {

namespace {
constexpr std::int32_t seconds_per_day = 86400;
}

// The clock text is taken to 10 characters and only its first six are read, so milliseconds are
// dropped: "134502.250" gives 13 x 3600 + 45 x 60 + 2 = 49502.
std::int32_t clock_seconds_of_day(const Clock& clock) {
  // "hhmmss.mmm": hours, minutes and seconds read as two-digit fields.
  const std::string clock_text = text::text_assign(clock.time_of_day(), 10);
  const std::string_view view(clock_text);
  const std::int32_t hours = records::read_i2(view.substr(0, 2));
  const std::int32_t minutes = records::read_i2(view.substr(2, 2));
  const std::int32_t seconds = records::read_i2(view.substr(4, 2));
  return hours * 3600 + minutes * 60 + seconds;
}

void report_run_time(records::RunIo& io, std::int32_t start_seconds) {
  std::int32_t elapsed = clock_seconds_of_day(io.platform.clock) - start_seconds;
  // Starting at 86000 and reading 100 gives -85900, plus 86400 is 500 seconds.
  if (elapsed < 0) elapsed += seconds_per_day;  // the run went past midnight
  // An elapsed 3725 gives 1 hour, 62 - 60 = 2 minutes and 3725 - 120 - 3600 = 5 seconds.
  const std::int32_t hours = elapsed / 3600;
  const std::int32_t minutes = elapsed / 60 - 60 * hours;
  const std::int32_t seconds = elapsed - 60 * minutes - 3600 * hours;
  // Parsed once, on the first report.
  static const records::Layout layout = records::parse_layout("(A,I3,A,I3,A,I3,A)");
  records::fixed_write(io.console, layout,
                       {"Runtime of program: ", hours, "hh", minutes, "min", seconds, "sec"});
}

void pause_for_enter(records::RunIo& io) {
  std::string line;
  for (;;) {
    records::list_write(io.console, {std::string_view("Press Enter to continue")});
    // End of input also ends the pause, so the prompt does not repeat forever once input runs out.
    if (!records::read_console_line(io, line)) return;  // end of console input
    if (line.empty()) return;
  }
}

void end_run_on_bad_data(records::RunIo& io, std::int32_t start_seconds) {
  report_run_time(io, start_seconds);
  pause_for_enter(io);
  end_run(1);
}

}  // namespace tavaspir::services
