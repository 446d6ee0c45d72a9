// The measurement cache through the tool: warm scans, `--no-cache`, the
// `cache` verb, two tools at once, and the one warning line on trouble.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "analysis/analyze_folder.h"
#include "export/report.h"
#include "run_tool.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

// The scene number changes the horizontal frequency and the vertical phase, so the four photos
// differ in content: scene 1 uses 0.06 per pixel across, scene 4 uses 0.12. The wave swings 70
// around 120, so values stay between 50 and 190 and the clamp does not flatten them.
input::RgbImage textured(int scene) {
    return make_rgb(200, 150, [scene](int x, int y) {
        const double v = 120 + 70 * std::sin(x * (0.04 + 0.02 * scene)) * std::cos(y * 0.05 + scene);
        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        return std::array<std::uint8_t, 3>{g, g, static_cast<std::uint8_t>(255 - g)};
    });
}

// Binary mode keeps the bytes exact for comparing reports. A file that cannot be opened reads as
// an empty string, so a report that was not written shows up as a mismatch.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Four photos the cache can keep and one it cannot; written long enough
// before the scans for their facts to be kept.
fs::path write_shoot(const TempDir& dir) {
    for (int i = 1; i <= 4; ++i) write_image(dir / "shoot" / ("p" + std::to_string(i) + ".jpg"), textured(i));
    write_bytes(dir / "shoot/broken.jpg", "not a photo");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return dir / "shoot";
}

