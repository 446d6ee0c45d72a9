// `brevant-cull verdicts`: setting verdicts into the journal of a private
// data folder and listing them; and `export` reading them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "analysis/analyze_folder.h"
#include "export/output_layout.h"
#include "export/report.h"
#include "metadata/xmp_packet.h"
#include "run_tool.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

// A command line the tool cannot accept ends with this status. Files or journals that cannot be
// used end with 1 instead, and the tests below keep the two apart.
constexpr int USAGE_ERROR = 2;
// The expected listings are built from these marks and compared byte for byte, with STAR repeated
// once per star given.
const std::string PICK = "\u2714";
const std::string REJECT = "\u2716";
const std::string STAR = "\u2605";

// Binary mode keeps the bytes exact, which matters when an image is read back and rewritten. A
// file that cannot be opened yields an empty string, not an error.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A small gradient that differs by seed. The cast wraps values past 255: with seed 40, x = 63
// gives 252 + 40 = 292, stored as 36.
input::RgbImage frame(int seed) {
    return make_rgb(64, 48, [seed](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 4 + seed),
                                           static_cast<std::uint8_t>(y * 5), static_cast<std::uint8_t>(90 + seed)};
    });
}

// Gives each test its own shoot folder and its own data folder, so verdicts start out empty. `dir`
// must stay the first member: the others are initialised from it, and it is destroyed after them.
class VerdictsVerb : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    fs::path shoot = dir / "shoot";
    // Nothing in the fixture creates this file; it appears with the first successful --set.
    fs::path journal = dir / "data" / "Brevant Photo Culling" / "verdicts.jsonl";

    // One photo lies in a sub-folder, so listing and analysis have to descend to find all three.
    void SetUp() override {
        write_image(shoot / "a.jpg", frame(0));
        write_image(shoot / "sub" / "b.png", frame(40));
        write_image(shoot / "c.jpg", frame(80));
    }

    // An empty `files` leaves --set without a photo, which the tool refuses as a usage error. The
    // value is passed on unchecked, so tests can send any text.
    ToolRun set(const std::string& value, std::vector<std::string> files) {
        std::vector<std::string> args = {"verdicts", shoot.string(), "--set", value};
        args.insert(args.end(), files.begin(), files.end());
        return run_tool(args);
    }
    ToolRun list(bool json = false) {
        std::vector<std::string> args = {"verdicts", shoot.string()};
        if (json) args.push_back("--json");
        return run_tool(args);
    }
    std::string path_of(const char* rel) const { return (shoot / rel).string(); }
};

