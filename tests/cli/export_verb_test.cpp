/*
 * Runs the tool on small generated shoots and checks its exit status, its messages and the files
 * it leaves behind. What a report should say and where a copy belongs comes from calling the
 * analysis and export code in-process, so the tool is compared with the library and not with
 * stored files. Tests that depend on the reviewer's decisions write a learning history into a
 * temporary XDG_DATA_HOME, which must be set before the run that reads it. The expected status is
 * 0 for success, 1 for a run that failed or stayed incomplete, 2 for a bad command line and 130
 * after Ctrl-C.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>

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

// Kept apart from 1, which these tests expect when the arguments were understood but the folder or
// the output failed.
constexpr int USAGE_ERROR = 2;

// Takes the arguments by value, so putting the verb in front does not change the caller's table
// row. An empty list becomes a bare "export", which is how the missing folder is tested.
ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    return run_tool(args);
}

// Reads without newline translation, so copies can be compared byte for byte. A file that cannot
// be opened gives an empty string, which differs from any source photo that has content.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two small photos and a file that is not one.
void make_shoot(const fs::path& folder) {
    // The largest values are 63 * 4 = 252 and 47 * 5 = 235, so both gradients fit a byte without
    // wrapping.
    write_image(folder / "a.jpg", make_rgb(64, 48, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 4),
                                           static_cast<std::uint8_t>(y * 5), 90};
    }));
    // Lies one level down, so a scan has to enter subfolders to find it.
    write_image(folder / "sub" / "b.png", make_rgb(48, 64, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x * y) % 256), 30, 200};
    }));
    // Still counts as a record and is still copied: the tests expect three results from this
    // shoot, not two.
    write_bytes(folder / "broken.jpg", "not a jpeg");
}


// Ctrl-C while the photos are read: both verbs that analyse stop within
// half a second with status 130, say so, and leave nothing behind: no
// copies, no report.
TEST(ScanningVerbs, CtrlCDuringTheAnalysisStopsCleanly) {
    TempDir dir;
    const fs::path shoot = dir / "shoot";
    // Large enough that a decode is still in hand when the signal comes.
    for (int i = 0; i < 24; ++i)
        write_image(shoot / ("f" + std::to_string(i) + ".jpg"), make_rgb(1800, 1200, [i](int x, int y) {
                        // The wave stays between 38 and 218, and i shifts its frequency and phase,
                        // so the 24 frames are not copies of one another.
                        const double v = 128 + 90 * std::sin(x * (0.03 + 0.004 * i)) * std::cos(y * 0.05 + i);
                        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
                        return std::array<std::uint8_t, 3>{g, static_cast<std::uint8_t>(255 - g), 90};
                    }));
    // Keeps the learning history of whoever runs the tests out of these runs.
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());

    struct Case {
        std::vector<std::string> args;
        fs::path left_alone;  // what a completed run would have written
    };
    // The rows cover a report file, the default output inside the shoot and an output given
    // elsewhere. They can share one shoot because a cancelled run must add nothing to it.
    const Case cases[] = {
        {{"analyze", shoot.string(), "--report", (dir / "report.csv").string()}, dir / "report.csv"},
        {{"export", shoot.string()}, shoot / "_TamselAI_Output"},
        {{"export", shoot.string(), "--output", (dir / "sorted").string(), "--no-cache"}, dir / "sorted"},
    };
    for (const Case& c : cases) {
        const std::string verb = c.args[0];
        // Only a label for failure messages; the tool receives the arguments as a list, so spaces
        // in paths do no harm here.
        std::string command;
        for (const std::string& a : c.args) command += " " + a;
        SCOPED_TRACE(command);
        // The signal is tied to the progress text for the second of 24 photos, so reading has
        // begun and plenty of work remains.
        const InterruptedRun run = run_tool_interrupted(c.args, "Reading 2/24: ");
        // Without a signal sent, the checks below would say nothing about cancelling, so the test
        // stops here.
        ASSERT_TRUE(run.sent) << run.err;
        // By shell convention 128 plus the signal number, and SIGINT is 2.
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_NE(run.err.find("brevant-cull " + verb + ": cancelled; nothing was written\n"), std::string::npos)
            << run.err;
        // Neither later stage may have been announced, which shows the run ended while still
        // reading and did not finish the analysis first.
        EXPECT_EQ(run.err.find("Scoring"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Copying"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(c.left_alone));
        EXPECT_LT(run.stop_seconds, 0.5);
        std::cout << verb << " stopped " << run.stop_seconds << " s after Ctrl-C\n";
    }
}

TEST(ExportVerb, CopiesIntoTheDefaultOrGivenOutputAndNamesTheReport) {
    TempDir dir;
    make_shoot(dir / "shoot");

    const ToolRun first = run({(dir / "shoot").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    const fs::path root = dir / "shoot" / "_TamselAI_Output";
    const fs::path report = root / exporting::REPORT_FILE_NAME;
    EXPECT_NE(first.out.find("Report: " + report.string() + "\n"), std::string::npos) << first.out;
    // The same records as the engine's own analysis, each copied where they belong.
    const auto results = analysis::analyze_folder(dir / "shoot", "Auto Detect");
    // This analysis runs after the export, when the shoot already contains the output folder with
    // its copies. Getting three records shows that the listing skips that folder.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(read_all(report), exporting::report_text(results));
    for (const auto& r : results) {
        const fs::path copy = root / exporting::destination_folder(r) / r.file_name;
        // Includes broken.jpg, which must be copied unchanged even though it cannot be decoded.
        EXPECT_EQ(read_all(copy), read_all(r.file_path)) << copy;
    }

    // A second run over the same folder does not pick up the copies.
    const ToolRun again = run({(dir / "shoot").string(), "--profile", "Landscape", "--output",
                               (dir / "elsewhere").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_all(dir / "elsewhere" / exporting::REPORT_FILE_NAME),
              exporting::report_text(analysis::analyze_folder(dir / "shoot", "Landscape")));
}

TEST(ExportVerb, BadArgumentsAndFailures) {
    TempDir dir;
    make_shoot(dir / "shoot");
    // An ordinary file, used below as the parent of an output folder, which therefore cannot be
    // created.
    write_bytes(dir / "plain", "x");
    fs::create_directories(dir / "empty");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string in_err;
    };
    // Status 2 marks a command line that makes no sense, status 1 one that was understood but
    // could not be carried out. The same word shows both: "--bogus" alone is an unknown option and
    // gives 2, but after "--" it is a folder name that does not exist and gives 1. An --output
    // with no value and one with an empty value are told apart by their messages.
    const std::vector<Case> cases = {
        {{}, USAGE_ERROR, "no folder"},
        {{(dir / "shoot").string(), "--output"}, USAGE_ERROR, "--output needs a value"},
        {{(dir / "shoot").string(), "--output", ""}, USAGE_ERROR, "--output needs a folder"},
        {{"--", "--bogus"}, 1, "not a folder"},
        {{(dir / "shoot").string(), "--profile", "Macro"}, USAGE_ERROR, "unknown profile"},
        {{(dir / "shoot").string(), "--bogus"}, USAGE_ERROR, "unknown option"},
        {{(dir / "missing").string()}, 1, (dir / "missing").string()},
        {{(dir / "shoot" / "sub" / "none").string()}, 1, "not a folder"},
        {{(dir / "empty").string()}, 1, "no photos"},
        {{(dir / "shoot").string(), "--output", (dir / "plain" / "out").string()}, 1,
         (dir / "plain" / "out").string()},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    }
}

// A folder that starts with "-" is named after "--".
TEST(ExportVerb, FolderNamedLikeAnOptionAfterDoubleDash) {
    TempDir dir;
    make_shoot(dir / "-shoot");
    // The folder must be passed as the bare relative name "-shoot", since a full path would not
    // begin with a dash. That needs the working folder changed for the whole test process.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const ToolRun r = run({"--", "-shoot"});
    // Restored before the assertion, which leaves the test at once on failure, and before the
    // temporary folder is removed.
    fs::current_path(previous);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "-shoot/_TamselAI_Output" / exporting::REPORT_FILE_NAME));
}

// An output folder that a later scan of the same folder would read is
// refused before anything is analysed or copied; one that the listing skips
// (inside a "_TamselAI_Output") or lies outside is used.
TEST(ExportVerb, OutputInsideTheScannedFolderIsRefused) {
    TempDir dir;
    make_shoot(dir / "shoot");
    fs::create_directories(dir / "outside");
    // One link leads from outside into a subfolder of the shoot and the next one names the shoot
    // itself, so a path can end up inside the shoot without its spelling showing it.
    fs::create_directory_symlink(dir / "shoot" / "sub", dir / "outside" / "link-into-shoot");
    fs::create_directory_symlink(dir / "shoot", dir / "shoot-link");
    const fs::path shoot = dir / "shoot";

    struct Case {
        std::string folder;
        fs::path output;
        bool refused;
    };
    // What counts is where a path leads, not how it is written: "..", a trailing slash and links
    // on either side must all be seen through. The output "shoot-sorted" is the opposite trap. Its
    // text begins with the path of the shoot, but it is a sibling folder, so comparing plain
    // string prefixes would refuse it wrongly.
    const Case cases[] = {
        {shoot.string(), shoot, true},
        {shoot.string(), shoot / "sorted", true},
        {shoot.string(), shoot / "sub" / "new" / "deeper", true},
        {shoot.string(), shoot / "sub" / ".." / "x", true},
        {shoot.string(), dir / "outside" / "link-into-shoot" / "out", true},
        {(dir / "shoot-link").string(), shoot / "sorted", true},
        {shoot.string(), dir / "shoot-link" / "sorted", true},
        {shoot.string() + "/", shoot / "sorted", true},
        {shoot.string(), shoot / "_TamselAI_Output" / "second", false},
        {shoot.string(), shoot / "sub" / "_TamselAI_Output", false},
        {shoot.string(), dir / "shoot-sorted", false},
        {shoot.string(), dir / "outside" / "out", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " -> " + c.output.string());
        const ToolRun r = run({c.folder, "--output", c.output.string()});
        if (c.refused) {
            EXPECT_EQ(r.status, USAGE_ERROR);
            EXPECT_NE(r.err.find("inside the scanned folder"), std::string::npos) << r.err;
            // No progress text at all means the refusal came before the first photo was read.
            EXPECT_EQ(r.err.find("Reading"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(c.output / exporting::REPORT_FILE_NAME));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(fs::exists(c.output / exporting::REPORT_FILE_NAME));
        }
    }
    // Nothing was created inside the scanned folder by the refused runs.
    EXPECT_FALSE(fs::exists(shoot / "sorted"));
    // Missing parents count too: checking "sub/new/deeper" must not create "new" on the way.
    EXPECT_FALSE(fs::exists(shoot / "sub" / "new"));
}

// Messages that quote a path show its control characters escaped.
TEST(ExportVerb, ControlCharactersInPathsAreEscaped) {
    TempDir dir;
    // The escape byte followed by "[2J" is the terminal sequence that clears the screen, so
    // printing the name raw would act on the user's terminal.
    make_shoot(dir / "shoot\x1b[2J");
    const ToolRun r = run({(dir / "shoot\x1b[2J").string()});
    // The raw name must still work for reading and writing; only the printed form changes.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    // The escape byte appears as two visible characters, a backslash and an "e", and the rest of
    // the name is left as it is.
    EXPECT_NE(r.out.find("shoot\\e[2J/_TamselAI_Output"), std::string::npos) << r.out;
}

// Every file below `root` whose name ends in ".xmp".
std::vector<fs::path> sidecars(const fs::path& root) {
    // Only the last suffix counts, so "b.png.xmp" matches and "b.png" does not. The iterator
    // throws if `root` does not exist, so call this after an export has created the folder.
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".xmp") out.push_back(e.path());
    return out;
}

// A burst of two equal frames and a loose photo; the reviewer's decision on
// the burst comes from the learning history of a private data folder.
TEST(ExportVerb, XmpOptionsAndTheReviewersDecisions) {
    TempDir dir;
    const fs::path shoot = dir / "shoot";
    // Written twice below under different names, so the two files have the same pixels and fall
    // into one group.
    const auto frame = make_rgb(64, 48, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90};
    });
    write_image(shoot / "a.jpg", frame);
    write_image(shoot / "a2.jpg", frame);
    write_image(shoot / "sub" / "b.png", make_rgb(48, 64, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x * y) % 256), 30, 200};
    }));
    const auto results = analysis::analyze_folder(shoot, "Auto Detect");
    ASSERT_EQ(results.size(), 3u);
    ASSERT_FALSE(results[0].group_id.empty());
    // The history line is built from this group and these two names, so the test cannot go on
    // unless the frames were grouped.
    ASSERT_EQ(results[0].group_id, results[1].group_id);
    // Equal frames score the same: the first is the AI pick; the reviewer chose the second.
    const std::string group = results[0].group_id;
    const std::string ai_pick = results[0].file_name;
    const std::string other = results[1].file_name;
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    // The folder is recorded with a trailing slash although the tool is given it without one, and
    // both must match. The second line is not JSON and must be skipped without losing the decision
    // before it.
    write_bytes(dir / "data" / "Brevant Photo Culling" / "learning_history.jsonl",
                "{\"action\": \"choose_this_instead\", \"folder\": \"" + shoot.string() + "/\", \"group_id\": \"" +
                    group + "\", \"ai_pick\": \"" + ai_pick + "\", \"user_pick\": \"" + other + "\"}\nnot json\n");

    const ToolRun sidecar_run = run({shoot.string(), "--output", (dir / "side").string()});
    ASSERT_EQ(sidecar_run.status, 0) << sidecar_run.err;
    EXPECT_NE(sidecar_run.out.find("Copied: 3\nAlready there: 0\n"), std::string::npos) << sidecar_run.out;
    // One decision overrules one pick, but each of the three copies gets a sidecar, the loose
    // photo included.
    EXPECT_NE(sidecar_run.out.find("Reviewer's picks: 1\nSidecars written: 3\n"), std::string::npos) << sidecar_run.out;
    // A sidecar lies beside its copy and keeps the full photo name, as in "b.png.xmp", so photos
    // that differ only in extension do not share one.
    const fs::path chosen = dir / "side" / exporting::destination_folder(results[1]) / (other + ".xmp");
    const metadata::XmpFields fields = metadata::read_sidecar_text(read_all(chosen));
    // The reviewer's choice has to show in the sidecar: the chosen frame gets 5 stars and the
    // green label, while the AI pick it overruled may have 4 at most.
    EXPECT_EQ(fields.rating, 5);
    EXPECT_EQ(fields.label, "Green");
    EXPECT_LE(metadata::read_sidecar_text(
                  read_all(dir / "side" / exporting::destination_folder(results[0]) / (ai_pick + ".xmp")))
                  .rating,
              4);
    // The history was only read.
    EXPECT_EQ(fs::directory_iterator(dir / "data" / "Brevant Photo Culling")->path().filename(),
              "learning_history.jsonl");

    const ToolRun plain = run({shoot.string(), "--no-xmp", "--output", (dir / "plain").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(sidecars(dir / "plain").empty());

    const ToolRun embedded = run({shoot.string(), "--embed-xmp", "--output", (dir / "embed").string()});
    ASSERT_EQ(embedded.status, 0) << embedded.err;
    EXPECT_TRUE(sidecars(dir / "embed").empty());
    EXPECT_NE(embedded.out.find("XMP embedded: 3\n"), std::string::npos) << embedded.out;
    // The label is read from the bytes of the copied photo itself, since this run leaves no
    // sidecar to carry it.
    EXPECT_EQ(metadata::read_embedded(read_all(dir / "embed" / exporting::destination_folder(results[1]) / other))
                  .label,
              "Green");

    const ToolRun both = run({shoot.string(), "--no-xmp", "--embed-xmp"});
    EXPECT_EQ(both.status, USAGE_ERROR);
    EXPECT_NE(both.err.find("exclude each other"), std::string::npos) << both.err;

    // A sidecar that cannot be written is named, and the run fails.
    fs::create_directories(dir / "taken" / exporting::destination_folder(results[2]) / "b.png.xmp");
    // A folder with the sidecar's name makes just that one write fail. The photo is still copied,
    // and the status is 1 because the command line itself was fine.
    const ToolRun taken = run({shoot.string(), "--output", (dir / "taken").string()});
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("1 sidecar(s) not written"), std::string::npos) << taken.err;
    EXPECT_NE(taken.out.find("b.png.xmp: a folder of that name is in the way"), std::string::npos) << taken.out;
    EXPECT_TRUE(fs::exists(dir / "taken" / exporting::destination_folder(results[2]) / "b.png"));
}

// A changed decision reaches an output exported before: the sidecars are
// updated in place, filed by verdict the copies move, and the run is a
// success whose summary says what changed.
TEST(ExportVerb, ExportingAgainAfterAChangedDecisionBringsTheOutputUpToDate) {
    TempDir dir;
    const fs::path shoot = dir / "shoot";
    const auto frame = make_rgb(64, 48, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90};
    });
    write_image(shoot / "a.jpg", frame);
    write_image(shoot / "a2.jpg", frame);
    const auto results = analysis::analyze_folder(shoot, "Auto Detect");
    // The checks below index both results, so a wrong count has to stop the test here.
    ASSERT_EQ(results.size(), 2u);
    ASSERT_FALSE(results[0].group_id.empty());
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    const fs::path out = dir / "out";

    // No history file exists yet, so this export follows the AI pick alone and gives the later
    // runs something to update.
    const ToolRun first = run({shoot.string(), "--output", out.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("Copied: 2\nAlready there: 0\nMoved: 0\n"), std::string::npos) << first.out;

    // The reviewer chooses the frame that was not the AI pick.
    write_bytes(dir / "data" / "Brevant Photo Culling" / "learning_history.jsonl",
                "{\"action\": \"choose_this_instead\", \"folder\": \"" + shoot.string() + "\", \"group_id\": \"" +
                    results[0].group_id + "\", \"ai_pick\": \"" + results[0].file_name + "\", \"user_pick\": \"" +
                    results[1].file_name + "\"}\n");
    const ToolRun again = run({shoot.string(), "--output", out.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("Copied: 0\nAlready there: 2\nMoved: 0\n"), std::string::npos) << again.out;
    // One decision changes two sidecars, since the chosen frame goes up and the overruled one goes
    // down. The photos themselves stay where they are, hence 0 copied and 0 moved.
    EXPECT_NE(again.out.find("Sidecars written: 0\nSidecars updated: 2\n"), std::string::npos) << again.out;
    const fs::path chosen = out / exporting::destination_folder(results[1]) / (results[1].file_name + ".xmp");
    EXPECT_EQ(metadata::read_sidecar_text(read_all(chosen)).label, "Green");

    // Filed by the reviewer's word, the chosen frame moves to the top picks
    // and the overruled one to the alternates, wherever they were.
    const ToolRun by_verdict = run({shoot.string(), "--output", out.string(), "--by-verdict"});
    ASSERT_EQ(by_verdict.status, 0) << by_verdict.err;
    EXPECT_NE(by_verdict.out.find("Copied: 0\n"), std::string::npos) << by_verdict.out;
    EXPECT_TRUE(fs::exists(out / "01_Top_Picks" / results[1].file_name));
    // The sidecar has to travel with its photo, or the decision would be left behind in the old
    // folder.
    EXPECT_TRUE(fs::exists(out / "01_Top_Picks" / (results[1].file_name + ".xmp")));
    EXPECT_TRUE(fs::exists(out / "02_Alternates" / results[0].file_name));
    // Two copies in the whole output show that the frames were moved and not copied a second time.
    // Sidecars such as "a.jpg.xmp" are not counted, because their extension is ".xmp".
    std::size_t copies = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.path().extension() == ".jpg") ++copies;
    EXPECT_EQ(copies, 2u);

    // A sidecar replaced by something else is reported, and the run is incomplete.
    write_bytes(out / "01_Top_Picks" / (results[1].file_name + ".xmp"), "my own notes");
    // Embedding writes its data into the photos, yet the file under the sidecar's name is still
    // looked at and named in the output.
    const ToolRun foreign = run({shoot.string(), "--output", out.string(), "--by-verdict", "--embed-xmp"});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.out.find(results[1].file_name + ".xmp: the file of that name is not an XMP packet"),
              std::string::npos)
        << foreign.out;
    // A file that is not an XMP packet must be neither overwritten nor removed.
    EXPECT_EQ(read_all(out / "01_Top_Picks" / (results[1].file_name + ".xmp")), "my own notes");
}

}  // namespace
}  // namespace cull::test
