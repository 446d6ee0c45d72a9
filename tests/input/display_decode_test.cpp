// Display decodes: the same frame size as the exact decode, a few levels
// apart at most, by the cheaper route where there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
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

// A file cut short, as a failing card leaves it.
std::string cut_at(const fs::path& file, double share) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    return bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * share));
}

// An uncompressed RGB TIFF with its directory before its strips, as cameras
// and scanners write them: cut short, its header still reads. (libtiff puts
// the directory after the data, where a cut takes it away.)
std::string tiff_directory_first(const RgbImage& image, int rows_per_strip) {
    std::string out;
    const auto u16 = [&out](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&u16](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const unsigned strips = static_cast<unsigned>((image.height + rows_per_strip - 1) / rows_per_strip);
    const unsigned row_bytes = static_cast<unsigned>(image.width) * 3;
    const unsigned entries = 10;
    const unsigned bits_at = 8 + 2 + entries * 12 + 4;
    const unsigned offsets_at = bits_at + 6;
    const unsigned counts_at = offsets_at + 4 * strips;
    const unsigned data_at = counts_at + 4 * strips;
    out += "II";
    u16(42);
    u32(8);
    u16(entries);
    const auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        u16(tag);
        u16(type);
        u32(count);
        if (type == 3 && count == 1) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, 1, static_cast<unsigned>(image.width));
    entry(257, 4, 1, static_cast<unsigned>(image.height));
    entry(258, 3, 3, bits_at);
    entry(259, 3, 1, 1);  // uncompressed
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, strips, offsets_at);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, static_cast<unsigned>(rows_per_strip));
    entry(279, 4, strips, counts_at);
    entry(284, 3, 1, 1);
    u32(0);
    u16(8), u16(8), u16(8);
    for (unsigned i = 0; i < strips; ++i) u32(data_at + i * row_bytes * static_cast<unsigned>(rows_per_strip));
    for (unsigned i = 0; i < strips; ++i) {
        const int rows = std::min(rows_per_strip, image.height - static_cast<int>(i) * rows_per_strip);
        u32(static_cast<unsigned>(rows) * row_bytes);
    }
    out.append(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    return out;
}

// A part of a frame: columns [x0, x1), rows [y0, y1).
struct Area {
    int x0, y0, x1, y1;
};

// Mean absolute difference over `area` of two frames of one size.
double area_difference(const RgbImage& a, const RgbImage& b, Area area) {
    double sum = 0;
    for (int y = area.y0; y < area.y1; ++y)
        for (int i = area.x0 * 3; i < area.x1 * 3; ++i)
            sum += std::abs(static_cast<int>(a.row(y)[i]) - static_cast<int>(b.row(y)[i]));
    return sum / (static_cast<double>(area.y1 - area.y0) * (area.x1 - area.x0) * 3);
}

// Mean distance from mid-grey over `area`.
double area_from_grey(const RgbImage& a, Area area) {
    double sum = 0;
    for (int y = area.y0; y < area.y1; ++y)
        for (int i = area.x0 * 3; i < area.x1 * 3; ++i) sum += std::abs(static_cast<int>(a.row(y)[i]) - 128);
    return sum / (static_cast<double>(area.y1 - area.y0) * (area.x1 - area.x0) * 3);
}

