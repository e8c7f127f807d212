// Fixed numbers of the program that carry a meaning, in one place.
#pragma once
#include <cstdint>

namespace tavaspir::constants {

inline constexpr std::int32_t line_length = 650;          // columns of a data line that are read
inline constexpr std::int32_t max_line_fields = 300;      // values a data line may hold
inline constexpr std::int32_t field_text_length = 50;     // characters of one data value that are converted
inline constexpr std::int32_t free_record_length = 80;    // length of a free-format output record
inline constexpr std::int32_t default_replicates = 1000;  // replicates of the null-model tests
inline constexpr std::int32_t default_swaps = 1000;       // exchanges per replicate of the overlap tests
inline constexpr float no_abundance_unit = 1.0e8f;        // abundance unit of a matrix without small cells
inline constexpr std::int32_t max_swap_tries = 10'000'000;  // tries per replicate of the variance test's moves
// Cell visits the variance test spends, after a replicate of the sum-of-squares
// reduction that ended at the try cap, on the search for a move that could still be
// accepted (a small part of the cost of the capped replicate).
inline constexpr std::int64_t reduction_search_budget = 4'000'000;
inline constexpr std::int32_t max_failed_draws = 10'000'000;  // bound of the model generators' redraw loops
// Most sub-steps one replicate of the random walk may take (its rounded ceilings
// summed over species and steps): a replicate at the limit walks for seconds.
inline constexpr double random_walk_sub_step_limit = 50'000'000.0;

}  // namespace tavaspir::constants
