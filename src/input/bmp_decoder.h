#pragma once
// BMP files, decoded with stb_image (Debian's libstb) rather than a general
// image library, so that no outside policy limits the size of a valid BMP;
// this project's own pixel limit applies instead.
//
// The size comes from the file's header alone, so a truncated BMP whose
// header is intact still reports it. Decoding refuses anything stb_image
// cannot read in full (RLE compression, a file that ends before its pixels
// do): a damaged BMP yields no pixels rather than rows of zeros. Any
// thread; nothing is shared between calls.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "input/decode.h"

namespace cull::input {

// Width and height from the header (a top-down BMP's negative height counts
// as its size); nothing when the header is not a BMP header.
std::optional<ImageSize> bmp_header_size(const std::filesystem::path& path);

// A fully decoded BMP: width x height pixels of 3 samples (R, G, B) each,
// palette expanded and any alpha dropped, rows from the top.
struct BmpPixels {
    int width = 0;
    int height = 0;
    std::unique_ptr<std::uint8_t, void (*)(std::uint8_t*)> samples{nullptr, nullptr};
};

// Nothing on any failure, including a size above `options.max_pixels`
// (checked before decoding) and a set cancel flag.
std::optional<BmpPixels> decode_bmp(const std::filesystem::path& path,
                                    const DecodeOptions& options);

}  // namespace cull::input
