// The reviewer's verdicts in the export: always in the XMP, and filing the
// copies by them only when asked; the report never changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/vocabulary.h"
#include "export/copy_recommended.h"
#include "export/report.h"
#include "export_test_util.h"
#include "metadata/exiv2_setup.h"
#include "metadata/xmp_packet.h"
#include "support/fixtures.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
namespace category = analysis::category;
using analysis::PhotoResult;
using analysis::Score;
using history::ColorLabel;
using history::Flag;
using history::Verdict;
using test_util::companion_of;
using test_util::slurp;
using test_util::scored_record;


// The match is on a whole entry, so callers pass the full path "Culling|Picked"; the leaf "Picked"
// alone would not match it.
bool has_keyword(const metadata::XmpFields& f, std::string_view keyword) {
    return std::find(f.keywords.begin(), f.keywords.end(), keyword) != f.keywords.end();
}

// A small shoot: two reviewed groups, lone photos with and without verdicts.
struct Shoot {
    // Declared first, so the folder exists before the constructor body builds paths below it, and
    // it is destroyed after the records and options that refer to it.
    test::TempDir dir;
    std::vector<PhotoResult> records;
    // Holds the reviewer's picks and verdicts. by_verdict is left as it is here, so each test
    // chooses the layout on its own.
    ExportOptions options;

    Shoot() {
        const fs::path s = dir / "shoot";
        records = {
            // G001: the AI pick is B (highest); the reviewer chose C.
            scored_record(s / "A.jpg", category::BURST_GROUPS, "G001", 60),
            scored_record(s / "B.jpg", category::TOP_PICKS, "G001", 80),
            scored_record(s / "C.jpg", category::BURST_GROUPS, "G001", 70),
            // G002: the reviewer chose E over D, then rejected E after all.
            scored_record(s / "D.jpg", category::TOP_PICKS, "G002", 90),
            scored_record(s / "E.jpg", category::STACK_GROUPS, "G002", 50),
            // Lone photos: rejected, picked against its category, only
            // starred and coloured, and one without a verdict.
            scored_record(s / "R.jpg", category::REVIEW, "", 40),
            scored_record(s / "P.jpg", category::REJECTS, "", 10),
            scored_record(s / "U.jpg", category::ALTERNATES, "", 65),
            scored_record(s / "N.jpg", category::REVIEW, "", 45),
            // A program's reject picked without stars, and a top pick
            // rejected with stars.
            scored_record(s / "Q.jpg", category::REJECTS, "", 12),
            scored_record(s / "S.jpg", category::TOP_PICKS, "", 85),
        };
        // Each source holds its own file name as its bytes. Reading a copy back therefore shows
        // which photo it came from, not merely that a file of that name exists.
        for (const PhotoResult& r : records) test::write_bytes(r.file_path, r.file_name);
        // Picks are keyed by group and name a file, while the verdicts below are keyed by the
        // photo's full path. A key in the wrong form would match no record.
        options.reviewer_picks = {{"G001", "C.jpg"}, {"G002", "E.jpg"}};
        options.verdicts = {
            {(s / "E.jpg").string(), Verdict{Flag::reject, 0, ColorLabel::none}},
            {(s / "R.jpg").string(), Verdict{Flag::reject, 0, ColorLabel::none}},
            {(s / "P.jpg").string(), Verdict{Flag::pick, 3, ColorLabel::none}},
            {(s / "U.jpg").string(), Verdict{Flag::none, 2, ColorLabel::blue}},
            {(s / "Q.jpg").string(), Verdict{Flag::pick, 0, ColorLabel::none}},
            {(s / "S.jpg").string(), Verdict{Flag::reject, 4, ColorLabel::none}},
            // A cleared verdict is no verdict.
            {(s / "N.jpg").string(), Verdict{}},
        };
    }
};

