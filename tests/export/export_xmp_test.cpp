// The export's hand-off to editors: XMP beside or inside each copy, the
// reviewer's decisions in it, and no photo left out when names collide.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "analysis/vocabulary.h"
#include "export/copy_recommended.h"
#include "export/report.h"
#include "review/scan_review.h"
#include "export_test_util.h"
#include "history/decision_book.h"
#include "metadata/xmp_packet.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
namespace category = analysis::category;
using analysis::PhotoResult;
using analysis::Score;
using test_util::slurp;
using test_util::scored_record;
using test_util::tree;


// Exports small made-up sets of photos into temporary folders, then compares the returned counts
// and lists with what really lies on disk. Anything the export must cope with, such as name
// clashes, occupied sidecar names, an earlier report or a file size limit, has to be in place
// before the call. Sidecars are parsed back rather than compared as text, and distinct confidence
// strings serve as markers where a test must know whose sidecar it is reading. Two tests export
// again into the same folder to show that a repeat adds nothing.
ExportOptions with_mode(XmpMode mode) {
    ExportOptions o;
    o.xmp = mode;
    return o;
}

// A missing file gives the parser empty text, so checks on the fields also notice a sidecar that
// was never written.
metadata::XmpFields sidecar(const fs::path& path) { return metadata::read_sidecar_text(slurp(path)); }

// Returns the first match. The fallback text differs from the values the tests expect, so an
// absent property fails with a readable message.
std::string property(const metadata::XmpFields& f, const std::string& name) {
    for (const auto& [n, v] : f.properties)
        if (n == name) return v;
    return "(none)";
}

// The clash is settled by content, in record order. The first body takes IMG_0001.JPG, the second
// differs and becomes (2), the third differs from both and becomes (3). The backup has the same
// bytes as the first, so it counts as already there: 3 copied, 1 present, 2 renamed.
TEST(ExportXmp, SameNamePhotosFromTwoFoldersAreBothExportedAndAgainAddsNothing) {
    test::TempDir dir;
    test::write_bytes(dir / "body1/IMG_0001.JPG", "first body");
    test::write_bytes(dir / "body2/IMG_0001.JPG", "second body");
    test::write_bytes(dir / "body3/IMG_0001.JPG", "third body");
    // The same photo found twice (a copy of a card in another folder) is one photo.
    test::write_bytes(dir / "backup/IMG_0001.JPG", "first body");
    const std::vector<PhotoResult> records = {
        scored_record(dir / "body1/IMG_0001.JPG", category::TOP_PICKS),
        scored_record(dir / "body2/IMG_0001.JPG", category::TOP_PICKS),
        scored_record(dir / "body3/IMG_0001.JPG", category::TOP_PICKS),
        scored_record(dir / "backup/IMG_0001.JPG", category::TOP_PICKS),
    };
    const fs::path out = dir / "out";
    const fs::path top = out / "01_Top_Picks";

    const ExportOutcome first = export_photos(records, out, with_mode(XmpMode::sidecar));
    EXPECT_EQ(first.copied, 3u);
    EXPECT_EQ(first.already_there, 1u);
    ASSERT_EQ(first.renamed.size(), 2u);
    EXPECT_EQ(first.renamed[0].source, records[1].file_path);
    EXPECT_EQ(first.renamed[0].copy, top / "IMG_0001 (2).JPG");
    EXPECT_EQ(first.renamed[1].copy, top / "IMG_0001 (3).JPG");
    EXPECT_EQ(slurp(top / "IMG_0001.JPG"), "first body");
    EXPECT_EQ(slurp(top / "IMG_0001 (2).JPG"), "second body");
    EXPECT_EQ(slurp(top / "IMG_0001 (3).JPG"), "third body");
    // Each sidecar follows its copy's final name.
    EXPECT_EQ(first.sidecars_written, 3u);
    for (const char* name : {"IMG_0001.JPG.xmp", "IMG_0001 (2).JPG.xmp", "IMG_0001 (3).JPG.xmp"})
        EXPECT_EQ(sidecar(top / name).rating, 5) << name;

    const auto before = tree(out);
    std::map<std::string, std::string> contents;
    // Folders end in a slash in the listing and have no content to read, so they are left out
    // here.
    for (const auto& rel : before)
        if (rel.back() != '/') contents[rel] = slurp(out / rel);

    const ExportOutcome again = export_photos(records, out, with_mode(XmpMode::sidecar));
    EXPECT_EQ(again.copied, 0u);
    // All four records now find their bytes under one of the three copies, including those that
    // were renamed the first time.
    EXPECT_EQ(again.already_there, 4u);
    EXPECT_TRUE(again.renamed.empty());
    EXPECT_EQ(again.sidecars_written, 0u);
    EXPECT_TRUE(again.sidecars_not_written.empty());
    // The listing shows added or lost entries, and the content check below shows files that were
    // rewritten in place.
    EXPECT_EQ(tree(out), before);
    for (const auto& [rel, content] : contents) EXPECT_EQ(slurp(out / rel), content) << rel;
}

