#pragma once
// Well-formed UTF-8: the one checker every room uses (file names in the
// history, names shown on a terminal). Overlong forms, UTF-16 surrogates and
// anything above U+10FFFF are invalid. Pure functions; any thread.
#include <cstddef>
#include <string_view>

namespace cull::base {

// Length of the valid UTF-8 sequence that starts at byte `i` of `s`, or 0
// when none starts there.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// True when the whole of `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace cull::base
