/*
 * Reads a BMP in two passes: bmp_header_size parses the first bytes, and decode_bmp uses that size
 * to apply the pixel limit before stb_image, pulling the file through callbacks, allocates any
 * pixels. The callbacks have no way to return an error, so they share a sticky flag in Reader that
 * decode_bmp checks once stb_image returns.
 */
#include "input/bmp_decoder.h"

#include <stb_image.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace cull::input {

namespace {

std::uint32_t le32(const unsigned char* p) {
    // Each byte is widened before its shift, as p[3] << 24 in int could overflow; 00 05 00 00
    // gives 1280.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// stb_image reads through these, so the file is never held in memory whole.
// Running out of bytes, or a cancel, shows as a read that returns nothing;
// stb_image would carry on with zeros, so the caller refuses the result.
struct Reader {
    std::FILE* file;
    const DecodeOptions* options;
    bool ran_out = false;
};

int read_bytes(void* user, char* data, int size) {
    auto* r = static_cast<Reader*>(user);
    if (r->options->cancelled()) {
        r->ran_out = true;
        return 0;
    }
    const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(size), r->file);
    // A short read is no failure, since stb_image fills a buffer that may reach past the last
    // pixel; only a read of nothing is.
    if (got == 0) r->ran_out = true;
    return static_cast<int>(got);
}

void skip_bytes(void* user, int n) {
    auto* r = static_cast<Reader*>(user);
    // Seeking beyond the end succeeds, so a skip past the file's end shows up at the next read
    // instead.
    if (std::fseek(r->file, n, SEEK_CUR) != 0) r->ran_out = true;
}

int at_end(void* user) {
    auto* r = static_cast<Reader*>(user);
    return r->ran_out || std::feof(r->file) ? 1 : 0;
}

void free_samples(std::uint8_t* p) { stbi_image_free(p); }

}  // namespace

std::optional<ImageSize> bmp_header_size(const std::filesystem::path& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    // Covers the 14-byte file header, then the info header up to the end of its height field at
    // offsets 22 to 25.
    std::array<unsigned char, 26> h{};
    if (std::fread(h.data(), 1, h.size(), file.get()) != h.size()) return std::nullopt;
    if (h[0] != 'B' || h[1] != 'M') return std::nullopt;
    const std::uint32_t header_size = le32(&h[14]);
    long long width = 0;
    long long height = 0;
    if (header_size == 12) {  // OS/2 core header: 16-bit sizes
        width = le16(&h[18]);
        height = le16(&h[20]);
    } else if (header_size >= 40 && header_size <= 256) {
        width = static_cast<std::int32_t>(le32(&h[18]));
        height = static_cast<std::int32_t>(le32(&h[22]));
        // In long long, so even INT32_MIN can be negated; -480 counts as 480.
        if (height < 0) height = -height;  // stored top row first
    } else {
        return std::nullopt;
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    return ImageSize{width, height};
}

std::optional<BmpPixels> decode_bmp(const std::filesystem::path& path,
                                    const DecodeOptions& options) {
    const std::optional<ImageSize> size = bmp_header_size(path);
    if (!size || !options.within_limit(size->width, size->height)) return std::nullopt;
    if (options.cancelled()) return std::nullopt;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    Reader reader{file.get(), &options};
    const stbi_io_callbacks callbacks{read_bytes, skip_bytes, at_end};
    int width = 0;
    int height = 0;
    int channels = 0;
    BmpPixels out;
    out.samples = {stbi_load_from_callbacks(&callbacks, &reader, &width, &height, &channels, 3),
                   free_samples};
    // The file was opened a second time, so its size is compared again in case it changed after
    // the header check.
    if (!out.samples || reader.ran_out || width != size->width || height != size->height) {
        return std::nullopt;
    }
    out.width = width;
    out.height = height;
    return out;
}

}  // namespace cull::input
