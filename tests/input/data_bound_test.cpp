// Files whose data cannot hold the frame their header claims: refused from
// their headers, before a pixel is computed, while real images of every
// shape still decode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "input/data_bound.h"
#include "input/decode.h"
#include "input/display_decode.h"
#include "input/jpeg_data_bound.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Reading through the stream buffer skips no whitespace, and binary mode keeps line endings as
// stored. A file that cannot be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The lambda advances `seed` by reference from pixel to pixel, wrapping modulo 2^32, so equal
// seeds give equal images as long as make_rgb visits pixels in the same order. The lowest eight
// bits stay unused because they repeat with a short period in such a generator.
RgbImage noise(int width, int height, std::uint32_t seed) {
    return test::make_rgb(width, height, [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return std::array<std::uint8_t, 3>{std::uint8_t(seed >> 24), std::uint8_t(seed >> 16),
                                           std::uint8_t(seed >> 8)};
    });
}

RgbImage solid(int width, int height) {
    return test::make_rgb(width, height, [](int, int) { return std::array<std::uint8_t, 3>{90, 140, 200}; });
}

// Overwrites the frame size in a JPEG's start-of-frame segment.
std::string with_jpeg_size(std::string jpeg, int width, int height) {
    // Starts just after the two-byte start marker. The bound keeps the length bytes at i + 2 and i
    // + 3 and the size bytes at i + 5 to i + 8 inside the string.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        const std::size_t length =
            (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        // C0, C1 and C2 mark baseline, extended and progressive frames. The sample precision at i
        // + 4 is left alone; height comes before width, each high byte first, so 14000 (0x36B0) is
        // stored as 36 B0.
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        // The length counts its own two bytes but not the two marker bytes, hence the extra 2.
        i += 2 + length;
    }
    // Records the failure without leaving the function, which must return a string; the caller
    // gets the bytes unchanged.
    ADD_FAILURE() << "no start-of-frame marker";
    return jpeg;
}

// Sets the first value of a tag in a little-endian classic TIFF's first
// directory (as libvips and libtiff write them here).
std::string with_tiff_value(std::string tiff, int tag, std::uint32_t value) {
    // Builds a little-endian number from its highest byte down: the bytes 34 12 give (0x12 << 8) |
    // 0x34 = 0x1234.
    const auto u = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(tiff[at + k]);
        return v;
    };
    // Bytes 4 to 7 of the header hold the directory's offset. The directory is a two-byte entry
    // count, then 12-byte entries: tag at 0, type at 2, value count at 4, value or offset at 8.
    const std::size_t ifd = u(4, 4);
    for (std::uint32_t i = 0; i < u(ifd, 2); ++i) {
        const std::size_t at = ifd + 2 + 12 * i;
        if (u(at, 2) != static_cast<std::uint32_t>(tag)) continue;
        const std::uint32_t type = u(at + 2, 2);
        std::size_t where = at + 8;
        // Values needing more than four bytes live elsewhere, and the entry holds their offset.
        // Type 3 is two bytes wide and other types are taken as four: one four-byte value sits in
        // the entry, three take 12 bytes and are reached through the offset.
        if (u(at + 4, 4) * (type == 3 ? 2 : 4) > 4) where = u(at + 8, 4);
        for (int k = 0; k < (type == 3 ? 2 : 4); ++k) tiff[where + k] = static_cast<char>(value >> (8 * k));
        return tiff;
    }
    ADD_FAILURE() << "no tag " << tag;
    return tiff;
}

// Counts what a decode did: blocks of the file read, pieces of pixels
// computed, LibRaw stages begun.
struct Steps {
    int read = 0;
    int compute = 0;
    int raw = 0;
    // The hook captures `this`, so a copied Steps would go on counting into the original. A step
    // that is neither read nor compute counts as raw.
    std::function<void(DecodeStep)> hook = [this](DecodeStep s) {
        (s == DecodeStep::read ? read : s == DecodeStep::compute ? compute : raw) += 1;
    };
    // Passes no cancel flag and only the hook's address, so the Steps object must outlive the
    // decode that uses these options.
    DecodeOptions options() const { return DecodeOptions{DEFAULT_MAX_PIXELS, nullptr, &hook}; }
};

