#pragma once
// Decoding a photo into a reduced 8-bit RGB frame, and reading its recorded
// size. Free functions without state: safe to call concurrently from any
// number of threads. They never throw and never report to the user; every
// failure is an empty result.
//
// Every file is treated as hostile: the format comes from the first bytes,
// a photo above the pixel limit is refused from its header before any pixel
// is decoded, running out of memory is a failure like any other, and a
// decode that meets damaged data yields no frame, the same on every run.
#include <filesystem>
#include <optional>

#include "input/decode_options.h"
#include "input/rgb_image.h"

namespace cull::input {

inline constexpr int DEFAULT_MAX_SIDE = 1600;

// Chooses the RAW or the standard path by the file's extension.
std::optional<RgbImage> safe_read_image(const std::filesystem::path& path,
                                        int max_side = DEFAULT_MAX_SIDE,
                                        const DecodeOptions& options = {});
// Develops the full sensor data through LibRaw (camera white balance, no
// auto-brightening, never rotated), then reduces to the cap. The pixel
// limit applies to the sensor's size.
std::optional<RgbImage> read_raw_preview(const std::filesystem::path& path,
                                         int max_side = DEFAULT_MAX_SIDE,
                                         const DecodeOptions& options = {});
// JPEG, PNG, TIFF, WebP, BMP and HEIF/AVIF recognised by content, whatever
// the name says; anything else (GIF, documents, drawings) is refused. First
// page of a multi-page file, primary image of a HEIF; EXIF orientation
// applied at full size before the reduction, except for HEIF, which comes
// upright from its own transforms; damaged or truncated data gives no frame.
std::optional<RgbImage> read_standard_image(const std::filesystem::path& path,
                                            int max_side = DEFAULT_MAX_SIDE,
                                            const DecodeOptions& options = {});

struct ImageSize {
    long long width = 0;
    long long height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};
// The size the file records (raw sensor size for RAW files; for HEIF the
// primary image's upright size), read from the header only, whatever the
// pixel limit; {0, 0} when it cannot be read.
ImageSize image_dimensions(const std::filesystem::path& path);

}  // namespace cull::input
