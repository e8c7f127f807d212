// A run's channels on string streams, for unit tests and benchmarks: console input
// from a string, console output, standard error and the results channel
// ("Output.txt", CR LF) into strings, with a fixed clock.
#pragma once
#include <filesystem>
#include <sstream>
#include <string>

#include "services/platform.h"
#include "services/records.h"

namespace tavaspir::testing {

struct MemoryIo {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  std::ostringstream results;
  records::RunIo io;

  explicit MemoryIo(const std::string& input = "",
                    const std::filesystem::path& dir = std::filesystem::temp_directory_path())
      : in(input) {
    Platform platform;
    platform.console_in = &in;
    platform.console_out = &out;
    platform.console_err = &err;
    platform.clock = fixed_clock("120000.000", 1700000000, 0);
    platform.working_dir = dir;
    io = records::make_run_io(platform);
    io.results.stream = &results;
    io.results.name = "Output.txt";
    io.results.crlf = true;
  }
  MemoryIo(const MemoryIo&) = delete;
  MemoryIo& operator=(const MemoryIo&) = delete;

  // Empties the captured output (benchmarks that write many tables).
  void drain() {
    out.str("");
    results.str("");
  }
};

}  // namespace tavaspir::testing
