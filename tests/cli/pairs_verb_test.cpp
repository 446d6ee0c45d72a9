// RAW+JPEG pairs on the command line: the summary line, --pairs separate,
// the export of both files and `list --pairs`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/photo_pairs.h"
#include "analysis/vocabulary.h"
#include "export/output_layout.h"
#include "export/report.h"
#include "metadata/xmp_packet.h"
#include "run_tool.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

// The pattern depends on the scene number alone, so two calls with one scene give identical pixels
// while another number changes the wave lengths and the phase. The bursts in these tests rest on
// that. v stays between 20 and 220 (120 ± 70 ± 30), within the range of a byte.
input::RgbImage textured(int scene) {
    return make_rgb(240, 160, [scene](int x, int y) {
        const double v = 120 + 70 * std::sin(x * (0.04 + 0.02 * scene)) * std::cos(y * 0.05 + scene) +
                         30 * std::sin((x + y) * 0.011 * (scene + 2));
        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        return std::array<std::uint8_t, 3>{g, static_cast<std::uint8_t>(g * 0.85), 60};
    });
}

// Binary mode keeps the report's CRLF line ends and the image bytes as they are on disk. A file
// that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Three pairs (two of one scene: a burst), an orphan RAW and a lone JPEG.
void make_pair_shoot(const fs::path& folder) {
    // The JPEGs of pairs end in upper-case .JPG and the lone one below in lower-case .jpg; the
    // list test tells companions apart by that. With the two single files the folder holds 3 * 2 +
    // 2 = 8 photos.
    for (const auto& [stem, scene] : std::vector<std::pair<std::string, int>>{
             {"IMG_1", 1}, {"IMG_2", 1}, {"IMG_3", 5}}) {
        write_dng_of(folder / (stem + ".dng"), textured(scene));
        write_image(folder / (stem + ".JPG"), textured(scene), "[Q=92]");
    }
    write_dng_of(folder / "IMG_4.dng", textured(8));
    write_image(folder / "IMG_5.jpg", textured(11), "[Q=92]");
}

