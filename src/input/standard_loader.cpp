#include "input/standard_loader.h"

#include "input/content_kind.h"

namespace cull::input {

namespace {

// libvips' own loader for each kind it decodes here. BMP has none (libvips
// would go through ImageMagick) and is decoded elsewhere.
const char* loader_for(ContentKind kind) {
    switch (kind) {
        case ContentKind::jpeg: return "jpegload_source";
        case ContentKind::png: return "pngload_source";
        case ContentKind::tiff: return "tiffload_source";
        case ContentKind::webp: return "webpload_source";
        // libheif underneath: HEVC and AV1, the file's own transforms
        // (rotation, mirroring, crop) applied, the primary image of several.
        case ContentKind::heif: return "heifload_source";
        case ContentKind::bmp:
        case ContentKind::unknown: break;
    }
    return nullptr;
}

vips::VOption* load_options(PixelAccess access) {
    return vips::VImage::option()
        ->set("access", access == PixelAccess::sequential ? VIPS_ACCESS_SEQUENTIAL
                                                          : VIPS_ACCESS_RANDOM)
        ->set("fail_on", VIPS_FAIL_ON_ERROR);
}

}  // namespace

vips::VImage open_standard_image(const std::filesystem::path& path, PixelAccess access,
                                 int jpeg_shrink) {
    const ContentKind kind = file_content_kind(path);
    const char* loader = loader_for(kind);
    if (!loader) throw vips::VError("unsupported image content");
    vips::VSource source = vips::VSource::new_from_file(path.c_str());
    vips::VImage out;
    vips::VOption* options = load_options(access)->set("source", source)->set("out", &out);
    if (jpeg_shrink > 1 && kind == ContentKind::jpeg) options->set("shrink", jpeg_shrink);
    vips::VImage::call(loader, options);
    return out;
}

}  // namespace cull::input
