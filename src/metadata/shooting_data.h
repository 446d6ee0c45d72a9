#pragma once
// The shooting data a photo file records in its EXIF: camera, lens, focal
// length, exposure time, aperture, ISO, exposure compensation and capture
// time, read with Exiv2 for display and for `brevant-cull info`.
//
// Figures come from the standard EXIF tags first; from a maker's notes only
// as that maker defines them, interpreted by Exiv2, never as the raw number
// stored there (a Canon compact's 160 means ISO 100).
//
// Every field is optional: a field the file does not have, or whose value no
// camera could have written (a zero or negative exposure time, an ISO of 0, a
// date of "0000:00:00"), is left out. Texts come out clipped to a few dozen
// characters, cut at their first NUL, trimmed, and as valid UTF-8 (a
// malformed byte becomes U+FFFD); control characters are kept as recorded,
// and every writer escapes them in its own way (shooting_text.h, the JSON
// writer of the command line).
//
// read_shooting_data never throws and never reports: a file that does not
// exist, is not a format Exiv2 reads, or on which Exiv2 throws gives no
// data. Any thread: the XMP packet Exiv2 parses on the way is parsed under
// xmp_mutex().
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cull::metadata {

// The longest text kept of a camera or lens name, in bytes; longer ones end
// in "…" within that many bytes.
inline constexpr std::size_t MAX_NAME_BYTES = 96;

struct ShootingData {
    std::optional<std::string> camera;  // make and model, the make left out when the model names it
    std::optional<std::string> lens;
    std::optional<double> focal_length_mm;
    std::optional<double> exposure_time_s;
    std::optional<double> f_number;
    std::optional<long long> iso;
    std::optional<double> exposure_bias_ev;
    // ISO 8601 as recorded, without conversion: "2017-07-18T15:31:30", with
    // ".730" when the file records sub-seconds and "+02:00" when it records
    // the offset from UTC.
    std::optional<std::string> captured;

    bool empty() const {
        return !camera && !lens && !focal_length_mm && !exposure_time_s && !f_number && !iso &&
               !exposure_bias_ev && !captured;
    }
    friend bool operator==(const ShootingData&, const ShootingData&) = default;
};

ShootingData read_shooting_data(const std::filesystem::path& path) noexcept;

// ---- Pieces of the reader, public for their tests --------------------------

// `text` with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, for writers that need valid UTF-8 (JSON).
std::string valid_utf8(std::string_view text);

// A recorded text as it is kept: up to the first NUL, white space trimmed,
// malformed UTF-8 replaced by U+FFFD, clipped to `max_bytes` (at a character
// boundary, ending in "…"). Empty when nothing is left.
std::string clean_text(std::string_view raw, std::size_t max_bytes = MAX_NAME_BYTES);

// The camera's name from its make and model: the model alone when it already
// names the maker ("Canon" + "Canon EOS R5", "EASTMAN KODAK COMPANY" +
// "KODAK Z612"), else the make without the words of a company's legal name
// or trade ("Co., Ltd.", "Imaging", "Optical") followed by the model ("Apple
// iPhone 7", "OLYMPUS IMAGING CORP." + "E-M1" gives "OLYMPUS E-M1"); either
// alone when the other is empty.
std::string camera_name(std::string_view make, std::string_view model);

// "2017-07-18T15:31:30" from EXIF's "2017:07:18 15:31:30", with sub-seconds
// (digits only) and an offset ("+02:00") when given and well-formed; nothing
// for a malformed or all-zero date.
std::optional<std::string> iso_8601(std::string_view exif_date_time, std::string_view sub_seconds = {},
                                    std::string_view offset = {});

}  // namespace cull::metadata