TEST(DataBound, TinyJpegsClaimingAHugeFrameAreRefusedBeforeAnyPixel) {
    TempDir dir;
    for (const char* options : {"[interlace,Q=50,strip]", "[Q=50,strip]"}) {
        SCOPED_TRACE(options);
        test::write_image(dir / "small.jpg", noise(16, 16, 5), options);
        const std::string crafted = with_jpeg_size(read_bytes(dir / "small.jpg"), 14000, 14000);
        // Guards the premise: under 2000 bytes is under 16000 bits, while a 14000 x 14000 frame
        // has 1750 x 1750 = 3062500 blocks of 8 x 8 pixels.
        ASSERT_LT(crafted.size(), 2000u);
        test::write_bytes(dir / "claims.jpg", crafted);

        EXPECT_FALSE(jpeg_file_can_hold_frame(dir / "claims.jpg"));
        Steps steps;
        EXPECT_FALSE(safe_read_image(dir / "claims.jpg", 1600, steps.options()).has_value());
        EXPECT_EQ(steps.compute, 0) << "no pixel may be computed";
        EXPECT_LE(steps.read, 1) << "only the header is read";
        EXPECT_FALSE(read_display_image(dir / "claims.jpg", 650).has_value());
        // The recorded size is still what the header says.
        EXPECT_EQ(image_dimensions(dir / "claims.jpg"), (ImageSize{14000, 14000}));
        // The untouched file still decodes.
        EXPECT_TRUE(safe_read_image(dir / "small.jpg").has_value());
    }
}