// A RAW copy takes the bare stem while it is free, so the CR2 gets IMG_0001.xmp and the NEF after
// it falls back to IMG_0001.NEF.xmp. Other formats use the full name even when the stem is free,
// as IMG_0003.png shows. The second dng is renamed first, which makes IMG_0002 (2).xmp free for
// it.
TEST(ExportXmp, SidecarNamesForRawAndOtherCopies) {
    test::TempDir dir;
    // Confidence texts tell the sidecars apart.
    const std::vector<PhotoResult> records = {
        scored_record(dir / "a/IMG_0001.CR2", category::TOP_PICKS, "", 70, "cr2"),
        scored_record(dir / "b/IMG_0001.NEF", category::TOP_PICKS, "", 70, "nef"),
        scored_record(dir / "c/IMG_0001.JPG", category::TOP_PICKS, "", 70, "jpg"),
        scored_record(dir / "d/IMG_0002.dng", category::TOP_PICKS, "", 70, "dng"),
        scored_record(dir / "e/IMG_0003.png", category::TOP_PICKS, "", 70, "png"),
        // Two RAW files of one name from two bodies: renamed, then no clash.
        scored_record(dir / "f/IMG_0002.dng", category::TOP_PICKS, "", 70, "dng2"),
    };
    // The content must differ between photos: with equal bytes the second IMG_0002.dng would count
    // as the same photo and get no copy.
    for (const PhotoResult& r : records) test::write_bytes(r.file_path, r.confidence);
    const fs::path top = dir / "out/01_Top_Picks";

    const ExportOutcome outcome = export_photos(records, dir / "out", with_mode(XmpMode::sidecar));

    EXPECT_EQ(outcome.sidecars_written, 6u);
    const std::map<std::string, std::string> expected = {
        {"IMG_0001.xmp", "cr2"},      {"IMG_0001.NEF.xmp", "nef"}, {"IMG_0001.JPG.xmp", "jpg"},
        {"IMG_0002.xmp", "dng"},      {"IMG_0003.png.xmp", "png"}, {"IMG_0002 (2).xmp", "dng2"},
    };
    for (const auto& [name, confidence] : expected)
        EXPECT_EQ(property(sidecar(top / name), "Confidence"), confidence) << name;
    // Six copies and six sidecars, with nothing else in the folder.
    EXPECT_EQ(tree(top).size(), 12u);
}

