// HEIC and AVIF, the formats phones write: recognised by their ftyp brands,
// decoded through libvips' HEIF loader upright by the file's own transforms
// (never by an EXIF tag on top), their primary image, under the same pixel
// limit, failure and cancel rules as every other format.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/content_kind.h"
#include "input/decode.h"
#include "input/display_decode.h"
#include "support/fixtures.h"
#include "support/heif_fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::HeifCodec;
using test::TempDir;
using Rgb = std::array<std::uint8_t, 3>;

Rgb pixel(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Within lossy-codec tolerance (4:2:0 chroma blurs a colour's edges).
bool near(const Rgb& got, const Rgb& want, int tolerance = 40) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
    }
    return true;
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Left half red, right half blue: which way a frame lies shows at a glance.
RgbImage halves(int width, int height) {
    return test::make_rgb(width, height, [width](int x, int) {
        return x < width / 2 ? Rgb{220, 30, 30} : Rgb{30, 30, 220};
    });
}

// A red corner top left and a green one top right on white.
RgbImage corners(int w, int h) {
    return test::make_rgb(w, h, [w](int x, int y) {
        if (y < 16 && x < 16) return Rgb{255, 0, 0};
        if (y < 16 && x >= w - 16) return Rgb{0, 255, 0};
        return Rgb{255, 255, 255};
    });
}

TEST(HeifContentKind, AcceptsHeifAndAvifBrandsOnly) {
    using namespace std::string_view_literals;
    const std::vector<std::pair<std::string_view, ContentKind>> cases = {
        {"\x00\x00\x00\x18" "ftypheic\x00\x00\x00\x00" "mif1heic"sv, ContentKind::heif},
        {"\x00\x00\x00\x18" "ftypavif\x00\x00\x00\x00" "avifmif1"sv, ContentKind::heif},
        {"\x00\x00\x00\x14" "ftypheix\x00\x00\x00\x00" "mif1"sv, ContentKind::heif},
        // The HEIF brand among the compatible ones only.
        {"\x00\x00\x00\x1C" "ftypmp42\x00\x00\x00\x00" "isommif1miaf"sv, ContentKind::heif},
        {"\x00\x00\x00\x18" "ftypcrx \x00\x00\x00\x01" "crx isom"sv, ContentKind::unknown},  // CR3
        {"\x00\x00\x00\x18" "ftypisom\x00\x00\x02\x00" "isomavc1"sv, ContentKind::unknown},  // MP4
        // A brand past the box's declared end does not count.
        {"\x00\x00\x00\x10" "ftypisom\x00\x00\x00\x00" "heic"sv, ContentKind::unknown},
        {"\x00\x00\x00\x08" "ftypheic"sv, ContentKind::unknown},
        {"\x00\x00\x00\x18" "moovheic\x00\x00\x00\x00" "mif1heic"sv, ContentKind::unknown},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(content_kind(bytes), kind) << testing::PrintToString(std::string(bytes));
    }
}

TEST(HeifDecode, HevcAndAv1GiveTheirFrameAndSizeUnderAnyPhoneName) {
    TempDir dir;
    test::write_heif(dir / "a.heic", halves(64, 48), HeifCodec::hevc);
    test::write_heif(dir / "b.avif", halves(64, 48), HeifCodec::av1);
    test::write_heif(dir / "big.heic", halves(1200, 800), HeifCodec::hevc);
    test::write_heif(dir / "big.avif", halves(1200, 800), HeifCodec::av1);
    fs::copy_file(dir / "a.heic", dir / "c.HIF");
    fs::copy_file(dir / "a.heic", dir / "d.heif");
    fs::copy_file(dir / "b.avif", dir / "avif_named.jpg");  // content decides, not the name
    struct Case {
        const char* name;
        int cap, want_w, want_h;
        ImageSize recorded;
    };
    const std::vector<Case> cases = {
        {"a.heic", 1600, 64, 48, {64, 48}},      {"b.avif", 1600, 64, 48, {64, 48}},
        {"c.HIF", 1600, 64, 48, {64, 48}},       {"d.heif", 1600, 64, 48, {64, 48}},
        {"avif_named.jpg", 1600, 64, 48, {64, 48}},
        {"big.heic", 650, 650, 433, {1200, 800}}, {"big.avif", 1100, 1100, 733, {1200, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = safe_read_image(dir / c.name, c.cap);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, c.want_w);
        EXPECT_EQ(frame->height, c.want_h);
        EXPECT_TRUE(near(pixel(*frame, 3, frame->height / 2), {220, 30, 30}));
        EXPECT_TRUE(near(pixel(*frame, frame->width - 4, frame->height / 2), {30, 30, 220}));
        EXPECT_EQ(image_dimensions(dir / c.name), c.recorded);
    }
}

// The file's own rotation and mirroring boxes make the frame upright, with
// the EXIF meanings of 1 to 8; the recorded size is the upright size. An
// EXIF orientation the file also carries says the same again (phones write
// both) and is never applied on top; alone, it is not HEIF's way to turn.
TEST(HeifDecode, FileTransformsTurnItUprightExactlyOnce) {
    TempDir dir;
    const int w = 96, h = 48;
    enum Corner { TL, TR, BL, BR };
    struct Case {
        int transform, exif;
        Corner red, green;
        bool swapped;
    };
    const std::vector<Case> cases = {
        {1, 0, TL, TR, false}, {2, 0, TR, TL, false}, {3, 0, BR, BL, false}, {4, 0, BL, BR, false},
        {5, 0, TL, BL, true},  {6, 0, TR, BR, true},  {7, 0, BR, TR, true},  {8, 0, BL, TL, true},
        {6, 6, TR, BR, true},  {3, 3, BR, BL, false}, {1, 6, TL, TR, false},
    };
    for (const Case& c : cases) {
        const std::string name = "t" + std::to_string(c.transform) + "e" + std::to_string(c.exif) + ".heic";
        SCOPED_TRACE(name);
        test::write_heif_transformed(dir / name, corners(w, h), c.transform, c.exif);
        for (const bool display : {false, true}) {
            SCOPED_TRACE(display ? "display" : "analysis");
            const auto frame = display ? read_display_image(dir / name, 1100) : safe_read_image(dir / name);
            ASSERT_TRUE(frame.has_value());
            const int fw = c.swapped ? h : w;
            const int fh = c.swapped ? w : h;
            ASSERT_EQ(frame->width, fw);
            ASSERT_EQ(frame->height, fh);
            const auto corner = [&](Corner k) {
                const int x = (k == TL || k == BL) ? 4 : fw - 5;
                const int y = (k == TL || k == TR) ? 4 : fh - 5;
                return pixel(*frame, x, y);
            };
            EXPECT_TRUE(near(corner(c.red), {255, 0, 0}));
            EXPECT_TRUE(near(corner(c.green), {0, 255, 0}));
        }
        EXPECT_EQ(image_dimensions(dir / name), (c.swapped ? ImageSize{h, w} : ImageSize{w, h}));
    }
}

// A burst or a Live Photo still: several images, one of them primary, and
// not necessarily the first.
TEST(HeifDecode, UsesThePrimaryImageOfSeveral) {
    TempDir dir;
    const RgbImage first = test::make_rgb(40, 20, [](int, int) { return Rgb{250, 0, 0}; });
    const RgbImage primary = test::make_rgb(30, 36, [](int, int) { return Rgb{0, 0, 250}; });
    test::write_heif_collection(dir / "burst.heic", {first, primary, first}, 1);
    for (const bool display : {false, true}) {
        const auto frame = display ? read_display_image(dir / "burst.heic", 650)
                                   : safe_read_image(dir / "burst.heic");
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, 30);
        EXPECT_EQ(frame->height, 36);
        EXPECT_TRUE(near(pixel(*frame, 15, 18), {0, 0, 250}));
    }
    EXPECT_EQ(image_dimensions(dir / "burst.heic"), (ImageSize{30, 36}));
}

TEST(HeifDecode, DamagedOrMislabelledFilesFollowTheContentRules) {
    TempDir dir;
    test::write_heif(dir / "good.heic", halves(320, 240), HeifCodec::hevc);
    test::write_heif(dir / "good.avif", halves(320, 240), HeifCodec::av1);
    const std::string heic = read_bytes(dir / "good.heic");
    const std::string avif = read_bytes(dir / "good.avif");
    test::write_bytes(dir / "truncated.heic", heic.substr(0, heic.size() * 2 / 3));
    test::write_bytes(dir / "truncated.avif", avif.substr(0, avif.size() * 2 / 3));
    test::write_bytes(dir / "header_only.heic", heic.substr(0, 40));
    test::write_bytes(dir / "notes.heic", "Shopping list: film, batteries.\n");
    test::write_bytes(dir / "empty.avif", "");
    std::string scrambled = heic;
    for (std::size_t i = scrambled.size() / 2; i < scrambled.size(); i += 7) scrambled[i] ^= 0x5A;
    test::write_bytes(dir / "scrambled.heic", scrambled);
    for (const char* name : {"truncated.heic", "truncated.avif", "header_only.heic", "notes.heic",
                             "empty.avif", "scrambled.heic"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name).has_value());
        EXPECT_FALSE(read_display_image(dir / name, 650).has_value());
    }
    EXPECT_EQ(image_dimensions(dir / "notes.heic"), (ImageSize{0, 0}));
    EXPECT_EQ(image_dimensions(dir / "empty.avif"), (ImageSize{0, 0}));
    // A JPEG under a phone name decodes as the JPEG it is, turned by its tag.
    test::write_image_oriented(dir / "jpeg.jpg", halves(40, 30), 6, "[Q=95]");
    fs::rename(dir / "jpeg.jpg", dir / "jpeg.heic");
    const auto jpeg = safe_read_image(dir / "jpeg.heic");
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->width, 30);
    EXPECT_EQ(jpeg->height, 40);
}

