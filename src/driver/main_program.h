// One whole run of the program: banner, data file and orientation dialogue, load,
// totals, the menu and the chosen analysis, the elapsed-time report and the pause.
#pragma once
#include "services/platform.h"

namespace tavaspir::driver {

// Runs the program once on the given platform; returns the exit status. Every stop
// (input-output error, math error, bad data) ends here: its message goes to the
// platform's standard error and all files are closed.
int main_program(const Platform& platform);

}  // namespace tavaspir::driver
