/*
 * Makes a small frame from the cheapest decode a file offers, and gives nothing when there is
 * none. A RAW extension leads to the embedded preview and, if the caller allows it, on to
 * `read_display_image`; other files are decoded only when they are JPEG or HEIF. Each quick route
 * checks the pixel limit on header sizes before it decodes, turns the image upright where needed
 * and ends in `reduced_rgb_frame`. libvips reports errors by throwing, so the helpers rely on
 * `read_quick_frame` to start the library and to catch.
 */
#include <vips/vips8>

#include "input/quick_frame.h"

#include <algorithm>

#include "input/content_kind.h"
#include "input/display_decode.h"
#include "input/decode_options.h"
#include "input/extension.h"
#include "input/libraw_handle.h"
#include "input/standard_loader.h"
#include "input/vips_frame.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

// The JPEG decode shrink (1, 2, 4 or 8) that keeps the longest side at or
// above `max_side`: the decoder's own scaling, far cheaper than a full decode.
int jpeg_shrink_for_side(long long width, long long height, int max_side) {
    const long long longest = std::max(width, height);
    // For 6000 x 4000 and a `max_side` of 1100, 6000/2 = 3000 and 6000/4 = 1500 still cover it but
    // 6000/8 = 750 does not, so the shrink is 4. An image already smaller than `max_side` keeps 1.
    int shrink = 1;
    while (shrink < 8 && longest / (2 * shrink) >= max_side) shrink *= 2;
    return shrink;
}

// Turns a stored RAW preview by LibRaw's flip code (0, 3, 5, 6).
vips::VImage upright_by_flip(const vips::VImage& image, int flip) {
    // libvips counts its angles clockwise, so code 5, a quarter turn anticlockwise, becomes D270.
    // Any other code leaves the image as stored.
    switch (flip) {
    case 3: return image.rot(VIPS_ANGLE_D180);
    case 5: return image.rot(VIPS_ANGLE_D270);
    case 6: return image.rot(VIPS_ANGLE_D90);
    default: return image;
    }
}

std::optional<RgbImage> raw_quick_frame(const std::filesystem::path& path, int max_side) {
    LibRawHandle raw;
    if (!raw.get() || raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return std::nullopt;
    // The preview's format is only known once unpacked; its size before.
    const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
    if (!DecodeOptions{}.within_limit(thumb.twidth, thumb.theight)) return std::nullopt;
    if (raw->unpack_thumb() != LIBRAW_SUCCESS) return std::nullopt;
    int error = LIBRAW_SUCCESS;
    ProcessedImage unpacked(raw->dcraw_make_mem_thumb(&error));
    if (!unpacked || error != LIBRAW_SUCCESS) return std::nullopt;
    const int flip = raw->imgdata.sizes.flip;

    if (unpacked->type == LIBRAW_IMAGE_JPEG) {
        // Only the JPEG decoder sees these bytes, whatever they hold.
        const vips::VImage header = vips::VImage::new_from_buffer(
            unpacked->data, unpacked->data_size, "",
            vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_ERROR));
        if (std::string_view(header.get_string("vips-loader")) != "jpegload_buffer") return std::nullopt;
        // The JPEG's own header may state another size than the RAW's thumbnail record checked
        // above, so the limit is applied again.
        if (!DecodeOptions{}.within_limit(header.width(), header.height())) return std::nullopt;
        const int shrink = jpeg_shrink_for_side(header.width(), header.height(), max_side);
        // Borrowed: `unpacked` outlives the pipeline, computed before returning.
        const vips::VImage small = vips::VImage::new_from_buffer(
            unpacked->data, unpacked->data_size, "",
            vips::VImage::option()->set("shrink", shrink)->set("fail_on", VIPS_FAIL_ON_ERROR));
        return reduced_rgb_frame(upright_by_flip(small.copy_memory(), flip), max_side);
    }
    const std::size_t expected =
        static_cast<std::size_t>(unpacked->width) * unpacked->height * unpacked->colors;
    // libvips reads `expected` bytes straight from this buffer, so a shorter one must be refused
    // first: 160 x 120 in 3 colours needs 57600.
    if (unpacked->type != LIBRAW_IMAGE_BITMAP || unpacked->bits != 8 ||
        (unpacked->colors != 1 && unpacked->colors != 3) || unpacked->width == 0 ||
        unpacked->height == 0 || unpacked->data_size < expected)
        return std::nullopt;
    // Borrowed: `unpacked` outlives the pipeline, computed before returning.
    const vips::VImage image = vips::VImage::new_from_memory(
        unpacked->data, expected, unpacked->width, unpacked->height, unpacked->colors,
        VIPS_FORMAT_UCHAR);
    return reduced_rgb_frame(upright_by_flip(image, flip), max_side);
}

std::optional<RgbImage> standard_quick_frame(const std::filesystem::path& path, int max_side) {
    const ContentKind kind = file_content_kind(path);
    // Any other kind gives nothing, even when the caller allows the RAW fallback.
    if (kind != ContentKind::jpeg && kind != ContentKind::heif) return std::nullopt;
    // The header alone: the size check before any pixel is decoded.
    const vips::VImage header = open_standard_image(path, PixelAccess::sequential);
    if (!DecodeOptions{}.within_limit(header.width(), header.height())) return std::nullopt;
    vips::VImage image;
    if (kind == ContentKind::jpeg) {
        image = open_standard_image(path, PixelAccess::sequential,
                                    jpeg_shrink_for_side(header.width(), header.height(), max_side));
        // Sequential access only delivers rows from top to bottom, while a quarter turn reads
        // across them; the shrunk image is therefore held in memory before it is turned.
        image = image.copy_memory().autorot();
    } else {
        // The stored thumbnail can be smaller than `max_side`.
        image = vips::VImage::new_from_file(
            path.c_str(), vips::VImage::option()->set("thumbnail", true)->set("fail_on", VIPS_FAIL_ON_ERROR));
    }
    return reduced_rgb_frame(image, max_side);
}

}  // namespace

std::optional<RgbImage> read_quick_frame(const std::filesystem::path& path, int max_side,
                                         QuickRaw raw) {
    // A `max_side` of 0 would satisfy every step of the shrink loop and always pick 8.
    if (max_side < 1 || !start_vips()) return std::nullopt;
    try {
        if (!is_raw_extension(path_extension(path))) return standard_quick_frame(path, max_side);
        if (auto preview = raw_quick_frame(path, max_side)) return preview;
        // Stops here so that the caller never pays for developing the RAW.
        if (raw == QuickRaw::preview_only) return std::nullopt;
        return read_display_image(path, max_side);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cull::input