TEST(PairsVerbs, AnalyzeSaysHowManyPairsAndSeparateIsTheOldAnalysis) {
    TempDir dir;
    make_pair_shoot(dir / "shoot");
    struct Case {
        std::vector<std::string> extra;
        bool together;
    };
    // Leaving the option out must act like "together", so the first two cases share their
    // expectations and write the same report file in turn.
    for (const Case& c : {Case{{}, true}, Case{{"--pairs", "together"}, true}, Case{{"--pairs", "separate"}, false}}) {
        SCOPED_TRACE(c.together ? "together" : "separate");
        const fs::path report = dir / (c.together ? "together.csv" : "separate.csv");
        std::vector<std::string> args = {"analyze", (dir / "shoot").string(), "--no-cache", "--report",
                                         report.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = run_tool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // Each side is a bool: the text must be there when pairing and absent when not. The next
        // check also rules out a "Pairs:" line with other numbers in the separate run.
        EXPECT_EQ(run.out.find("Photos: 8\nPairs: 3 RAW+JPEG (6 files)\n") != std::string::npos, c.together)
            << run.out;
        EXPECT_EQ(run.out.find("Pairs:") != std::string::npos, c.together);

        // The same folder analysed through the library with the matching option must give the
        // tool's report byte for byte; the results then serve for the checks on single rows.
        analysis::AnalyzeOptions options;
        options.pair_raw_jpeg = c.together;
        const auto results = analysis::analyze_folder(dir / "shoot", std::string(analysis::DEFAULT_PROFILE), {}, {}, options);
        EXPECT_EQ(read_all(report), exporting::report_text(results));
        // Fatal on a mismatch, because rows 0, 4 and 5 are read by index below.
        ASSERT_EQ(results.size(), 8u);
        std::size_t companions = 0;
        for (const auto& r : results) companions += analysis::is_companion(r) ? 1 : 0;
        EXPECT_EQ(companions, c.together ? 3u : 0u);
        // Separate: each RAW and its JPEG are near duplicates, so the burst
        // of IMG_1 and IMG_2 holds all four files; together it holds two.
        const auto& first = results[0];
        std::size_t in_group = 0;
        // An empty group id means no group; without that test, ungrouped photos would count as one
        // another's group. The && binds tighter than ?:, so both conditions decide the 1 or 0.
        for (const auto& r : results) in_group += !first.group_id.empty() && r.group_id == first.group_id ? 1 : 0;
        // Four in both modes: when pairing, the two companions carry the group id of their RAWs
        // and are counted along with the two photos.
        EXPECT_EQ(in_group, 4u);
        if (!c.together) EXPECT_EQ(results[4].group_id, results[5].group_id);  // IMG_3's two files
        else EXPECT_EQ(results[5].why_selected, "Companion of IMG_3.dng");
    }
}

TEST(PairsVerbs, UnknownPairsValueIsAUsageError) {
    TempDir dir;
    for (const char* verb : {"analyze", "export"}) {
        // The first tail gives a value that is not known; the second ends the command line right
        // after the option, so its value is missing.
        for (const std::vector<std::string>& tail :
             {std::vector<std::string>{"--pairs", "apart"}, std::vector<std::string>{"--pairs"}}) {
            std::vector<std::string> args = {verb, dir.path().string()};
            args.insert(args.end(), tail.begin(), tail.end());
            const ToolRun run = run_tool(args);
            EXPECT_EQ(run.status, 2) << verb;
            // Status 2 alone would not tell which argument was refused, so the message has to name
            // the option.
            EXPECT_NE(run.err.find("--pairs"), std::string::npos) << run.err;
        }
    }
}

TEST(PairsVerbs, ExportCopiesBothFilesOfAPairWithTheirSidecars) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    make_pair_shoot(dir / "shoot");
    const fs::path out = dir / "out";
    const ToolRun run = run_tool({"export", (dir / "shoot").string(), "--output", out.string(), "--no-cache"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Pairs: 3 RAW+JPEG (6 files)\n"), std::string::npos) << run.out;
    for (const char* stem : {"IMG_1", "IMG_2", "IMG_3"}) {
        SCOPED_TRACE(stem);
        fs::path raw_copy;
        // The subfolder depends on how the photo was rated, so the RAW's copy is searched for and
        // its companion files are then expected beside it.
        for (const auto& e : fs::recursive_directory_iterator(out))
            if (e.path().filename() == std::string(stem) + ".dng") raw_copy = e.path();
        ASSERT_FALSE(raw_copy.empty());
        const fs::path folder = raw_copy.parent_path();
        EXPECT_TRUE(fs::exists(folder / (std::string(stem) + ".JPG")));
        // A RAW's sidecar replaces the extension and a JPEG's appends to the full name, so both
        // fit in one folder: IMG_1.xmp and IMG_1.JPG.xmp.
        EXPECT_TRUE(fs::exists(folder / (std::string(stem) + ".xmp")));
        EXPECT_TRUE(fs::exists(folder / (std::string(stem) + ".JPG.xmp")));
    }
}

TEST(PairsVerbs, ListMarksCompanionsOnlyWhenAsked) {
    TempDir dir;
    make_pair_shoot(dir.path());
    const std::string root = dir.path().string();
    const ToolRun plain = run_tool({"list", root});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out.find("companion"), std::string::npos);
    const ToolRun marked = run_tool({"list", "--pairs", root});
    ASSERT_EQ(marked.status, 0) << marked.err;
    // The expected text is the plain listing with a mark added to companion lines, so order and
    // paths must not change with --pairs.
    std::string expected;
    for (std::size_t i = 0, start = 0; start < plain.out.size(); ++i) {
        const std::size_t end = plain.out.find('\n', start);
        const std::string line = plain.out.substr(start, end - start);
        expected += line;
        if (line.ends_with(".JPG"))
            expected += "\t(companion of " + fs::path(line).stem().string() + ".dng)";
        expected += "\n";
        start = end + 1;
    }
    EXPECT_EQ(marked.out, expected);
    // Literal lines as well, since the expected text above is derived from the tool's own output
    // and would be empty if that were.
    EXPECT_NE(marked.out.find(root + "/IMG_1.JPG\t(companion of IMG_1.dng)\n"), std::string::npos);
    EXPECT_NE(marked.out.find(root + "/IMG_5.jpg\n"), std::string::npos);  // no RAW of its stem

    // -0 gives the paths alone, ready for xargs -0; a mark would be taken
    // for a path, so the two do not go together.
    const ToolRun nul = run_tool({"list", "-0", root});
    ASSERT_EQ(nul.status, 0) << nul.err;
    std::string paths = plain.out;
    // Each newline becomes a NUL, so the last path must be terminated too, not merely separated
    // from the one before.
    std::replace(paths.begin(), paths.end(), '\n', '\0');
    EXPECT_EQ(nul.out, paths);
    // Both spellings, both orders and a "--" before the folder; the refusal must come before any
    // path is printed.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "-0", "--pairs", root},
                                                 {"list", "--pairs", "--null", root},
                                                 {"list", "--pairs", "-0", "--", root}}) {
        SCOPED_TRACE(args[1] + " " + args[2]);
        const ToolRun both = run_tool(args);
        EXPECT_EQ(both.status, 2);
        EXPECT_EQ(both.out, "");
        EXPECT_NE(both.err.find("-0 gives the paths alone and --pairs marks lines for reading"), std::string::npos)
            << both.err;
        EXPECT_NE(both.err.find("usage: brevant-cull list"), std::string::npos) << both.err;
    }
}

