// The driver's questions on their own: the species pool read from columns 1-5, and
// the orientation answers that are taken or asked again.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "driver/dialogue.h"
#include "services/run_stop.h"

namespace tavaspir::driver {
namespace {

// Gives the driver an in-memory console: the input string feeds the answers, the prompts land in
// out, and the clock is fixed. The platform gets the addresses of these member streams, so io is
// only used while this Console exists.
struct Console {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  records::RunIo io;
  explicit Console(const std::string& input) : in(input) {
    Platform platform;
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    platform.clock = fixed_clock("120000.000", 0, 0);
    io = records::make_run_io(platform);
  }
};

// Only columns 1 to 5 of the answer count, blanks inside them are skipped and the sign is kept. So
// "123456" gives 12345, "1 2" gives 12 and "-3" stays -3. A blank line or 0 takes the default,
// here the 25 present species.
TEST(AskSpeciesPool, FirstFiveColumns) {
  SharedScalars shared;
  shared.present_species_count = 25;
  struct Case {
    const char* input;
    std::int32_t pool;
  };
  const Case cases[] = {
      {"12\n", 12}, {"   12\n", 12},   {"\n", 25},       {"0\n", 25},  {"123456\n", 12345},
      {"-3\n", -3}, {"1 2\n", 12},     {"7    junk\n", 7}, {"", -1},
  };
  for (const Case& c : cases) {
    Console console(c.input);
    // Stays empty unless the call throws RunStop, so the test can tell a returned pool from a
    // stopped run.
    std::optional<int> stop_status;
    std::int32_t pool = 0;
    try {
      pool = ask_species_pool(console.io, shared);
    } catch (const RunStop& stop) {
      stop_status = stop.exit_status;
    }
    // The prompt: one blank, the text of 32 characters, then 25 in 12 columns.
    EXPECT_EQ(console.out.str(), " Size of species pool?, Default=           25\n") << c.input;
    // A pool of -1 in the table marks the empty input: with no line to read, the run stops with
    // status 24.
    if (c.pool == -1) {
      EXPECT_EQ(stop_status, 24) << "end of input";
    } else {
      EXPECT_FALSE(stop_status) << c.input;
      EXPECT_EQ(pool, c.pool) << c.input;
    }
  }
}

// A letter inside the first five columns is not skipped like a blank: the run stops with status
// 64.
TEST(AskSpeciesPool, LettersStopTheRun) {
  SharedScalars shared;
  Console console("1x\n");
  try {
    ask_species_pool(console.io, shared);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, 64);
  }
}

// Only a lowercase r or c in column 1 is taken, and the answer is the first ten columns padded
// with blanks. Text after them is ignored, and a trailing CR does not count against the answer.
// "R", " c", "rows" and the blank line are each refused, so the fourth case asks five times before
// "r" is taken.
TEST(AskOrientation, ExactlyROrCInTenColumns) {
  const std::string prompt = " Species in rows (r) or columns (c)?\n";
  struct Case {
    const char* input;
    const char* answer;
    int prompts;
  };
  const Case cases[] = {
      {"r\n", "r         ", 1},
      {"c\n", "c         ", 1},
      {"c         more text\n", "c         ", 1},
      {"R\n c\nrows\n\nr\n", "r         ", 5},
      {"c\r\n", "c         ", 1},
  };
  for (const Case& c : cases) {
    Console console(c.input);
    EXPECT_EQ(ask_orientation(console.io), c.answer) << c.input;
    std::string expected;
    // Each asking prints the prompt once, so the transcript is the prompt repeated once per answer
    // read.
    for (int i = 0; i < c.prompts; ++i) expected += prompt;
    EXPECT_EQ(console.out.str(), expected) << c.input;
  }
}

}  // namespace
}  // namespace tavaspir::driver
