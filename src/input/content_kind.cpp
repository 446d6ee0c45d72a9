#include "input/content_kind.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace cull::input {

namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// Brands of still-image HEIF (HEVC, AV1 or any codec: mif1) and of image
// sequences, whose primary image is still a picture.
bool is_heif_brand(std::string_view brand) {
    using namespace std::string_view_literals;
    for (std::string_view known : {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv, "hevx"sv,
                                   "hevm"sv, "hevs"sv, "mif1"sv, "msf1"sv, "avif"sv, "avis"sv}) {
        if (brand == known) return true;
    }
    return false;
}

// An ISO base-media file opens with its `ftyp` box: a 32-bit big-endian size,
// "ftyp", the major brand, a minor version, then compatible brands up to the
// box's end. Only the bytes at hand are looked at.
bool is_heif(std::string_view b) {
    if (b.size() < 16 || b.substr(4, 4) != "ftyp") return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    const std::size_t box_size = (std::size_t{byte(0)} << 24) | (std::size_t{byte(1)} << 16) |
                                 (std::size_t{byte(2)} << 8) | std::size_t{byte(3)};
    if (box_size < 16) return false;
    if (is_heif_brand(b.substr(8, 4))) return true;
    const std::size_t end = std::min(box_size, b.size());
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (is_heif_brand(b.substr(at, 4))) return true;
    }
    return false;
}

}  // namespace

ContentKind content_kind(std::string_view b) {
    using namespace std::string_view_literals;
    if (starts_with(b, "\xFF\xD8\xFF"sv)) return ContentKind::jpeg;
    if (starts_with(b, "\x89PNG\r\n\x1A\n"sv)) return ContentKind::png;
    // Classic and BigTIFF, both byte orders.
    if (starts_with(b, "II\x2A\x00"sv) || starts_with(b, "MM\x00\x2A"sv) ||
        starts_with(b, "II\x2B\x00"sv) || starts_with(b, "MM\x00\x2B"sv)) {
        return ContentKind::tiff;
    }
    if (b.size() >= 12 && starts_with(b, "RIFF"sv) && b.substr(8, 4) == "WEBP"sv) {
        return ContentKind::webp;
    }
    if (starts_with(b, "BM"sv)) return ContentKind::bmp;
    if (is_heif(b)) return ContentKind::heif;
    return ContentKind::unknown;
}

ContentKind file_content_kind(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ContentKind::unknown;
    std::array<char, HEAD_BYTES> head{};
    in.read(head.data(), head.size());
    return content_kind(std::string_view(head.data(), static_cast<std::size_t>(in.gcount())));
}

}  // namespace cull::input
