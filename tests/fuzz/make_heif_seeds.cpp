// Writes the fuzz target's HEIF seeds: a small HEIC (HEVC) and a small AVIF
// (AV1), each led by the byte that picks its extension in decode_fuzz.cpp.
// They are made here with libvips rather than kept in the repository, so the
// encoders of the machine that fuzzes write them.
//
//   make_heif_seeds OUTPUT_FOLDER
#include <vips/vips8>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Positions in decode_fuzz.cpp's EXTENSIONS.
constexpr char HEIC_INDEX = 6;
constexpr char AVIF_INDEX = 7;

bool write_seed(const std::filesystem::path& file, char index, const vips::VImage& image,
                VipsForeignHeifCompression compression) {
    VipsBlob* blob =
        image.heifsave_buffer(vips::VImage::option()->set("compression", compression)->set("Q", 40));
    std::size_t size = 0;
    const void* data = vips_area_get_data(VIPS_AREA(blob), &size, nullptr, nullptr, nullptr);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.put(index);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    vips_area_unref(VIPS_AREA(blob));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "usage: make_heif_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    try {
        // A 24 x 16 gradient with an orientation: small, but every plane and
        // box of a real photo's file is there.
        vips::VImage xy = vips::VImage::xyz(24, 16);
        vips::VImage image = vips::VImage::bandjoin({xy[0] * 10, xy[1] * 15, (xy[0] + xy[1]) * 6})
                                 .cast(VIPS_FORMAT_UCHAR)
                                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        if (!write_seed(folder / "small.heic.seed", HEIC_INDEX, image, VIPS_FOREIGN_HEIF_COMPRESSION_HEVC) ||
            !write_seed(folder / "small.avif.seed", AVIF_INDEX, image, VIPS_FOREIGN_HEIF_COMPRESSION_AV1)) {
            std::fprintf(stderr, "make_heif_seeds: could not write into %s\n", argv[1]);
            return 1;
        }
    } catch (const vips::VError& error) {
        std::fprintf(stderr, "make_heif_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
