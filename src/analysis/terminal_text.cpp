/*
 * Makes text printable on a terminal by replacing control characters with visible escapes while
 * keeping valid UTF-8 intact. terminal_safe walks the bytes, handles ASCII controls first, then
 * asks utf8_sequence_length whether a whole character starts there and how far to advance.
 */
#include "analysis/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace cull::analysis {

// Returns 0 for a stray, truncated or malformed sequence; i must be below s.size(). E2 82 AC
// decodes to 0x20AC, which is at least 0x800, so the result is 3.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    std::size_t len = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

namespace {

void append_hex(std::string& out, const char* form, unsigned value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, form, value);
    out += buf;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            switch (b) {
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case 0x1B: out += "\\e"; break;
                default: append_hex(out, "\\x%02X", b);
            }
            ++i;
            continue;
        }
        const std::size_t len = utf8_sequence_length(text, i);
        // Advancing a single byte lets the next one be examined by itself, so an escape byte after
        // a broken lead byte is still replaced.
        if (len == 0) {
            if (b >= 0x80 && b <= 0x9F)
                append_hex(out, "\\x%02X", b);
            else
                out += text[i];
            ++i;
            continue;
        }
        // U+0080-U+009F: C2 80 to C2 9F.
        if (len == 2 && b == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F) {
            append_hex(out, "\\u%04X", static_cast<std::uint8_t>(text[i + 1]));
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace cull::analysis
