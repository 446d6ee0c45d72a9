// Opening a folder through the system's opener, found on PATH.
#include "history/open_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "history_env.h"

namespace cull::history {
namespace {

namespace fs = std::filesystem;

#if defined(__APPLE__)
constexpr const char* OPENER = "open";
#else
constexpr const char* OPENER = "xdg-open";
#endif

TEST(OpenFolder, MissingOpenerComesBackAsTheFailureText) {
    test::TempDir empty_bin;
    test::ScopedEnv path("PATH", empty_bin.path().string());
    const fs::path folder = "/home/ann/.local/share/Brevant Photo Culling";
    Outcome out = open_folder(folder);
    ASSERT_FALSE(out.ok);
    EXPECT_NE(out.error.find(OPENER), std::string::npos) << out.error;
    EXPECT_EQ(open_folder_failure_text(folder, out.error),
              "Folder location:\n" + folder.string() + "\n\n" + out.error);
}

TEST(OpenFolder, PassesThePathAsOneArgumentWithoutAShellAndWaits) {
    test::TempDir bin;
    const fs::path log = bin / "args.txt";
    // The opener sleeps before it records its arguments: the file exists on
    // return only if the call waited for it. It also fails, which is ignored.
    test::write_bytes(bin / OPENER,
                      "#!/bin/sh\nsleep 0.2\nprintf '%s|' \"$#\" \"$@\" > '" + log.string() + "'\nexit 3\n");
    ::chmod((bin / OPENER).c_str(), 0755);
    test::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");

    const std::string folder = bin.path().string() + "/My Photos; $(touch pwned) `id` 'q'";
    Outcome out = open_folder(folder);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(test::read_all(log), "1|" + folder + "|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

}  // namespace
}  // namespace cull::history
