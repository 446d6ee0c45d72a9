#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "analysis/analyze_folder.h"
#include "export/output_layout.h"
#include "export/report.h"
#include "run_tool.h"
#include "support/fixtures.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

constexpr int USAGE_ERROR = 2;

ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    return run_tool(args);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two small photos and a file that is not one.
void make_shoot(const fs::path& folder) {
    write_image(folder / "a.jpg", make_rgb(64, 48, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 4),
                                           static_cast<std::uint8_t>(y * 5), 90};
    }));
    write_image(folder / "sub" / "b.png", make_rgb(48, 64, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x * y) % 256), 30, 200};
    }));
    write_bytes(folder / "broken.jpg", "not a jpeg");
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
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(read_all(report), exporting::report_text(results));
    for (const auto& r : results) {
        const fs::path copy = root / exporting::destination_folder(r) / r.file_name;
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
    write_bytes(dir / "plain", "x");
    fs::create_directories(dir / "empty");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string in_err;
    };
    const std::vector<Case> cases = {
        {{}, USAGE_ERROR, "no folder"},
        {{(dir / "shoot").string(), "--output"}, USAGE_ERROR, "--output needs a value"},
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

}  // namespace
}  // namespace cull::test
