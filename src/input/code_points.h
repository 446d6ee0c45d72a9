#pragma once
// File names as Unicode text.
//
// On Linux a file name is a string of bytes that need not be valid UTF-8.
// Such names must still be listed and sorted, so the bytes are read as UTF-8
// and every byte of an ill-formed sequence becomes the lone code point
// U+DC80 + (byte - 0x80) (the "surrogate escape" convention). The mapping is
// total, keeps different names apart, and leaves valid UTF-8 as it is.
// Pure function; any thread.
#include <string>
#include <string_view>

namespace cull::input {

std::u32string code_points_of(std::string_view utf8_bytes);

}  // namespace cull::input
