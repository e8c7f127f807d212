// The input-output error stop and the platform clocks.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>

#include "services/platform.h"
#include "services/run_stop.h"

namespace tavaspir {
namespace {

// Adding 0xC0000000 leaves the low byte unchanged, so small numbers map to themselves. For 696 =
// 0x2B8 the low byte is 0xB8, which is 184.
TEST(IoErrorStop, ExitStatuses) {
  // The low 8 bits of 0xC0000000 + number.
  struct Case {
    int number;
    int status;
  };
  const Case cases[] = {{24, 24}, {9, 9}, {30, 30}, {38, 38}, {41, 41}, {59, 59}, {64, 64}, {68, 68}, {696, 184}};
  for (const Case& c : cases) EXPECT_EQ(io_stop_exit_status(c.number), c.status) << c.number;
  // For 256 the low byte alone would be 0, so this checks that the result is never mapped to a
  // success status.
  EXPECT_NE(io_stop_exit_status(256), 0);  // never success
}

TEST(IoErrorStop, MessageNamesErrorAndChannel) {
  struct Case {
    int number;
    const char* channel;
    const char* name;  // a part of the message
  };
  const Case cases[] = {
      {24, "console", "end of file"},
      {9, "Output.txt", "permission"},
      {30, "Output.txt", "failure to open"},
      {38, "Assemblagex.txt", "error during write"},
      {41, "", "insufficient memory"},
      {59, "console", "syntax error"},
      {64, "console", "input conversion error"},
      {68, "", "count taken at output time"},
  };
  // Each number must throw RunStop. Its one-line message carries the number, the error name and
  // the channel, and its status matches io_stop_exit_status.
  for (const Case& c : cases) {
    try {
      io_error_stop(c.number, c.channel);
      // Reaching this line means io_error_stop returned instead of throwing.
      ADD_FAILURE() << c.number << ": no stop";
    } catch (const RunStop& stop) {
      EXPECT_EQ(stop.exit_status, io_stop_exit_status(c.number));
      EXPECT_NE(stop.message.find(std::to_string(c.number)), std::string::npos) << stop.message;
      EXPECT_NE(stop.message.find(c.name), std::string::npos) << stop.message;
      EXPECT_NE(stop.message.find(c.channel), std::string::npos) << stop.message;
      EXPECT_EQ(stop.message.find('\n'), std::string::npos) << "one line: " << stop.message;
    }
  }
}

// The system's reason goes after a final colon. A file channel is written as "file X", and
// "console" is written as "on the console". With no reason given, the line ends at the channel.
TEST(IoErrorStop, TheSystemsReasonEndsTheLine) {
  EXPECT_EQ(io_stop(io_error::write_failure, "Output.txt", "No space left on device").message,
            "Input-output error 38: error during write, file Output.txt: No space left on device");
  EXPECT_EQ(io_stop(io_error::write_failure, "console", "Broken pipe").message,
            "Input-output error 38: error during write, on the console: Broken pipe");
  EXPECT_EQ(io_stop(io_error::open_failure, "Output.txt").message,
            "Input-output error 30: failure to open the file, file Output.txt");
}

// A normal end also unwinds with RunStop, carrying status 0 and an empty message.
TEST(IoErrorStop, EndRunCarriesOnlyTheStatus) {
  try {
    end_run(0);
    FAIL() << "no stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_status, 0);
    EXPECT_TRUE(stop.message.empty());
  }
}

// A process ending with the stop's status, as the top level does, is seen by the
// parent with the status narrowed to 8 bits.
TEST(IoErrorStopDeathTest, ProcessStatus) {
  // The child process has to exit with the narrowed status, so 696 is seen by the parent as 184.
  for (const int number : {24, 696}) {
    EXPECT_EXIT(
        {
          try {
            io_error_stop(number, "console");
          } catch (const RunStop& stop) {
            // std::_Exit ends the process at once, without running destructors or atexit handlers.
            std::_Exit(stop.exit_status);
          }
        },
        ::testing::ExitedWithCode(number == 696 ? 184 : 24), "");
  }
}

TEST(SystemClock, Values) {
  const Clock clock = system_clock();
  const std::string text = clock.time_of_day();
  // The time of day is ten characters, HHMMSS.mmm, with the dot at index 6.
  ASSERT_EQ(text.size(), 10u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 6) {
      EXPECT_EQ(text[i], '.');
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
    }
  }
  EXPECT_LT(std::stoi(text.substr(0, 2)), 24);
  EXPECT_LT(std::stoi(text.substr(2, 2)), 60);
  // Seconds may reach 60 to allow for a leap second.
  EXPECT_LT(std::stoi(text.substr(4, 2)), 61);
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(std::abs(clock.seconds_since_epoch() - now), 2);
  const std::int64_t first = clock.millis_since_start();
  EXPECT_GE(first, 0);
  // A new clock's count is not below the earlier one, which shows that all clocks measure from one
  // start point.
  EXPECT_GE(system_clock().millis_since_start(), first);  // one start point for every clock
}

TEST(FixedClock, Values) {
  const Clock clock = fixed_clock("235950.125", 1700000000, 42);
  EXPECT_EQ(clock.time_of_day(), "235950.125");
  EXPECT_EQ(clock.seconds_since_epoch(), 1700000000);
  EXPECT_EQ(clock.millis_since_start(), 42);
  // Reading the value a second time gives the same 42, so the fixed clock does not advance.
  EXPECT_EQ(clock.millis_since_start(), 42);
}

}  // namespace
}  // namespace tavaspir
