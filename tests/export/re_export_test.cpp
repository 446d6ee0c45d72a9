// A later export into the same output root brings it up to date: copies
// moved to where their photos now belong, sidecars and packets rewritten
// with the reviewer's new word, an editor's own properties kept, and
// nothing the export did not write ever touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "analysis/vocabulary.h"
#include "export/copy_recommended.h"
#include "export/output_manifest.h"
#include "export_test_util.h"
#include "input/decode.h"
#include "metadata/xmp_packet.h"
#include "support/fixtures.h"

namespace cull::exporting {
namespace {

namespace fs = std::filesystem;
namespace category = analysis::category;
using analysis::PhotoResult;
using history::ColorLabel;
using history::Flag;
using history::Verdict;
using test_util::scored_record;
using test_util::slurp;
using test_util::tree;

// Every file below `root` with its bytes, folders marked with a trailing
// "/". Temporary files a killed export left are not part of the output.
std::map<std::string, std::string> contents(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const std::string& rel : tree(root)) {
        if (rel.size() > 8 && rel.compare(rel.size() - 8, 8, ".partial") == 0) continue;
        out[rel] = rel.back() == '/' ? "" : slurp(root / rel);
    }
    return out;
}

metadata::XmpFields sidecar(const fs::path& path) { return metadata::read_sidecar_text(slurp(path)); }

std::string property(const metadata::XmpFields& f, const std::string& name) {
    for (const auto& [n, v] : f.properties)
        if (n == name) return v;
    return "(none)";
}

input::RgbImage picture(int seed) {
    return test::make_rgb(40, 30, [seed](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 6 + seed), static_cast<std::uint8_t>(y * 8),
                                           static_cast<std::uint8_t>(77 + seed)};
    });
}

// A small shoot: a burst G001 of three frames (B is the AI pick), a loose
// PNG, a RAW and a TIFF, each a real image so that packets can go inside.
struct Shoot {
    test::TempDir dir;
    std::vector<PhotoResult> records;

    Shoot() {
        const fs::path s = dir / "shoot";
        records = {
            scored_record(s / "A.jpg", category::BURST_GROUPS, "G001", 60),
            scored_record(s / "B.jpg", category::TOP_PICKS, "G001", 80),
            scored_record(s / "C.jpg", category::BURST_GROUPS, "G001", 70),
            scored_record(s / "L.png", category::ALTERNATES, "", 65),
            scored_record(s / "R.NEF", category::REVIEW, "", 45),
            scored_record(s / "T.tif", category::REVIEW, "", 50),
        };
        int seed = 0;
        for (const PhotoResult& r : records) {
            if (r.extension == ".NEF") test::write_bytes(r.file_path, "raw bytes of " + r.file_name);
            else test::write_image(r.file_path, picture(seed += 20));
        }
    }
    fs::path out(const std::string& name = "out") const { return dir / name; }
    const PhotoResult& named(const std::string& name) const {
        return *std::find_if(records.begin(), records.end(), [&](const PhotoResult& r) { return r.file_name == name; });
    }
};

ExportOptions mode(XmpMode xmp, std::map<std::string, std::string> picks = {}) {
    ExportOptions o;
    o.xmp = xmp;
    o.reviewer_picks = std::move(picks);
    return o;
}

// What changes between the first export and the second.
struct Cycle {
    const char* name;
    XmpMode xmp;
    std::function<void(std::vector<PhotoResult>&, ExportOptions&)> change;
    std::size_t moved, sidecars_updated, packets_updated;
};

