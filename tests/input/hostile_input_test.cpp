// Damaged and crafted files: the same outcome on every run, the format from
// the first bytes only, a pixel limit checked from the header, and decodes
// that stop when asked.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "input/content_kind.h"
#include "input/decode.h"
#include "input/display_decode.h"
#include "input/vips_evaluation.h"
#include "input/vips_runtime.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Noise does not compress, so the middle of each file is compressed image data.
RgbImage noise(int width, int height, std::uint32_t seed) {
    return test::make_rgb(width, height, [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return std::array<std::uint8_t, 3>{std::uint8_t(seed >> 24), std::uint8_t(seed >> 16),
                                           std::uint8_t(seed >> 8)};
    });
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A PNG whose single IDAT chunk is replaced by `make(data)`, with a correct
// length and CRC, so that only the compressed stream itself is damaged.
std::string with_idat(const std::string& png, const std::function<std::string(std::string)>& make) {
    const std::size_t at = png.find("IDAT") - 4;
    const std::uint32_t length = (std::uint8_t(png[at]) << 24) | (std::uint8_t(png[at + 1]) << 16) |
                                 (std::uint8_t(png[at + 2]) << 8) | std::uint8_t(png[at + 3]);
    const std::string data = make(png.substr(at + 8, length));
    std::string chunk(8, '\0');
    put_be32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk.replace(4, 4, "IDAT");
    chunk += data;
    chunk += std::string(4, '\0');
    put_be32(chunk, chunk.size() - 4, crc32(chunk.substr(4, 4 + data.size())));
    return png.substr(0, at) + chunk + png.substr(at + 12 + length);
}

std::uint32_t get_le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(s[at + i]);
    return v;
}