TEST(ExportVerdicts, FoldersFollowTheVerdictsOnlyWhenAskedAndXmpAlwaysCarriesThem) {
    Shoot shoot;
    // Two folders but one set of XMP fields: the layout decides where a copy goes, and the rating,
    // label, keyword and pick label must come out the same either way.
    struct Expect {
        std::string name;
        fs::path usual;       // without by_verdict
        fs::path by_verdict;
        int rating;
        std::string label;
        bool picked;                  // "Culling|Picked"
        // 3 for a picked photo, 1 for a rejected one. nullopt means the property must be absent,
        // which is the case for photos without a flag, even if they have stars or a colour.
        std::optional<int> pick_label;
    };
    // B scores 80 and is G001's AI pick, but reviewer_picks names C. So B drops to rating 4 and
    // goes to 02_Alternates when filing by verdict, while C gets 5, "Green" and 01_Top_Picks. E is
    // G002's reviewer pick, yet its reject flag wins for folder and rating (-1); the "Green" label
    // stays. U has no flag, so its 2 stars and blue replace the rating and label but do not move
    // it.
    const std::vector<Expect> expected = {
        {"A.jpg", "03_Burst_Groups/G001", "03_Burst_Groups/G001", 2, "", false, std::nullopt},
        {"B.jpg", "01_Top_Picks", "02_Alternates", 4, "", false, std::nullopt},
        {"C.jpg", "03_Burst_Groups/G001", "01_Top_Picks", 5, "Green", false, std::nullopt},
        {"D.jpg", "01_Top_Picks", "02_Alternates", 4, "", false, std::nullopt},
        {"E.jpg", "04_Stack_Groups/G002", "06_Rejects", -1, "Green", false, 1},
        {"R.jpg", "05_Review", "06_Rejects", -1, "Yellow", false, 1},
        // Picked: never rated as rejected, and no longer the program's red.
        {"P.jpg", "06_Rejects", "01_Top_Picks", 3, "", true, 3},
        {"U.jpg", "02_Alternates", "02_Alternates", 2, "Blue", false, std::nullopt},
        {"N.jpg", "05_Review", "05_Review", 0, "Yellow", false, std::nullopt},
        {"Q.jpg", "06_Rejects", "01_Top_Picks", 0, "", true, 3},
        // Rejected: -1 whatever the stars.
        {"S.jpg", "01_Top_Picks", "06_Rejects", -1, "", false, 1},
    };

    // Both layouts start from the same records and a fresh copy of the options, so nothing set for
    // one run reaches the other.
    for (bool by_verdict : {false, true}) {
        SCOPED_TRACE(by_verdict ? "by verdict" : "usual");
        ExportOptions options = shoot.options;
        options.by_verdict = by_verdict;
        // Each layout needs an output folder of its own. Exporting the second over the first would
        // be a re-export, and photos already there are not counted as copied.
        const fs::path out = shoot.dir / (by_verdict ? "by_verdict" : "usual");
        const ExportOutcome outcome = export_photos(shoot.records, out, options);
        EXPECT_EQ(outcome.copied, shoot.records.size());

        for (const Expect& e : expected) {
            SCOPED_TRACE(e.name);
            const fs::path folder = out / (by_verdict ? e.by_verdict : e.usual);
            EXPECT_EQ(slurp(folder / e.name), e.name);
            // A JPEG's sidecar adds ".xmp" to the full name, giving "A.jpg.xmp". A RAW's replaces
            // the extension instead, as the pair test below relies on.
            const metadata::XmpFields f = metadata::read_sidecar_text(slurp(folder / (e.name + ".xmp")));
            EXPECT_EQ(f.rating, e.rating);
            EXPECT_EQ(f.label, e.label);
            EXPECT_EQ(has_keyword(f, "Culling|Picked"), e.picked);
            EXPECT_EQ(f.pick_label, e.pick_label);
        }
        // The report is the records', whatever the verdicts and the layout.
        EXPECT_EQ(slurp(out / REPORT_FILE_NAME), report_text(shoot.records));
    }
    EXPECT_EQ(slurp(shoot.dir / "usual" / REPORT_FILE_NAME), slurp(shoot.dir / "by_verdict" / REPORT_FILE_NAME));
}

