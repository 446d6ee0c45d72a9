#pragma once
// Helpers for tests: a temporary folder removed at the end of the test,
// image files written through libvips, and the real-photo corpus location.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input/rgb_image.h"

namespace cull::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// A frame whose pixel (x, y) is fn(x, y) -> {r, g, b}.
input::RgbImage make_rgb(int width, int height,
                         const std::function<std::array<std::uint8_t, 3>(int, int)>& fn);

// Writes `image` with libvips; the format follows the file name's suffix and
// `options` are libvips save options such as "[Q=95]". Creates parent folders.
void write_image(const std::filesystem::path& path, const input::RgbImage& image,
                 const std::string& options = "");

// Writes `image` with an EXIF orientation tag of `orientation` (1 to 8);
// the samples are stored as given, so a reader must apply the tag itself.
void write_image_oriented(const std::filesystem::path& path, const input::RgbImage& image,
                          int orientation, const std::string& options = "");

// Writes `bands` interleaved 8-bit samples per pixel (1 grey, 2 grey + alpha,
// 3 RGB, 4 RGBA) with libvips, e.g. for grey JPEGs or PNGs with alpha;
// `options` as for write_image ("[palette]" makes a palette PNG,
// "[bitdepth=4]" a 4-bit grey one).
void write_samples(const std::filesystem::path& path, int width, int height, int bands,
                   const std::vector<std::uint8_t>& samples, const std::string& options = "");

// Writes four 8-bit samples per pixel as a CMYK image (C, M, Y, K; 255 is
// full ink), e.g. a CMYK JPEG.
void write_cmyk(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint8_t>& samples, const std::string& options = "");

// Like write_samples with 16-bit samples (stored as RGB16 or GREY16).
void write_samples16(const std::filesystem::path& path, int width, int height, int bands,
                     const std::vector<std::uint16_t>& samples, const std::string& options = "");

// Writes a multi-page TIFF, one page per frame; all frames of one size.
void write_multipage_tiff(const std::filesystem::path& path,
                          const std::vector<input::RgbImage>& pages);

// Writes a minimal uncompressed DNG holding a 16-bit RGGB Bayer mosaic of
// width x height sensor samples, sample (x, y) = fn(x, y) (white level 65535,
// neutral white balance recorded). LibRaw develops it like a camera file.
// With `preview`, the file also holds that frame as its embedded preview
// (a reduced-resolution 8-bit RGB image in a second directory, as cameras
// write one).
void write_cfa_dng(const std::filesystem::path& path, int width, int height,
                   const std::function<std::uint16_t(int, int)>& fn,
                   const input::RgbImage* preview = nullptr);

// A DNG whose sensor samples are taken from `frame` (same size, RGGB, each
// 8-bit value scaled to 16 bits) and whose embedded preview is `frame`
// itself: a camera file whose developed picture and preview show `frame`.
void write_dng_of(const std::filesystem::path& path, const input::RgbImage& frame,
                  bool with_preview = true);

// Writes raw bytes to a file, creating parent folders.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// The shared folder of real photographs, when it is present.
std::optional<std::filesystem::path> corpus_dir();

}  // namespace cull::test
