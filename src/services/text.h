// Fixed-length texts: blank-padded, never terminated, compared blank-padded.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tavaspir::text {

// Equality after blank-padding the shorter operand ("r" equals "r         ").
bool text_equal(std::string_view a, std::string_view b);

// A text of exactly `length` characters: `source` cut or blank-padded.
std::string text_assign(std::string_view source, std::size_t length);

// Length without trailing blanks.
std::size_t trimmed_length(std::string_view value);

}  // namespace tavaspir::text
