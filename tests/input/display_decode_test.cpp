// Display decodes: the same frame size as the exact decode, a few levels
// apart at most, by the cheaper route where there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/decode.h"
#include "input/display_decode.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Mean absolute difference of each channel; the worst of the three.
double worst_channel_difference(const RgbImage& a, const RgbImage& b) {
    std::array<double, 3> sum{};
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum[i % 3] += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    const double n = static_cast<double>(a.pixels.size() / 3);
    return std::max({sum[0], sum[1], sum[2]}) / n;
}

// A photo-like frame: smooth gradients with some fine texture.
RgbImage scene(int width, int height) {
    return test::make_rgb(width, height, [width, height](int x, int y) {
        const int texture = ((x * 7 + y * 13) % 17) - 8;
        auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
        return std::array<std::uint8_t, 3>{clamp(255 * x / width + texture),
                                           clamp(255 * y / height - texture),
                                           clamp(128 + 60 * ((x / 40 + y / 40) % 2) + texture)};
    });
}

void expect_close_to_exact(const fs::path& file, int cap, DisplayRoute expected_route,
                           double tolerance) {
    SCOPED_TRACE(file.filename().string() + " at " + std::to_string(cap));
    DisplayRoute route = DisplayRoute::none;
    const auto shown = read_display_image(file, cap, &route);
    const auto exact = safe_read_image(file, cap);
    ASSERT_TRUE(shown && exact);
    EXPECT_EQ(route, expected_route);
    ASSERT_EQ(shown->width, exact->width);
    ASSERT_EQ(shown->height, exact->height);
    EXPECT_LE(worst_channel_difference(*shown, *exact), tolerance);
}

TEST(JpegShrink, LargestPowerOfTwoThatStillCoversTheFrame) {
    struct Case {
        long long w, h, ww, wh;
        int shrink;
    };
    for (const Case& c : {Case{4032, 3024, 650, 487, 4}, Case{4032, 3024, 1100, 825, 2},
                          Case{600, 400, 600, 400, 1}, Case{8000, 8000, 100, 100, 8},
                          Case{800, 600, 100, 75, 8}, Case{801, 600, 101, 76, 4},
                          Case{2000, 300, 1100, 165, 1}}) {
        EXPECT_EQ(jpeg_shrink_for(c.w, c.h, c.ww, c.wh), c.shrink)
            << c.w << "x" << c.h << " for " << c.ww << "x" << c.wh;
    }
}

TEST(ReadDisplayImage, LargeJpegIsShrunkOnLoad) {
    TempDir dir;
    test::write_image(dir / "big.jpg", scene(2400, 1600), "[Q=92]");
    expect_close_to_exact(dir / "big.jpg", 650, DisplayRoute::jpeg_shrunk, 2.0);
    expect_close_to_exact(dir / "big.jpg", 1100, DisplayRoute::jpeg_shrunk, 2.0);
}

TEST(ReadDisplayImage, TurnedJpegComesOutUpright) {
    TempDir dir;
    test::write_image_oriented(dir / "turned.jpg", scene(1600, 1200), 6, "[Q=92]");
    const auto shown = read_display_image(dir / "turned.jpg", 650);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, 487);
    EXPECT_EQ(shown->height, 650);
    expect_close_to_exact(dir / "turned.jpg", 650, DisplayRoute::jpeg_shrunk, 2.0);
}

TEST(ReadDisplayImage, OtherFormatsTakeTheExactRoute) {
    TempDir dir;
    test::write_image(dir / "pic.png", scene(900, 500));
    test::write_image(dir / "small.jpg", scene(300, 200));
    expect_close_to_exact(dir / "pic.png", 650, DisplayRoute::standard, 0.0);
    expect_close_to_exact(dir / "small.jpg", 650, DisplayRoute::standard, 0.0);
}

TEST(ReadDisplayImage, RawWithoutPreviewIsDevelopedAtHalfSizeWhenThatCovers) {
    TempDir dir;
    const fs::path file = dir / "IMG_0001.DNG";
    test::write_cfa_dng(file, 1600, 1200, [](int x, int y) {
        return static_cast<std::uint16_t>(8000 + 20 * (x % 200) + 10 * (y % 300));
    });
    // 800 x 600 covers a 650 frame, not an 1100 one.
    expect_close_to_exact(file, 650, DisplayRoute::raw_half_size, 3.0);
    expect_close_to_exact(file, 1100, DisplayRoute::raw_full, 0.0);
}

TEST(ReadDisplayImage, UnreadableFilesGiveNothing) {
    TempDir dir;
    test::write_bytes(dir / "cut.jpg", "\xff\xd8\xff\xe0 not really");
    test::write_bytes(dir / "cut.dng", "II*\0garbage");
    for (const char* name : {"cut.jpg", "cut.dng", "missing.jpg"}) {
        DisplayRoute route = DisplayRoute::standard;
        EXPECT_FALSE(read_display_image(dir / name, 650, &route)) << name;
        EXPECT_EQ(route, DisplayRoute::none);
    }
}

