// The executable: the real console, clock and working directory, one run.
#include <filesystem>
#include <iostream>

#include <unistd.h>

#include "driver/main_program.h"

int main() {
  std::ios::sync_with_stdio(false);
  tavaspir::Platform platform;
  platform.console_in = &std::cin;
  platform.console_out = &std::cout;
  platform.console_err = &std::cerr;
  platform.clock = tavaspir::system_clock();
  platform.working_dir = std::filesystem::current_path();
  // Decided once: on a terminal each console record is shown when it is complete;
  // into a pipe or a file the console stays block-buffered.
  platform.console_is_terminal = ::isatty(STDOUT_FILENO) != 0;
  return tavaspir::driver::main_program(platform);
}
