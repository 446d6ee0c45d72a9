#pragma once
// Builds EXIF blocks byte by byte (little-endian TIFF structure: IFD0 and an
// Exif sub-IFD), so that tests can write exactly the values a camera, a
// broken writer or an attacker would: lying counts, 64 KB names, control
// characters. Either as a TIFF file of its own or spliced into a JPEG as its
// APP1 segment.
#include <cstdint>
#include <string>
#include <vector>

namespace cull::test {

struct ExifEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;    // 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
    std::uint32_t count = 0;   // as written, whether true or not
    std::string data;          // the values' bytes; more than 4 go out of line
};

inline void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

inline void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline ExifEntry ascii(std::uint16_t tag, const std::string& text) {
    return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), text + std::string(1, '\0')};
}

inline ExifEntry rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den, bool is_signed = false) {
    std::string d;
    put32(d, num);
    put32(d, den);
    return {tag, static_cast<std::uint16_t>(is_signed ? 10 : 5), 1, d};
}

inline ExifEntry short_value(std::uint16_t tag, std::uint16_t value) {
    std::string d;
    put16(d, value);
    return {tag, 3, 1, d};
}

// Tags used by the tests.
namespace tag {
inline constexpr std::uint16_t MAKE = 0x010F, MODEL = 0x0110, EXIF_IFD = 0x8769;
inline constexpr std::uint16_t EXPOSURE_TIME = 0x829A, F_NUMBER = 0x829D, ISO = 0x8827;
inline constexpr std::uint16_t DATE_ORIGINAL = 0x9003, OFFSET_ORIGINAL = 0x9011, BIAS = 0x9204;
inline constexpr std::uint16_t FOCAL_LENGTH = 0x920A, SUB_SEC_ORIGINAL = 0x9291, LENS_MODEL = 0xA434;
}  // namespace tag

// A little-endian TIFF holding IFD0 (`ifd0`) and, when `exif` is not empty, an
// Exif IFD that IFD0 points to. Values longer than four bytes follow the IFDs.
inline std::string tiff_bytes(std::vector<ExifEntry> ifd0, const std::vector<ExifEntry>& exif) {
    const auto ifd_size = [](std::size_t n) { return 2 + 12 * n + 4; };
    if (!exif.empty()) ifd0.push_back({tag::EXIF_IFD, 4, 1, std::string(4, '\0')});
    const std::size_t ifd0_at = 8;
    const std::size_t exif_at = ifd0_at + ifd_size(ifd0.size());
    std::size_t data_at = exif_at + (exif.empty() ? 0 : ifd_size(exif.size()));
    std::string out = "II*";
    out += '\0';
    put32(out, static_cast<std::uint32_t>(ifd0_at));
    std::string data;
    const auto write_ifd = [&](const std::vector<ExifEntry>& entries) {
        put16(out, static_cast<std::uint16_t>(entries.size()));
        for (const ExifEntry& e : entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            if (e.tag == tag::EXIF_IFD) {
                put32(out, static_cast<std::uint32_t>(exif_at));
            } else if (e.data.size() <= 4) {
                out += e.data + std::string(4 - e.data.size(), '\0');
            } else {
                put32(out, static_cast<std::uint32_t>(data_at + data.size()));
                data += e.data;
                if (data.size() % 2) data += '\0';
            }
        }
        put32(out, 0);
    };
    write_ifd(ifd0);
    if (!exif.empty()) write_ifd(exif);
    return out + data;
}

// `jpeg` with an APP1 "Exif" segment holding `tiff` right after its SOI.
inline std::string jpeg_with_exif(const std::string& jpeg, const std::string& tiff) {
    std::string app1 = "\xFF\xE1";
    const std::size_t length = 2 + 6 + tiff.size();
    app1 += static_cast<char>((length >> 8) & 0xFF);
    app1 += static_cast<char>(length & 0xFF);
    app1 += std::string("Exif\0\0", 6);
    app1 += tiff;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

}  // namespace cull::test