void put_le32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A WebP whose "VP8 " chunk keeps only the first `keep` of its data, with the
// chunk's and the container's sizes made to match: the container is whole,
// the frame's own data ends before its last row.
std::string with_short_frame(const std::string& webp, double keep) {
    const std::size_t at = webp.find("VP8 ");
    const std::uint32_t size = get_le32(webp, at + 4);
    const auto kept = static_cast<std::uint32_t>(size * keep) & ~1u;
    std::string out = webp.substr(0, at + 8 + kept) + webp.substr(at + 8 + size + (size & 1));
    put_le32(out, at + 4, kept);
    put_le32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// What one decode gave: no frame, or the frame's pixels.
std::string outcome(const fs::path& file) {
    const auto frame = safe_read_image(file, 64);
    if (!frame) return "none";
    return std::to_string(frame->width) + "x" + std::to_string(frame->height) + ":" +
           std::string(frame->pixels.begin(), frame->pixels.end());
}

TEST(DamagedFiles, GiveTheSameOutcomeOnEveryRun) {
    TempDir dir;
    const RgbImage image = noise(33, 24, 7);
    const std::vector<std::pair<std::string, std::string>> originals = {
        {"png", ""}, {"jpg", "[Q=90]"}, {"tif", "[compression=deflate]"}, {"webp", "[Q=80]"}};
    std::vector<fs::path> files;
    std::uint32_t seed = 99;
    for (const auto& [ext, options] : originals) {
        const fs::path original = dir / ("original." + ext);
        test::write_image(original, image, options);
        const std::string bytes = read_bytes(original);
        for (int variant = 0; variant < 8; ++variant) {
            std::string damaged = bytes;
            // Overwrite a few bytes in the middle half of the file.
            for (int k = 0; k <= variant % 3; ++k) {
                seed = seed * 1664525u + 1013904223u;
                damaged[bytes.size() / 4 + (seed >> 8) % (bytes.size() / 2)] ^=
                    static_cast<char>(1 + (seed >> 3) % 255);
            }
            files.push_back(dir / ("damaged" + std::to_string(variant) + "." + ext));
            test::write_bytes(files.back(), damaged);
        }
    }
    // PNGs whose compressed stream ends early or is cut mid-way, CRCs intact:
    // a data error that must never give a frame.
    const std::string png = read_bytes(dir / "original.png");
    for (std::size_t keep : {std::size_t(2), std::size_t(40), std::size_t(300)}) {
        files.push_back(dir / ("cut" + std::to_string(keep) + ".png"));
        test::write_bytes(files.back(), with_idat(png, [keep](std::string data) {
                              return data.substr(0, std::min(keep, data.size() - 8));
                          }));
    }
    files.push_back(dir / "no_checksum.png");
    test::write_bytes(files.back(), with_idat(png, [](std::string data) {
                          return data.substr(0, data.size() - 4) + std::string(4, '\0');
                      }));

    // A WebP frame whose data runs out inside its own chunk: libvips decodes
    // a WebP whole or not at all, so this is a data error too. (The decode
    // runs in a thread pool of the loader's own, which could lose the error
    // and hand out a black frame instead.)
    ASSERT_TRUE(safe_read_image(dir / "original.webp", 64).has_value());
    files.push_back(dir / "short_frame.webp");
    test::write_bytes(files.back(), with_short_frame(read_bytes(dir / "original.webp"), 0.75));

    std::map<fs::path, std::string> first;
    for (const fs::path& f : files) first[f] = outcome(f);
    for (const char* name : {"cut2.png", "cut40.png", "cut300.png", "short_frame.webp"}) {
        EXPECT_EQ(first[dir / name], "none") << name;
    }
    // Nor does the review window show anything for it.
    EXPECT_FALSE(read_display_image(dir / "short_frame.webp", 650).has_value());
    EXPECT_FALSE(read_damaged_image(dir / "short_frame.webp", 1 << 24).has_value());
    // Again and again, from several threads at once.
    constexpr int threads = 4;
    std::vector<std::vector<std::string>> differing(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                for (const fs::path& f : files) {
                    if (outcome(f) != first[f]) differing[t].push_back(f.filename().string());
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_TRUE(differing[t].empty()) << "thread " << t << ": " << differing[t].front();
    }
}

TEST(ContentKind, ComesFromTheFirstBytesOnly) {
    using namespace std::string_view_literals;
    const std::vector<std::pair<std::string_view, ContentKind>> cases = {
        {"\xFF\xD8\xFF\xE0....JFIF"sv, ContentKind::jpeg},
        {"\x89PNG\r\n\x1A\n...."sv, ContentKind::png},
        {"II\x2A\x00\x08\x00\x00\x00"sv, ContentKind::tiff},
        {"MM\x00\x2A\x00\x00\x00\x08"sv, ContentKind::tiff},
        {"II\x2B\x00\x08\x00\x00\x00"sv, ContentKind::tiff},
        {"RIFF\x10\x00\x00\x00WEBPVP8 "sv, ContentKind::webp},
        {"BM\x36\x00\x00\x00"sv, ContentKind::bmp},
        {"GIF89a\x10\x00\x10\x00"sv, ContentKind::unknown},
        {"RIFF\x10\x00\x00\x00WAVEfmt "sv, ContentKind::unknown},
        {"%PDF-1.4"sv, ContentKind::unknown},
        {"\xFF\xD8"sv, ContentKind::unknown},
        {"\x00\x00\x00\x00\x00\x00\x00\x00"sv, ContentKind::unknown},
        {""sv, ContentKind::unknown},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(content_kind(bytes), kind) << testing::PrintToString(std::string(bytes));
    }
}

TEST(ContentKind, GifUnderAPhotoNameIsNotDecoded) {
    TempDir dir;
    test::write_image(dir / "anim.gif", noise(20, 20, 3));
    fs::copy_file(dir / "anim.gif", dir / "photo.jpg");
    fs::copy_file(dir / "anim.gif", dir / "photo.png");
    for (const char* name : {"photo.jpg", "photo.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name).has_value());
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{0, 0}));
    }
}

// Zeros are nobody's format; only the first bytes are read, so a file of
// any size is refused at once (a sparse 2 GB file here costs no disk).
TEST(ContentKind, HugeFileOfZerosIsRefusedFromItsFirstBytes) {
    TempDir dir;
    const fs::path file = dir / "zeros.jpg";
    test::write_bytes(file, "");
    fs::resize_file(file, 2LL << 30);
    EXPECT_FALSE(safe_read_image(file).has_value());
    EXPECT_EQ(image_dimensions(file), (ImageSize{0, 0}));
}

// Overwrites the frame size of a JPEG's start-of-frame marker.
std::string with_jpeg_size(std::string jpeg, int width, int height) {
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        const std::size_t length =
            (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        i += 2 + length;
    }
    ADD_FAILURE() << "no start-of-frame marker";
    return jpeg;
}

TEST(PixelLimit, CraftedHeaderIsRefusedBeforeDecodingAndKeepsItsSize) {
    TempDir dir;
    test::write_image(dir / "small.jpg", noise(16, 16, 5), "[interlace,Q=50,strip]");
    // A few hundred bytes claiming 30000 x 30000: decoding it would take
    // gigabytes.
    test::write_bytes(dir / "bomb.jpg", with_jpeg_size(read_bytes(dir / "small.jpg"), 30000, 30000));
    EXPECT_FALSE(safe_read_image(dir / "bomb.jpg").has_value());
    EXPECT_EQ(image_dimensions(dir / "bomb.jpg"), (ImageSize{30000, 30000}));
}

// The review window's cheaper decodes hold to the same rules.
TEST(PixelLimit, DisplayDecodesRefuseWhatTheAnalysisRefuses) {
    TempDir dir;
    test::write_image(dir / "small.jpg", noise(16, 16, 5), "[interlace,Q=50,strip]");
    test::write_bytes(dir / "bomb.jpg", with_jpeg_size(read_bytes(dir / "small.jpg"), 30000, 30000));
    // Within the limit, but a few hundred bytes for 196 million pixels: the
    // route for damaged files does not take it either (it would cost a whole
    // frame of grey).
    test::write_bytes(dir / "claims.jpg", with_jpeg_size(read_bytes(dir / "small.jpg"), 14000, 14000));
    test::write_image(dir / "anim.gif", noise(20, 20, 3));
    fs::copy_file(dir / "anim.gif", dir / "gif.jpg");
    for (const char* name : {"bomb.jpg", "claims.jpg", "gif.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(read_display_image(dir / name, 650).has_value());
        EXPECT_FALSE(read_damaged_image(dir / name, 1 << 24).has_value());
    }
    // BMP has no libvips loader here; it still shows, decoded as the analysis does.
    test::write_image(dir / "pic.bmp", noise(40, 30, 7));
    DisplayRoute route = DisplayRoute::none;
    const auto shown = read_display_image(dir / "pic.bmp", 650, &route);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(route, DisplayRoute::standard);
    EXPECT_EQ(shown->pixels, safe_read_image(dir / "pic.bmp", 650)->pixels);
}

TEST(PixelLimit, AppliesToEveryFormatAtExactlyTheLimit) {
    TempDir dir;
    const RgbImage image = noise(40, 30, 11);  // 1200 pixels
    for (const char* name : {"a.jpg", "a.png", "a.tif", "a.webp", "a.bmp"}) {
        test::write_image(dir / name, image);
    }
    test::write_cfa_dng(dir / "a.dng", 40, 30, [](int x, int y) { return std::uint16_t(x * 900 + y * 50); });
    for (const char* name : {"a.jpg", "a.png", "a.tif", "a.webp", "a.bmp", "a.dng"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(safe_read_image(dir / name, 1600, DecodeOptions{1200}).has_value());
        EXPECT_FALSE(safe_read_image(dir / name, 1600, DecodeOptions{1199}).has_value());
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{40, 30}));
    }
    EXPECT_TRUE(DecodeOptions{}.within_limit(15000, 10000));  // 150 MP medium format
    EXPECT_FALSE(DecodeOptions{}.within_limit(16383, 16383));
    EXPECT_FALSE(DecodeOptions{}.within_limit(0, 10));
    EXPECT_FALSE(DecodeOptions{}.within_limit(1LL << 40, 1LL << 40));  // no overflow
}

TEST(Cancel, FlagSetBeforehandGivesNoFrameOnEveryPath) {
    TempDir dir;
    const RgbImage image = noise(40, 30, 13);
    for (const char* name : {"a.jpg", "a.png", "a.bmp"}) test::write_image(dir / name, image);
    test::write_image_oriented(dir / "turned.jpg", image, 6);
    test::write_cfa_dng(dir / "a.dng", 40, 30, [](int x, int y) { return std::uint16_t(x * y * 30); });
    std::atomic<bool> cancel{true};
    const DecodeOptions stop{DEFAULT_MAX_PIXELS, &cancel};
    for (const char* name : {"a.jpg", "a.png", "a.bmp", "turned.jpg", "a.dng"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name, 1600, stop).has_value());
        cancel = false;
        EXPECT_TRUE(safe_read_image(dir / name, 1600, stop).has_value());
        cancel = true;
    }
}

// The flag is set by another observer of the same computation after it has
// begun: the computation must notice and fail rather than run to the end.
TEST(Cancel, ReachesAComputationThatIsRunning) {
    ASSERT_TRUE(start_vips());
    std::atomic<bool> cancel{false};
    const DecodeOptions options{DEFAULT_MAX_PIXELS, &cancel};
    vips::VImage image = vips::VImage::gaussnoise(2000, 2000).cast(VIPS_FORMAT_UCHAR);
    const EvaluationGuard guard(image, options);
    const auto set_flag = +[](VipsImage*, VipsProgress*, gpointer data) {
        static_cast<std::atomic<bool>*>(data)->store(true);
    };
    g_signal_connect(image.get_image(), "eval", G_CALLBACK(set_flag), &cancel);
    std::size_t bytes = 0;
    void* pixels = nullptr;
    EXPECT_THROW(pixels = image.write_to_memory(&bytes), vips::VError);
    g_free(pixels);
    EXPECT_TRUE(cancel.load());
}

}  // namespace
}  // namespace cull::input