TEST(HeifDecode, PixelLimitAndCancelHoldAsForEveryFormat) {
    TempDir dir;
    test::write_heif(dir / "a.heic", halves(40, 30), HeifCodec::hevc);  // 1200 pixels
    test::write_heif(dir / "a.avif", halves(40, 30), HeifCodec::av1);
    std::atomic<bool> cancel{true};
    for (const char* name : {"a.heic", "a.avif"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(safe_read_image(dir / name, 1600, DecodeOptions{1200}).has_value());
        EXPECT_FALSE(safe_read_image(dir / name, 1600, DecodeOptions{1199}).has_value());
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{40, 30}));
        cancel = true;
        EXPECT_FALSE(safe_read_image(dir / name, 1600, DecodeOptions{DEFAULT_MAX_PIXELS, &cancel}).has_value());
        cancel = false;
        EXPECT_TRUE(safe_read_image(dir / name, 1600, DecodeOptions{DEFAULT_MAX_PIXELS, &cancel}).has_value());
    }
}

// The review window's decode of a HEIF is the analysis's own frame.
TEST(HeifDecode, DisplayPathShowsTheExactFrame) {
    TempDir dir;
    test::write_heif(dir / "p.heic", halves(900, 600), HeifCodec::hevc);
    test::write_heif(dir / "p.avif", halves(900, 600), HeifCodec::av1);
    for (const char* name : {"p.heic", "p.avif"}) {
        SCOPED_TRACE(name);
        DisplayRoute route = DisplayRoute::none;
        const auto shown = read_display_image(dir / name, 650, &route);
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(route, DisplayRoute::standard);
        EXPECT_EQ(shown->pixels, safe_read_image(dir / name, 650)->pixels);
        const auto boxed = read_display_image_in_box(dir / name, 1100, FrameSize{300, 300});
        ASSERT_TRUE(boxed.has_value());
        EXPECT_EQ(boxed->width, 300);
        EXPECT_EQ(boxed->height, 200);
    }
}

}  // namespace
}  // namespace cull::input
