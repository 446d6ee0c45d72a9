// Opening a folder through the system's opener, found on PATH.
#include "base/open_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace cull::base {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

#if defined(__APPLE__)
constexpr const char* OPENER = "open";
#else
constexpr const char* OPENER = "xdg-open";
#endif

TEST(OpenFolder, MissingOpenerComesBackAsTheFailureText) {
    test::TempDir empty_bin;
    test::ScopedEnv path("PATH", empty_bin.path().string());
    const fs::path folder = "/home/ann/.local/share/Brevant Photo Culling";
    base::Outcome out = open_folder(folder);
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
    base::Outcome out = open_folder(folder);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(read_all(log), "1|" + folder + "|");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

}  // namespace
}  // namespace cull::base
