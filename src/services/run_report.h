// The end of every run: the elapsed-time report and the pause for Enter.
#pragma once
#include <cstdint>

#include "services/records.h"

namespace tavaspir::services {

// Seconds since midnight of the clock's current time of day text ("hhmmss.mmm").
std::int32_t clock_seconds_of_day(const Clock& clock);

// Writes "Runtime of program: " with hours, minutes and seconds since `start_seconds`
// (a run across midnight is counted across midnight).
void report_run_time(records::RunIo& io, std::int32_t start_seconds);

// "Press Enter to continue" until an empty line is read; returns at end of input.
void pause_for_enter(records::RunIo& io);

// The end of a run on bad data, after its message: the elapsed-time report, the
// pause, then exit status 1, so scripts can tell a failed run.
[[noreturn]] void end_run_on_bad_data(records::RunIo& io, std::int32_t start_seconds);

}  // namespace tavaspir::services
