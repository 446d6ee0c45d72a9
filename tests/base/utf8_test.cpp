#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace cull::base {
namespace {

TEST(Utf8, CheckFollowsTheStandardForms) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xe2\x98\x85", true},          // ★
        {"\xf0\x9f\x93\xb7", true},      // 📷
        {"\xc3\xa4", true},              // ä
        {"\xc3", false},                 // cut short
        {"\xc0\xaf", false},             // overlong "/"
        {"\xe0\x80\xaf", false},         // overlong "/"
        {"\xed\xa0\x80", false},         // UTF-16 surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\x80", false},                 // stray continuation byte
        {"\xe2\x98x", false},            // bad continuation byte
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace cull::base
