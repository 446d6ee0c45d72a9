#pragma once
// Writers for HEIF test files: HEIC (HEVC) and AVIF (AV1).
//
// Plain files are written by libvips' heifsave, as for the other formats.
// libvips writes neither the HEIF rotation and mirroring boxes (irot, imir)
// nor files with several images, which phones write all the time, so those
// two writers go one layer down to libheif, the library under libvips' HEIF
// loader and saver. Throw std::runtime_error on failure. Any thread.
#include <filesystem>
#include <string>
#include <vector>

#include "input/rgb_image.h"

namespace cull::test {

enum class HeifCodec { hevc, av1 };

// `options` are further libvips save options such as "[lossless]".
void write_heif(const std::filesystem::path& path, const input::RgbImage& image, HeifCodec codec,
                const std::string& options = "");

// Stores `image` as it is and tells the reader to turn it by `orientation`
// (1 to 8, with the EXIF meanings) through the file's own transform boxes.
// When `exif_orientation` is not 0, an EXIF block carrying that orientation
// tag is attached as well, as cameras and phones do.
void write_heif_transformed(const std::filesystem::path& path, const input::RgbImage& image,
                            int orientation, int exif_orientation = 0);

// One file holding every image of `images` (sizes may differ), with
// images[primary] marked as the primary image.
void write_heif_collection(const std::filesystem::path& path,
                           const std::vector<input::RgbImage>& images, std::size_t primary);

}  // namespace cull::test
