// Where the per-user data folder lives, and that it is created on demand.
#include "base/data_dir.h"

#include <gtest/gtest.h>

#include "history/learning_files.h"
#include "history_env.h"

namespace cull::history {
namespace {

namespace fs = std::filesystem;
using base::app_data_dir;
using base::DataDirEnv;
using base::Platform;

// The platform and the environment are passed in as values, so the rules of all three platforms
// run on whichever machine builds the tests.
TEST(DataDir, LocationFollowsThePlatformRules) {
    struct Case {
        Platform platform;
        DataDirEnv env;
        fs::path expected;
    };
    const std::string home = "/home/ann";
    // The row values show the precedence. Windows takes the second value and falls back to home;
    // Other takes the third and falls back to .local/share under home, with an empty string
    // treated like an unset one. MacOS uses home although the other two are set. With nothing set,
    // the result is an empty path.
    const Case cases[] = {
        {Platform::MacOS, {home, "/x", "/y"}, "/home/ann/Library/Application Support/Brevant Photo Culling"},
        {Platform::Windows, {home, "/roaming", "/y"}, "/roaming/Brevant Photo Culling"},
        {Platform::Windows, {home, std::nullopt, "/y"}, "/home/ann/Brevant Photo Culling"},
        {Platform::Other, {home, "/x", "/xdg"}, "/xdg/Brevant Photo Culling"},
        {Platform::Other, {home, std::nullopt, ""}, "/home/ann/.local/share/Brevant Photo Culling"},
        {Platform::Other, {home, std::nullopt, std::nullopt}, "/home/ann/.local/share/Brevant Photo Culling"},
        {Platform::Other, {std::nullopt, std::nullopt, std::nullopt}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(base::data_dir_location(c.platform, c.env), c.expected) << c.expected;
}

// Neither "a" nor "b" exists at first, so the first call has to create the whole chain and the
// second finds it ready.
TEST(DataDir, CreatesTheFolderWithItsParentsButNotTheFiles) {
    test::TempDir tmp;
    test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "a" / "b").string());
    for (int call = 0; call < 2; ++call) {  // an existing folder is no error
        base::PathResult dir = app_data_dir();
        ASSERT_TRUE(dir.ok()) << dir.error;
        EXPECT_EQ(dir.path, tmp / "a" / "b" / "Brevant Photo Culling");
        EXPECT_TRUE(fs::is_directory(dir.path));
    }
    // Asking for the file paths creates nothing. A history file appears with the first recorded
    // decision, and its absence means an empty history.
    base::PathResult jsonl = learning_jsonl();
    base::PathResult csv = learning_csv();
    EXPECT_EQ(jsonl.path, tmp / "a" / "b" / "Brevant Photo Culling" / "learning_history.jsonl");
    EXPECT_EQ(csv.path, tmp / "a" / "b" / "Brevant Photo Culling" / "learning_history.csv");
    EXPECT_FALSE(fs::exists(jsonl.path));
    EXPECT_FALSE(fs::exists(csv.path));
}

TEST(DataDir, EmptyXdgDataHomeMeansTheHomeFolder) {
    test::TempDir tmp;
    // HOME points into the temporary folder because the fallback creates directories, which would
    // otherwise land in the real home of whoever runs the tests.
    test::ScopedEnv home("HOME", tmp.path().string());
    test::ScopedEnv xdg("XDG_DATA_HOME", "");
    base::PathResult dir = app_data_dir();
    ASSERT_TRUE(dir.ok()) << dir.error;
    EXPECT_EQ(dir.path, tmp / ".local" / "share" / "Brevant Photo Culling");
    EXPECT_TRUE(fs::is_directory(dir.path));
}

// A regular file stands where the parent folder should be, so creation fails. The error has to
// name the full target folder, and learning_jsonl passes the failure on instead of returning a
// path that cannot be used.
TEST(DataDir, FolderThatCannotBeCreatedIsReportedWithItsPath) {
    test::TempDir tmp;
    test::write_bytes(tmp / "file", "not a folder");
    test::ScopedEnv xdg("XDG_DATA_HOME", (tmp / "file").string());
    base::PathResult dir = app_data_dir();
    EXPECT_FALSE(dir.ok());
    EXPECT_NE(dir.error.find((tmp / "file" / "Brevant Photo Culling").string()), std::string::npos) << dir.error;
    EXPECT_FALSE(learning_jsonl().ok());
}

}  // namespace
}  // namespace cull::history
