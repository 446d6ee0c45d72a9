#include <vips/vips8>

#include "input/bmp_decoder.h"
#include "input/content_kind.h"
#include "input/decode.h"
#include "input/standard_loader.h"
#include "input/vips_evaluation.h"
#include "input/vips_frame.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

int orientation_of(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
    return image.get_int(VIPS_META_ORIENTATION);
}

std::optional<RgbImage> read_bmp(const std::filesystem::path& path, int max_side,
                                 const DecodeOptions& options) {
    const std::optional<BmpPixels> bmp = decode_bmp(path, options);
    if (!bmp) return std::nullopt;
    // Wraps the decoded samples without a copy; `bmp` outlives the pipeline,
    // which is fully evaluated inside reduced_rgb_frame.
    const vips::VImage image = vips::VImage::new_from_memory(
        bmp->samples.get(), static_cast<std::size_t>(bmp->width) * bmp->height * 3, bmp->width,
        bmp->height, 3, VIPS_FORMAT_UCHAR);
    return reduced_rgb_frame(image, max_side, options);
}

}  // namespace

std::optional<RgbImage> read_standard_image(const std::filesystem::path& path, int max_side,
                                            const DecodeOptions& options) {
    if (!start_vips()) return std::nullopt;
    try {
        if (options.cancelled()) return std::nullopt;
        const ContentKind kind = file_content_kind(path);
        if (kind == ContentKind::bmp) return read_bmp(path, max_side, options);
        vips::VImage image = open_standard_image(path, PixelAccess::sequential);
        // Only the header has been read: a crafted size is refused before a
        // single pixel is decoded.
        if (!options.within_limit(image.width(), image.height())) return std::nullopt;
        // A HEIF image comes upright from its own transforms; an EXIF
        // orientation it also carries describes the same turn and must not be
        // applied a second time.
        const int orientation = kind == ContentKind::heif ? 1 : orientation_of(image);
        if (orientation >= 2 && orientation <= 8) {
            // Quarter turns and mirrorings need the whole image at hand; the
            // turn happens at full size, before the reduction.
            {
                const EvaluationGuard guard(image, options);
                image = image.copy_memory();
            }
            image = image.autorot();
        }
        return reduced_rgb_frame(image, max_side, options);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cull::input
