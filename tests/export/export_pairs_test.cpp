// The names of a RAW+JPEG pair's copies: editors pair files by stem, so the
// two copies (and their sidecars) always share one, on a first export and
// on every later one; a lone photo is numbered as before.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/vocabulary.h"
#include "export/copy_recommended.h"
#include "export/output_manifest.h"
#include "export_test_util.h"
#include "metadata/xmp_packet.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
namespace category = analysis::category;
using analysis::PhotoResult;
using test_util::companion_of;
using test_util::scored_record;
using test_util::slurp;
using test_util::tree;

// A pair in `folder` (each file holding its own name), RAW first or not.
std::vector<PhotoResult> pair_records(const fs::path& folder, const std::string& raw_name,
                                      const std::string& jpeg_name, std::string_view cat, bool raw_first = true) {
    const PhotoResult raw = scored_record(folder / raw_name, cat);
    const PhotoResult jpeg = companion_of(raw, folder / jpeg_name);
    for (const PhotoResult* r : {&raw, &jpeg}) test::write_bytes(r->file_path, "photo " + r->file_path);
    return raw_first ? std::vector<PhotoResult>{raw, jpeg} : std::vector<PhotoResult>{jpeg, raw};
}

ExportOptions with_mode(XmpMode xmp) {
    ExportOptions o;
    o.xmp = xmp;
    return o;
}

// Files of one folder, folders and the export's hidden files left out.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.insert(e.path().filename().string());
    return out;
}

// Every file below `root` with its bytes, the manifest included.
std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const std::string& rel : tree(root)) out[rel] = rel.back() == '/' ? "" : slurp(root / rel);
    return out;
}

// Strangers already in the folder (files an earlier export did not write),
// the order of the pair in the list and the XMP mode decide the one number
// both copies take; each stranger stays as it was.
TEST(ExportPairs, BothCopiesAndTheirSidecarsTakeTheFirstNumberFreeForAll) {
    struct Case {
        const char* name;
        std::vector<std::string> strangers;
        bool raw_first;
        XmpMode xmp;
        std::string raw, jpeg;  // the source names
        std::set<std::string> expected;  // the pair's files in 01_Top_Picks
    };
    const std::set<std::string> at_2 = {"IMG_0001 (2).dng", "IMG_0001 (2).JPG", "IMG_0001 (2).xmp",
                                        "IMG_0001 (2).JPG.xmp"};
    const std::vector<Case> cases = {
        {"nothing in the way", {}, true, XmpMode::sidecar, "IMG_0001.dng", "IMG_0001.JPG",
         {"IMG_0001.dng", "IMG_0001.JPG", "IMG_0001.xmp", "IMG_0001.JPG.xmp"}},
        {"a stranger's JPEG, RAW first", {"IMG_0001.JPG"}, true, XmpMode::sidecar, "IMG_0001.dng", "IMG_0001.JPG", at_2},
        {"a stranger's JPEG, JPEG first", {"IMG_0001.JPG"}, false, XmpMode::sidecar, "IMG_0001.dng", "IMG_0001.JPG",
         at_2},
        {"a stranger's RAW, JPEG first", {"IMG_0001.dng"}, false, XmpMode::sidecar, "IMG_0001.dng", "IMG_0001.JPG",
         at_2},
        {"a stranger's sidecar of the stem", {"IMG_0001.xmp"}, true, XmpMode::sidecar, "IMG_0001.dng", "IMG_0001.JPG",
         at_2},
        {"the stem's sidecar is no matter without XMP", {"IMG_0001.xmp"}, true, XmpMode::none, "IMG_0001.dng",
         "IMG_0001.JPG", {"IMG_0001.dng", "IMG_0001.JPG"}},
        {"taken at 1 and 2", {"IMG_0001.JPG", "IMG_0001 (2).JPG.xmp"}, false, XmpMode::sidecar, "IMG_0001.dng",
         "IMG_0001.JPG", {"IMG_0001 (3).dng", "IMG_0001 (3).JPG", "IMG_0001 (3).xmp", "IMG_0001 (3).JPG.xmp"}},
        {"names of two cases", {"IMG_0001.JPG"}, true, XmpMode::sidecar, "img_0001.cr2", "IMG_0001.JPG",
         {"img_0001 (2).cr2", "IMG_0001 (2).JPG", "img_0001 (2).xmp", "IMG_0001 (2).JPG.xmp"}},
        // The JPEG's packet goes inside: only the RAW's sidecar name counts.
        {"embedded, a stranger's JPEG sidecar", {"IMG_0001.JPG.xmp"}, true, XmpMode::embed, "IMG_0001.dng",
         "IMG_0001.JPG", {"IMG_0001.dng", "IMG_0001.JPG", "IMG_0001.xmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path top = dir / "out/01_Top_Picks";
        for (const std::string& s : c.strangers) test::write_bytes(top / s, "stranger " + s);
        std::vector<PhotoResult> records = pair_records(dir / "shoot", c.raw, c.jpeg, category::TOP_PICKS, c.raw_first);
        if (c.xmp == XmpMode::embed) {
            // A real JPEG, so that the packet can go inside.
            PhotoResult& jpeg = records[c.raw_first ? 1 : 0];
            test::write_image(jpeg.file_path, test::make_rgb(16, 12, [](int x, int y) {
                return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 9), 5};
            }));
        }

        const ExportOutcome outcome = export_photos(records, dir / "out", with_mode(c.xmp));

        std::set<std::string> expected = c.expected;
        expected.insert(c.strangers.begin(), c.strangers.end());
        EXPECT_EQ(files_in(top), expected);
        for (const std::string& s : c.strangers) EXPECT_EQ(slurp(top / s), "stranger " + s) << s;
        EXPECT_EQ(outcome.copied, 2u);
        EXPECT_TRUE(outcome.not_up_to_date.empty());
        const bool numbered = c.expected.begin()->find(" (") != std::string::npos;
        EXPECT_EQ(outcome.renamed.size(), numbered ? 2u : 0u);
        for (const RenamedCopy& r : outcome.renamed) EXPECT_EQ(slurp(r.copy), slurp(r.source));
    }
}