TEST_F(VerdictsVerb, SetChangesOnePartAndListShowsThemInDiscoveryOrder) {
    EXPECT_EQ(list().out, "");
    EXPECT_EQ(list(true).out, "[]\n");

    // A path relative to the current folder names the same photo.
    const std::string a_relative = fs::relative(shoot / "a.jpg", fs::current_path()).string();
    ToolRun r = set("pick", {a_relative});
    ASSERT_EQ(r.status, 0) << r.err;
    // The files are named in the opposite order to the listing expected below, which shows that
    // the order typed does not decide it.
    r = set("stars=3", {path_of("sub/b.png"), path_of("a.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = set("label=GREEN", {path_of("sub/b.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The label is accepted in any case here and printed as "Green". The printed line holds the
    // whole verdict after the change, so the three stars of the call before are still there.
    EXPECT_EQ(r.out, path_of("sub/b.png") + "\t" + STAR + STAR + STAR + " Green\n");

    ToolRun shown = list();
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Flag, stars and label are joined by single spaces and an unset part leaves no gap: b.png has
    // no flag, so its verdict starts at the stars.
    EXPECT_EQ(shown.out, path_of("a.jpg") + "\t" + PICK + " " + STAR + STAR + STAR + "\n" + path_of("sub/b.png") +
                             "\t" + STAR + STAR + STAR + " Green\n");

    shown = list(true);
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json array = nlohmann::json::parse(shown.out);
    // Both sides are parsed before comparing, so spacing and key order do not matter, but the
    // order of the photos does.
    EXPECT_EQ(array, nlohmann::json::parse(R"([
        {"path": ")" + path_of("a.jpg") + R"(", "flag": "pick", "stars": 3, "label": "", "earlier_version": false},
        {"path": ")" + path_of("sub/b.png") + R"(", "flag": "none", "stars": 3, "label": "Green", "earlier_version": false}
    ])"));

    // Clearing every part takes a photo off the list; the flag alone keeps the stars.
    ASSERT_EQ(set("none", {path_of("a.jpg")}).status, 0);
    // One --set changes one part, so clearing b.png takes two calls: after this one the Green
    // label would still keep it listed.
    ASSERT_EQ(set("stars=0", {path_of("sub/b.png")}).status, 0);
    ASSERT_EQ(set("label=none", {path_of("sub/b.png")}).status, 0);
    EXPECT_EQ(list().out, path_of("a.jpg") + "\t" + STAR + STAR + STAR + "\n");

    // Each --set call is one line per file.
    std::ifstream in(journal);
    // The count is 1 for pick, 2 for stars=3 on two files, 1 for label=GREEN, and 1 each for none,
    // stars=0 and label=none: 7. Listing adds no line, and clearing appends one rather than
    // removing any.
    const auto lines = std::count(std::istreambuf_iterator<char>(in), {}, '\n');
    EXPECT_EQ(lines, 7);
}

TEST_F(VerdictsVerb, ChangedFileIsMarkedAsAnEarlierVersion) {
    ASSERT_EQ(set("reject", {path_of("c.jpg")}).status, 0);
    // The old content is read in full before the file is rewritten. Path and name stay the same,
    // so only the file itself can tell the tool that the photo changed.
    write_bytes(shoot / "c.jpg", read_all(shoot / "c.jpg") + "edited");

    EXPECT_EQ(list().out, path_of("c.jpg") + "\t" + REJECT + "\t(given to an earlier version)\n");
    const nlohmann::json array = nlohmann::json::parse(list(true).out);
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0]["earlier_version"], true);
    EXPECT_EQ(array[0]["flag"], "reject");

    // A new verdict is for the file as it is now.
    ASSERT_EQ(set("stars=2", {path_of("c.jpg")}).status, 0);
    // The flag given to the earlier version is carried over, although only the stars were set;
    // just the mark is gone.
    EXPECT_EQ(list().out, path_of("c.jpg") + "\t" + REJECT + " " + STAR + STAR + "\n");
}

TEST_F(VerdictsVerb, MissingFileOrBadValueWritesNothing) {
    ASSERT_EQ(set("pick", {path_of("a.jpg")}).status, 0);
    const std::string before = read_all(journal);

    // The good file comes first on purpose: if files were written as they were checked, c.jpg
    // would already have a line when gone.jpg fails.
    const ToolRun missing = set("reject", {path_of("c.jpg"), path_of("gone.jpg")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("gone.jpg"), std::string::npos) << missing.err;
    const ToolRun folder = set("reject", {path_of("sub")});
    EXPECT_EQ(folder.status, 1) << "a folder is no photo";
    EXPECT_EQ(read_all(journal), before) << "nothing written for any file";

    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // Every row but the last few names a.jpg, which exists and already has a verdict, so the
    // refusal comes from the arguments and not from the file.
    const Case usage[] = {
        {{"verdicts", shoot.string(), "--set", "keep", path_of("a.jpg")}, "unknown value"},
        {{"verdicts", shoot.string(), "--set", "stars=6", path_of("a.jpg")}, "too many stars"},
        {{"verdicts", shoot.string(), "--set", "stars=-1", path_of("a.jpg")}, "negative stars"},
        {{"verdicts", shoot.string(), "--set", "stars=", path_of("a.jpg")}, "no number"},
        {{"verdicts", shoot.string(), "--set", "stars=2x", path_of("a.jpg")}, "trailing text"},
        {{"verdicts", shoot.string(), "--set", "label=orange", path_of("a.jpg")}, "unknown colour"},
        {{"verdicts", shoot.string(), "--set", "label=", path_of("a.jpg")}, "no colour"},
        {{"verdicts", shoot.string(), "--set", "pick"}, "no file"},
        {{"verdicts", shoot.string(), "--set"}, "no value"},
        {{"verdicts", shoot.string(), "--json", "--set", "pick", path_of("a.jpg")}, "--json with --set"},
        {{"verdicts", shoot.string(), path_of("a.jpg")}, "a file without --set"},
        {{"verdicts"}, "no folder"},
        {{"verdicts", shoot.string(), "--bogus"}, "unknown option"},
    };
    for (const Case& c : usage) {
        const ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.status, USAGE_ERROR) << c.why << ": " << r.err;
        EXPECT_NE(r.err.find("usage: brevant-cull verdicts"), std::string::npos) << c.why << ": " << r.err;
    }
    EXPECT_EQ(read_all(journal), before);
}

TEST_F(VerdictsVerb, ExportFilesARejectedPhotoUnderRejectsOnlyByVerdict) {
    // The analysis runs here as well, to learn where an export by category would put a.jpg.
    const auto results = analysis::analyze_folder(shoot, "Auto Detect");
    ASSERT_EQ(results.size(), 3u);
    const analysis::PhotoResult& a = results[0];
    ASSERT_EQ(a.file_name, "a.jpg");
    ASSERT_EQ(set("reject", {path_of("a.jpg")}).status, 0);

    const ToolRun by_verdict = run_tool({"export", shoot.string(), "--by-verdict", "--output", (dir / "v").string()});
    ASSERT_EQ(by_verdict.status, 0) << by_verdict.err;
    EXPECT_NE(by_verdict.out.find("Verdicts: 1\n"), std::string::npos) << by_verdict.out;
    EXPECT_TRUE(fs::exists(dir / "v" / "06_Rejects" / "a.jpg"));
    // The sidecar keeps the photo's full name and adds .xmp, so it is a.jpg.xmp and not a.xmp.
    const metadata::XmpFields fields = metadata::read_sidecar_text(read_all(dir / "v" / "06_Rejects" / "a.jpg.xmp"));
    EXPECT_EQ(fields.rating, -1);
    EXPECT_EQ(fields.pick_label, 1);

    // A separate output root keeps this export from meeting the copies of the first one.
    const ToolRun usual = run_tool({"export", shoot.string(), "--output", (dir / "u").string()});
    ASSERT_EQ(usual.status, 0) << usual.err;
    const fs::path usual_folder = dir / "u" / exporting::destination_folder(a);
    EXPECT_TRUE(fs::exists(usual_folder / "a.jpg"));
    EXPECT_EQ(metadata::read_sidecar_text(read_all(usual_folder / "a.jpg.xmp")).rating, -1)
        << "the XMP carries the verdict either way";
    // The report must not depend on --by-verdict: only the place of the copy changes.
    EXPECT_EQ(read_all(dir / "v" / exporting::REPORT_FILE_NAME), read_all(dir / "u" / exporting::REPORT_FILE_NAME));

    // A journal that cannot be read stops the export before anything is copied.
    fs::remove(journal);
    // A folder in the journal's place cannot be read as a file by any user, root included, which
    // removing permissions would not ensure. The file has to go first, or the folder could not be
    // created.
    fs::create_directories(journal);
    const ToolRun unreadable = run_tool({"export", shoot.string(), "--output", (dir / "x").string()});
    EXPECT_EQ(unreadable.status, 1);
    EXPECT_NE(unreadable.err.find("cannot read the verdict journal"), std::string::npos) << unreadable.err;
    // Not even the output root may exist, so the journal has to be read before any folder is made.
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_EQ(run_tool({"verdicts", shoot.string()}).status, 1);
}


// The journal names the folder as the window does: absolute and canonical,
// however it was typed.
TEST_F(VerdictsVerb, TheJournalNamesTheFolderAbsoluteAndCanonical) {
    // The temporary folder may itself be reached through a link, so the expected path is resolved
    // too.
    const fs::path real = fs::canonical(shoot);
    fs::create_directory_symlink(shoot, dir / "link");
    const std::string typed = fs::relative(dir / "link", fs::current_path()).string() + "/./";
    const ToolRun r = run_tool({"verdicts", typed, "--set", "pick", path_of("a.jpg")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line = read_all(journal);
    // The journal holds one JSON object per line, so only the text up to the first line break is
    // parsed.
    const nlohmann::json parsed = nlohmann::json::parse(line.substr(0, line.find('\n')));
    EXPECT_EQ(parsed["folder"], real.string());
    EXPECT_EQ(parsed["path"], (real / "a.jpg").string());
}

// The brightness stays within 120 ± 70 ± 30, so between 20 and 220, and the clamp never cuts it.
// The seed sets the width of the waves: the x factor is 0.06 for seed 1 and 0.16 for seed 6, so
// the two pairs show clearly different pictures.
input::RgbImage scene(int seed) {
    return make_rgb(240, 160, [seed](int x, int y) {
        const double v = 120 + 70 * std::sin(x * (0.04 + 0.02 * seed)) * std::cos(y * 0.05 + seed) +
                         30 * std::sin((x + y) * 0.011 * (seed + 2));
        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        return std::array<std::uint8_t, 3>{g, static_cast<std::uint8_t>(g * 0.85), 60};
    });
}

// A RAW+JPEG pair is one photo: its verdict is its RAW's line, or its JPEG's
// while the RAW has none; listed once, under the RAW; --set on the JPEG sets
// the RAW. --pairs separate takes each file on its own.
TEST_F(VerdictsVerb, APairIsOnePhotoListedAndSetAsItsRaw) {
    const fs::path pairs = dir / "pairs";
    // Both files of a pair share the stem and the scene; the two pairs differ in both.
    for (const auto& [stem, seed] : {std::pair<std::string, int>{"IMG_1", 1}, {"IMG_2", 6}}) {
        write_dng_of(pairs / (stem + ".dng"), scene(seed));
        write_image(pairs / (stem + ".JPG"), scene(seed), "[Q=92]");
    }
    // Puts the verb and folder in front of the given arguments. The status check is an EXPECT
    // because an ASSERT returns without a value, which a lambda returning a string does not allow.
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"verdicts", pairs.string()});
        const ToolRun r = run_tool(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string raw1 = (pairs / "IMG_1.dng").string(), jpg1 = (pairs / "IMG_1.JPG").string();
    const std::string raw2 = (pairs / "IMG_2.dng").string(), jpg2 = (pairs / "IMG_2.JPG").string();

    EXPECT_EQ(run({"--set", "pick", jpg1}), jpg1 + "\t" + PICK + "\t(given to its RAW, IMG_1.dng)\n");
    EXPECT_EQ(run({}), raw1 + "\t" + PICK + "\n");
    // Parsing the whole file succeeds only if it holds a single JSON value, so this also shows
    // that no second line was written for the JPEG.
    const nlohmann::json line = nlohmann::json::parse(read_all(journal));
    EXPECT_EQ(line["path"], fs::canonical(raw1).string());

    // A line of the JPEG alone (--pairs separate, or written before pairs
    // were one photo) stands for the pair while the RAW has none; a change
    // on the RAW starts from it.
    EXPECT_EQ(run({"--pairs", "separate", "--set", "reject", jpg2}), jpg2 + "\t" + REJECT + "\n");
    // The first pair now has a pick on its RAW and a reject on its JPEG, while the second has only
    // the JPEG's reject. The next listing shows the RAW winning in one and the JPEG standing in
    // for the other.
    EXPECT_EQ(run({"--pairs", "separate", "--set", "reject", jpg1}), jpg1 + "\t" + REJECT + "\n");
    EXPECT_EQ(run({}), raw1 + "\t" + PICK + "\n" + raw2 + "\t" + REJECT + "\n");
    EXPECT_EQ(run({"--pairs", "separate"}),
              raw1 + "\t" + PICK + "\n" + jpg1 + "\t" + REJECT + "\n" + jpg2 + "\t" + REJECT + "\n");
    // The reject was only ever given to the JPEG; it appears here because the RAW's first own line
    // starts from the pair's verdict.
    EXPECT_EQ(run({"--set", "stars=2", raw2}), raw2 + "\t" + REJECT + " " + STAR + STAR + "\n");
    // Without --pairs the tool behaves as with "together".
    EXPECT_EQ(run({"--json"}), run({"--json", "--pairs", "together"}));
    const nlohmann::json listed = nlohmann::json::parse(run({"--json"}));
    ASSERT_EQ(listed.size(), 2u) << listed;
    EXPECT_EQ(listed[1]["path"], raw2);
    EXPECT_EQ(listed[1]["stars"], 2);

    const ToolRun bad = run_tool({"verdicts", pairs.string(), "--pairs", "both"});
    EXPECT_EQ(bad.status, USAGE_ERROR) << bad.err;
}

}  // namespace
}  // namespace cull::test
