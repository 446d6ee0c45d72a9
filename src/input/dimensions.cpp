#include <vips/vips8>

#include "input/bmp_decoder.h"
#include "input/content_kind.h"
#include "input/decode.h"
#include "input/extension.h"
#include "input/libraw_handle.h"
#include "input/standard_loader.h"
#include "input/vips_runtime.h"

namespace cull::input {

namespace {

// The sensor's full size, masked borders included; opening reads the
// header only, nothing is unpacked.
ImageSize raw_dimensions(const std::filesystem::path& path) {
    LibRawHandle raw;
    if (!raw.get() || raw->open_file(path.c_str()) != LIBRAW_SUCCESS) return {};
    return ImageSize{raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height};
}

// The stored size, before any orientation; the lazy open reads the header only.
ImageSize standard_dimensions(const std::filesystem::path& path) {
    if (file_content_kind(path) == ContentKind::bmp) return bmp_header_size(path).value_or(ImageSize{});
    if (!start_vips()) return {};
    const vips::VImage image = open_standard_image(path, PixelAccess::sequential);
    return ImageSize{image.width(), image.height()};
}

}  // namespace

ImageSize image_dimensions(const std::filesystem::path& path) {
    try {
        const ImageSize size = is_raw_extension(path_extension(path)) ? raw_dimensions(path)
                                                                       : standard_dimensions(path);
        if (size.width <= 0 || size.height <= 0) return {};
        return size;
    } catch (...) {
        return {};
    }
}

}  // namespace cull::input
