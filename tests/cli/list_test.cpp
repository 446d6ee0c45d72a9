/*
 * Runs the built tool as a child process and checks its listing, its escaping, its help, usage and
 * version texts, and how it fails. Each test passes an argument list to the runner and compares
 * the exit status and the captured streams with exact text or with key phrases. Tests that need
 * files make their own temporary folder, so they share no state. The statuses expected are 0 for
 * success, an empty listing included, 1 for a failure while running and 2 for bad arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/discovery.h"
#include "run_tool.h"
#include "support/fixtures.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

TEST(ListVerb, PrintsTheDiscoveryOrderOnePathPerLine) {
    TempDir dir;
    // notes.txt and the photo below _TamselAI_Output must both be missing from the listing. The
    // lone byte E9 is not valid UTF-8, so that name also shows that paths pass through as bytes.
    for (const char* name : {"IMG_10.jpg", "IMG_2.JPG", "notes.txt", "sub/a.png", "a b/c.nef",
                             "_TamselAI_Output/01_Top_Picks/IMG_2.JPG", "caf\xE9.jpg"}) {
        write_bytes(dir / name, "x");
    }
    const ToolRun run = run_tool({"list", dir.path().string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (const fs::path& p : input::find_images(dir.path())) expected += p.native() + "\n";
    EXPECT_EQ(run.out, expected);
    // The comparison above would still pass if the library and the tool changed their order
    // together, so the order is also spelled out: case is ignored (caf before IMG), numbers count
    // by value (2 before 10), and a folder's own files come before those of its sub-folders.
    const std::string root = dir.path().string();
    EXPECT_EQ(run.out, root + "/caf\xE9.jpg\n" + root + "/IMG_2.JPG\n" + root + "/IMG_10.jpg\n" +
                           root + "/a b/c.nef\n" + root + "/sub/a.png\n");
}

TEST(ListVerb, MissingFolderListsNothing) {
    TempDir dir;
    // The folder is never created; a missing folder gives the same result as an empty one.
    const ToolRun run = run_tool({"list", (dir / "nowhere").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(ListVerb, FolderNamedLikeAnOptionAfterDoubleDash) {
    TempDir dir;
    write_bytes(dir / "-odd/x.jpg", "x");
    // The argument has to begin with a dash, which an absolute path cannot, so the run starts
    // inside the temporary folder. The current folder belongs to the whole process and the child
    // inherits it, hence the switch back right after the run.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const ToolRun run = run_tool({"list", "--", "-odd"});
    fs::current_path(previous);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "-odd/x.jpg\n");
}

// Names are bytes chosen by whoever made the files: on a line, control
// characters come out escaped so they cannot drive the terminal; with -0 the
// exact names, each ended by a NUL.
TEST(ListVerb, ControlCharactersEscapedOnLinesExactWithNul) {
    TempDir dir;
    // The names are in listing order, because the NUL check below builds its expected text by
    // walking them as they stand.
    const std::vector<std::string> names = {"a\x1b]0;owned\x07.jpg", "b\nc.jpg", "d\x1b[2J.png"};
    for (const std::string& name : names) write_bytes(dir / name, "x");
    const std::string root = dir.path().string();

    const ToolRun lines = run_tool({"list", root});
    EXPECT_EQ(lines.status, 0);
    EXPECT_EQ(lines.out, root + "/a\\e]0;owned\\x07.jpg\n" + root + "/b\\nc.jpg\n" + root +
                             "/d\\e[2J.png\n");

    for (const char* flag : {"-0", "--null"}) {
        const ToolRun nul = run_tool({"list", flag, "--", root});
        EXPECT_EQ(nul.status, 0) << nul.err;
        std::string expected;
        // The NUL is added as a character; the string literal "\0" would add nothing, as it ends
        // at once.
        for (const std::string& name : names) expected += root + "/" + name + '\0';
        EXPECT_EQ(nul.out, expected);
    }
}

// A full disk under the listing is a failure with its cause, not a silent
// short list.
TEST(Tool, FailedWriteOfStandardOutputSaysWhy) {
    TempDir dir;
    write_bytes(dir / "a.jpg", "x");
    // /dev/full opens normally and fails each write with "No space left on device", so the error
    // appears only once output is written.
    const ToolRun run = run_tool_with_stdout({"list", dir.path().string()}, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not write to standard output: No space left on device"),
              std::string::npos)
        << run.err;
    const ToolRun help = run_tool_with_stdout({"--help"}, "/dev/full");
    EXPECT_EQ(help.status, 1);
    EXPECT_NE(help.err.find("No space left on device"), std::string::npos) << help.err;
}

TEST(Tool, RejectsBadArgumentsWithUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {}, {"frobnicate"}, {"list"}, {"list", "a", "b"}, {"list", "--bogus"}, {"list", "--"},
        {"list", "-0"}, {"list", "-0", "a", "b"},
    };
    for (const auto& args : bad) {
        std::string shown;
        // Brackets keep the arguments apart in a failure message: {"list", "--"} shows as
        // [list][--], and the empty list as nothing.
        for (const auto& a : args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: brevant-cull"), std::string::npos);
        EXPECT_NE(run.err.find("list [-0|--null] [--pairs] FOLDER"), std::string::npos);
    }
}

TEST(Tool, HelpGoesToStandardOutput) {
    // The last case has no folder, which alone would be a usage error, so --help has to win over
    // that check.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"list", "--help"}}) {
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("usage: brevant-cull"), std::string::npos);
        EXPECT_NE(run.out.find("list [-0|--null] [--pairs] FOLDER"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// The program's version, then the decoders' and Exiv2's, one per line.
TEST(Tool, VersionNamesTheProgramAndItsPhotoLibraries) {
    const ToolRun run = run_tool({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(run.out.rfind("brevant-cull ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nlibvips 8."), std::string::npos) << run.out;
    for (const char* line : {"\nLibRaw 0.", "\nExiv2 0."}) EXPECT_NE(run.out.find(line), std::string::npos) << line;
    EXPECT_EQ(run.out.back(), '\n');
}

}  // namespace
}  // namespace cull::test
