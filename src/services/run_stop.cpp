// The input-output error stop: one line naming the error and the channel, and an
// exit status that keeps every error number this program meets distinct.
#include "services/run_stop.h"

#include <string>

namespace tavaspir {

namespace {

struct IoErrorName {
  int number;
  std::string_view name;
};

// The input-output errors the program can meet and what their message names.
constexpr IoErrorName io_error_names[] = {
    {io_error::end_of_file, "end of file during read"},
    {io_error::permission_denied, "permission to access the file denied"},
    {io_error::open_failure, "failure to open the file"},
    {io_error::write_failure, "error during write"},
    {io_error::out_of_memory, "insufficient memory"},
    {io_error::syntax_error, "syntax error in free-format input"},
    {io_error::conversion_error, "input conversion error"},
    {io_error::bad_count, "wrong value of a count taken at output time"},
    {io_error::zero_to_negative_power, "zero raised to a negative power"},
};

std::string_view io_error_name(int error_number) {
  for (const IoErrorName& entry : io_error_names) {
    if (entry.number == error_number) return entry.name;
  }
  return "input-output error";
}

}  // namespace

int io_stop_exit_status(int error_number) {
  // The status is 0xC0000000 + number as a 32-bit value; a process status keeps
  // its low 8 bits. A number whose low byte is zero would read as success, so
  // such a number ends with 255 instead (none of the program's numbers does).
  const std::uint32_t full = 0xC0000000u + static_cast<std::uint32_t>(error_number);
  const int status = static_cast<int>(full & 0xFFu);
  return status == 0 ? 255 : status;
}

RunStop io_stop(int error_number, std::string_view channel, std::string_view reason) {
  std::string message = "Input-output error ";
  message += std::to_string(error_number);
  message += ": ";
  message += io_error_name(error_number);
  if (channel == "console") {
    message += ", on the console";
  } else if (!channel.empty()) {
    message += ", file ";
    message += channel;
  }
  if (!reason.empty()) {
    message += ": ";
    message += reason;
  }
  return RunStop{io_stop_exit_status(error_number), message};
}

void io_error_stop(int error_number, std::string_view channel) { throw io_stop(error_number, channel); }

void end_run(int exit_status) { throw RunStop{exit_status, std::string()}; }

}  // namespace tavaspir
