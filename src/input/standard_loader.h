#pragma once
// Opening a standard (non-RAW) photo file with libvips, by content.
//
// The format is recognised from the file's bytes, never from its name:
// JPEG, PNG, TIFF, WebP, GIF, HEIF and JPEG XL through libvips' own loaders,
// and BMP (which libvips reads only through ImageMagick) when the content
// starts with the BMP signature. Other content that libvips could open
// (PDF, SVG, slide scans, anything else ImageMagick knows) is refused, so a
// mislabelled file in a photo folder never reaches a document renderer.
// The image is opened lazily: only the header is read here, pixels are
// decoded when they are pulled. Damaged or truncated data then fails
// instead of yielding a partly grey frame. For multi-page files the first
// page is opened. `jpeg_shrink` (1, 2, 4 or 8) asks a JPEG to be decoded at
// that fraction of its size (display only; other formats ignore it). Throws
// `vips::VError` (or std::bad_alloc) on failure; the callers catch. Any
// thread, after `start_vips()`.
#include <filesystem>
#include <vips/vips8>

namespace cull::input {

enum class PixelAccess { sequential, random };

vips::VImage open_standard_image(const std::filesystem::path& path, PixelAccess access,
                                 int jpeg_shrink = 1);

}  // namespace cull::input