// Export, change something, export again: the output holds exactly what one
// export of the final state gives, byte for byte (the manifest included),
// and the second export says what it changed.
TEST(ReExport, ChangedDecisionsGiveTheTreeOfOneExportOfTheFinalState) {
    const std::vector<Cycle> cycles = {
        {"changed pick", XmpMode::sidecar,
         [](auto&, ExportOptions& o) { o.reviewer_picks = {{"G001", "A.jpg"}}; }, 0, 2, 0},
        {"changed category", XmpMode::sidecar,
         [](std::vector<PhotoResult>& r, ExportOptions&) {
             r[3].category = std::string(category::TOP_PICKS);  // L.png
             r[4].category = std::string(category::REJECTS);    // R.NEF
         },
         2, 2, 0},
        {"pick filed by verdict", XmpMode::sidecar,
         [](auto&, ExportOptions& o) {
             o.by_verdict = true;
             o.reviewer_picks = {{"G001", "A.jpg"}};
         },
         2, 2, 0},
        {"changed pick, packets inside", XmpMode::embed,
         [](auto&, ExportOptions& o) { o.reviewer_picks = {{"G001", "A.jpg"}}; }, 0, 0, 2},
        {"changed category, packets inside", XmpMode::embed,
         [](std::vector<PhotoResult>& r, ExportOptions&) {
             r[3].category = std::string(category::REJECTS);
             r[4].category = std::string(category::TOP_PICKS);
             r[5].category = std::string(category::ALTERNATES);
         },
         3, 1, 2},
        {"changed verdict", XmpMode::sidecar,
         [](std::vector<PhotoResult>& r, ExportOptions& o) {
             o.verdicts = {{r[3].file_path, Verdict{Flag::reject, 0, ColorLabel::red}}};
         },
         0, 1, 0},
    };
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(c.name);
        Shoot shoot;
        ExportOptions options = mode(c.xmp, {{"G001", "C.jpg"}});
        const ExportOutcome first = export_photos(shoot.records, shoot.out(), options);
        EXPECT_EQ(first.copied, 6u);

        std::vector<PhotoResult> records = shoot.records;
        c.change(records, options);
        const ExportOutcome again = export_photos(records, shoot.out(), options);
        EXPECT_EQ(again.copied, 0u);
        EXPECT_EQ(again.moved, c.moved);
        EXPECT_EQ(again.already_there, 6u - c.moved);
        EXPECT_EQ(again.sidecars_written, 0u);
        EXPECT_EQ(again.sidecars_updated, c.sidecars_updated);
        EXPECT_EQ(again.packets_embedded, 0u);
        EXPECT_EQ(again.packets_updated, c.packets_updated);
        EXPECT_TRUE(again.not_up_to_date.empty()) << again.not_up_to_date.front().file << ": "
                                                  << again.not_up_to_date.front().reason;

        export_photos(records, shoot.out("once"), options);
        EXPECT_EQ(contents(shoot.out()), contents(shoot.out("once")));

        // A third export changes nothing.
        const auto before = contents(shoot.out());
        const ExportOutcome third = export_photos(records, shoot.out(), options);
        EXPECT_EQ(third.moved + third.copied + third.sidecars_updated + third.packets_updated, 0u);
        EXPECT_EQ(contents(shoot.out()), before);
    }
}

TEST(ReExport, TheNewPickAndTheOldOneCarryTheirNewMarks) {
    Shoot shoot;
    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "C.jpg"}}));
    const fs::path g = shoot.out() / "03_Burst_Groups/G001";
    EXPECT_EQ(sidecar(g / "C.jpg.xmp").rating, 5);

    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "A.jpg"}}));

    const metadata::XmpFields a = sidecar(g / "A.jpg.xmp"), c = sidecar(g / "C.jpg.xmp");
    EXPECT_EQ(a.rating, 5);
    EXPECT_EQ(a.label, "Green");
    EXPECT_EQ(property(a, "ReviewerPick"), "True");
    EXPECT_EQ(c.rating, 2);
    EXPECT_EQ(c.label, "");
    EXPECT_EQ(property(c, "ReviewerPick"), "(none)");
    EXPECT_EQ(std::count(c.keywords.begin(), c.keywords.end(), "Culling|Reviewer's pick"), 0);
}