// One CSV row's fields (quoted fields may hold commas and doubled quotes).
std::vector<std::string> csv_fields(const std::string& row) {
    // Starts with one empty field, so back() is valid from the first character and an empty row
    // gives one empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        // Has to come before the plain quote case, which would end the field at a doubled quote.
        // For example, a,"b ""c"", d" gives the two fields a and b "c", d.
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string property(const metadata::XmpFields& f, const std::string& name) {
    for (const auto& [n, v] : f.properties)
        if (n == name) return v;
    // A marker rather than an empty string, so a missing property differs from one with an empty
    // value.
    return "(none)";
}

// --pairs separate exports every file as a photo of its own: each into the
// folder of its own row, with its own sidecar carrying its own category; a
// RAW and its JPEG, near duplicates, are then a burst split over two folders.
TEST(PairsVerbs, ExportSeparateFilesEveryFileAsItsOwnPhoto) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    make_pair_shoot(dir / "shoot");
    const fs::path out = dir / "out";
    const ToolRun run = run_tool({"export", (dir / "shoot").string(), "--output", out.string(), "--no-cache",
                                  "--pairs", "separate"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Pairs:"), std::string::npos) << run.out;

    const std::string report = read_all(out / exporting::REPORT_FILE_NAME);
    std::map<std::string, fs::path> folder_of;  // by file name
    std::map<std::string, std::string> category_of;
    // Starts after the header row. Rows are cut at CRLF before quotes are looked at, so no field
    // may contain a CRLF; the count of 16 fields would show such a cut.
    for (std::size_t start = report.find("\r\n") + 2, end; start < report.size(); start = end + 2) {
        end = report.find("\r\n", start);
        const std::vector<std::string> f = csv_fields(report.substr(start, end - start));
        ASSERT_EQ(f.size(), 16u) << report.substr(start, end - start);
        const std::string& name = f[1];
        SCOPED_TRACE(name);
        EXPECT_FALSE(f[14].starts_with("Companion of")) << f[14];
        // The expected folder is worked out from the group and category in the report row, then
        // the copy there is compared with the source file whose path is in the first column.
        analysis::PhotoResult row;
        row.group_id = f[11];
        row.category = f[12];
        const fs::path folder = out / exporting::destination_folder(row);
        folder_of[name] = folder;
        category_of[name] = row.category;
        EXPECT_EQ(read_all(folder / name), read_all(f[0]));
        const bool raw = fs::path(name).extension() == ".dng";
        const fs::path sidecar = folder / (raw ? fs::path(name).stem().string() + ".xmp" : name + ".xmp");
        const metadata::XmpFields xmp = metadata::read_sidecar_text(read_all(sidecar));
        EXPECT_EQ(property(xmp, "Category"), row.category) << sidecar;
        // A photo outside any group must have no Group property at all, not an empty one.
        EXPECT_EQ(property(xmp, "Group"), row.group_id.empty() ? "(none)" : row.group_id) << sidecar;
    }
    // The map is keyed by file name and the shoot's eight names differ, so eight entries mean that
    // each file had its own row.
    ASSERT_EQ(folder_of.size(), 8u) << report;
    std::size_t files = 0;
    // Sidecars and names starting with a dot are left out, which leaves the photo copies and the
    // report; a photo copied twice would raise the count.
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file() && e.path().extension() != ".xmp" && e.path().filename().string()[0] != '.') ++files;
    EXPECT_EQ(files, 9u) << "eight copies and the report";
    // IMG_3's RAW and JPEG are a burst of two: the pick and the other frame.
    EXPECT_NE(folder_of["IMG_3.dng"], folder_of["IMG_3.JPG"]);
    EXPECT_NE(category_of["IMG_3.dng"], category_of["IMG_3.JPG"]);
}

}  // namespace
}  // namespace cull::test
