#include "base/terminal_text.h"

#include <gtest/gtest.h>

namespace cull::base {
namespace {

TEST(TerminalSafe, EscapesEveryControlCharacterAndKeepsTheRest) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"IMG_0001.jpg", "IMG_0001.jpg"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.jpg", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.jpg"},
        {"back\\slash.jpg", "back\\slash.jpg"},
        // Clear screen, retitle the terminal (OSC ... BEL), carriage return.
        {"\x1b[2J\x1b[H.jpg", "\\e[2J\\e[H.jpg"},
        {"\x1b]0;owned\x07.jpg", "\\e]0;owned\\x07.jpg"},
        {"a\rb\nc\td", "a\\rb\\nc\\td"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7F", "del\\x7F"},
        // C1 controls written in UTF-8 (CSI U+009B, NEL U+0085); U+00A0 is not one.
        {"\xC2\x9B" "2J", "\\u009B2J"},
        {"\xC2\x85|\xC2\xA0", "\\u0085|\xC2\xA0"},
        // Bytes that are not UTF-8: 0x80-0x9F could act as C1 controls on an
        // 8-bit terminal, other stray bytes (Latin-1 names) stay.
        {"\x9B" "2J", "\\x9B2J"},
        {"caf\xE9.jpg", "caf\xE9.jpg"},
        {"\xE6\xA5", "\xE6\xA5"},    // a cut-off sequence
        {"\xE6\x97", "\xE6\\x97"},  // ... whose stray byte could be a C1 control
        {"\xC0\x9B", "\xC0\\x9B"},  // overlong form, not a C1 control
    };
    for (const Case& c : cases) EXPECT_EQ(terminal_safe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace cull::base
