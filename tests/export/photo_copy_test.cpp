// Copy names: the numbered name of a taken one, and when a name already
// holds this photo's copy.
#include "export/photo_copy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;

// Number 1 stands for the bare name, so a copy that kept its photo's name reads back as 1, not as
// nullopt.
TEST(PhotoCopy, NumberedNames) {
    struct Case {
        std::string name;
        unsigned n;
        std::string expected;
    };
    // The number goes before the last dot only: "a.b.tif" with 2 gives "a.b (2).tif". A dot that
    // opens or ends the name starts no extension, so there the number goes at the end.
    const std::vector<Case> cases = {
        {"IMG_0001.JPG", 1, "IMG_0001.JPG"},     {"IMG_0001.JPG", 2, "IMG_0001 (2).JPG"},
        {"IMG_0001.JPG", 12, "IMG_0001 (12).JPG"}, {"a.b.tif", 2, "a.b (2).tif"},
        {"noext", 3, "noext (3)"},               {".hidden", 2, ".hidden (2)"},
        {"trailing.", 2, "trailing. (2)"},       {"caf\u00e9 \"x\".nef", 2, "caf\u00e9 \"x\" (2).nef"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numbered_name(c.name, c.n), c.expected) << c.name;
        // And back: which number a copy's name has.
        EXPECT_EQ(name_number(c.expected, c.name), std::optional<unsigned>(c.n)) << c.expected;
    }
    // Only the exact spelling numbered_name gives is read back: "(1)" is refused because 1 is the
    // bare name, "(02)" for its leading zero, ".jpg" because case counts.
    for (const char* other : {"IMG_0001 (1).JPG", "IMG_0001 (02).JPG", "IMG_0001 (2).jpg", "IMG_0001(2).JPG",
                              "IMG_0002 (2).JPG", "IMG_0001 ().JPG", "IMG_0001 (x).JPG", "IMG_0001 (2) (3).JPG",
                              "IMG_0001 (9999999).JPG"})
        EXPECT_EQ(name_number(other, "IMG_0001.JPG"), std::nullopt) << other;
}

TEST(PhotoCopy, SameBytesMeansThisPhotosCopy) {
    test::TempDir dir;
    // 3145733 bytes, an odd length, so reading in even-sized blocks ends on a partial one.
    const std::string big(3 * 1024 * 1024 + 5, 'x');
    std::string big_changed = big;
    // Same length as the photo, so only comparing through to the final byte tells them apart.
    big_changed.back() = 'y';
    test::write_bytes(dir / "photo", big);
    test::write_bytes(dir / "same", big);
    test::write_bytes(dir / "last_byte", big_changed);
    test::write_bytes(dir / "shorter", big.substr(1));
    fs::create_directories(dir / "folder");
    // The link leads to identical bytes, yet the table expects false: a symlink does not count as
    // a copy, while a hard link does.
    fs::create_symlink(dir / "same", dir / "link");
    fs::create_hard_link(dir / "photo", dir / "hard");

    struct Case {
        const char* existing;
        bool same;
    };
    for (const Case& c : std::vector<Case>{{"same", true}, {"hard", true}, {"last_byte", false},
                                           {"shorter", false}, {"folder", false}, {"link", false},
                                           {"absent", false}})
        EXPECT_EQ(holds_same_bytes(dir / c.existing, dir / "photo"), c.same) << c.existing;
    // Against given content instead of the source.
    EXPECT_TRUE(holds_same_bytes(dir / "last_byte", dir / "photo", &big_changed));
    EXPECT_FALSE(holds_same_bytes(dir / "same", dir / "photo", &big_changed));
    // A source gone since the scan has no copy anywhere.
    EXPECT_FALSE(holds_same_bytes(dir / "same", dir / "gone"));
}

}  // namespace
}  // namespace cull::exporting