// The editor's own properties, keywords and history in a sidecar survive;
// ours are replaced.
TEST(ReExport, AnEditorsPropertiesInASidecarAreKept) {
    Shoot shoot;
    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "C.jpg"}}));
    const fs::path xmp = shoot.out() / "03_Burst_Groups/G001/C.jpg.xmp";
    std::string text = slurp(xmp);
    // As darktable and a keywording editor would leave it: their namespace,
    // a history entry and a keyword of the user's own.
    const std::string about = "rdf:about=\"\"";
    ASSERT_NE(text.find(about), std::string::npos) << text;
    text.insert(text.find(about) + about.size(),
                " xmlns:darktable=\"http://darktable.sf.net/\" darktable:history_end=\"3\"");
    const auto add_first_item = [&](const std::string& bag, const std::string& item) {
        const auto at = text.find("<rdf:Bag>", text.find(bag));
        ASSERT_NE(text.find(bag), std::string::npos) << text;
        text.insert(at + 9, "<rdf:li>" + item + "</rdf:li>");
    };
    add_first_item("<lr:hierarchicalSubject>", "People|Family");
    add_first_item("<dc:subject>", "Family");
    test::write_bytes(xmp, text);
    ASSERT_EQ(sidecar(xmp).rating, 5);

    const ExportOutcome again = export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "A.jpg"}}));

    EXPECT_EQ(again.sidecars_updated, 2u);
    const std::string updated = slurp(xmp);
    EXPECT_NE(updated.find("<darktable:history_end>3</darktable:history_end>"), std::string::npos) << updated;
    const metadata::XmpFields f = sidecar(xmp);
    EXPECT_EQ(f.rating, 2);
    EXPECT_EQ(f.keywords, (std::vector<std::string>{"People|Family", "Culling|Burst Groups", "Culling|Group G001"}));
    EXPECT_NE(updated.find("<rdf:li>Family</rdf:li>"), std::string::npos) << updated;
    EXPECT_EQ(updated.find("Reviewer's pick"), std::string::npos) << updated;
}

// What the user put into the output, and a sidecar name held by something
// that is not a packet, are never moved, replaced or deleted; the latter is
// reported.
TEST(ReExport, FilesTheExportDidNotWriteAreLeftAlone) {
    Shoot shoot;
    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "C.jpg"}}));
    const fs::path out = shoot.out();
    // The user's own files, one of them a copy of a photo under its name in
    // the folder it is about to be filed in.
    test::write_bytes(out / "01_Top_Picks/notes.txt", "my notes");
    test::write_bytes(out / "02_Alternates/mine.jpg", "my photo");
    test::write_bytes(out / "02_Alternates/mine.jpg.xmp", "<x:xmpmeta/> of mine");
    fs::copy_file(shoot.named("R.NEF").file_path, out / "06_Rejects/R.NEF");
    // Our sidecar, replaced by the user with something else.
    test::write_bytes(out / "03_Burst_Groups/G001/A.jpg.xmp", "not a packet");
    const std::vector<std::string> theirs = {"01_Top_Picks/notes.txt", "02_Alternates/mine.jpg",
                                             "02_Alternates/mine.jpg.xmp", "06_Rejects/R.NEF",
                                             "03_Burst_Groups/G001/A.jpg.xmp"};
    std::map<std::string, std::pair<std::string, fs::file_time_type>> before;
    for (const std::string& rel : theirs) before[rel] = {slurp(out / rel), fs::last_write_time(out / rel)};

    std::vector<PhotoResult> records = shoot.records;
    records[4].category = std::string(category::REJECTS);  // R.NEF: its copy is already there (the user's)
    const ExportOutcome again = export_photos(records, out, mode(XmpMode::sidecar, {{"G001", "A.jpg"}}));

    for (const auto& [rel, was] : before) {
        EXPECT_EQ(slurp(out / rel), was.first) << rel;
        EXPECT_EQ(fs::last_write_time(out / rel), was.second) << rel;
    }
    ASSERT_EQ(again.not_up_to_date.size(), 1u);
    EXPECT_EQ(again.not_up_to_date[0].file, out / "03_Burst_Groups/G001/A.jpg.xmp");
    EXPECT_NE(again.not_up_to_date[0].reason.find("not an XMP packet"), std::string::npos);
    ASSERT_EQ(again.sidecars_not_written.size(), 1u);
    // Beside the user's R.NEF, already the photo's copy, its sidecar name was free.
    EXPECT_EQ(again.sidecars_written, 1u);
    EXPECT_EQ(sidecar(out / "06_Rejects/R.xmp").rating, -1);
    EXPECT_EQ(again.moved, 0u);
    // Our own earlier copy of R.NEF stays where it was: the photo is
    // already in its folder, and nothing of ours is deleted.
    EXPECT_TRUE(fs::exists(out / "05_Review/R.NEF"));
}

