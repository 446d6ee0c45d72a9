/*
 * Runs cache_dir_location over a table of platforms and environment values and compares the path
 * it returns. The environment is handed in as data, so rows for macOS and Windows run on whatever
 * host builds the test.
 */
#include <gtest/gtest.h>

#include "cache/cache_dir.h"

namespace cull::cache {
namespace {

using base::Platform;

TEST(CacheDir, LocationPerPlatform) {
    struct Case {
        Platform platform;
        // Filled by position: home folder, Windows local data folder, XDG cache folder. With the
        // home folder alone, Other gives /home/u/.cache plus the application's folder.
        CacheDirEnv env;
        std::string expected;  // empty: no place
    };
    const Case cases[] = {
        {Platform::Other, {"/home/u", std::nullopt, "/xdg"}, "/xdg/Brevant Photo Culling"},
        {Platform::Other, {"/home/u", std::nullopt, ""}, "/home/u/.cache/Brevant Photo Culling"},
        {Platform::Other, {"/home/u", "C:/ignored", std::nullopt},
         "/home/u/.cache/Brevant Photo Culling"},
        {Platform::Other, {std::nullopt, std::nullopt, std::nullopt}, ""},
        {Platform::MacOS, {"/Users/u", std::nullopt, "/xdg"},
         "/Users/u/Library/Caches/Brevant Photo Culling"},
        {Platform::MacOS, {std::nullopt, std::nullopt, "/xdg"}, ""},
        {Platform::Windows, {"C:/Users/u", "C:/Local", std::nullopt}, "C:/Local/Brevant Photo Culling"},
        {Platform::Windows, {"C:/Users/u", "", std::nullopt},
         "C:/Users/u/AppData/Local/Brevant Photo Culling"},
        {Platform::Windows, {std::nullopt, std::nullopt, std::nullopt}, ""},
    };
    for (const Case& c : cases) {
        // generic_string() writes forward slashes on every host.
        EXPECT_EQ(cache_dir_location(c.platform, c.env).generic_string(), c.expected)
            << static_cast<int>(c.platform);
    }
}

}  // namespace
}  // namespace cull::cache