// The bound is a floor no real image comes near: flat colour (the cheapest
// data a frame can have), noise, every sampling and coding a camera or
// editor writes.
TEST(DataBound, RealImagesOfEveryKindStillDecode) {
    TempDir dir;
    struct Case {
        const char* name;
        RgbImage image;
        const char* options;
    };
    const std::vector<Case> cases = {
        {"flat.jpg", solid(2000, 1500), "[Q=75]"},
        {"flat_progressive.jpg", solid(2000, 1500), "[Q=75,interlace]"},
        {"flat_444.jpg", solid(1200, 900), "[Q=95,subsample_mode=off]"},
        {"flat_optimised.jpg", solid(1200, 900), "[Q=40,optimize_coding,interlace]"},
        {"noise.jpg", noise(700, 500, 3), "[Q=90]"},
        {"noise_progressive.jpg", noise(700, 500, 4), "[Q=90,interlace]"},
        {"flat.tif", solid(900, 700), "[compression=none]"},
        {"flat_deflate.tif", solid(900, 700), "[compression=deflate]"},
        {"flat_tiled.tif", solid(900, 700), "[tile,compression=none]"},
        {"flat.webp", solid(900, 700), "[Q=80]"},
        {"flat_lossless.webp", solid(900, 700), "[lossless]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_image(dir / c.name, c.image, c.options);
        const auto frame = safe_read_image(dir / c.name, 1600);
        ASSERT_TRUE(frame.has_value());
        // The images here are all wider than high, so the cap acts on the width: 2000 becomes
        // 1600, while 1200, 900 and 700 stay.
        EXPECT_EQ(frame->width, std::min(c.image.width, 1600));
    }
    // One sample per pixel instead of three; a bound that took three channels for granted could
    // refuse this file.
    std::vector<std::uint8_t> grey(1600 * 1200, 128);
    test::write_samples(dir / "grey.jpg", 1600, 1200, 1, grey, "[Q=75,interlace]");
    EXPECT_TRUE(jpeg_file_can_hold_frame(dir / "grey.jpg"));
    EXPECT_TRUE(safe_read_image(dir / "grey.jpg").has_value());
}

TEST(DataBound, TiffStripsAndWebpChunksMustLieInTheFile) {
    TempDir dir;
    test::write_image(dir / "plain.tif", noise(64, 48, 9), "[compression=none]");
    test::write_image(dir / "deflate.tif", noise(64, 48, 9), "[compression=deflate]");
    test::write_image(dir / "tiled.tif", noise(64, 48, 9), "[tile,tile_width=16,tile_height=16]");
    test::write_image(dir / "photo.webp", noise(64, 48, 9), "[Q=80]");
    const std::string plain = read_bytes(dir / "plain.tif");
    const std::string deflate = read_bytes(dir / "deflate.tif");
    const std::string tiled = read_bytes(dir / "tiled.tif");
    const std::string webp = read_bytes(dir / "photo.webp");
    // Byte 4 is the lowest byte of the RIFF length, so only the claimed length changes and the
    // file keeps as many bytes as before.
    std::string riff_grown = webp;
    riff_grown[4] = static_cast<char>(riff_grown[4] + 64);
    // Tags 256 and 257 are width and height, 273 and 279 strip offsets and byte counts, 324 tile
    // offsets. An offset equal to the file size is the smallest one outside the file, since the
    // last byte lies at size - 1.
    const std::vector<std::pair<std::string, std::string>> refused = {
        // A claimed size the one uncompressed strip cannot hold.
        {"claims.tif", with_tiff_value(with_tiff_value(plain, 256, 14000), 257, 14000)},
        // Strips that point past the end of the file.
        {"strip_past_end.tif", with_tiff_value(plain, 273, static_cast<std::uint32_t>(plain.size()))},
        {"count_past_end.tif", with_tiff_value(deflate, 279, 1u << 30)},
        // More rows than strips: a compressed page claiming a larger size.
        {"rows_without_strips.tif", with_tiff_value(deflate, 257, 14000)},
        {"tile_past_end.tif", with_tiff_value(tiled, 324, static_cast<std::uint32_t>(tiled.size()))},
        {"cut.webp", webp.substr(0, webp.size() / 2)},
        {"riff_grown.webp", riff_grown},
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        test::write_bytes(dir / name, bytes);
        const ContentKind kind = file_content_kind(dir / name);
        EXPECT_FALSE(data_can_hold_frame(dir / name, kind));
        Steps steps;
        EXPECT_FALSE(safe_read_image(dir / name, 1600, steps.options()).has_value());
        EXPECT_EQ(steps.compute, 0);
    }
    // The untouched sources must pass the same check, which ties the refusals above to the changed
    // bytes.
    for (const char* name : {"plain.tif", "deflate.tif", "tiled.tif", "photo.webp"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(data_can_hold_frame(dir / name, file_content_kind(dir / name)));
        EXPECT_TRUE(safe_read_image(dir / name).has_value());
    }
}

TEST(DataBound, RawSensorDataThatTheFileCannotHoldIsNotUnpacked) {
    TempDir dir;
    // The largest sample is 95 * 300 + 63 * 90 = 34170, which fits in 16 bits without wrapping.
    test::write_cfa_dng(dir / "full.dng", 96, 64, [](int x, int y) { return std::uint16_t(x * 300 + y * 90); });
    const std::string dng = read_bytes(dir / "full.dng");
    test::write_bytes(dir / "claims.dng", with_tiff_value(with_tiff_value(dng, 256, 14000), 257, 14000));
    // The frame size stays true here and only the place of the data is wrong, so this file tests a
    // different condition from claims.dng.
    test::write_bytes(dir / "strip_past_end.dng",
                      with_tiff_value(dng, 273, static_cast<std::uint32_t>(dng.size() + 100)));
    for (const char* name : {"claims.dng", "strip_past_end.dng"}) {
        SCOPED_TRACE(name);
        Steps steps;
        EXPECT_FALSE(safe_read_image(dir / name, 1600, steps.options()).has_value());
        EXPECT_EQ(steps.compute, 0);
    }
    EXPECT_EQ(image_dimensions(dir / "claims.dng"), (ImageSize{14000, 14000}));
    EXPECT_TRUE(safe_read_image(dir / "full.dng").has_value());
}

// A photo cut short is no photo, however much of it is left; the generated
// ones stand in for a damaged card, the corpus ones (when present) for real
// camera files.
TEST(DataBound, PhotosCutAtHalfAreUndecodable) {
    TempDir dir;
    std::vector<fs::path> originals;
    const RgbImage image = noise(1200, 900, 21);
    for (const auto& [name, options] : std::vector<std::pair<const char*, const char*>>{
             {"baseline.jpg", "[Q=85]"}, {"progressive.jpg", "[Q=85,interlace]"},
             {"photo.png", ""}, {"photo.tif", "[compression=deflate]"}, {"photo.webp", "[Q=80]"}}) {
        originals.push_back(dir / name);
        test::write_image(originals.back(), image, options);
    }
    if (const auto corpus = test::corpus_dir()) {
        for (const char* name : {"castle", "burst-tree"}) {
            if (!fs::is_directory(*corpus / name)) continue;
            // Takes one photo from each folder. Directory order is unspecified, so which photo it
            // is may differ between machines.
            for (const auto& entry : fs::directory_iterator(*corpus / name)) {
                originals.push_back(entry.path());
                break;
            }
        }
    }
    for (const fs::path& original : originals) {
        SCOPED_TRACE(original.string());
        const std::string bytes = read_bytes(original);
        // The cut copy goes to the temporary directory under a new name, so no original is
        // overwritten, and it keeps its extension.
        const fs::path cut = dir / ("cut_" + original.filename().string());
        test::write_bytes(cut, bytes.substr(0, bytes.size() / 2));
        EXPECT_FALSE(safe_read_image(cut).has_value());
    }
}

}  // namespace
}  // namespace cull::input