// A photo cut at 60 % shows at the size the whole file would, what the cut
// kept as the whole file shows it and the rest grey, marked damaged; the
// analysis still refuses it. In a box and at the cap alike.
TEST(DamagedDisplay, FileCutShortShowsWhatItHolds) {
    TempDir dir;
    const RgbImage picture = scene(1200, 800);
    test::write_image(dir / "whole.jpg", picture, "[Q=92]");
    test::write_image_oriented(dir / "whole_turned.jpg", picture, 6, "[Q=92]");
    test::write_image(dir / "whole.png", picture);
    test::write_bytes(dir / "whole.tif", tiff_directory_first(picture, 16));
    struct Case {
        const char* name;
        bool turned;  // orientation 6: the stored top is the upright frame's right-hand side
    };
    for (const Case& c : {Case{"whole.jpg", false}, Case{"whole_turned.jpg", true}, Case{"whole.png", false},
                          Case{"whole.tif", false}}) {
        const fs::path whole = dir / c.name;
        const fs::path cut = dir / ("cut_" + std::string(c.name));
        test::write_bytes(cut, cut_at(whole, 0.6));
        for (const auto& [cap, box] : {std::pair<int, std::optional<FrameSize>>{650, std::nullopt},
                                       {1100, FrameSize{520, 330}}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(cap) + (box ? " in a box" : ""));
            DisplayRoute route = DisplayRoute::none;
            const auto shown = box ? read_display_image_in_box(cut, cap, *box, &route) : read_display_image(cut, cap, &route);
            const auto intact = box ? read_display_image_in_box(whole, cap, *box) : read_display_image(whole, cap);
            ASSERT_TRUE(shown && intact);
            EXPECT_EQ(route, DisplayRoute::damaged);
            ASSERT_EQ(shown->width, intact->width);
            ASSERT_EQ(shown->height, intact->height);
            const int w = shown->width;
            const int h = shown->height;
            // The first 40 % of the stored rows decoded; the last fifth is beyond the cut.
            const Area kept = c.turned ? Area{w * 3 / 5, 0, w, h} : Area{0, 0, w, h * 2 / 5};
            const Area lost = c.turned ? Area{0, 0, w / 5, h} : Area{0, h * 4 / 5, w, h};
            EXPECT_LE(area_difference(*shown, *intact, kept), 2.0);
            EXPECT_LE(area_from_grey(*shown, lost), 1.0);
            EXPECT_GT(area_difference(*shown, *intact, lost), 10.0) << "the grey is no part of the picture";
        }
        EXPECT_FALSE(safe_read_image(cut).has_value()) << "the analysis still refuses it";
        // What the 100 % view asks for once the exact decode has failed.
        const auto full = read_damaged_image(cut, 1 << 24);
        ASSERT_TRUE(full.has_value());
        EXPECT_EQ(std::max(full->width, full->height), 1200);
        EXPECT_EQ(std::min(full->width, full->height), 800);
    }
}

// Nothing to show: nothing shown, and the window says "Preview unavailable".
TEST(DamagedDisplay, FilesThatDecodeNothingGiveNothing) {
    TempDir dir;
    const RgbImage picture = scene(1200, 800);
    test::write_image(dir / "whole.jpg", picture, "[Q=92]");
    test::write_image(dir / "whole.png", picture);
    test::write_image(dir / "whole.webp", picture, "[Q=80]");
    test::write_bytes(dir / "empty.jpg", "");
    test::write_bytes(dir / "garbage.png", std::string(4096, '\x5a'));
    // Cut a few bytes into the image data: a header, and no row.
    const auto header_of = [&dir](const char* name, std::string_view data_marker) {
        const std::string bytes = cut_at(dir / name, 1.0);
        const std::size_t at = bytes.find(data_marker);
        EXPECT_NE(at, std::string::npos) << name;
        return bytes.substr(0, at + 24);
    };
    test::write_bytes(dir / "header_only.jpg", header_of("whole.jpg", "\xff\xda"));
    test::write_bytes(dir / "header_only.png", header_of("whole.png", "IDAT"));
    // Whole, but its data is broken from the first row on.
    std::string broken = cut_at(dir / "whole.png", 1.0);
    broken.replace(broken.find("IDAT") + 4, 64, std::string(64, '\x5a'));
    test::write_bytes(dir / "broken_from_the_start.png", broken);
    // libvips decodes a WebP whole or not at all.
    test::write_bytes(dir / "cut.webp", cut_at(dir / "whole.webp", 0.6));
    for (const char* name :
         {"empty.jpg", "garbage.png", "header_only.jpg", "header_only.png", "broken_from_the_start.png", "cut.webp"}) {
        SCOPED_TRACE(name);
        DisplayRoute route = DisplayRoute::standard;
        EXPECT_FALSE(read_display_image(dir / name, 650, &route).has_value());
        EXPECT_EQ(route, DisplayRoute::none);
        EXPECT_FALSE(read_display_image_in_box(dir / name, 1100, {520, 330}).has_value());
        EXPECT_FALSE(read_damaged_image(dir / name, 1 << 24).has_value());
    }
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
