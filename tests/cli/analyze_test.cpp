/*
 * Runs the built command-line tool as a separate process and checks what a caller sees: exit
 * status, standard output, standard error and the files left behind. The tests draw small
 * synthetic shoots into a temporary folder and mostly compute the expected report in this process
 * with analyze_folder and report_text, so the tool is held to the engine's own bytes. Status 0
 * means success, 1 a folder that is not there, 2 a refused argument or report path, and 130 an
 * interrupt. Two tests wait for a certain progress text before they interrupt the tool, which ties
 * the stop to its progress and not to a clock.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/vocabulary.h"
#include "export/report.h"
#include "run_tool.h"
#include "support/fixtures.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

// The same scene number and size give the same pixels, which is how the tests make photos that
// belong together; another number changes the frequency and phase of the wave. The brightness
// stays between 20 and 220, and blue runs against the other two channels so that the picture has
// colour.
input::RgbImage textured(int scene, int w = 300, int h = 200) {
    return make_rgb(w, h, [scene](int x, int y) {
        const double v = 120 + 70 * std::sin(x * (0.04 + 0.02 * scene)) * std::cos(y * 0.05 + scene) +
                         30 * std::sin((x + y) * 0.3);
        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        return std::array<std::uint8_t, 3>{g, g, static_cast<std::uint8_t>(255 - g)};
    });
}

// Binary mode keeps the report's \r\n line ends as they are, so comparisons are byte for byte. A
// file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(AnalyzeVerb, PrintsCountsAndWritesTheSameReportAsTheEngine) {
    TempDir dir;
    write_image(dir / "shoot/a1.jpg", textured(1));
    // The same picture as a1.jpg: these two form the one group expected in the summary, while
    // b.png and the undecodable file do not add to the count.
    write_image(dir / "shoot/a2.jpg", textured(1));
    write_bytes(dir / "shoot/broken.jpg", "not a jpeg");
    write_image(dir / "shoot/b.png", textured(4));
    // The space and the comma check that the file name is taken as one argument and printed back
    // unchanged.
    const fs::path report = dir / "out/report, one.csv";
    fs::create_directories(report.parent_path());

    const ToolRun run = run_tool({"analyze", (dir / "shoot").string(), "--profile", "Landscape",
                                  "--report", report.string(), "--jobs", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard error is not a terminal here: one plain line per text.
    EXPECT_NE(run.err.find("Reading 1/4: a1.jpg\nReading 2/4: a2.jpg\nReading 3/4: b.png\n"
                           "Reading 4/4: broken.jpg\nScoring 1/4: a1.jpg\n"),
              std::string::npos)
        << run.err;

    // The profile must be the one given to the tool, or categories and scores could differ for
    // reasons unrelated to the tool.
    const auto results = analysis::analyze_folder(dir / "shoot", "Landscape");
    std::map<std::string, int> counts;
    for (const auto& r : results) ++counts[r.category];
    std::string expected = "Photos: 4\n";
    // CATEGORY_ORDER fixes the order of the lines. Looking up a category that no photo has yields
    // 0, so its line is expected too, with a zero count.
    for (const auto& [label, rank] : analysis::CATEGORY_ORDER)
        expected += std::string(label) + ": " + std::to_string(counts[std::string(label)]) + "\n";
    expected += "Groups: 1\n";
    // Compares the start of the output alone, since the report line comes after the summary.
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    EXPECT_NE(run.out.find("Report: " + report.string() + "\n"), std::string::npos);
    EXPECT_EQ(read_all(report), exporting::report_text(results));
}

TEST(AnalyzeVerb, RejectsBadArguments) {
    TempDir dir;
    struct Case { std::vector<std::string> args; int status; std::string err_part; };
    const std::string folder = dir.path().string();
    // Status 2 stands for a command line that is refused as written. The missing folder is a
    // well-formed request that fails when carried out, hence status 1. The number rows cover a
    // sign, trailing letters, zero, nan and hexadecimal, forms that a lenient number parser might
    // let through.
    const Case cases[] = {
        {{"analyze"}, 2, "no FOLDER"},
        {{"analyze", folder, "--profile", "Portrait"}, 2, "Velmor - Landscape / Astro\n"},
        {{"analyze", folder, "--profile"}, 2, "--profile needs a value"},
        {{"analyze", folder, "--jobs", "-1"}, 2, "--jobs"},
        {{"analyze", folder, "--jobs", "2x"}, 2, "--jobs"},
        {{"analyze", folder, "--fast"}, 2, "unknown option '--fast'"},
        {{"analyze", folder, folder}, 2, "expected one FOLDER"},
        {{"analyze", (dir / "missing").string()}, 1, "not a folder"},
        {{"analyze", folder, "--report", ""}, 2, "--report needs a file name"},
        {{"analyze", folder, "--max-megapixels"}, 2, "--max-megapixels needs a value"},
        {{"analyze", folder, "--max-megapixels", "0"}, 2, "--max-megapixels needs a number"},
        {{"analyze", folder, "--max-megapixels", "-5"}, 2, "--max-megapixels needs a number"},
        {{"analyze", folder, "--max-megapixels", "12MP"}, 2, "not '12MP'"},
        {{"analyze", folder, "--max-megapixels", "nan"}, 2, "--max-megapixels needs a number"},
        {{"analyze", folder, "--max-megapixels", "0x10"}, 2, "--max-megapixels needs a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err_part);
        const ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, c.status);
        // Messages belong on standard error: a caller that reads standard output must not take an
        // error for data.
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
    // The profile error lists all seven labels.
    const ToolRun run = run_tool({"analyze", folder, "--profile", "auto detect"});
    // The label was given in lower case, so this run also shows that profile names are matched
    // with their exact case.
    for (std::string_view p : analysis::PROFILES)
        EXPECT_NE(run.err.find("  " + std::string(p) + "\n"), std::string::npos) << p;
}

// Above the pixel limit a photo is recorded as undecodable, with the size
// its header records; both verbs that analyse take the limit.
TEST(AnalyzeVerb, PhotosAboveTheMegapixelLimitAreUndecodable) {
    TempDir dir;
    write_image(dir / "shoot/big.jpg", textured(1, 1000, 600));    // 0.6 MP
    write_image(dir / "shoot/small.jpg", textured(2, 500, 400));  // 0.2 MP
    const fs::path report = dir / "report.csv";
    const ToolRun run = run_tool({"analyze", (dir / "shoot").string(), "--max-megapixels", "0.5",
                                  "--no-cache", "--report", report.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // 0.5 megapixels is 500,000 pixels: big.jpg has 1000 x 600 = 600,000 and is over, small.jpg
    // has 500 x 400 = 200,000 and is under.
    const auto expected = analysis::analyze_folder(
        dir / "shoot", std::string(analysis::DEFAULT_PROFILE), {}, {},
        analysis::AnalyzeOptions{.max_pixels = 500'000});
    ASSERT_EQ(expected.size(), 2u);
    // The engine's records are pinned down first. Without this, the comparison of the two reports
    // could pass with the limit ignored on both sides.
    EXPECT_EQ(expected[0].file_name, "big.jpg");
    EXPECT_EQ(expected[0].width, 1000);
    EXPECT_EQ(expected[0].height, 600);
    EXPECT_EQ(expected[0].reason, "RAW support requires LibRaw or this file could not be decoded");
    EXPECT_TRUE(expected[1].overall_score.is_measured());
    EXPECT_EQ(read_all(report), exporting::report_text(expected));

    // The export verb reads the option too; its copy of the report must show the same outcome.
    const ToolRun exported =
        run_tool({"export", (dir / "shoot").string(), "--max-megapixels", "0.5", "--no-cache",
                  "--output", (dir / "sorted").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string copied = read_all(dir / "sorted/TamselAI_Report.csv");
    // The size from the header is kept, 1000 by 600, while the number columns that follow are
    // zero.
    EXPECT_NE(copied.find("big.jpg,.jpg,1000,600,0,0,0,0,0,"), std::string::npos) << copied;
    EXPECT_EQ(run_tool({"export", (dir / "shoot").string(), "--max-megapixels", "x"}).status, 2);
}

TEST(AnalyzeVerb, EmptyFolderGivesZeroCounts) {
    TempDir dir;
    const ToolRun run = run_tool({"analyze", dir.path().string()});
    EXPECT_EQ(run.status, 0);
    // The nine characters of "Photos: 0" are compared at the start of the output, so the count has
    // to be the first line.
    EXPECT_EQ(run.out.substr(0, 9), "Photos: 0");
    EXPECT_NE(run.out.find("Groups: 0\n"), std::string::npos);
    // Without photos there is no progress to tell, and an empty folder draws no warning.
    EXPECT_EQ(run.err, "");
}

// Ctrl-C while the photos are read: the tool stops, says so, and writes no
// report.
TEST(AnalyzeVerb, InterruptCancelsWithoutReport) {
    TempDir dir;
    // Thirty larger photos read by a single worker leave plenty of work after the second one, so
    // the signal arrives while reading is still going on.
    for (int i = 0; i < 30; ++i)
        write_image(dir / ("shoot/f" + std::to_string(i) + ".jpg"), textured(i, 900, 600));
    const fs::path report = dir / "report.csv";

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child the write end of the pipe becomes standard error, and both original descriptors
    // are closed before the tool starts. If the tool cannot be started, the child leaves with 127
    // through _exit, which skips the cleanup that belongs to the parent, such as removing the
    // temporary folder.
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDERR_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // Named strings, because execl takes bare pointers and their text must still exist when it
        // is called.
        const std::string shoot = (dir / "shoot").string(), out = report.string();
        ::execl(BREVANT_CULL_PATH, BREVANT_CULL_PATH, "analyze", shoot.c_str(), "--jobs", "1",
                "--report", out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string err;
    char buf[256];
    bool sent = false;
    // Ends when the tool has closed its standard error. That works because the parent gave up its
    // own copy of the write end above; with it open, read would wait for ever.
    for (ssize_t got; (got = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
        err.append(buf, static_cast<std::size_t>(got));
        // Searches everything received so far, since a read of at most 256 bytes may cut the text
        // in two. The flag makes sure that the signal is sent once.
        if (!sent && err.find("Reading 2/30") != std::string::npos) {
            ::kill(pid, SIGINT);
            sent = true;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // If the text never came, no signal was sent and the checks below would say nothing about
    // cancelling.
    ASSERT_TRUE(sent) << err;
    // The tool has to catch the signal and exit by itself; a process killed by it would fail here.
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(err.find("cancelled"), std::string::npos) << err;
    // Scoring follows reading, so its absence shows that the run stopped in the first stage.
    EXPECT_EQ(err.find("Scoring"), std::string::npos);
    EXPECT_FALSE(fs::exists(report));
}

// A mistyped --report path must not destroy what is there: a photo of the
// scan, a device, a pipe or a folder is refused before the analysis, and the
// thing stays as it was.
TEST(AnalyzeVerb, ReportPathThatIsNotAPlainNewOrOldReportIsRefused) {
    TempDir dir;
    write_image(dir / "shoot/a.jpg", textured(1, 60, 40));
    write_image(dir / "shoot/sub/b.png", textured(2, 60, 40));
    // Read before the runs, to prove at the end that no refused path changed the photo.
    const std::string photo_bytes = read_all(dir / "shoot/a.jpg");
    fs::create_symlink(dir / "shoot/a.jpg", dir / "link-to-photo.csv");
    fs::create_hard_link(dir / "shoot/sub/b.png", dir / "hard-link.csv");
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.csv");
    fs::create_symlink(dir / "fifo.csv", dir / "link-to-fifo.csv");
    // Two links that point at each other: following them never reaches a file, and the system
    // reports that as too many levels.
    fs::create_symlink("loop-b.csv", dir / "loop-a.csv");
    fs::create_symlink("loop-a.csv", dir / "loop-b.csv");

    struct Case {
        fs::path report;
        std::string err_part;
    };
    // The first four rows reach a photo of the scan by its own path, through "..", through a
    // symbolic link and through a hard link. The hard link has another name and folder, so
    // comparing paths would not find it; the file itself must be compared.
    const Case cases[] = {
        {dir / "shoot/a.jpg", "it is the photo"},
        {dir / "shoot/sub/../a.jpg", "it is the photo"},
        {dir / "link-to-photo.csv", "it is the photo"},
        {dir / "hard-link.csv", "it is the photo"},
        {"/dev/null", "it is a device, not a regular file"},
        {dir / "fifo.csv", "it is a pipe, not a regular file"},
        {dir / "link-to-fifo.csv", "leads to"},
        {dir / "folder.csv", "it is a folder, not a regular file"},
        {dir / "loop-a.csv", "too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        const ToolRun run =
            run_tool({"analyze", (dir / "shoot").string(), "--report", c.report.string()});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
        // No progress text may appear: the path is checked before the first photo is read, so a
        // long analysis is not spent on a report that cannot be written.
        EXPECT_EQ(run.err.find("Reading"), std::string::npos) << "refused only after analysing";
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(read_all(dir / "shoot/a.jpg"), photo_bytes);
    // The links and the pipe must still be what they were, since a report renamed onto such a path
    // would replace it with a plain file.
    EXPECT_TRUE(fs::is_symlink(dir / "link-to-photo.csv"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.csv"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A link to a report is followed: its target gets the new report whole
// (built beside the target, then renamed), and the link stays a link.
TEST(AnalyzeVerb, ReportThroughASymbolicLinkReplacesItsTarget) {
    TempDir dir;
    write_image(dir / "shoot/a.jpg", textured(1, 60, 40));
    write_bytes(dir / "reports/old.csv", "old report");
    fs::create_directories(dir / "links");
    // A relative target counts from the folder of the link, not from the working folder, so the
    // tool has to resolve it against links/.
    fs::create_symlink("../reports/old.csv", dir / "links/current.csv");
    // A dangling link: the report is created where it points.
    fs::create_symlink(dir / "reports/new.csv", dir / "links/next.csv");

    for (const char* name : {"current.csv", "next.csv"}) {
        const fs::path link = dir / "links" / name;
        const ToolRun run = run_tool({"analyze", (dir / "shoot").string(), "--report", link.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        // Renaming the finished report onto the link itself would turn the link into a regular
        // file. Reading through the link then shows that the target received the content.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_all(link), exporting::report_text(analysis::analyze_folder(dir / "shoot",
                                                                                  "Auto Detect")));
    }
    // Nothing but the two reports in the target's folder: no temporary left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "reports"))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.csv", "old.csv"}));
}

// `--report -`: the CSV alone on standard output, the summary with the progress.
TEST(AnalyzeVerb, ReportToStandardOutput) {
    TempDir dir;
    write_image(dir / "shoot/a.jpg", textured(1, 60, 40));
    write_bytes(dir / "shoot/b.jpg", "not a jpeg");
    const ToolRun run = run_tool({"analyze", (dir / "shoot").string(), "--report", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Full equality, so a summary line or progress text mixed into the CSV would fail the test.
    // The undecodable photo still has its row.
    EXPECT_EQ(run.out, exporting::report_text(analysis::analyze_folder(dir / "shoot", "Auto Detect")));
    EXPECT_NE(run.err.find("Photos: 2\n"), std::string::npos) << run.err;
    // The dash must not be taken as the name of a file in the working folder.
    EXPECT_FALSE(fs::exists("-"));
}

// `--report -` streams each row as its record settles; what has come out
// at the end is byte for byte the file report of the same folder, which is
// still written whole.
TEST(AnalyzeVerb, StreamedReportIsTheFileReport) {
    TempDir dir;
    // Pairs, single frames, a broken file and a subfolder, so that rows settle at different
    // moments: a photo's record can wait on neighbours that may belong to its group.
    write_image(dir / "shoot/a1.jpg", textured(1));
    write_image(dir / "shoot/a2.jpg", textured(1));
    write_bytes(dir / "shoot/broken.jpg", "not a jpeg");
    write_image(dir / "shoot/b.png", textured(4));
    write_image(dir / "shoot/later/c1.jpg", textured(6));
    write_image(dir / "shoot/later/c2.jpg", textured(6));
    write_image(dir / "shoot/later/d.jpg", textured(2));
    const fs::path report = dir / "report.csv";
    // With three workers photos may finish out of order. The rows must come out in the same order
    // as with one.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const ToolRun streamed =
            run_tool({"analyze", (dir / "shoot").string(), "--report", "-", "--jobs", jobs});
        const ToolRun filed =
            run_tool({"analyze", (dir / "shoot").string(), "--report", report.string(), "--jobs", jobs});
        ASSERT_EQ(streamed.status, 0) << streamed.err;
        ASSERT_EQ(filed.status, 0) << filed.err;
        EXPECT_EQ(streamed.out, read_all(report));
        // Comparing the two runs with each other would miss a fault they share, so the streamed
        // text is also held to the engine's report.
        EXPECT_EQ(streamed.out, exporting::report_text(analysis::analyze_folder(dir / "shoot", "Auto Detect")));
    }
    // Nothing settles in a folder without photos: the header still comes.
    TempDir empty;
    const ToolRun none = run_tool({"analyze", empty.path().string(), "--report", "-"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, exporting::report_header());
}

// Ctrl-C while a streamed report is on its way: the tool exits as a
// cancelled analysis does, and standard output holds the header and whole
// rows only, the first rows of the report the full run writes.
TEST(AnalyzeVerb, InterruptedStreamEndsAfterAWholeRow) {
    TempDir dir;
    // Counting from 100 gives every name three digits, so sorting by name follows the numbers; f2
    // would otherwise sort after f10.
    for (int i = 0; i < 30; ++i)
        write_image(dir / ("shoot/f" + std::to_string(100 + i) + ".jpg"), textured(i, 900, 600));
    const fs::path streamed = dir / "stdout.csv";
    // By the 12th text eleven photos are read with one worker, so a run of
    // ten at most has closed.
    const InterruptedRun run = run_tool_interrupted(
        {"analyze", (dir / "shoot").string(), "--jobs", "1", "--report", "-"}, "Reading 12/30",
        streamed.string());
    // The stop depends on the progress text having appeared; without it the run would have gone to
    // its end.
    ASSERT_TRUE(run.sent) << run.err;
    EXPECT_EQ(run.status, 130);
    const std::string out = read_all(streamed);
    const std::string full = exporting::report_text(analysis::analyze_folder(dir / "shoot", "Auto Detect"));
    // The two size checks place the stop between the ends: at least something after the header was
    // written, but not the whole report.
    ASSERT_GT(out.size(), exporting::report_header().size()) << run.err;
    EXPECT_LT(out.size(), full.size());
    // What came out must be the exact beginning of the full report, so a row that is written is
    // final and later photos do not alter it.
    EXPECT_EQ(full.substr(0, out.size()), out);
    EXPECT_TRUE(out.ends_with("\r\n"));
    // One newline belongs to the header, hence the minus one: eleven newlines mean ten rows. The
    // plain file names here put no newline inside a field. The tool's message must name the same
    // number.
    const auto rows = std::count(out.begin(), out.end(), '\n') - 1;
    EXPECT_NE(run.err.find("cancelled; " + std::to_string(rows) + " of 30 photos were written before the stop\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Scoring"), std::string::npos);
}

// Names reach the terminal only with their control characters escaped, in
// the progress lines and in messages alike.
TEST(AnalyzeVerb, ControlCharactersInNamesAreEscaped) {
    TempDir dir;
    // A sequence that sets the terminal's title, one that clears the screen, and a carriage return
    // that would let later text overwrite the line. Such bytes are allowed in file names on Unix.
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\r";
    write_image(dir / ("shoot/" + hostile + ".jpg"), textured(1, 60, 40));
    const ToolRun run = run_tool({"analyze", (dir / "shoot").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Reading 1/1: \\e]0;owned\\x07\\e[2J\\r.jpg\n"), std::string::npos)
        << run.err;
    // This folder does not exist, so the name travels through the error message and not through
    // the progress lines.
    const ToolRun missing = run_tool({"analyze", (dir / hostile).string()});
    EXPECT_EQ(missing.status, 1);
    // Looks for the raw bytes in both runs: the escaped form being present does not rule out that
    // the name was also printed unescaped elsewhere.
    for (const ToolRun* r : {&run, &missing}) {
        EXPECT_EQ(r->err.find('\x1b'), std::string::npos) << r->err;
        EXPECT_EQ(r->err.find('\r'), std::string::npos) << r->err;
        EXPECT_EQ(r->out.find('\x1b'), std::string::npos) << r->out;
    }
}

}  // namespace
}  // namespace cull::test