// A sidecar that cannot be placed does not hold back its photo or the photos after it: all three
// are copied, and C still gets its sidecar.
TEST(ExportXmp, TakenSidecarNamesAreLeftAloneAndReported) {
    test::TempDir dir;
    test::write_bytes(dir / "src/A.jpg", "a");
    test::write_bytes(dir / "src/B.CR2", "b");
    test::write_bytes(dir / "src/C.jpg", "c");
    const fs::path top = dir / "out/01_Top_Picks";
    // A folder sits where A's sidecar should go. This call also creates the export folder itself.
    fs::create_directories(top / "A.jpg.xmp");
    test::write_bytes(top / "B.xmp", "someone's notes");
    const ExportOutcome outcome = export_photos(
        {scored_record(dir / "src/A.jpg", category::TOP_PICKS), scored_record(dir / "src/B.CR2", category::TOP_PICKS),
         scored_record(dir / "src/C.jpg", category::TOP_PICKS)},
        dir / "out", with_mode(XmpMode::sidecar));

    EXPECT_EQ(outcome.copied, 3u);
    EXPECT_EQ(outcome.sidecars_written, 1u);
    ASSERT_EQ(outcome.sidecars_not_written.size(), 2u);
    EXPECT_EQ(outcome.sidecars_not_written[0].sidecar, top / "A.jpg.xmp");
    EXPECT_NE(outcome.sidecars_not_written[0].reason.find("folder"), std::string::npos);
    // B gets no sidecar under another name either: the single one written is C's. Falling back to
    // the full name applies between photos of one export, not to a file that was there before.
    EXPECT_EQ(outcome.sidecars_not_written[1].sidecar, top / "B.xmp");
    EXPECT_EQ(slurp(top / "B.xmp"), "someone's notes");
    EXPECT_TRUE(fs::is_empty(top / "A.jpg.xmp"));
    EXPECT_EQ(slurp(top / "A.jpg"), "a");
    EXPECT_TRUE(fs::exists(top / "C.jpg.xmp"));
}

// Runs recorded decisions through the book and the scan review, then checks their effect on stars,
// label and keyword. The picks are checked before the export, so a matching error shows up apart
// from an XMP error.
TEST(ExportXmp, TheReviewersDecisionsReachTheSidecars) {
    test::TempDir dir;
    const fs::path shoot = dir / "shoot";
    std::vector<PhotoResult> records = {
        // G001: the AI pick is B (highest); the reviewer chose C.
        scored_record(shoot / "A.jpg", category::BURST_GROUPS, "G001", 60),
        scored_record(shoot / "B.jpg", category::TOP_PICKS, "G001", 80),
        scored_record(shoot / "C.jpg", category::BURST_GROUPS, "G001", 70),
        // G002: a tie goes to the first frame, D; the reviewer accepted it.
        scored_record(shoot / "D.jpg", category::TOP_PICKS, "G002", 75),
        scored_record(shoot / "E.jpg", category::ALTERNATES, "G002", 75),
        // G003: the recorded decision was about another AI pick (another scan).
        scored_record(shoot / "F.jpg", category::TOP_PICKS, "G003", 90),
        scored_record(shoot / "G.jpg", category::STACK_GROUPS, "G003", 50),
    };
    for (const PhotoResult& r : records) test::write_bytes(r.file_path, r.file_name);
    auto event = [&](std::string folder, std::string action, std::string group, std::string ai, std::string user) {
        return nlohmann::json{{"action", action}, {"folder", folder}, {"group_id", group},
                              {"ai_pick", ai},     {"user_pick", user}};
    };
    // G001 is decided twice and the later choice, C, counts. G003 gets no pick: one event names X
    // as the AI pick where this scan has F with 90, and the other belongs to a different folder.
    const history::DecisionBook book = history::DecisionBook::from_events({
        event(shoot.string() + "/", "choose_this_instead", "G001", "B.jpg", "A.jpg"),
        event(shoot.string(), "choose_this_instead", "G001", "B.jpg", "C.jpg"),
        event(shoot.string(), "accept_ai_pick", "G002", "D.jpg", "D.jpg"),
        event(shoot.string(), "choose_this_instead", "G003", "X.jpg", "G.jpg"),
        event((dir / "elsewhere").string(), "choose_this_instead", "G003", "F.jpg", "G.jpg"),
    });
    ExportOptions options;
    // Matched to this scan as the window and the tool match them.
    std::vector<review::PhotoRef> refs;
    for (const PhotoResult& r : records) refs.push_back(std::make_shared<const PhotoResult>(r));
    review::ScanReview scan;
    // The prepared review must be installed before reviewer_picks is asked for the result.
    scan.install(review::ScanReview::prepare(refs, shoot, "", std::make_shared<history::DecisionBook>(book)));
    options.reviewer_picks = scan.reviewer_picks();
    EXPECT_EQ(options.reviewer_picks,
              (std::map<std::string, std::string>{{"G001", "C.jpg"}, {"G002", "D.jpg"}}));
    const fs::path out = dir / "out";
    export_photos(records, out, options);

    struct Expect {
        fs::path sidecar;
        int rating;
        std::string label;
        bool reviewer_pick;
    };
    // B and F both lead their groups and sit in the top picks, yet B has 4 stars and F has 5,
    // because only B was overruled by a decision that applies. C keeps its burst folder, since
    // filing by verdict is not switched on.
    const std::vector<Expect> expected = {
        {"03_Burst_Groups/G001/A.jpg.xmp", 2, "", false},
        {"01_Top_Picks/B.jpg.xmp", 4, "", false},  // overruled: at most four stars
        {"03_Burst_Groups/G001/C.jpg.xmp", 5, "Green", true},
        {"01_Top_Picks/D.jpg.xmp", 5, "Green", true},
        {"02_Alternates/E.jpg.xmp", 4, "", false},
        {"01_Top_Picks/F.jpg.xmp", 5, "", false},
        {"04_Stack_Groups/G003/G.jpg.xmp", 3, "Purple", false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.sidecar.string());
        const metadata::XmpFields f = sidecar(out / e.sidecar);
        EXPECT_EQ(f.rating, e.rating);
        EXPECT_EQ(f.label, e.label);
        const bool tagged = std::find(f.keywords.begin(), f.keywords.end(), "Culling|Reviewer's pick") !=
                            f.keywords.end();
        EXPECT_EQ(tagged, e.reviewer_pick);
    }
    // The report does not change with the decisions.
    EXPECT_EQ(slurp(out / REPORT_FILE_NAME), report_text(records));
}

