// The executable: the real console, clock and working directory, one run.
#include <filesystem>
#include <iostream>

#include "driver/main_program.h"

int main() {
  std::ios::sync_with_stdio(false);
  tavaspir::Platform platform;
  platform.console_in = &std::cin;
  platform.console_out = &std::cout;
  platform.console_err = &std::cerr;
  platform.clock = tavaspir::system_clock();
  platform.working_dir = std::filesystem::current_path();
  return tavaspir::driver::main_program(platform);
}
