/*
 * Builds a lazy libvips pipeline and runs it once, at the end, into an owned pixel buffer.
 * reduced_rgb_frame only works out the target size and passes it to rgb_frame_of_size, which
 * converts, resizes if needed, checks the result and then computes it. Exceptions from either step
 * end as an empty result.
 */
#include "input/vips_frame.h"

#include <glib.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "input/reduce.h"
#include "input/vips_evaluation.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

bool is_integer_format(VipsBandFormat format) {
    return format == VIPS_FORMAT_CHAR || format == VIPS_FORMAT_USHORT ||
           format == VIPS_FORMAT_SHORT || format == VIPS_FORMAT_UINT || format == VIPS_FORMAT_INT;
}

vips::VImage to_rgb8(vips::VImage image) {
    const VipsInterpretation interpretation = image.interpretation();
    const bool needs_colour_conversion =
        interpretation == VIPS_INTERPRETATION_CMYK || interpretation == VIPS_INTERPRETATION_LAB ||
        interpretation == VIPS_INTERPRETATION_LABS || interpretation == VIPS_INTERPRETATION_LCH ||
        interpretation == VIPS_INTERPRETATION_CMC || interpretation == VIPS_INTERPRETATION_XYZ ||
        interpretation == VIPS_INTERPRETATION_YXY || interpretation == VIPS_INTERPRETATION_scRGB ||
        interpretation == VIPS_INTERPRETATION_HSV;
    // Runs before the cast and the band cut: clipping first would lose Lab's negative values, and
    // dropping the fourth band first would lose CMYK's black. An unsupported image goes on
    // unconverted.
    if (needs_colour_conversion && vips_colourspace_issupported(image.get_image())) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        // Integer samples wider than 8 bits keep their high byte; anything
        // else is clipped into 0..255.
        const bool shift = is_integer_format(image.format());
        // With shift, a 16-bit 4660 (0x1234) becomes 18 (0x12); without it, the value would clip
        // to 255.
        image = image.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", shift));
    }
    if (image.bands() >= 3) {
        if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    } else {
        const vips::VImage grey = image.extract_band(0);
        image = vips::VImage::bandjoin(std::vector<vips::VImage>{grey, grey, grey});
    }
    return image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

}  // namespace

std::optional<RgbImage> reduced_rgb_frame(vips::VImage image, int max_side,
                                          const DecodeOptions& options) {
    try {
        // 4000 x 3000 at cap 2000 gives 2000 x 1500.
        const std::optional<FrameSize> size = reduced_size(image.width(), image.height(), max_side);
        if (!size) return std::nullopt;
        return rgb_frame_of_size(std::move(image), *size, options);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<RgbImage> rgb_frame_of_size(vips::VImage image, FrameSize wanted,
                                          const DecodeOptions& options) {
    try {
        const std::optional<FrameSize> size = wanted;
        if (size->width < 1 || size->height < 1) return std::nullopt;
        image = to_rgb8(image);
        // Declared before the resize, so early returns and exceptions also release the image under
        // the lock. lanczos_resize has given the lock back by then.
        const DropUnderVectorLock drop(image);  // after the guard below
        if (size->width != image.width() || size->height != image.height()) {
            // Each side has its own factor because sizes are whole pixels: 3000 x 2001 to 1500 x
            // 1000 needs 0.5 and about 0.49975.
            const double hscale = static_cast<double>(size->width) / image.width();
            const double vscale = static_cast<double>(size->height) / image.height();
            image = lanczos_resize(image, hscale, vscale);
        }
        if (image.width() != size->width || image.height() != size->height || image.bands() != 3 ||
            image.format() != VIPS_FORMAT_UCHAR) {
            return std::nullopt;
        }
        // Must watch the final image, and is destroyed before `drop` releases it.
        const EvaluationGuard guard(image, options);
        std::size_t bytes = 0;
        // The pixels are computed here, into memory that GLib allocated and g_free must release.
        std::unique_ptr<void, decltype(&g_free)> buffer(image.write_to_memory(&bytes), &g_free);
        const std::size_t expected = static_cast<std::size_t>(size->width) * size->height * 3;
        if (!buffer || bytes != expected) return std::nullopt;
        RgbImage frame;
        frame.width = size->width;
        frame.height = size->height;
        frame.pixels.resize(expected);
        std::memcpy(frame.pixels.data(), buffer.get(), expected);
        return frame;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cull::input
