#include <vips/vips8>

#include <cstdint>
#include <system_error>

#include "input/decode.h"
#include "input/libraw_cancel.h"
#include "input/libraw_handle.h"
#include "input/vips_frame.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

// LibRaw asks between the steps of unpacking and developing; a non-zero
// answer makes it abandon the image.
int progress_check(void* data, enum LibRaw_progress, int, int) {
    const auto* options = static_cast<const DecodeOptions*>(data);
    options->step(DecodeStep::raw);
    return options->cancelled() ? 1 : 0;
}

// Whether the file holds the sensor data its header places in it: data that
// starts or ends past the end of the file, or uncompressed data shorter than
// a byte per sensor pixel, cannot be the image the header claims, and
// unpacking it would only allocate the full sensor buffer for zeros.
bool sensor_data_in_file(LibRaw& raw, const std::filesystem::path& path) {
    std::error_code ec;
    const auto file_size = static_cast<std::uint64_t>(std::filesystem::file_size(path, ec));
    if (ec) return true;  // the unpack finds out itself
    const libraw_internal_data_t* internal = raw.get_internal_data_pointer();
    const std::int64_t offset = internal->unpacker_data.data_offset;
    const std::uint64_t size = internal->unpacker_data.data_size;
    if (offset < 0 || static_cast<std::uint64_t>(offset) >= file_size) return false;
    const std::uint64_t left = file_size - static_cast<std::uint64_t>(offset);
    if (size > left) return false;
    // Tiled data starts from a table of tile places, which may sit anywhere.
    const auto& unpacker = internal->unpacker_data;
    const bool tiled = unpacker.tile_width < raw.imgdata.sizes.raw_width ||
                       unpacker.tile_length < raw.imgdata.sizes.raw_height;
    libraw_decoder_info_t decoder{};
    const bool flat = unpacker.tiff_compress == 1 ||
                      (raw.get_decoder_info(&decoder) == LIBRAW_SUCCESS &&
                       (decoder.decoder_flags & LIBRAW_DECODER_FLATDATA));
    if (!tiled && flat) {
        const std::uint64_t pixels =
            std::uint64_t(raw.imgdata.sizes.raw_width) * raw.imgdata.sizes.raw_height;
        if (pixels > left) return false;
    }
    return true;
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
    // The header is read: a crafted sensor size, or sensor data the file
    // cannot hold, is refused before unpacking.
    if (!options.within_limit(raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height) ||
        !sensor_data_in_file(*raw.get(), path) || options.cancelled()) {
        return nullptr;
    }
    const LibRawCancelWatch watch(*raw.get(), options.cancel);
    if (raw->unpack() != LIBRAW_SUCCESS) return nullptr;
    // Data that ran out or made no sense was filled in: not the photo.
    if (raw->error_count() != 0) return nullptr;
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
