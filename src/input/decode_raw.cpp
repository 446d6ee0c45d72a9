#include <vips/vips8>

#include "input/decode.h"
#include "input/libraw_handle.h"
#include "input/vips_frame.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

// LibRaw asks between the steps of unpacking and developing; a non-zero
// answer makes it abandon the image.
int progress_check(void* data, enum LibRaw_progress, int, int) {
    return static_cast<const DecodeOptions*>(data)->cancelled() ? 1 : 0;
}

// Develops the whole sensor image at full size: the camera's white balance,
// no brightening from the histogram, 8 bits per sample, no rotation.
ProcessedImage develop(const std::filesystem::path& path, const DecodeOptions& options) {
    LibRawHandle raw;
    if (!raw.get()) return nullptr;
    raw->set_progress_handler(progress_check, const_cast<DecodeOptions*>(&options));
    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.no_auto_bright = 1;
    params.output_bps = 8;
    params.user_flip = 0;
    if (raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return nullptr;
    // The header is read: a crafted sensor size is refused before unpacking.
    if (!options.within_limit(raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height) ||
        options.cancelled()) {
        return nullptr;
    }
    if (raw->unpack() != LIBRAW_SUCCESS) return nullptr;
    if (raw->dcraw_process() != LIBRAW_SUCCESS) return nullptr;
    int error = LIBRAW_SUCCESS;
    ProcessedImage image(raw->dcraw_make_mem_image(&error));
    if (error != LIBRAW_SUCCESS) return nullptr;
    return image;  // the handle is released here, before the reduction
}

}  // namespace

std::optional<RgbImage> read_raw_preview(const std::filesystem::path& path, int max_side,
                                         const DecodeOptions& options) {
    if (!start_vips()) return std::nullopt;
    try {
        ProcessedImage developed = develop(path, options);
        if (!developed || developed->type != LIBRAW_IMAGE_BITMAP || developed->bits != 8 ||
            (developed->colors != 1 && developed->colors != 3) || developed->width == 0 ||
            developed->height == 0) {
            return std::nullopt;
        }
        const std::size_t expected =
            static_cast<std::size_t>(developed->width) * developed->height * developed->colors;
        if (developed->data_size < expected) return std::nullopt;
        // Wraps LibRaw's buffer without a copy; `developed` outlives the
        // pipeline, which is fully evaluated inside reduced_rgb_frame.
        vips::VImage image = vips::VImage::new_from_memory(
            developed->data, expected, developed->width, developed->height, developed->colors,
            VIPS_FORMAT_UCHAR);
        return reduced_rgb_frame(image, max_side, options);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace cull::input
