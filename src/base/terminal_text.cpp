/*
 * Walks the text one UTF-8 sequence at a time, replacing control characters with visible escapes
 * and copying the rest. Every branch moves on by at least one byte, so broken input cannot stall
 * the loop.
 */
#include "base/terminal_text.h"

#include "base/utf8.h"

#include <cstdint>
#include <cstdio>

namespace cull::base {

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
        // A stray 0x9B becomes \x9B, while a stray 0xE9 is copied as it is.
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

}  // namespace cull::base
