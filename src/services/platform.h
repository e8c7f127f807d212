// The thin layer over the platform: console streams, clock, working directory and
// the identity of files. main.cpp builds the real ones; tests build scripted ones
// with a fixed clock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>

namespace tavaspir {

struct Clock {
  // Local time of day as 10 characters "hhmmss.mmm".
  std::function<std::string()> time_of_day;
  // Seconds since 1970-01-01 00:00 UTC (truncated to 32 bits by the caller).
  std::function<std::int64_t()> seconds_since_epoch;
  // Milliseconds elapsed since the program started (steady wall clock).
  std::function<std::int64_t()> millis_since_start;
};

// The real clock; its start point is the first call of this function.
Clock system_clock();

// A clock that always answers the given values.
Clock fixed_clock(std::string time_of_day, std::int64_t seconds_since_epoch, std::int64_t millis_since_start);

struct Platform {
  std::istream* console_in = nullptr;
  std::ostream* console_out = nullptr;
  std::ostream* console_err = nullptr;
  Clock clock;
  std::filesystem::path working_dir;  // where results files are created and data files are looked up
  bool console_is_terminal = false;   // console output goes to a terminal: each record is shown at once
};

// True when both paths name one existing file (the same device and inode), so that
// a hard link, a symbolic link or another spelling of a name is the same file; false
// when either path names no file.
bool same_file(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace tavaspir
