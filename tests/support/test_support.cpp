/*
 * Provides the test helpers: a per-process scratch folder whose files are written and read as raw
 * bytes, in-process runs of driver::main_program over string streams with an injected clock, and
 * runs of the built binary through the shell. For the binary, its standard streams go to files in
 * the scratch folder, which are read back afterwards. stepping_clock makes clocks whose time of
 * day moves on with each call.
 */
#include "support/test_support.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/main_program.h"

namespace tavaspir::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  // The counter is shared by every ScratchDir in the process, and the process id keeps names apart
  // across concurrent test processes. The loop retries while create_directory returns false
  // because the name already exists.
  static std::atomic<int> counter{0};
  const auto base = fs::temp_directory_path();
  for (;;) {
    path = base / ("tavaspir-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    if (fs::create_directory(path)) break;
  }
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ec;
  fs::remove_all(path, ec);
}

void ScratchDir::write(const std::string& name, const std::string& contents) const {
  std::ofstream out(path / name, std::ios::binary);
  out << contents;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path / name, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool ScratchDir::exists(const std::string& name) const { return fs::exists(path / name); }

RunResult run_scripted(const ScratchDir& dir, const std::string& input, const std::string& time_of_day,
                       std::int64_t epoch_seconds, std::int64_t millis) {
  return run_scripted(dir, input, fixed_clock(time_of_day, epoch_seconds, millis));
}

Clock stepping_clock(std::vector<std::string> times_of_day, std::int64_t epoch_seconds, std::int64_t millis) {
  // The time of day set here is replaced below unless the list is empty, in which case
  // "000000.000" stays.
  Clock clock = fixed_clock(times_of_day.empty() ? std::string("000000.000") : times_of_day.back(), epoch_seconds,
                            millis);
  if (times_of_day.empty()) return clock;
  // Shared pointers let every copy of the Clock share one list and one cursor, and they keep the
  // lambda copyable.
  auto times = std::make_shared<std::vector<std::string>>(std::move(times_of_day));
  auto next = std::make_shared<std::size_t>(0);
  clock.time_of_day = [times, next] {
    // The index is clamped to the last entry: with {"a","b"}, the calls give a, b, b, b and so on.
    const std::string& text = (*times)[std::min(*next, times->size() - 1)];
    ++*next;
    return text;
  };
  return clock;
}

RunResult run_scripted(const ScratchDir& dir, const std::string& input, const Clock& clock) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Platform platform;
  platform.console_in = &in;
  platform.console_out = &out;
  platform.console_err = &err;
  platform.clock = clock;
  platform.working_dir = dir.path;
  RunResult result;
  result.exit_status = driver::main_program(platform);
  result.out = out.str();
  result.err = err.str();
  return result;
}

namespace {

// The real binary reads the wall clock, so its elapsed-time report depends on the
// speed of the machine (a sanitizer build can take a second or more): the report is
// set to the zero time that an in-process run with a fixed clock prints.
std::string with_runtime_zeroed(std::string out) {
  static constexpr std::string_view label = "Runtime of program:";
  // Searching resumes after the label just found, so each label is replaced once even though the
  // replacement text starts with the same label.
  for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
    const std::size_t end = out.find('\n', at);
    // The length runs to the newline, which is kept, or to the end of the text.
    const std::size_t length = (end == std::string::npos ? out.size() : end) - at;
    out.replace(at, length, "Runtime of program:   0hh  0min  0sec");
  }
  return out;
}

}  // namespace

RunResult run_binary(const ScratchDir& dir, const std::string& input) {
  return run_binary(dir, input, ".", ".stdout");
}

RunResult run_binary(const ScratchDir& dir, const std::string& input, const std::string& working,
                     const std::string& standard_output) {
  dir.write(".stdin", input);
  const fs::path out_path = dir.path / standard_output;  // an absolute path stays as it is
  // The cd makes dir/working the program's working folder, and every stream is redirected to a
  // file.
  const std::string command = "cd '" + (dir.path / working).string() + "' && '" + std::string(TAVASPIR_BINARY) +
                              "' < '" + (dir.path / ".stdin").string() + "' > '" + out_path.string() + "' 2> '" +
                              (dir.path / ".stderr").string() + "'";
  const int raw = std::system(command.c_str());
  RunResult result;
  // The status is -1 when the shell did not exit normally, such as on death by a signal.
  result.exit_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const fs::path relative = out_path.lexically_relative(dir.path);
  // The output is read only when the file lies inside dir. For example, /dev/full gives
  // "../../dev/full", so out stays empty.
  if (!relative.empty() && *relative.begin() != "..") result.out = with_runtime_zeroed(dir.read(relative.string()));
  result.err = dir.read(".stderr");
  return result;
}

std::string read_source_file(const std::string& relative) {
  std::ifstream in(fs::path(TAVASPIR_SOURCE_DIR) / relative, std::ios::binary);
  // Throws rather than returning empty text, so a missing file cannot pass as an empty one.
  if (!in) throw std::runtime_error("missing source file " + relative);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace tavaspir::testing
