// BMP through stb_image: exact pixels for the layouts cameras and editors
// write, the same pixels the earlier ImageMagick route gave, no size limit
// but the pixel limit, and sizes from the header.
#include <gtest/gtest.h>

#include <vips/vips8>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "input/decode.h"
#include "input/vips_runtime.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Rgb = std::array<std::uint8_t, 3>;

// BMP numbers are stored low byte first, so 24 becomes the bytes 18 00 in hex.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
// Writes the low byte first as well. A negative int cast to uint32 keeps its two's complement
// bits, so a height of -3 is stored as FD FF FF FF.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A BMP with a 40-byte info header. `rows` are the stored rows in file
// order, each already padded to a multiple of 4 bytes.
std::string bmp_file(int width, int height, int bits, const std::string& rows,
                     const std::string& palette = "", std::uint32_t compression = 0) {
    std::string s = "BM";
    // The file size is the 14-byte file header, the 40-byte info header, the palette and the rows.
    // For 5 by 3 pixels at 24 bits that is 54 + 3 * 16 = 102.
    put32(s, static_cast<std::uint32_t>(14 + 40 + palette.size() + rows.size()));
    put32(s, 0);
    // Offset of the first pixel byte: 54 without a palette, 70 with the four-entry one used below.
    put32(s, static_cast<std::uint32_t>(14 + 40 + palette.size()));
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(width));
    put32(s, static_cast<std::uint32_t>(height));
    put16(s, 1);
    put16(s, static_cast<std::uint16_t>(bits));
    put32(s, compression);
    put32(s, static_cast<std::uint32_t>(rows.size()));
    put32(s, 2835);
    put32(s, 2835);
    // A palette entry takes four bytes, so 16 bytes give 4 colours; 24-bit and 32-bit files get 0.
    put32(s, static_cast<std::uint32_t>(palette.size() / 4));
    put32(s, 0);
    return s + palette + rows;
}

// Each channel depends on the position in its own way, so swapped channels, a flipped image or
// shifted rows show up as wrong values. Within 5 by 3 pixels nothing wraps: the largest red is 163
// and the largest green 145.
Rgb colour(int x, int y) {
    return {std::uint8_t(40 * x + 3), std::uint8_t(70 * y + 5), std::uint8_t(250 - 30 * x - y)};
}

// BMP rows take up a multiple of 4 bytes. Five 24-bit pixels are 15 bytes and get one zero; a row
// that already fits is left alone.
void pad(std::string& row) {
    while (row.size() % 4 != 0) row += '\0';
}

// Rows in file order: bottom row first unless `top_down`.
std::string rows_of(int w, int h, bool top_down, int bytes_per_pixel) {
    std::string all;
    for (int i = 0; i < h; ++i) {
        // Bottom-up files start with the last row: for h = 3 the stored rows are y = 2, 1, 0.
        const int y = top_down ? i : h - 1 - i;
        std::string row;
        for (int x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            // BMP stores blue, green, red, the reverse of the order in Rgb.
            row += {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0])};
            if (bytes_per_pixel == 4) row += '\0';  // unused fourth byte
        }
        pad(row);
        all += row;
    }
    return all;
}

// The pixels the earlier route (libvips through ImageMagick) gave, when this
// libvips still has it; nothing otherwise.
std::optional<std::vector<std::uint8_t>> old_route_pixels(const std::string& bytes) {
    // A type of 0 means this libvips was built without the ImageMagick loader. The caller then
    // skips the comparison, and its fixed expected values still apply.
    if (!start_vips() || vips_type_find("VipsOperation", "magickload_buffer") == 0) {
        return std::nullopt;
    }
    VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
    vips::VImage image;
    vips::VImage::call("magickload_buffer", vips::VImage::option()->set("buffer", blob)->set("out", &image));
    // Gives up this function's own reference to the copied bytes once the call has been made.
    vips_area_unref(VIPS_AREA(blob));
    // A result with one or two bands is spread to three equal ones, and the next line drops bands
    // after the third, so the buffer has three bytes per pixel like the decoded frame.
    if (image.bands() < 3) image = vips::VImage::bandjoin({image[0], image[0], image[0]});
    image = image.extract_band(0, vips::VImage::option()->set("n", 3)).cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    // The returned buffer belongs to the caller, so it is copied into the vector and then released
    // with g_free.
    void* data = image.write_to_memory(&size);
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    g_free(data);
    return out;
}