// Clearing the verdicts leaves reviewer_picks in place, so this separates the two inputs of the
// layout. C and E go to the top picks, B and D step down to alternates, and R and P, which the
// verdicts would have moved, stay in the folders of their categories.
TEST(ExportVerdicts, WithoutVerdictsFilingByVerdictMovesOnlyTheReviewersPicks) {
    Shoot shoot;
    shoot.options.verdicts.clear();
    shoot.options.by_verdict = true;
    const fs::path out = shoot.dir / "out";
    export_photos(shoot.records, out, shoot.options);
    // E is now the reviewer's pick with no reject flag to outrank it.
    for (const char* path : {"01_Top_Picks/C.jpg", "01_Top_Picks/E.jpg", "02_Alternates/B.jpg",
                             "02_Alternates/D.jpg", "05_Review/R.jpg", "06_Rejects/P.jpg"})
        EXPECT_TRUE(fs::exists(out / path)) << path;
    // P sits in the rejects folder by its category alone. A pick label records a reviewer's flag,
    // so none may be written here, although P carries 3 in the test above.
    EXPECT_FALSE(metadata::read_sidecar_text(slurp(out / "06_Rejects/P.jpg.xmp")).pick_label);
}

// Uses embed mode, so the fields are read from inside the exported JPEG and not from a sidecar.
TEST(ExportVerdicts, EmbeddedPacketCarriesTheVerdict) {
    test::TempDir dir;
    // Embedding needs a real JPEG, so the name-as-bytes files of the other tests will not do. The
    // largest channel values are 31 * 7 = 217 and 23 * 9 = 207, so the casts to a byte lose
    // nothing.
    const input::RgbImage image = test::make_rgb(32, 24, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 9), 40};
    });
    test::write_image(dir / "src/P.jpg", image);
    const std::vector<PhotoResult> records = {scored_record(dir / "src/P.jpg", category::REVIEW, "", 50)};
    ExportOptions options;
    options.xmp = XmpMode::embed;
    // The category alone would give the yellow label that review photos get. Four stars and purple
    // differ from that, so the values checked below can only come from the verdict.
    options.verdicts = {{records[0].file_path, Verdict{Flag::pick, 4, ColorLabel::purple}}};

    const ExportOutcome outcome = export_photos(records, dir / "out", options);

    // Fatal on purpose: if no packet went inside, reading the fields from the copy below would
    // only add misleading failures.
    ASSERT_EQ(outcome.packets_embedded, 1u);
    // The photo is picked but still lies in 05_Review, because by_verdict was not set: the verdict
    // reaches the packet without moving the copy.
    const metadata::XmpFields f = metadata::read_embedded(slurp(dir / "out/05_Review/P.jpg"));
    EXPECT_EQ(f.rating, 4);
    EXPECT_EQ(f.label, "Purple");
    EXPECT_TRUE(has_keyword(f, "Culling|Picked"));
    EXPECT_EQ(f.pick_label, 3);
}

// A sidecar's fields as an editor reads them: through Exiv2, with dc:subject's
// leaves apart from lr:hierarchicalSubject's paths.
struct EditorView {
    // Kept as text, so an absent property ("") differs from a rating of zero ("0").
    std::string rating;
    std::string label;
    std::string pick_label;
    std::vector<std::string> subject;
    std::vector<std::string> hierarchy;
};

EditorView editor_view(const std::string& text) {
    Exiv2::XmpData xmp;
    {
        // Exiv2's XMP parser uses state shared by the whole process, so decoding runs under the
        // program's own mutex. The scope ends right after it, as the lookups below touch only the
        // local xmp.
        std::lock_guard lock(metadata::xmp_mutex());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(Exiv2::XmpParser::decode(xmp, text), 0);
    }
    const auto value = [&](const char* key) {
        auto it = xmp.findKey(Exiv2::XmpKey(key));
        return it == xmp.end() ? std::string() : it->toString();
    };
    // Keeps the items in file order, so comparing the vectors checks order as well as content.
    const auto items = [&](const char* key) {
        std::vector<std::string> out;
        auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it != xmp.end())
            for (long i = 0; i < it->count(); ++i) out.push_back(it->toString(i));
        return out;
    };
    // The values fill EditorView by position, so their order must follow its members. A swap among
    // the three strings would still compile.
    return {value("Xmp.xmp.Rating"), value("Xmp.xmp.Label"), value("Xmp.digiKam.PickLabel"),
            items("Xmp.dc.subject"), items("Xmp.lr.hierarchicalSubject")};
}