// Of five photos only the intact JPEG and PNG take a packet. The BMP, the RAW and the damaged JPEG
// get sidecars instead, so 2 + 3 covers them all.
TEST(ExportXmp, EmbeddedPacketsGoInsideTheCopiesOfStandardFormats) {
    test::TempDir dir;
    const input::RgbImage image = test::make_rgb(40, 30, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8), 77};
    });
    test::write_image(dir / "src/P.jpg", image);
    test::write_image(dir / "src/Q.png", image);
    test::write_image(dir / "src/R.bmp", image);
    test::write_bytes(dir / "src/S.NEF", "raw bytes");
    test::write_bytes(dir / "src/T.jpg", "damaged, not a jpeg");
    std::vector<PhotoResult> records;
    for (const char* name : {"P.jpg", "Q.png", "R.bmp", "S.NEF", "T.jpg"})
        records.push_back(scored_record(dir / "src" / name, category::ALTERNATES));
    const fs::path alt = dir / "out/02_Alternates";

    const ExportOutcome outcome = export_photos(records, dir / "out", with_mode(XmpMode::embed));

    EXPECT_EQ(outcome.packets_embedded, 2u);
    EXPECT_EQ(outcome.sidecars_written, 3u);
    EXPECT_EQ(metadata::read_embedded(slurp(alt / "P.jpg")).rating, 4);
    EXPECT_EQ(metadata::read_embedded(slurp(alt / "Q.png")).rating, 4);
    EXPECT_FALSE(fs::exists(alt / "P.jpg.xmp"));
    EXPECT_EQ(sidecar(alt / "R.bmp.xmp").rating, 4);
    EXPECT_EQ(sidecar(alt / "S.xmp").rating, 4);
    // Exiv2 cannot rewrite it: copied as it is, with a sidecar.
    EXPECT_EQ(slurp(alt / "T.jpg"), "damaged, not a jpeg");
    EXPECT_EQ(sidecar(alt / "T.jpg.xmp").rating, 4);

    const auto before = tree(dir / "out");
    const ExportOutcome again = export_photos(records, dir / "out", with_mode(XmpMode::embed));
    EXPECT_EQ(again.copied, 0u);
    // The copies of P and Q now hold a packet and no longer equal their sources byte for byte.
    // They must still be recognised, or the repeat would add them again under a numbered name.
    EXPECT_EQ(again.already_there, 5u);
    EXPECT_EQ(tree(dir / "out"), before);
}