// A lone photo keeps its own name where it is free, whatever is beside it
// and even when only its sidecar's name is taken: `--pairs separate` and a
// RAW without a JPEG export as they always did.
TEST(ExportPairs, ALonePhotosNumberingIsUnchanged) {
    test::TempDir dir;
    const fs::path top = dir / "out/01_Top_Picks";
    test::write_bytes(top / "IMG_0001.JPG", "stranger");
    test::write_bytes(top / "IMG_0002.xmp", "stranger's notes");
    std::vector<PhotoResult> records = {
        // A would-be pair analysed as two photos.
        scored_record(dir / "a/IMG_0001.dng", category::TOP_PICKS),
        scored_record(dir / "a/IMG_0001.JPG", category::TOP_PICKS),
        scored_record(dir / "b/IMG_0002.dng", category::TOP_PICKS),
    };
    for (const PhotoResult& r : records) test::write_bytes(r.file_path, r.file_path);

    const ExportOutcome outcome = export_photos(records, dir / "out", with_mode(XmpMode::sidecar));

    EXPECT_EQ(files_in(top), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.xmp", "IMG_0001.dng", "IMG_0001.xmp",
                                                    "IMG_0001 (2).JPG", "IMG_0001 (2).JPG.xmp", "IMG_0002.dng"}));
    ASSERT_EQ(outcome.renamed.size(), 1u);
    EXPECT_EQ(outcome.renamed[0].copy, top / "IMG_0001 (2).JPG");
    ASSERT_EQ(outcome.sidecars_not_written.size(), 1u);
    EXPECT_EQ(outcome.sidecars_not_written[0].sidecar, top / "IMG_0002.xmp");
}

// Two pairs of one name from two cards, and a lone RAW of that stem filed
// first: each pair gets a number of its own, and no pair's RAW shares its
// stem sidecar with another RAW.
TEST(ExportPairs, PairsOfOneNameFromTwoFoldersEachGetTheirOwnNumber) {
    test::TempDir dir;
    std::vector<PhotoResult> records = {scored_record(dir / "lone/IMG_0001.cr2", category::TOP_PICKS)};
    test::write_bytes(records[0].file_path, "lone");
    for (const char* card : {"a", "b"})
        for (PhotoResult& r : pair_records(dir / card, "IMG_0001.dng", "IMG_0001.JPG", category::TOP_PICKS))
            records.push_back(r);
    const fs::path top = dir / "out/01_Top_Picks";

    const ExportOutcome outcome = export_photos(records, dir / "out", with_mode(XmpMode::sidecar));

    EXPECT_EQ(outcome.copied, 5u);
    EXPECT_EQ(outcome.sidecars_written, 5u);
    EXPECT_EQ(files_in(top),
              (std::set<std::string>{"IMG_0001.cr2", "IMG_0001.xmp", "IMG_0001 (2).dng", "IMG_0001 (2).JPG",
                                     "IMG_0001 (2).xmp", "IMG_0001 (2).JPG.xmp", "IMG_0001 (3).dng", "IMG_0001 (3).JPG",
                                     "IMG_0001 (3).xmp", "IMG_0001 (3).JPG.xmp"}));
    EXPECT_EQ(slurp(top / "IMG_0001 (2).dng"), slurp(dir / "a/IMG_0001.dng"));
    EXPECT_EQ(slurp(top / "IMG_0001 (2).JPG"), slurp(dir / "a/IMG_0001.JPG"));
    EXPECT_EQ(slurp(top / "IMG_0001 (3).JPG"), slurp(dir / "b/IMG_0001.JPG"));
}

