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
    const std::string root = dir.path().string();
    EXPECT_EQ(run.out, root + "/caf\xE9.jpg\n" + root + "/IMG_2.JPG\n" + root + "/IMG_10.jpg\n" +
                           root + "/a b/c.nef\n" + root + "/sub/a.png\n");
}

TEST(ListVerb, MissingFolderListsNothing) {
    TempDir dir;
    const ToolRun run = run_tool({"list", (dir / "nowhere").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

TEST(ListVerb, FolderNamedLikeAnOptionAfterDoubleDash) {
    TempDir dir;
    write_bytes(dir / "-odd/x.jpg", "x");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    const ToolRun run = run_tool({"list", "--", "-odd"});
    fs::current_path(previous);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "-odd/x.jpg\n");
}

TEST(Tool, RejectsBadArgumentsWithUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {}, {"frobnicate"}, {"list"}, {"list", "a", "b"}, {"list", "--bogus"}, {"list", "--"},
    };
    for (const auto& args : bad) {
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: brevant-cull"), std::string::npos);
        EXPECT_NE(run.err.find("list FOLDER"), std::string::npos);
    }
}

TEST(Tool, HelpGoesToStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"list", "--help"}}) {
        const ToolRun run = run_tool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("usage: brevant-cull"), std::string::npos);
        EXPECT_NE(run.out.find("list FOLDER"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace cull::test
