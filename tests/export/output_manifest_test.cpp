// The manifest read back after an export that was killed: every state the
// journal announced counts only when the files on disk bear it out.
#include "export/output_manifest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export_test_util.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
using test_util::slurp;

ManifestEntry entry(const fs::path& root, const std::string& source, const fs::path& copy, const fs::path& sidecar = {}) {
    ManifestEntry e;
    e.source = source;
    e.copy = copy;
    e.copy_id = regular_file_identity(root / copy).value_or(FileIdentity{7, 7});
    e.source_id = {1, 2};
    e.sidecar = sidecar;
    return e;
}

TEST(OutputManifest, AKilledExportsJournalCountsOnlyWhatHappened) {
    test::TempDir dir;
    const fs::path root = dir / "out";
    test::write_bytes(root / "02_Alternates/A.jpg", "a");
    test::write_bytes(root / "02_Alternates/A.jpg.xmp", "<x:xmpmeta/>");
    {
        OutputManifest first = OutputManifest::load(root);
        first.record(entry(root, "/s/A.jpg", "02_Alternates/A.jpg", "02_Alternates/A.jpg.xmp"));
        first.save();
    }
    ASSERT_FALSE(fs::exists(root / ".brevant-export.journal"));

    // The next export announces four steps and is killed after two of them.
    test::write_bytes(root / "01_Top_Picks/B.jpg", "b");
    {
        OutputManifest killed = OutputManifest::load(root);
        // A moved to the top picks: announced, never done.
        ManifestEntry moved = entry(root, "/s/A.jpg", "01_Top_Picks/A.jpg", "02_Alternates/A.jpg.xmp");
        moved.copy_id = killed.entry_at("02_Alternates/A.jpg")->copy_id;
        killed.record(moved, "02_Alternates/A.jpg");
        // B copied: announced and done.
        killed.record(entry(root, "/s/B.jpg", "01_Top_Picks/B.jpg"));
        // B's sidecar: announced, never put in place.
        killed.record(entry(root, "/s/B.jpg", "01_Top_Picks/B.jpg", "01_Top_Picks/B.jpg.xmp"));
        // C copied: announced, and another file took its name meanwhile.
        ManifestEntry c = entry(root, "/s/C.jpg", "01_Top_Picks/C.jpg");
        c.copy_id = {1, 1};
        killed.record(c);
        test::write_bytes(root / "01_Top_Picks/C.jpg", "someone else's");
        EXPECT_EQ(killed.entry_at("02_Alternates/A.jpg"), nullptr);
    }
    // The kill cut the last line short.
    {
        std::ofstream journal(root / ".brevant-export.journal", std::ios::app | std::ios::binary);
        journal << "copy\t/s/D.jpg\t01_Top";
    }

    OutputManifest next = OutputManifest::load(root);
    EXPECT_TRUE(next.problem().empty());
    ASSERT_NE(next.entry_at("02_Alternates/A.jpg"), nullptr);
    EXPECT_EQ(next.entry_at("02_Alternates/A.jpg")->sidecar, "02_Alternates/A.jpg.xmp");
    EXPECT_EQ(next.entry_at("01_Top_Picks/A.jpg"), nullptr);
    ASSERT_NE(next.entry_at("01_Top_Picks/B.jpg"), nullptr);
    EXPECT_EQ(next.entry_at("01_Top_Picks/B.jpg")->sidecar, "");
    EXPECT_EQ(next.entry_at("01_Top_Picks/C.jpg"), nullptr);
    EXPECT_EQ(next.copies_of("/s/A.jpg").size(), 1u);
    EXPECT_TRUE(next.owns_sidecar("02_Alternates/A.jpg.xmp"));
    EXPECT_FALSE(next.owns_sidecar("01_Top_Picks/B.jpg.xmp"));

    // Appending after the cut line keeps the next line whole.
    next.record(entry(root, "/s/B.jpg", "01_Top_Picks/B.jpg"));
    EXPECT_NE(slurp(root / ".brevant-export.journal").find("01_Top\ncopy\t/s/B.jpg"), std::string::npos);
}

// Lines that could lead the export out of the output root, or that make no
// sense, make the manifest damaged: it is set aside, and nothing is taken from it.
TEST(OutputManifest, DamagedManifestsAreSetAside) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not a manifest", "hello\n"},
        {"empty", ""},
        {"path out of the root", "brevant-export 1\ncopy\t/s/A.jpg\t../A.jpg\t1\t1\t1\t1\t0\t0\t\n"},
        {"absolute path", "brevant-export 1\ncopy\t/s/A.jpg\t/etc/passwd\t1\t1\t1\t1\t0\t0\t\n"},
        {"sidecar out of the root", "brevant-export 1\nsidecar\t01_Top_Picks/../../x.xmp\n"},
        {"bad number", "brevant-export 1\ncopy\t/s/A.jpg\tA.jpg\tone\t1\t1\t1\t0\t0\t\n"},
        {"cut short", "brevant-export 1\ncopy\t/s/A.jpg\tA.jpg\t1\t1\t1\t1\t0\t0\t"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        test::write_bytes(dir / "A.jpg", "a");
        test::write_bytes(dir / MANIFEST_FILE_NAME, text);
        const OutputManifest m = OutputManifest::load(dir.path());
        EXPECT_FALSE(m.problem().empty());
        EXPECT_EQ(m.entry_at("A.jpg"), nullptr);
        EXPECT_FALSE(fs::exists(dir / MANIFEST_FILE_NAME));
        EXPECT_EQ(slurp(dir / ".brevant-export.damaged"), text);
    }
}

}  // namespace
}  // namespace cull::exporting
