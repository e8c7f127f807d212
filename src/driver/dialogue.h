// The driver's console dialogue: the banner, the data-file and orientation
// questions (asked again until answered), the analysis menu (asked once) and the
// species-pool question. The end of console input at any question ends the run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/data_matrix.h"
#include "services/records.h"

namespace tavaspir::driver {

inline constexpr std::size_t answer_length = 10;  // orientation and menu answers

// The ten-line start-up banner.
void print_banner(records::RunIo& io);

// Asks for the data file until one opens in the working directory (io.data_file)
// that is not the existing results file `results_name`, which the run is about to
// create afresh: that file is refused with a message, so the results never
// replace the data.
void ask_data_file(records::RunIo& io, std::string_view results_name);

// Asks "r" or "c" until one is typed; returns the 10-character answer.
std::string ask_orientation(records::RunIo& io);

// Shows the menu and reads one free-format text item into `test_choice`
// (10 characters; left unchanged when the answer is a slash).
void ask_test_choice(records::RunIo& io, std::string& test_choice);

// The species pool of the species-overlap test, from columns 1-5 of one line;
// 0 (an empty line) selects the species present in the matrix.
std::int32_t ask_species_pool(records::RunIo& io, const SharedScalars& shared);

}  // namespace tavaspir::driver