// Returns the text from the first occurrence of `start`, which need not be at a line start, up to
// the next newline. If no newline follows, the count becomes huge and substr stops at the end of
// the text. Absent text gives "", which makes the caller's comparison fail with a readable
// message.
std::string line_with(const std::string& text, const std::string& start) {
    const auto at = text.find(start);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

TEST(CacheVerb, WarmScansComeFromTheCacheAndPruneDropsADeletedPhoto) {
    TempDir dir;
    // Set before any run, so the tool finds an empty cache under the temporary folder instead of
    // the user's own. The later counts depend on that empty start.
    const ScopedEnv cache_home("XDG_CACHE_HOME", (dir / "cache").string());
    const fs::path shoot = write_shoot(dir);
    const std::string expected =
        exporting::report_text(analysis::analyze_folder(shoot, "Family / Event"));

    const ToolRun cold = run_tool({"analyze", shoot.string(), "--profile", "Family / Event",
                                   "--report", (dir / "cold.csv").string()});
    ASSERT_EQ(cold.status, 0) << cold.err;
    // The in-process analysis above has already measured these photos, yet the tool must count 0,
    // so that analysis must leave nothing here for the tool to find.
    EXPECT_EQ(line_with(cold.out, "From cache:"), "From cache: 0");
    const ToolRun warm = run_tool({"analyze", shoot.string(), "--profile", "Family / Event",
                                   "--report", (dir / "warm.csv").string()});
    ASSERT_EQ(warm.status, 0) << warm.err;
    // Four of five: broken.jpg is read again on each scan because no measurement of it is kept.
    EXPECT_EQ(line_with(warm.out, "From cache:"), "From cache: 4");
    EXPECT_EQ(read_all(dir / "cold.csv"), expected);
    EXPECT_EQ(read_all(dir / "warm.csv"), expected);
    // Every photo still gets its texts, in order.
    EXPECT_NE(warm.err.find("Reading 1/5: broken.jpg\nReading 2/5: p1.jpg\nReading 3/5: p2.jpg\n"
                            "Reading 4/5: p3.jpg\nReading 5/5: p4.jpg\nScoring 1/5: broken.jpg\n"),
              std::string::npos)
        << warm.err;
    EXPECT_EQ(warm.err.find("warning"), std::string::npos) << warm.err;

    const ToolRun bypass = run_tool({"analyze", shoot.string(), "--no-cache"});
    EXPECT_EQ(line_with(bypass.out, "From cache:"), "From cache: 0");
    const ToolRun exported = run_tool({"export", shoot.string(), "--output", (dir / "out").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The scan that filled the cache named a profile and this run names none, yet all four entries
    // must serve it. The measurements are therefore shared between profiles and between the two
    // verbs.
    EXPECT_EQ(line_with(exported.out, "From cache:"), "From cache: 4");

    const ToolRun info = run_tool({"cache", "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(line_with(info.out, "Cache:"),
              "Cache: " + (dir / "cache/Brevant Photo Culling/measurements.sqlite").string());
    EXPECT_EQ(line_with(info.out, "Entries:"), "Entries: 4");

    // Deleting one source photo leaves its entry without a file: prune drops that one of 4,
    // leaving 3. The age limit then removes nothing, since the entries are moments old, and clear
    // takes the remaining 3.
    fs::remove(shoot / "p2.jpg");
    const ToolRun prune = run_tool({"cache", "prune"});
    ASSERT_EQ(prune.status, 0) << prune.err;
    EXPECT_EQ(prune.out, "Removed: 1\n");
    EXPECT_EQ(line_with(run_tool({"cache", "info"}).out, "Entries:"), "Entries: 3");
    EXPECT_EQ(run_tool({"cache", "prune", "--older-than", "7"}).out, "Removed: 0\n");
    EXPECT_EQ(run_tool({"cache", "clear"}).out, "Removed: 3\n");
    EXPECT_EQ(line_with(run_tool({"cache", "info"}).out, "Entries:"), "Entries: 0");
}

TEST(CacheVerb, TwoToolsAtOnceShareTheCache) {
    TempDir dir;
    const ScopedEnv cache_home("XDG_CACHE_HOME", (dir / "cache").string());
    const fs::path shoot = write_shoot(dir);
    const std::string expected = exporting::report_text(analysis::analyze_folder(shoot, "Auto Detect"));
    // Each thread writes only its own element, and the join comes before either is read, so the
    // results need no lock.
    ToolRun runs[2];
    {
        std::thread second([&] {
            runs[1] = run_tool({"analyze", shoot.string(), "--report", (dir / "b.csv").string()});
        });
        runs[0] = run_tool({"analyze", shoot.string(), "--report", (dir / "a.csv").string()});
        second.join();
    }
    for (const ToolRun& run : runs) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    }
    EXPECT_EQ(read_all(dir / "a.csv"), expected);
    EXPECT_EQ(read_all(dir / "b.csv"), expected);
    // After two tools filled the same empty cache together, a later scan must still be served all
    // four photos.
    const ToolRun third = run_tool({"analyze", shoot.string()});
    EXPECT_EQ(line_with(third.out, "From cache:"), "From cache: 4");
}

TEST(CacheVerb, TroubleWithTheCacheIsOneWarningLineAndTheSameResult) {
    TempDir dir;
    const fs::path shoot = write_shoot(dir);
    const std::string expected = exporting::report_text(analysis::analyze_folder(shoot, "Auto Detect"));
    // 5000 bytes of 'x' stand where the database belongs, so the file exists but is no database.
    write_bytes(dir / "garbage/Brevant Photo Culling/measurements.sqlite",
                std::string(5000, 'x'));
    write_bytes(dir / "a file", "in the way of the cache folder");
    struct Case {
        fs::path cache_home;
        std::string says;
    };
    // The second case uses an ordinary file as the cache home, so no folder can be created below
    // it.
    const Case cases[] = {{dir / "garbage", "was damaged"}, {dir / "a file", "Measurement cache not updated: "}};
    for (const Case& c : cases) {
        const ScopedEnv cache_home("XDG_CACHE_HOME", c.cache_home.string());
        const ToolRun run = run_tool({"analyze", shoot.string(), "--report", (dir / "r.csv").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_all(dir / "r.csv"), expected);
        const std::string warning = line_with(run.err, "brevant-cull analyze: warning: ");
        EXPECT_NE(warning.find(c.says), std::string::npos) << run.err;
        // Searches again from one character past the first "warning"; a second hit would mean the
        // trouble was reported twice.
        EXPECT_EQ(run.err.find("warning", run.err.find("warning") + 1), std::string::npos)
            << "one line only: " << run.err;
    }
}

TEST(CacheVerb, RejectsBadArguments) {
    TempDir dir;
    const ScopedEnv cache_home("XDG_CACHE_HOME", (dir / "cache").string());
    struct Case {
        std::vector<std::string> args;
        std::string err_part;
    };
    // "-3" and "3d" reach the number check, but an --older-than with nothing after it is reported
    // as a stray argument.
    const Case cases[] = {
        {{"cache"}, "say info, prune or clear"},
        {{"cache", "drop"}, "unknown action 'drop'"},
        {{"cache", "info", "extra"}, "unexpected argument 'extra'"},
        {{"cache", "prune", "--older-than", "-3"}, "--older-than needs a whole number"},
        {{"cache", "prune", "--older-than", "3d"}, "--older-than needs a whole number"},
        {{"cache", "prune", "--older-than"}, "unexpected argument '--older-than'"},
    };
    for (const Case& c : cases) {
        const ToolRun run = run_tool(c.args);
        EXPECT_EQ(run.status, 2) << c.args.back();
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
    // Holds for the prune rows too: arguments are checked before the cache folder is created.
    EXPECT_FALSE(fs::exists(dir / "cache")) << "bad arguments touch nothing";
}

}  // namespace
}  // namespace cull::test
