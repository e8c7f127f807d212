// The elapsed-time report and the pause at the end of a run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "services/platform.h"
#include "services/records.h"
#include "services/run_report.h"

namespace tavaspir::services {
namespace {

// Test console that feeds the string input to the run and collects stdout and stderr in memory.
// The streams are declared before io, so they already exist when make_run_io takes their addresses
// in the constructor.
struct Console {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  records::RunIo io;
  Console(const std::string& input, const std::string& time_of_day) : in(input) {
    Platform platform;
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    // The clock is fixed at the given HHMMSS.mmm text, so every test sees one known time of day.
    platform.clock = fixed_clock(time_of_day, 0, 0);
    io = records::make_run_io(platform);
  }
};

TEST(ClockSecondsOfDay, ReadsHoursMinutesSeconds) {
  EXPECT_EQ(clock_seconds_of_day(fixed_clock("000000.000", 0, 0)), 0);
  EXPECT_EQ(clock_seconds_of_day(fixed_clock("235959.999", 0, 0)), 86399);
  // Milliseconds are dropped. 120530.250 gives 12*3600 + 5*60 + 30 = 43530.
  EXPECT_EQ(clock_seconds_of_day(fixed_clock("120530.250", 0, 0)), 12 * 3600 + 5 * 60 + 30);
}

TEST(ReportRunTime, Lines) {
  struct Case {
    const char* now;
    std::int32_t start;
    const char* line;
  };
  // The start is in seconds of the day. For 120512.000 from 43200: 43512 - 43200 = 312 seconds,
  // which is 0hh 5min 12sec. Across midnight, 10 - 86390 comes out as 20. A time before the start,
  // 115959 from 43200, comes out as 86399, which is 23hh 59min 59sec.
  const Case cases[] = {
      {"120512.000", 12 * 3600, "Runtime of program:   0hh  5min 12sec\n"},      // 312 seconds
      {"150205.500", 12 * 3600, "Runtime of program:   3hh  2min  5sec\n"},
      {"120000.000", 12 * 3600, "Runtime of program:   0hh  0min  0sec\n"},
      {"000010.000", 23 * 3600 + 59 * 60 + 50, "Runtime of program:   0hh  0min 20sec\n"},  // midnight
      {"115959.000", 12 * 3600, "Runtime of program:  23hh 59min 59sec\n"},
  };
  for (const Case& c : cases) {
    Console console("", c.now);
    report_run_time(console.io, c.start);
    EXPECT_EQ(console.out.str(), c.line) << c.now;
  }
}

TEST(PauseForEnter, PromptsUntilAnEmptyLine) {
  const std::string prompt = " Press Enter to continue\n";
  struct Case {
    const char* input;
    int prompts;
    const char* left;  // console input not consumed
  };
  // Every line that is not empty brings another prompt, and so does a line of only spaces. Reading
  // stops after the first empty line, so the rest of the input stays unread.
  const Case cases[] = {
      {"\n", 1, ""},
      {"\r\nrest\n", 1, "rest\n"},  // a trailing CR is not data
      {"x\n  \n\nrest\n", 3, "rest\n"},
      {"", 1, ""},                  // end of console input just returns
      {"abc", 2, ""},               // a last line without line end, then the end
  };
  for (const Case& c : cases) {
    Console console(c.input, "120000.000");
    pause_for_enter(console.io);
    std::string expected;
    for (int i = 0; i < c.prompts; ++i) expected += prompt;
    EXPECT_EQ(console.out.str(), expected) << c.input;
    std::string rest;
    // Reading up to a NUL character collects all of the unread console input.
    std::getline(console.in, rest, '\0');
    EXPECT_EQ(rest, c.left) << c.input;
  }
}

}  // namespace
}  // namespace tavaspir::services
