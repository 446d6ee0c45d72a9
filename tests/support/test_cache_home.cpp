// Linked into every test program: before any test runs, XDG_CACHE_HOME points
// at a fresh folder of this process, so that scans (which use the
// measurement cache by default) and the tools the tests start never write
// into the real per-user cache. The folder is removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TestCacheHome {
public:
    TestCacheHome() {
        std::error_code ec;
        path_ = std::filesystem::temp_directory_path(ec) /
                ("cull-test-cache-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_, ec);
        ::setenv("XDG_CACHE_HOME", path_.c_str(), 1);
    }
    ~TestCacheHome() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
};

const TestCacheHome test_cache_home;

}  // namespace
