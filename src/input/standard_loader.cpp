#include "input/standard_loader.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace cull::input {

namespace {

constexpr std::array<std::string_view, 7> NATIVE_LOADERS = {
    "jpegload_source", "pngload_source", "tiffload_source", "webpload_source",
    "gifload_source",  "heifload_source", "jxlload_source",
};

bool is_allowed_loader(const char* nickname) {
    if (!nickname) return false;
    for (std::string_view allowed : NATIVE_LOADERS) {
        if (allowed == nickname) return true;
    }
    return false;
}

vips::VOption* load_options(PixelAccess access) {
    return vips::VImage::option()
        ->set("access", access == PixelAccess::sequential ? VIPS_ACCESS_SEQUENTIAL
                                                          : VIPS_ACCESS_RANDOM)
        ->set("fail_on", VIPS_FAIL_ON_ERROR);
}

std::vector<char> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw vips::VError("cannot open file");
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw vips::VError("cannot read file");
    return bytes;
}

// BMP goes through ImageMagick from memory: handing it the file name would
// let ImageMagick interpret prefixes and suffixes in the name.
vips::VImage open_bmp(const std::filesystem::path& path, PixelAccess access) {
    std::vector<char> bytes = read_whole_file(path);
    if (bytes.size() < 2 || std::memcmp(bytes.data(), "BM", 2) != 0) {
        throw vips::VError("not a BMP file");
    }
    // The load operation holds its own reference to the blob for as long as
    // the lazily decoded image needs it.
    VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
    vips::VImage out;
    try {
        vips::VImage::call("magickload_buffer", load_options(access)
                                                    ->set("buffer", blob)
                                                    ->set("out", &out));
    } catch (...) {
        vips_area_unref(VIPS_AREA(blob));
        throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

}  // namespace

vips::VImage open_standard_image(const std::filesystem::path& path, PixelAccess access,
                                 int jpeg_shrink) {
    vips::VSource source = vips::VSource::new_from_file(path.c_str());
    const char* loader = vips_foreign_find_load_source(source.get_source());
    const char* nickname = loader ? vips_nickname_find(g_type_from_name(loader)) : nullptr;
    if (is_allowed_loader(nickname)) {
        vips::VImage out;
        vips::VOption* options = load_options(access)->set("source", source)->set("out", &out);
        if (jpeg_shrink > 1 && std::string_view(nickname) == "jpegload_source")
            options->set("shrink", jpeg_shrink);
        vips::VImage::call(nickname, options);
        return out;
    }
    if (!loader) return open_bmp(path, access);
    throw vips::VError("unsupported image content");
}

}  // namespace cull::input