// A re-export brings a sidecar an editor has written to up to date with the
// same fields a first export writes, the editor's keyword kept.
TEST(ExportVerdicts, ReExportUpdatesTheSidecarInPlaceWithTheSameFields) {
    test::TempDir dir;
    const PhotoResult p = scored_record(dir / "shoot/P.jpg", category::REJECTS, "", 10);
    test::write_bytes(p.file_path, "P");
    const std::vector<PhotoResult> records = {p};
    const fs::path out = dir / "out";
    const fs::path xmp = out / "06_Rejects/P.jpg.xmp";
    // The first export has no verdict, so the sidecar starts with the fields of a plain reject.
    // The steps below update this same file.
    export_photos(records, out, ExportOptions{});
    std::string text = slurp(xmp);
    const auto add_first_item = [&](const std::string& bag, const std::string& item) {
        ASSERT_NE(text.find(bag), std::string::npos) << text;
        // Finds the property first, then the bag inside it, so the item lands in the right list; 9
        // is the length of "<rdf:Bag>". The new item goes in front of those the export wrote,
        // which is why "Family" comes first in the expected lists.
        text.insert(text.find("<rdf:Bag>", text.find(bag)) + 9, "<rdf:li>" + item + "</rdf:li>");
    };
    // The keyword is added in both forms, path and leaf, because the export has to keep both
    // lists.
    add_first_item("<lr:hierarchicalSubject>", "People|Family");
    add_first_item("<dc:subject>", "Family");
    test::write_bytes(xmp, text);

    struct Step {
        const char* what;
        Verdict verdict;
        EditorView expected;
    };
    // The steps build on each other: each starts from the sidecar the last one left. That tests
    // removal too. "Picked" must vanish when the photo is rejected, and clearing the verdict must
    // bring back -1 and "Red" and drop the pick label, while the editor's keyword survives
    // throughout.
    const std::vector<Step> steps = {
        {"picked", Verdict{Flag::pick, 0, ColorLabel::none},
         {"0", "", "3", {"Family", "Rejects", "Picked"}, {"People|Family", "Culling|Rejects", "Culling|Picked"}}},
        {"rejected with stars", Verdict{Flag::reject, 3, ColorLabel::none},
         {"-1", "Red", "1", {"Family", "Rejects"}, {"People|Family", "Culling|Rejects"}}},
        {"picked with stars and colour", Verdict{Flag::pick, 4, ColorLabel::blue},
         {"4", "Blue", "3", {"Family", "Rejects", "Picked"}, {"People|Family", "Culling|Rejects", "Culling|Picked"}}},
        {"cleared", Verdict{},
         {"-1", "Red", "", {"Family", "Rejects"}, {"People|Family", "Culling|Rejects"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ExportOptions options;
        options.verdicts = {{p.file_path, step.verdict}};
        const ExportOutcome again = export_photos(records, out, options);
        EXPECT_EQ(again.copied, 0u);
        // Each step changes at least one field from the step before, so one update is due each
        // time, while the photo itself is not copied again.
        EXPECT_EQ(again.sidecars_updated, 1u);
        const EditorView seen = editor_view(slurp(xmp));
        EXPECT_EQ(seen.rating, step.expected.rating);
        EXPECT_EQ(seen.label, step.expected.label);
        EXPECT_EQ(seen.pick_label, step.expected.pick_label);
        EXPECT_EQ(seen.subject, step.expected.subject);
        EXPECT_EQ(seen.hierarchy, step.expected.hierarchy);

        // A first export of the same verdict writes the same fields.
        const fs::path once = dir / "once";
        // Without this, from the second step on the export would update the folder of the step
        // before instead of being a first export. On the first pass there is nothing to remove,
        // which is no error.
        fs::remove_all(once);
        export_photos(records, once, options);
        metadata::XmpFields fresh = metadata::read_sidecar_text(slurp(once / "06_Rejects/P.jpg.xmp"));
        // A first export has no editor's keyword, so it is added at the front, where
        // add_first_item put it. Only the path is added: the comparison expects no separate entry
        // for its leaf "Family".
        fresh.keywords.insert(fresh.keywords.begin(), "People|Family");
        EXPECT_EQ(metadata::read_sidecar_text(slurp(xmp)), fresh);
    }
}


// Verdicts and picks name the RAWs alone, so whatever the JPEGs show must have come through their
// RAW.
TEST(ExportVerdicts, PairsTravelTogetherWithTheirRawsVerdictAndPart) {
    test::TempDir dir;
    const fs::path s = dir / "shoot";
    const PhotoResult x = scored_record(s / "X.cr2", category::TOP_PICKS, "G001", 80);
    const PhotoResult y = scored_record(s / "Y.cr2", category::BURST_GROUPS, "G001", 70);
    const PhotoResult z = scored_record(s / "Z.nef", category::REVIEW, "", 45);
    // X's companion comes before it and ties its score: it must not become
    // the group's AI pick.
    const std::vector<PhotoResult> records = {companion_of(x, s / "X.JPG"), x, y, companion_of(y, s / "Y.jpg"),
                                              z, companion_of(z, s / "Z.jpg")};
    for (const PhotoResult& r : records) test::write_bytes(r.file_path, r.file_name);
    ExportOptions options;
    // Overrules X, the group's AI pick with 80 against Y's 70. With by_verdict, both files of X
    // must step down and both files of Y move up.
    options.reviewer_picks = {{"G001", "Y.cr2"}};
    options.verdicts = {
        {y.file_path, Verdict{Flag::none, 4, ColorLabel::none}},
        {z.file_path, Verdict{Flag::reject, 0, ColorLabel::none}},
    };
    struct Expect {
        const char* raw;
        const char* companion;
        const char* usual;
        const char* by_verdict;
    };
    const Expect expected[] = {
        {"X.cr2", "X.JPG", "01_Top_Picks", "02_Alternates"},  // the overruled AI pick
        {"Y.cr2", "Y.jpg", "03_Burst_Groups/G001", "01_Top_Picks"},  // the reviewer's pick
        {"Z.nef", "Z.jpg", "05_Review", "06_Rejects"},  // rejected
    };
    for (bool by_verdict : {false, true}) {
        SCOPED_TRACE(by_verdict ? "by verdict" : "usual");
        options.by_verdict = by_verdict;
        const fs::path out = dir / (by_verdict ? "by_verdict" : "usual");
        const ExportOutcome outcome = export_photos(records, out, options);
        EXPECT_EQ(outcome.copied, records.size());
        // Six photos give six sidecars: the two files of a pair do not share one.
        EXPECT_EQ(outcome.sidecars_written, records.size());
        for (const Expect& e : expected) {
            SCOPED_TRACE(e.raw);
            const fs::path folder = out / (by_verdict ? e.by_verdict : e.usual);
            EXPECT_EQ(slurp(folder / e.raw), e.raw);
            EXPECT_EQ(slurp(folder / e.companion), e.companion);
            // The RAW's sidecar takes the stem and the JPEG's takes the full name, so X.cr2 has
            // X.xmp and X.JPG has X.JPG.xmp, side by side in one folder.
            const metadata::XmpFields raw =
                metadata::read_sidecar_text(slurp(folder / fs::path(e.raw).replace_extension(".xmp")));
            const metadata::XmpFields jpeg =
                metadata::read_sidecar_text(slurp(folder / (std::string(e.companion) + ".xmp")));
            // These checks compare the two sidecars only with each other and would hold if both
            // were wrong alike. The fixed values for Y after the loop rule that out.
            EXPECT_EQ(jpeg.rating, raw.rating);
            EXPECT_EQ(jpeg.label, raw.label);
            EXPECT_EQ(jpeg.pick_label, raw.pick_label);
            EXPECT_EQ(jpeg.keywords, raw.keywords);
        }
        const fs::path y_folder = out / (by_verdict ? "01_Top_Picks" : "03_Burst_Groups/G001");
        const metadata::XmpFields y_jpeg = metadata::read_sidecar_text(slurp(y_folder / "Y.jpg.xmp"));
        // The 4 stars replace the 5 that a reviewer's pick without a verdict gets, as C does in
        // the first test. Y's verdict has no colour, so the pick's green label stays.
        EXPECT_EQ(y_jpeg.rating, 4);       // its RAW's verdict
        EXPECT_EQ(y_jpeg.label, "Green");  // the reviewer's pick, like its RAW
    }
}

}  // namespace
}  // namespace cull::exporting