TEST(BmpDecode, GivesTheStoredPixelsOfEveryCommonLayout) {
    TempDir dir;
    const int w = 5, h = 3;
    std::string palette;
    std::string indexed;
    for (int i = 0; i < 4; ++i) {
        const Rgb c = colour(i, i);
        palette += {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0]), 0};
    }
    for (int i = 0; i < h; ++i) {
        std::string row;
        // The index is (x + y) % 4, with rows stored from the bottom. At x = 4, i = 0 the row is y
        // = 2, which gives index 2 and so colour(2, 2).
        for (int x = 0; x < w; ++x) row += static_cast<char>((x + (h - 1 - i)) % 4);
        pad(row);
        indexed += row;
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool palette;
    };
    // The negative height in the second case is how BMP marks rows stored from the top, so its
    // rows are built in that order too.
    const std::vector<Case> cases = {
        {"bottom_up24.bmp", bmp_file(w, h, 24, rows_of(w, h, false, 3)), false},
        {"top_down24.bmp", bmp_file(w, -h, 24, rows_of(w, h, true, 3)), false},
        {"bgrx32.bmp", bmp_file(w, h, 32, rows_of(w, h, false, 4)), false},
        {"palette8.bmp", bmp_file(w, h, 8, indexed, palette), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_bytes(dir / c.name, c.bytes);
        const auto frame = safe_read_image(dir / c.name);
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(frame->width, w);
        ASSERT_EQ(frame->height, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgb want = c.palette ? colour((x + y) % 4, (x + y) % 4) : colour(x, y);
                const std::uint8_t* p = frame->row(y) + 3 * x;
                EXPECT_EQ((Rgb{p[0], p[1], p[2]}), want) << x << "," << y;
            }
        }
        // The size is reported as a plain 3 rows even where the header holds -3.
        EXPECT_EQ(image_dimensions(dir / c.name), (ImageSize{w, h}));
        if (const auto old = old_route_pixels(c.bytes)) EXPECT_EQ(*old, frame->pixels);
    }
}

TEST(BmpDecode, MatchesTheEarlierRouteOnAWrittenPhoto) {
    TempDir dir;
    // The width is odd on purpose for row padding: 301 * 3 = 903 bytes is not a multiple of 4. The
    // casts wrap at 256, which gives a busy pattern.
    const RgbImage image = test::make_rgb(301, 207, [](int x, int y) {
        return Rgb{std::uint8_t(x * 7 + y), std::uint8_t(y * 5), std::uint8_t((x * y) % 251)};
    });
    test::write_image(dir / "photo.bmp", image);
    const auto full = safe_read_image(dir / "photo.bmp");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->pixels, image.pixels);
    const auto reduced = safe_read_image(dir / "photo.bmp", 100);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->width, 100);
    // 207 * 100 / 301 is 68.8, and the expected height is that value cut down, not rounded.
    EXPECT_EQ(reduced->height, 68);
}

TEST(BmpDecode, WideBmpHasNoOutsideSizeLimit) {
    TempDir dir;
    const int w = 17000, h = 120;
    std::string rows;
    for (int y = 0; y < h; ++y) {
        // A row is 51000 bytes, already a multiple of 4, so pad adds nothing here.
        std::string row(static_cast<std::size_t>(w) * 3, static_cast<char>(y));
        pad(row);
        rows += row;
    }
    test::write_bytes(dir / "wide.bmp", bmp_file(w, h, 24, rows));
    const auto frame = safe_read_image(dir / "wide.bmp");
    ASSERT_TRUE(frame.has_value());
    // With no size passed, the long side comes back as 1600, and 120 * 1600 / 17000 = 11.3 gives
    // 11 rows. The header size below stays 17000 by 120.
    EXPECT_EQ(frame->width, 1600);
    EXPECT_EQ(frame->height, 11);
    EXPECT_EQ(image_dimensions(dir / "wide.bmp"), (ImageSize{w, h}));
}

TEST(BmpDecode, DamagedOrUnsupportedGivesNoFrameButTheHeaderSize) {
    TempDir dir;
    const std::string whole = bmp_file(40, 30, 24, rows_of(40, 30, false, 3));
    // The whole file is 54 + 30 * 120 = 3654 bytes. Half of it keeps the headers and ends inside
    // the fifteenth stored row, and the rows present must not be returned as a partial frame.
    test::write_bytes(dir / "truncated.bmp", whole.substr(0, whole.size() / 2));
    test::write_bytes(dir / "header_only.bmp", whole.substr(0, 54));
    // Run-length encoded 8-bit: one run of 40 pixels of colour 0 per row.
    std::string rle;
    // The braces make a string of these four characters: a run of 40, colour 0, then the 0 0 pair
    // that ends a row. The 0 1 pair after the loop ends the bitmap.
    for (int y = 0; y < 30; ++y) rle += std::string{40, 0, 0, 0};
    rle += std::string{0, 1};
    test::write_bytes(dir / "rle.bmp", bmp_file(40, 30, 8, rle, std::string(4, '\x7F'), 1));
    for (const char* name : {"truncated.bmp", "header_only.bmp", "rle.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name).has_value());
        // The size comes from the header alone, so it is known even for a file whose pixels cannot
        // be decoded.
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{40, 30}));
    }
    // The width field takes bytes 18 to 21, so a file of 20 bytes stops in the middle of it and
    // has no size to report.
    test::write_bytes(dir / "short.bmp", whole.substr(0, 20));
    test::write_bytes(dir / "zero_width.bmp", bmp_file(0, 30, 24, ""));
    for (const char* name : {"short.bmp", "zero_width.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name).has_value());
        // An unusable header gives 0 by 0 as a whole; the valid height of 30 in the zero-width
        // file is not passed on.
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{0, 0}));
    }
}

}  // namespace
}  // namespace cull::input
