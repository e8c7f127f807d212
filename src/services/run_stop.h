// How a run ends early. Deep code never calls exit(): it throws RunStop, and only
// the top level (run_program) catches it, writes the message to standard error,
// closes the files and returns the exit status.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tavaspir {

struct RunStop {
  int exit_status = 0;   // status the process ends with
  std::string message;   // one line for standard error; empty writes nothing
};

// Error numbers of the input-output stop.
namespace io_error {
inline constexpr int end_of_file = 24;
inline constexpr int permission_denied = 9;
inline constexpr int open_failure = 30;
inline constexpr int write_failure = 38;
inline constexpr int out_of_memory = 41;
inline constexpr int syntax_error = 59;
inline constexpr int conversion_error = 64;
inline constexpr int bad_count = 68;
inline constexpr int zero_to_negative_power = 696;
}  // namespace io_error

// Exit status of an input-output stop: the low 8 bits of 0xC0000000 + number.
int io_stop_exit_status(int error_number);

// The input-output error stop; `channel` names the file or "console" (may be empty),
// `reason` is the system's account of the failure (may be empty).
RunStop io_stop(int error_number, std::string_view channel, std::string_view reason = {});

// Throws the input-output error stop.
[[noreturn]] void io_error_stop(int error_number, std::string_view channel);

// Ends the run without a message (after a report and pause already written).
[[noreturn]] void end_run(int exit_status);

}  // namespace tavaspir