// Exports into two roots run side by side; their packets are encoded in
// turn, and each sidecar says what its own photo is.
TEST(ExportXmp, ExportsOnTwoThreadsWriteTheirOwnSidecars) {
    // Both threads only read the shared records and write below roots of their own. Each photo has
    // its own confidence text, c0 to c11, so a packet mixed up between photos or threads would
    // show.
    test::TempDir dir;
    std::vector<PhotoResult> records;
    for (int i = 0; i < 12; ++i) {
        const fs::path p = dir / "src" / ("P" + std::to_string(i) + ".jpg");
        test::write_bytes(p, "photo " + std::to_string(i));
        records.push_back(scored_record(p, i % 2 ? category::TOP_PICKS : category::REJECTS, "", 70,
                                 "c" + std::to_string(i)));
    }
    std::thread a([&] { export_photos(records, dir / "out_a", with_mode(XmpMode::sidecar)); });
    std::thread b([&] { export_photos(records, dir / "out_b", with_mode(XmpMode::sidecar)); });
    // Both exports must have ended before the files are read.
    a.join();
    b.join();
    for (const char* root : {"out_a", "out_b"}) {
        for (int i = 0; i < 12; ++i) {
            const fs::path xmp = dir / root / (i % 2 ? "01_Top_Picks" : "06_Rejects") /
                                 ("P" + std::to_string(i) + ".jpg.xmp");
            const metadata::XmpFields f = sidecar(xmp);
            // Odd photos are top picks and even ones rejects: P3 must have 5 stars and c3, P4 must
            // have -1 and c4.
            EXPECT_EQ(f.rating, i % 2 ? 5 : -1) << xmp;
            EXPECT_EQ(property(f, "Confidence"), "c" + std::to_string(i)) << xmp;
        }
    }
}

// A full disk while a sidecar is written: the export ends with the sidecar's
// path and the reason, and nothing half-written is left under any name. The
// file size limit makes writes past 200 bytes fail, which the tiny photo's
// copy stays under and the sidecar does not.
TEST(ExportXmp, AFailedSidecarWriteEndsTheExportWithNothingHalfWritten) {
    // The source and the earlier report are written before the limit is lowered, because the limit
    // holds for the whole process.
    test::TempDir dir;
    test::write_bytes(dir / "src/A.jpg", "tiny");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    test::write_bytes(out / REPORT_FILE_NAME, "earlier report");

    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // The word struct is needed here, since a function of the same name hides the type.
    struct sigaction ignore {}, old_action {};
    ignore.sa_handler = SIG_IGN;
    // SIGXFSZ ends the process by default. Once it is ignored, a write past the limit fails with
    // an error that the export can report, so this has to come before the limit is set.
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
    struct rlimit small = old_limit;
    // Only the soft limit goes down. The hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Stays empty if nothing is thrown, and then the searches below fail.
    std::string message;
    try {
        export_photos({scored_record(dir / "src/A.jpg", category::TOP_PICKS)}, out, with_mode(XmpMode::sidecar));
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &old_action, nullptr);

    EXPECT_NE(message.find((out / "01_Top_Picks/A.jpg.xmp").string()), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(slurp(out / "01_Top_Picks/A.jpg"), "tiny");
    // The failed export must stop before it replaces the report of an earlier run.
    EXPECT_EQ(slurp(out / REPORT_FILE_NAME), "earlier report");
    for (const auto& rel : tree(out)) {
        // Checks every entry, so neither a cut-off sidecar nor a temporary file can remain under
        // another name.
        EXPECT_EQ(rel.find(".xmp"), std::string::npos) << rel;
        EXPECT_EQ(rel.find(".partial"), std::string::npos) << rel;
    }
}

}  // namespace
}  // namespace cull::exporting