// The exact frame at the cap, then fitted into the box: what the panel
// showed before the decode went straight to the box.
std::optional<RgbImage> exact_in_box(const fs::path& file, int cap, FrameSize box) {
    auto exact = safe_read_image(file, cap);
    return exact ? frame_in_box(std::move(*exact), box) : exact;
}

TEST(ReadDisplayImage, InABoxTheDecodeGoesStraightToTheFittedSize) {
    TempDir dir;
    test::write_image(dir / "big.jpg", scene(2400, 1600), "[Q=92]");
    test::write_image_oriented(dir / "turned.jpg", scene(1600, 1200), 6, "[Q=92]");
    test::write_image(dir / "pic.png", scene(900, 500));
    test::write_image(dir / "small.jpg", scene(120, 80));
    test::write_cfa_dng(dir / "IMG_0001.DNG", 1600, 1200, [](int x, int y) {
        return static_cast<std::uint16_t>(8000 + 20 * (x % 200) + 10 * (y % 300));
    });
    struct Case {
        const char* name;
        int cap;
        FrameSize box;
        DisplayRoute route;
        double tolerance;
    };
    const Case cases[] = {
        {"big.jpg", 650, {190, 125}, DisplayRoute::jpeg_shrunk, 2.0},   // 1/8 still covers 188 x 125
        {"big.jpg", 1100, {520, 330}, DisplayRoute::jpeg_shrunk, 2.0},
        {"turned.jpg", 650, {190, 125}, DisplayRoute::jpeg_shrunk, 2.0},  // upright: 94 x 125
        {"pic.png", 650, {190, 125}, DisplayRoute::standard, 0.0},       // no cheaper route: exact
        {"small.jpg", 650, {190, 125}, DisplayRoute::standard, 0.0},     // fits as it is
        {"IMG_0001.DNG", 1100, {520, 330}, DisplayRoute::raw_half_size, 3.0},  // half size now covers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.cap));
        DisplayRoute route = DisplayRoute::none;
        const auto shown = read_display_image_in_box(dir / c.name, c.cap, c.box, &route);
        const auto exact = exact_in_box(dir / c.name, c.cap, c.box);
        ASSERT_TRUE(shown && exact);
        EXPECT_EQ(route, c.route);
        ASSERT_EQ(shown->width, exact->width);
        ASSERT_EQ(shown->height, exact->height);
        EXPECT_LE(worst_channel_difference(*shown, *exact), c.tolerance);
    }
    EXPECT_FALSE(read_display_image_in_box(dir / "big.jpg", 650, {0, 125}).has_value());
}

// A photo's preview and card share one develop; a photo rewritten in between
// is developed again, never shown from its old pixels.
TEST(ReadDisplayImage, RawRewrittenBetweenTwoDecodesIsDevelopedAgain) {
    TempDir dir;
    const fs::path file = dir / "IMG_0002.DNG";
    const auto write = [&file](int level) {
        test::write_cfa_dng(file, 1600, 1200, [level](int x, int y) {
            return static_cast<std::uint16_t>(level + 10 * (x % 100) + 10 * (y % 100));
        });
    };
    write(2000);
    const auto preview = read_display_image_in_box(file, 1100, {520, 330});
    DisplayRoute route = DisplayRoute::none;
    const auto card = read_display_image_in_box(file, 650, {190, 125}, &route);
    ASSERT_TRUE(preview && card);
    EXPECT_EQ(route, DisplayRoute::raw_half_size);
    EXPECT_LE(worst_channel_difference(*card, *exact_in_box(file, 650, {190, 125})), 3.0);

    const auto before = fs::last_write_time(file);
    write(20000);
    fs::last_write_time(file, before + std::chrono::seconds(2));
    const auto again = read_display_image_in_box(file, 650, {190, 125});
    const auto exact = exact_in_box(file, 650, {190, 125});
    ASSERT_TRUE(again && exact);
    EXPECT_GT(worst_channel_difference(*again, *card), 20.0) << "the new content is shown";
    EXPECT_LE(worst_channel_difference(*again, *exact), 3.0);
}

TEST(ReadDisplayImage, CorpusPhotosStayCloseToTheExactDecode) {
    const auto corpus = test::corpus_dir();
    if (!corpus) GTEST_SKIP() << "shared corpus not present";
    std::vector<fs::path> jpegs;
    for (const auto& entry : fs::directory_iterator(*corpus / "burst-tree"))
        jpegs.push_back(entry.path());
    std::sort(jpegs.begin(), jpegs.end());
    ASSERT_FALSE(jpegs.empty());
    for (int cap : {650, 1100}) expect_close_to_exact(jpegs.front(), cap, DisplayRoute::jpeg_shrunk, 2.0);

    // Camera RAW: the frame size always matches; the route depends on the file.
    for (const char* name : {"Blackmagic.dng", "colorchart.dng"}) {
        const fs::path file = *corpus / "raw" / name;
        for (int cap : {650, 1100}) {
            const auto shown = read_display_image(file, cap);
            const auto exact = safe_read_image(file, cap);
            ASSERT_TRUE(shown && exact) << name;
            EXPECT_EQ(shown->width, exact->width) << name;
            EXPECT_EQ(shown->height, exact->height) << name;
        }
    }
}

}  // namespace
}  // namespace cull::input
