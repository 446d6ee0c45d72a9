/*
 * Decodes bytes to code points with ICU's U8_NEXT, escaping what is ill-formed.
 */
#include "input/code_points.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace cull::input {

std::u32string code_points_of(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past the sequence, at least one byte, and leaves c negative when it is
        // ill-formed; the bytes 61 FF 62 give U+0061, U+DCFF, U+0062.
        U8_NEXT(s, i, length, c);
        if (c >= 0) {
            out.push_back(static_cast<char32_t>(c));
            continue;
        }
        // Ill-formed: escape each byte of the rejected sequence on its own.
        for (std::int32_t k = start; k < i; ++k) out.push_back(static_cast<char32_t>(0xDC00 + s[k]));
    }
    return out;
}

}  // namespace cull::input
