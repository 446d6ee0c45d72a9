#include <vips/vips8>

#include "input/decode.h"
#include "input/standard_loader.h"
#include "input/vips_frame.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

int orientation_of(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
    return image.get_int(VIPS_META_ORIENTATION);
}

}  // namespace

std::optional<RgbImage> read_standard_image(const std::filesystem::path& path, int max_side) {
    if (!start_vips()) return std::nullopt;
    try {
        vips::VImage image = open_standard_image(path, PixelAccess::sequential);
        const int orientation = orientation_of(image);
        if (orientation >= 2 && orientation <= 8) {
            // Quarter turns and mirrorings need the whole image at hand; the
            // turn happens at full size, before the reduction.
            image = image.copy_memory().autorot();
        }
        return reduced_rgb_frame(image, max_side);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cull::input
