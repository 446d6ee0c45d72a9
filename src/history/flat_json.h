#pragma once
// A one-level JSON object read into its members without building a
// document: the journal's lines are read by the tens of thousands before a
// scan is shown, and a general parser spends most of its time on
// allocations this shape does not need.
//
// Texts are unescaped (\uXXXX with surrogate pairs included) and must be
// well-formed UTF-8; whole numbers are kept exactly. Pure functions, any
// thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cull::history {

struct FlatValue {
    enum class Kind {
        text,
        whole,  // an integer within 64 bits (see `negative`)
        other,  // a real, true, false, null, or a whole number beyond 64 bits
    };
    Kind kind = Kind::other;
    std::string_view raw;         // a text without escapes, as it stands in the line
    std::string unescaped;        // a text with escapes, unescaped
    bool escaped = false;
    bool negative = false;        // for whole: the value is -magnitude
    std::uint64_t magnitude = 0;  // for whole

    std::string_view text() const { return escaped ? std::string_view(unescaped) : raw; }
};

struct FlatMember {
    std::string_view key;  // points into the line
    FlatValue value;
};

// The members of `line` in order into `members` (emptied first; pass the
// same vector again to keep its room), or false when it is not one JSON
// object (white space around it allowed) whose values are all texts or
// scalars and whose keys have no escapes. A line holding a nested object or
// array is refused too: the caller may hand such a line to a general
// parser. The views point into `line`: it must outlive their use.
bool parse_flat_object(std::string_view line, std::vector<FlatMember>& members);

}  // namespace cull::history