// "Embed" ticked for an output made with sidecars: the packet goes into
// each copy that can hold one, and the sidecar stays, up to date.
TEST(ReExport, NewlyTickedEmbedPutsThePacketInsideAndKeepsTheSidecar) {
    Shoot shoot;
    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "C.jpg"}}));
    const fs::path c_copy = shoot.out() / "03_Burst_Groups/G001/C.jpg";
    const std::string plain = slurp(c_copy);

    const ExportOutcome embedded = export_photos(shoot.records, shoot.out(), mode(XmpMode::embed, {{"G001", "A.jpg"}}));

    EXPECT_EQ(embedded.packets_embedded, 5u);  // the JPEGs, the PNG and the TIFF; not the RAW
    EXPECT_EQ(embedded.packets_updated, 0u);
    EXPECT_EQ(embedded.sidecars_updated, 2u);  // A and C changed their part
    EXPECT_EQ(embedded.sidecars_written, 0u);
    EXPECT_TRUE(embedded.not_up_to_date.empty());
    EXPECT_NE(slurp(c_copy), plain);
    EXPECT_EQ(metadata::read_embedded(slurp(c_copy)).rating, 2);
    EXPECT_EQ(sidecar(c_copy.string() + ".xmp").rating, 2);
    const metadata::XmpFields a = metadata::read_embedded(slurp(shoot.out() / "03_Burst_Groups/G001/A.jpg"));
    EXPECT_EQ(a.rating, 5);
    EXPECT_EQ(a.label, "Green");
    // The pixels are the photo's.
    const std::optional<input::RgbImage> copy_pixels = input::read_standard_image(c_copy, 100);
    const std::optional<input::RgbImage> source_pixels = input::read_standard_image(shoot.named("C.jpg").file_path, 100);
    ASSERT_TRUE(copy_pixels && source_pixels);
    EXPECT_EQ(copy_pixels->pixels, source_pixels->pixels);

    // A later change reaches both the packet and the sidecar.
    const ExportOutcome later = export_photos(shoot.records, shoot.out(), mode(XmpMode::embed, {{"G001", "C.jpg"}}));
    EXPECT_EQ(later.packets_updated, 2u);
    EXPECT_EQ(later.sidecars_updated, 2u);
    EXPECT_EQ(metadata::read_embedded(slurp(c_copy)).rating, 5);
    EXPECT_EQ(sidecar(c_copy.string() + ".xmp").rating, 5);
}

