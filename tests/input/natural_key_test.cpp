#include "input/natural_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cull::input {
namespace {

struct OrderCase {
    std::string before;
    std::string after;
};

// Each pair must sort strictly in the given order.
const std::vector<OrderCase> ORDER_CASES = {
    {"IMG_2.jpg", "IMG_10.jpg"},
    {"2.jpg", "10.jpg"},
    {"99.jpg", "a.jpg"},         // a leading number makes the first text piece empty
    {"0.jpg", "_.jpg"},
    {"a1.jpg", "a.jpg"},         // "a" is a prefix of "a.jpg"
    {"photo 2.jpg", "photo.jpg"},  // space sorts below the dot
    {"IMG_9.jpg", "IMG_9a.jpg"},
    {"img_2.JPG", "IMG_9.jpg"},  // case is ignored
    {"IMG_9.jpg", "img_10.JPG"},
    // Numbers of any length compare by value, never overflowing.
    {"shot_18446744073709551615.jpg", "shot_18446744073709551616.jpg"},
    {"x9999999999999999999999999999999999999998.jpg", "x9999999999999999999999999999999999999999.jpg"},
    {"x999999999999999999999999999999999999999.jpg", "x1000000000000000000000000000000000000000.jpg"},
    // Every Unicode decimal digit counts with its value.
    {"img\uFF19.jpg", "img10.jpg"},       // full-width nine
    {"img\u0663.jpg", "img4.jpg"},        // Arabic-Indic three
    {"img\u0669.jpg", "img\u0661\u0660.jpg"},  // Arabic-Indic 9 and 10
    // A superscript two is text, not a number; text pieces compare by code point.
    {"a9.jpg", "a\u00B2.jpg"},
    // Full lower-case mapping: capital sigma and the Cyrillic capitals fold.
    {"\u03C3\u03B1.jpg", "\u03A3\u03B2.jpg"},
    {"\u0436a.jpg", "\u0416b.jpg"},
};

TEST(NaturalKey, OrdersTableOfNames) {
    for (const OrderCase& c : ORDER_CASES) {
        SCOPED_TRACE(c.before + " < " + c.after);
        EXPECT_LT(natural_key(c.before), natural_key(c.after));
        EXPECT_GT(natural_key(c.after), natural_key(c.before));
    }
}

TEST(NaturalKey, TreatsLeadingZerosAndCaseAsEqual) {
    const std::vector<std::pair<std::string, std::string>> equal = {
        {"IMG_0001.jpg", "IMG_1.jpg"},
        {"Photo.JPG", "photo.jpg"},
        {"img\uFF11\uFF10.jpg", "img10.jpg"},  // full-width 10
        {"x000.jpg", "x0.jpg"},
    };
    for (const auto& [a, b] : equal) {
        SCOPED_TRACE(a + " == " + b);
        EXPECT_EQ(natural_key(a), natural_key(b));
    }
}

NaturalKeyPiece text(std::u32string t) { return NaturalKeyPiece{false, std::move(t), {}}; }
NaturalKeyPiece number(std::string n) { return NaturalKeyPiece{true, {}, std::move(n)}; }

TEST(NaturalKey, SplitsIntoAlternatingPieces) {
    // The superscript two stays text between the two numbers.
    EXPECT_EQ(natural_key("1\u00B22.jpg").pieces,
              (std::vector<NaturalKeyPiece>{text(U""), number("1"), text(U"\u00B2"), number("2"),
                                            text(U".jpg")}));
    EXPECT_EQ(natural_key("IMG_0042").pieces,
              (std::vector<NaturalKeyPiece>{text(U"img_"), number("42"), text(U"")}));
    EXPECT_EQ(natural_key("").pieces, std::vector<NaturalKeyPiece>{text(U"")});
    EXPECT_EQ(natural_key("000").pieces,
              (std::vector<NaturalKeyPiece>{text(U""), number("0"), text(U"")}));
    // Capital I with dot above lower-cases to two code points.
    EXPECT_EQ(natural_key("\u0130.jpg").pieces,
              std::vector<NaturalKeyPiece>{text(U"i\u0307.jpg")});
}

TEST(NaturalKey, KeepsBytesThatAreNotUtf8) {
    // Stray bytes become escape code points U+DC80..U+DCFF: the name still has
    // a key, distinct from its neighbours, and digits around them still count.
    const NaturalKey key = natural_key("caf\xE9_12.JPG");
    EXPECT_EQ(key.pieces, (std::vector<NaturalKeyPiece>{text(U"caf\xDCE9_"), number("12"),
                                                        text(U".jpg")}));
    EXPECT_NE(natural_key("\xFF.jpg"), natural_key("\xFE.jpg"));
    EXPECT_LT(natural_key("x\xC3.jpg"), natural_key("x\xC4.jpg"));
}

}  // namespace
}  // namespace cull::input
