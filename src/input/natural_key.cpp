/*
 * Splits a name into runs of decimal digits and runs of everything else, turns each run into a
 * piece, and compares two keys piece by piece. `natural_key` begins in the text state and closes
 * with a text piece, so pieces at the same index of two keys built here are of the same kind; the
 * comparison relies on that. Keys can be equal for different names: "a07" and "A7" both give "a",
 * 7 and an empty text.
 */
#include "input/natural_key.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "input/code_points.h"

namespace cull::input {

namespace {

// Full Unicode lower-case mapping of one text run (a character may map to
// several, e.g. U+0130 to "i" + U+0307). Lone escape code points pass
// through unchanged.
std::u32string lower_case(const std::u32string& run) {
    std::u16string utf16;
    utf16.reserve(run.size());
    for (char32_t c : run) {
        if (c <= 0xFFFF) {
            utf16.push_back(static_cast<char16_t>(c));
        } else {
            utf16.push_back(static_cast<char16_t>(U16_LEAD(c)));
            utf16.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        }
    }
    // Lowering can lengthen the text, so a few spare units are added. If they are not enough, ICU
    // reports the length it needs and the second pass runs with a buffer of that size.
    std::u16string lowered(utf16.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strToLower(reinterpret_cast<UChar*>(lowered.data()),
                                       static_cast<int32_t>(lowered.size()),
                                       reinterpret_cast<const UChar*>(utf16.data()),
                                       static_cast<int32_t>(utf16.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lowered.assign(static_cast<std::size_t>(n) + 1, u'\0');
            continue;
        }
        // Only real errors count here; ICU warnings pass. On an error the run is kept in its
        // original case, so a key is still produced.
        if (U_FAILURE(status)) return run;
        lowered.resize(static_cast<std::size_t>(n));
        break;
    }
    std::u32string out;
    out.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        UChar32 c = 0;
        // Joins a surrogate pair into one code point and moves `i` past it. An unpaired surrogate
        // comes out as itself, which is how lone escape code points survive the round trip.
        U16_NEXT(lowered.data(), i, lowered.size(), c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

bool is_decimal_digit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

NaturalKeyPiece text_piece(const std::u32string& run) {
    NaturalKeyPiece piece;
    piece.text = lower_case(run);
    return piece;
}

NaturalKeyPiece number_piece(const std::u32string& run) {
    NaturalKeyPiece piece;
    piece.is_number = true;
    for (char32_t c : run) {
        const int value = u_charDigitValue(static_cast<UChar32>(c));
        // Zeros are skipped only until the first other digit is stored: "0100" becomes "100".
        if (piece.number.empty() && value == 0) continue;  // leading zeros carry no value
        piece.number.push_back(static_cast<char>('0' + value));
    }
    // A run of zeros alone, such as "000", has stored nothing by now and becomes "0".
    if (piece.number.empty()) piece.number.push_back('0');
    return piece;
}

std::strong_ordering compare_numbers(const std::string& a, const std::string& b) {
    // Both are free of leading zeros, so the longer one is the larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length the order of the characters is the order of the values, so "12" comes before
    // "19" without any conversion that could overflow.
    return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const NaturalKey& a, const NaturalKey& b) {
    const std::size_t common = std::min(a.pieces.size(), b.pieces.size());
    for (std::size_t i = 0; i < common; ++i) {
        const NaturalKeyPiece& pa = a.pieces[i];
        const NaturalKeyPiece& pb = b.pieces[i];
        std::strong_ordering order = std::strong_ordering::equal;
        if (pa.is_number && pb.is_number) {
            order = compare_numbers(pa.number, pb.number);
        } else if (!pa.is_number && !pb.is_number) {
            order = pa.text.compare(pb.text) <=> 0;
        } else {
            // Keys alternate from a text piece, so this cannot happen; order
            // it anyway so the comparison stays a total order.
            order = pa.is_number ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        if (order != 0) return order;
    }
    return a.pieces.size() <=> b.pieces.size();
}

NaturalKey natural_key(std::string_view name) {
    const std::u32string text = code_points_of(name);
    NaturalKey key;
    std::u32string run;
    // Starting in the text state makes a leading digit push the empty run as a text piece first:
    // "7a" gives an empty text, 7, "a". An empty name gives one empty text piece.
    bool run_is_digits = false;
    for (char32_t c : text) {
        const bool digit = is_decimal_digit(c);
        if (digit != run_is_digits) {
            key.pieces.push_back(run_is_digits ? number_piece(run) : text_piece(run));
            run.clear();
            run_is_digits = digit;
        }
        run.push_back(c);
    }
    key.pieces.push_back(run_is_digits ? number_piece(run) : text_piece(run));
    if (run_is_digits) key.pieces.push_back(NaturalKeyPiece{});
    return key;
}

}  // namespace cull::input