// A photo changed since its copy was made, and a copy changed since by
// someone else, are other pictures: never moved; the photo is copied anew.
TEST(ReExport, ChangedPhotosAndChangedCopiesAreNotMoved) {
    Shoot shoot;
    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar));
    const fs::path out = shoot.out();
    test::write_bytes(shoot.named("R.NEF").file_path, "the photo, edited since");
    test::write_bytes(out / "02_Alternates/L.png", "the copy, edited since");
    std::vector<PhotoResult> records = shoot.records;
    records[3].category = std::string(category::TOP_PICKS);
    records[4].category = std::string(category::TOP_PICKS);

    const ExportOutcome again = export_photos(records, out, mode(XmpMode::sidecar));

    EXPECT_EQ(again.moved, 0u);
    EXPECT_EQ(again.copied, 2u);
    EXPECT_EQ(slurp(out / "05_Review/R.NEF"), "raw bytes of R.NEF");
    EXPECT_EQ(slurp(out / "01_Top_Picks/R.NEF"), "the photo, edited since");
    EXPECT_EQ(slurp(out / "02_Alternates/L.png"), "the copy, edited since");
    EXPECT_EQ(slurp(out / "01_Top_Picks/L.png"), slurp(shoot.named("L.png").file_path));
    ASSERT_EQ(again.not_up_to_date.size(), 1u);
    EXPECT_EQ(again.not_up_to_date[0].file, out / "02_Alternates/L.png");
}

// A damaged manifest is set aside and said; nothing is moved or rewritten,
// as for an output folder made before the manifest existed.
TEST(ReExport, ADamagedManifestIsTreatedAsNone) {
    Shoot shoot;
    export_photos(shoot.records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "C.jpg"}}));
    test::write_bytes(shoot.out() / MANIFEST_FILE_NAME, "brevant-export 1\ncopy\tgarbage\n");
    std::vector<PhotoResult> records = shoot.records;
    records[3].category = std::string(category::TOP_PICKS);

    const ExportOutcome again = export_photos(records, shoot.out(), mode(XmpMode::sidecar, {{"G001", "A.jpg"}}));

    EXPECT_NE(again.manifest_problem.find("damaged"), std::string::npos) << again.manifest_problem;
    EXPECT_EQ(slurp(shoot.out() / (std::string(MANIFEST_FILE_NAME) + ".damaged")), "brevant-export 1\ncopy\tgarbage\n");
    EXPECT_EQ(again.moved, 0u);
    EXPECT_EQ(again.copied, 1u);
    EXPECT_TRUE(fs::exists(shoot.out() / "02_Alternates/L.png"));
    EXPECT_EQ(again.sidecars_updated, 0u);
    // A and C's sidecars are not known to be ours: reported as taken, as before.
    EXPECT_EQ(again.sidecars_not_written.size(), 2u);
    EXPECT_EQ(sidecar(shoot.out() / "03_Burst_Groups/G001/C.jpg.xmp").rating, 5);
}

// An export killed after any number of photos leaves an output that the
// next export finishes: the tree is then that of one whole export.
TEST(ReExport, AKilledExportIsFinishedByTheNextOne) {
    for (std::size_t killed_after = 0; killed_after <= 6; ++killed_after) {
        SCOPED_TRACE("killed after " + std::to_string(killed_after) + " photos");
        Shoot shoot;
        ExportOptions options = mode(XmpMode::sidecar, {{"G001", "C.jpg"}});
        export_photos(shoot.records, shoot.out(), options);
        std::vector<PhotoResult> records = shoot.records;
        records[0].category = std::string(category::REVIEW);    // A: moves
        records[3].category = std::string(category::REJECTS);   // L: moves
        options.reviewer_picks = {{"G001", "A.jpg"}};

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ExportOptions dying = options;
            dying.progress = [killed_after](std::size_t done) {
                if (done == killed_after) ::raise(SIGKILL);
            };
            if (killed_after == 0) ::raise(SIGKILL);
            export_photos(records, shoot.out(), dying);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const ExportOutcome next = export_photos(records, shoot.out(), options);
        EXPECT_TRUE(next.not_up_to_date.empty());
        EXPECT_EQ(next.copied, 0u);
        export_photos(records, shoot.out("once"), options);
        EXPECT_EQ(contents(shoot.out()), contents(shoot.out("once")));
    }
}

}  // namespace
}  // namespace cull::exporting
