#pragma once
// The natural sort key of a file name: "IMG_2.jpg" before "IMG_10.jpg".
//
// The key alternates text and number pieces, always starting and ending with
// a text piece (empty when the name starts or ends with a digit). A digit is
// any Unicode decimal digit (general category Nd), so full-width and
// Arabic-Indic digits count; a number piece holds the run's value exactly,
// at any length. Text pieces are lower-cased with the full Unicode mapping
// and compared code point by code point. Names that are not valid UTF-8 are
// read through `code_points_of`, so their stray bytes become text.
// Pure functions; any thread.
#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace cull::input {

struct NaturalKeyPiece {
    bool is_number = false;
    std::u32string text;  // text piece: the lower-cased code points
    std::string number;   // number piece: the value in ASCII digits, no leading zeros ("0" for zero)

    friend bool operator==(const NaturalKeyPiece&, const NaturalKeyPiece&) = default;
};

struct NaturalKey {
    std::vector<NaturalKeyPiece> pieces;

    friend bool operator==(const NaturalKey&, const NaturalKey&) = default;
    // Piece by piece; numbers by value, text by code point; a key that is a
    // prefix of the other comes first.
    friend std::strong_ordering operator<=>(const NaturalKey& a, const NaturalKey& b);
};

// `name` is the file name's bytes (UTF-8 where valid).
NaturalKey natural_key(std::string_view name);

}  // namespace cull::input