// A re-export: a pair moved to another category moves both copies with
// their sidecars, both renumbered together where the new folder holds a
// stranger; unchanged, it is left as it is; moved back, both go back to
// their own names. Each step gives the tree one export of its state gives.
TEST(ExportPairs, AReExportMovesAndRenumbersBothCopiesTogether) {
    test::TempDir dir;
    const fs::path out = dir / "out";
    test::write_bytes(out / "02_Alternates/IMG_0001.JPG", "stranger");
    std::vector<PhotoResult> records = pair_records(dir / "shoot", "IMG_0001.dng", "IMG_0001.JPG", category::TOP_PICKS);
    const ExportOptions options = with_mode(XmpMode::sidecar);
    export_photos(records, out, options);
    ASSERT_EQ(files_in(out / "01_Top_Picks"),
              (std::set<std::string>{"IMG_0001.dng", "IMG_0001.JPG", "IMG_0001.xmp", "IMG_0001.JPG.xmp"}));

    // What one export of `state` into a folder holding only the stranger gives.
    const auto one_export = [&](const std::vector<PhotoResult>& state, const std::string& name) {
        const fs::path fresh = dir / name;
        test::write_bytes(fresh / "02_Alternates/IMG_0001.JPG", "stranger");
        export_photos(state, fresh, options);
        return contents(fresh);
    };

    for (PhotoResult& r : records) r.category = std::string(category::ALTERNATES);
    const ExportOutcome moved = export_photos(records, out, options);
    EXPECT_EQ(moved.moved, 2u);
    EXPECT_EQ(moved.copied, 0u);
    EXPECT_EQ(moved.renamed.size(), 2u);
    EXPECT_TRUE(moved.not_up_to_date.empty());
    EXPECT_EQ(files_in(out / "01_Top_Picks"), std::set<std::string>{});
    EXPECT_EQ(files_in(out / "02_Alternates"),
              (std::set<std::string>{"IMG_0001.JPG", "IMG_0001 (2).dng", "IMG_0001 (2).JPG", "IMG_0001 (2).xmp",
                                     "IMG_0001 (2).JPG.xmp"}));
    EXPECT_EQ(slurp(out / "02_Alternates/IMG_0001.JPG"), "stranger");
    EXPECT_EQ(metadata::read_sidecar_text(slurp(out / "02_Alternates/IMG_0001 (2).xmp")).rating, 4);
    EXPECT_EQ(metadata::read_sidecar_text(slurp(out / "02_Alternates/IMG_0001 (2).JPG.xmp")).rating, 4);
    EXPECT_EQ(contents(out), one_export(records, "once_alternates"));

    const std::map<std::string, std::string> before = contents(out);
    const ExportOutcome again = export_photos(records, out, options);
    EXPECT_EQ(again.already_there, 2u);
    EXPECT_EQ(again.moved + again.copied, 0u);
    EXPECT_EQ(contents(out), before);

    for (PhotoResult& r : records) r.category = std::string(category::TOP_PICKS);
    const ExportOutcome back = export_photos(records, out, options);
    EXPECT_EQ(back.moved, 2u);
    EXPECT_TRUE(back.renamed.empty());
    EXPECT_EQ(contents(out), one_export(records, "once_top"));
}

// An output folder an earlier version split (the RAW under its own name
// beside a stranger's JPEG, its JPEG numbered) is mended by the next
// export: the RAW and its sidecar join the JPEG's number.
TEST(ExportPairs, AReExportJoinsAPairAnEarlierExportSplit) {
    test::TempDir dir;
    const fs::path top = dir / "out/01_Top_Picks";
    test::write_bytes(top / "IMG_0001.JPG", "stranger");
    const std::vector<PhotoResult> pair = pair_records(dir / "shoot", "IMG_0001.dng", "IMG_0001.JPG", category::TOP_PICKS);
    // The same two files exported as two photos.
    std::vector<PhotoResult> split = pair;
    split[1].why_selected = "why";
    export_photos(split, dir / "out", with_mode(XmpMode::sidecar));
    ASSERT_TRUE(fs::exists(top / "IMG_0001.dng"));
    ASSERT_TRUE(fs::exists(top / "IMG_0001 (2).JPG"));

    const ExportOutcome mended = export_photos(pair, dir / "out", with_mode(XmpMode::sidecar));

    EXPECT_EQ(mended.moved, 1u);
    EXPECT_EQ(mended.already_there, 1u);
    EXPECT_EQ(mended.copied, 0u);
    EXPECT_EQ(files_in(top), (std::set<std::string>{"IMG_0001.JPG", "IMG_0001 (2).dng", "IMG_0001 (2).JPG",
                                                    "IMG_0001 (2).xmp", "IMG_0001 (2).JPG.xmp"}));
    EXPECT_EQ(slurp(top / "IMG_0001 (2).dng"), slurp(pair[0].file_path));
    // The manifest follows: a third export changes nothing.
    const std::map<std::string, std::string> before = contents(dir / "out");
    const ExportOutcome third = export_photos(pair, dir / "out", with_mode(XmpMode::sidecar));
    EXPECT_EQ(third.already_there, 2u);
    EXPECT_EQ(contents(dir / "out"), before);
}

}  // namespace
}  // namespace cull::exporting
