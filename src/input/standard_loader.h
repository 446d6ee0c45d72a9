#pragma once
// Opening a JPEG, PNG, TIFF, WebP or HEIF/AVIF file with libvips, by content.
//
// The format is recognised from the file's first bytes, never from its name
// (see content_kind.h), and only that format's own libvips loader is used:
// nothing else libvips could open (GIF, PDF, SVG, slide scans, whatever
// ImageMagick knows) is ever reached. BMP is not opened here (bmp_decoder.h).
// The image is opened lazily: only the header is read here, pixels are
// decoded when they are pulled. Damaged or truncated data then fails
// instead of yielding a partly grey frame. For multi-page files the first
// page is opened; for a HEIF file holding several images (a burst, a Live
// Photo's still) its primary image, already upright by the file's own
// transforms (width and height are the upright ones; no orientation tag is
// left to apply). `jpeg_shrink` (1, 2, 4 or 8) asks a JPEG to be decoded at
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
