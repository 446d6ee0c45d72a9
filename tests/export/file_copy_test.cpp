#include "export/file_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "export/temp_file.h"
#include "export_test_util.h"
#include "input/discovery.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
using test_util::slurp;
using test_util::tree;

// Each way of putting a finished file in place refuses a taken name and
// leaves no temporary name behind, so the fallbacks are as safe as the first.
TEST(PlaceWithoutReplacing, EveryMethodRefusesATakenName) {
    const std::pair<const char*, PlaceMethod> methods[] = {
        {"hard link", PlaceMethod::hard_link},
        {"exclusive rename", PlaceMethod::rename_no_replace},
        {"checked rename", PlaceMethod::checked_rename},
    };
    for (const auto& [name, method] : methods) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        test::write_bytes(dir / "t1", "new");
        EXPECT_TRUE(place_without_replacing(dir / "t1", dir / "free.jpg", method));
        EXPECT_EQ(slurp(dir / "free.jpg"), "new");

        test::write_bytes(dir / "taken.jpg", "old");
        test::write_bytes(dir / "t2", "new");
        EXPECT_FALSE(place_without_replacing(dir / "t2", dir / "taken.jpg", method));
        EXPECT_EQ(slurp(dir / "taken.jpg"), "old");

        fs::create_symlink(dir / "missing.jpg", dir / "dangling.jpg");
        test::write_bytes(dir / "t3", "new");
        EXPECT_FALSE(place_without_replacing(dir / "t3", dir / "dangling.jpg", method));

        EXPECT_EQ(tree(dir.path()),
                  (std::set<std::string>{"free.jpg", "taken.jpg", "dangling.jpg"}));
    }
}

// A temporary name is hidden and never ends in a photo extension, so a leftover
// one is never listed as a photo nor taken for one by a later export.
TEST(TempFile, NameIsNoPhotoAndGoesAwayUnlessKept) {
    test::TempDir dir;
    fs::path name;
    {
        TempFile temp(dir / "IMG_0001.JPG", 0600);
        name = temp.path();
        EXPECT_EQ(name.parent_path(), dir.path());
        EXPECT_TRUE(fs::exists(name));
    }
    EXPECT_FALSE(fs::exists(name));
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(std::count(input::SUPPORTED_EXTS.begin(), input::SUPPORTED_EXTS.end(), ext), 0) << name;
    EXPECT_EQ(name.filename().string().front(), '.');
}

TEST(CopyFileNoReplace, OutcomesForMissingSourceAndTakenName) {
    test::TempDir dir;
    EXPECT_EQ(copy_file_no_replace(dir / "none.jpg", dir / "a.jpg"), CopyOutcome::source_missing);
    test::write_bytes(dir / "src.jpg", "src");
    test::write_bytes(dir / "dst.jpg", "dst");
    EXPECT_EQ(copy_file_no_replace(dir / "src.jpg", dir / "dst.jpg"),
              CopyOutcome::destination_exists);
    EXPECT_EQ(copy_file_no_replace(dir / "src.jpg", dir / "new.jpg"), CopyOutcome::copied);
    EXPECT_EQ(slurp(dir / "new.jpg"), "src");
    EXPECT_EQ(slurp(dir / "dst.jpg"), "dst");
}

}  // namespace
}  // namespace cull::exporting
