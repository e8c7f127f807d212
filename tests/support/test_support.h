// Test helpers: scripted whole runs in a scratch directory with a fixed clock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "services/platform.h"

namespace tavaspir::testing {

// A fresh empty directory under the system temp folder, removed by the destructor.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;  // whole file, bytes as stored
  bool exists(const std::string& name) const;
};

struct RunResult {
  int exit_status = 0;
  std::string out;  // console transcript (standard output)
  std::string err;  // standard error
};

// Runs the program in-process in `dir` with `input` as console input and a fixed
// clock: time of day `time_of_day` ("hhmmss.mmm"), the epoch seconds and the
// milliseconds since start that seed the generators.
RunResult run_scripted(const ScratchDir& dir, const std::string& input,
                       const std::string& time_of_day = "120000.000",
                       std::int64_t epoch_seconds = 1700000000, std::int64_t millis = 0);

// The same with a clock of the caller's (for example one whose time of day moves on).
RunResult run_scripted(const ScratchDir& dir, const std::string& input, const Clock& clock);

// A clock whose time of day answers the given texts in turn, the last one from then
// on; the seeding values are fixed.
Clock stepping_clock(std::vector<std::string> times_of_day, std::int64_t epoch_seconds = 1700000000,
                     std::int64_t millis = 0);

// Runs build/tavaspir as a process in `dir`, feeding `input` on standard input.
// The elapsed-time report in `out` reads "0hh  0min  0sec" whatever the wall clock
// gave, so transcripts compare exactly on a slow machine too.
RunResult run_binary(const ScratchDir& dir, const std::string& input);

// The same with the program's working folder `working` (relative to `dir`) and its
// standard output sent to `standard_output` (relative to `dir`, or an absolute path
// such as /dev/full; `out` then holds what the file holds afterwards, if it is in `dir`).
RunResult run_binary(const ScratchDir& dir, const std::string& input, const std::string& working,
                     const std::string& standard_output);

// Reads a file of the source tree (relative to the repository root).
std::string read_source_file(const std::string& relative);

}  // namespace tavaspir::testing
