#include "metadata/shooting_data.h"

#include <exiv2/exiv2.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/terminal_text.h"
#include "base/utf8.h"
#include "metadata/exiv2_setup.h"

namespace cull::metadata {
namespace {

// Values outside these ranges are not what a camera wrote: left out.
constexpr double MAX_EXPOSURE_S = 100000.0;  // a day-long exposure is already absurd
constexpr double MIN_F_NUMBER = 0.5;
constexpr double MAX_F_NUMBER = 1024.0;
constexpr double MAX_FOCAL_MM = 10000.0;
constexpr long long MAX_ISO = 10'000'000;
constexpr double MAX_BIAS_EV = 100.0;
// Only the first characters of any recorded text are ever looked at.
constexpr std::size_t MAX_RAW_TEXT = 4096;

const std::string_view ELLIPSIS = "\u2026";
const std::string_view REPLACEMENT = "\uFFFD";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const Exiv2::Exifdatum* find(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key) {
    const auto it = exif.findKey(key);
    return it == exif.end() ? nullptr : &*it;
}

const Exiv2::Exifdatum* find(const Exiv2::ExifData& exif, const char* key) {
    return find(exif, Exiv2::ExifKey(key));
}

const Exiv2::Exifdatum* found(const Exiv2::ExifData& exif, Exiv2::ExifData::const_iterator it) {
    return it == exif.end() ? nullptr : &*it;
}

std::string text_of(const Exiv2::Exifdatum* datum) {
    if (!datum || datum->count() == 0) return {};
    std::string raw = datum->toString();
    if (raw.size() > MAX_RAW_TEXT) raw.resize(MAX_RAW_TEXT);
    return clean_text(raw);
}

// The first value as a real; nothing for no value or a zero denominator.
std::optional<double> real_of(const Exiv2::Exifdatum* datum) {
    if (!datum || datum->count() == 0) return std::nullopt;
    const Exiv2::TypeId type = datum->typeId();
    if (type == Exiv2::asciiString || type == Exiv2::comment || type == Exiv2::undefined) return std::nullopt;
    const Exiv2::Rational r = datum->toRational(0);
    if (r.second == 0) return std::nullopt;
    return static_cast<double>(r.first) / static_cast<double>(r.second);
}

std::optional<double> within(std::optional<double> value, double low, double high, bool low_open) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (low_open ? *value <= low : *value < low) return std::nullopt;
    if (*value > high) return std::nullopt;
    return value;
}

// A maker-note lens name as Exiv2 prints it; its look-up tables print an
// unknown id as "(123)" or a word for "none".
std::optional<std::string> usable_lens(std::string text) {
    if (text.empty() || text.front() == '(') return std::nullopt;
    const std::string l = lower(text);
    if (l == "unknown" || l == "n/a" || l == "none" || l == "0" || l.find_first_not_of("-0 ") == std::string::npos)
        return std::nullopt;
    return text;
}

// Each field on its own: one that throws costs only itself.
template <typename F>
void field(F&& read) {
    try {
        read();
    } catch (...) {
    }
}

ShootingData from_exif(const Exiv2::ExifData& exif) {
    ShootingData data;
    field([&] {
        std::string model = text_of(find(exif, "Exif.Image.Model"));
        if (model.empty()) model = text_of(find(exif, "Exif.Image.UniqueCameraModel"));
        const std::string name = camera_name(text_of(find(exif, "Exif.Image.Make")), model);
        if (!name.empty()) data.camera = clean_text(name);
    });
    field([&] {
        std::string lens = text_of(find(exif, "Exif.Photo.LensModel"));
        if (lens.empty()) {
            if (const Exiv2::Exifdatum* d = found(exif, Exiv2::lensName(exif)); d && d->count() > 0) {
                std::string printed = d->print(&exif);
                if (printed.size() > MAX_RAW_TEXT) printed.resize(MAX_RAW_TEXT);
                lens = clean_text(printed);
            }
        }
        data.lens = usable_lens(lens);
    });
    field([&] { data.focal_length_mm = within(real_of(found(exif, Exiv2::focalLength(exif))), 0, MAX_FOCAL_MM, true); });
    field([&] { data.exposure_time_s = within(real_of(found(exif, Exiv2::exposureTime(exif))), 0, MAX_EXPOSURE_S, true); });
    field([&] { data.f_number = within(real_of(found(exif, Exiv2::fNumber(exif))), MIN_F_NUMBER, MAX_F_NUMBER, false); });
    field([&] {
        const Exiv2::Exifdatum* d = found(exif, Exiv2::isoSpeed(exif));
        if (!d || d->count() == 0) return;
        const long iso = d->toLong(0);
        if (iso >= 1 && iso <= MAX_ISO) data.iso = iso;
    });
    field([&] { data.exposure_bias_ev = within(real_of(found(exif, Exiv2::exposureBiasValue(exif))), -MAX_BIAS_EV, MAX_BIAS_EV, false); });
    field([&] {
        const std::string when = text_of(found(exif, Exiv2::dateTimeOriginal(exif)));
        if (when.empty()) return;
        const std::string sub = text_of(find(exif, "Exif.Photo.SubSecTimeOriginal"));
        // OffsetTimeOriginal (0x9011) is newer than some Exiv2 releases' tag list.
        const std::string offset = text_of(find(exif, Exiv2::ExifKey(0x9011, "Photo")));
        data.captured = iso_8601(when, sub, offset);
    });
    return data;
}

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = base::utf8_sequence_length(text, i);
        out += len == 0 ? REPLACEMENT : text.substr(i, len);
        i += len == 0 ? 1 : len;
    }
    return out;
}

std::string clean_text(std::string_view raw, std::size_t max_bytes) {
    if (const std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
    while (!raw.empty() && is_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_space(raw.back())) raw.remove_suffix(1);
    std::string out;
    bool clipped = false;
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t len = base::utf8_sequence_length(raw, i);
        const std::string_view piece = len == 0 ? REPLACEMENT : raw.substr(i, len);
        if (out.size() + piece.size() > max_bytes) {
            clipped = true;
            break;
        }
        out += piece;
        i += len == 0 ? 1 : len;
    }
    if (clipped) {
        // Room for the ellipsis, cut back to a character boundary.
        while (!out.empty() && out.size() + ELLIPSIS.size() > max_bytes) {
            out.pop_back();
            while (!out.empty() && (static_cast<std::uint8_t>(out.back()) & 0xC0) == 0x80) out.pop_back();
            if (!out.empty() && static_cast<std::uint8_t>(out.back()) >= 0xC0) out.pop_back();
        }
        while (!out.empty() && is_space(out.back())) out.pop_back();
        out += ELLIPSIS;
    }
    return out;
}

std::string camera_name(std::string_view make_in, std::string_view model_in) {
    const std::string make = clean_text(make_in);
    const std::string model = clean_text(model_in);
    if (make.empty()) return model;
    if (model.empty()) return make;
    // The make without the words of a company's legal name.
    std::vector<std::string> words;
    std::string kept;
    for (std::size_t start = 0; start < make.size();) {
        std::size_t end = make.find(' ', start);
        if (end == std::string::npos) end = make.size();
        const std::string word = make.substr(start, end - start);
        start = end + 1;
        const std::string l = lower(word);
        if (word.empty() || l == "corporation" || l == "corp." || l == "corp" || l == "company" ||
            l == "co." || l == "co.,ltd." || l == "ltd." || l == "ltd" || l == "inc." || l == "inc" ||
            l == "imaging")
            continue;
        words.push_back(l);
        kept += (kept.empty() ? "" : " ") + word;
    }
    // The model names its maker when it holds one of those words
    // ("EASTMAN KODAK COMPANY" + "KODAK Z612").
    const std::string spaced_model = " " + lower(model) + " ";
    for (const std::string& word : words)
        if (spaced_model.find(" " + word + " ") != std::string::npos) return model;
    if (kept.empty()) return model;
    return clean_text(kept + " " + model);
}

std::optional<std::string> iso_8601(std::string_view when, std::string_view sub_seconds, std::string_view offset) {
    // "YYYY:MM:DD HH:MM:SS"; some writers use '-' in the date or 'T' between.
    if (when.size() < 19) return std::nullopt;
    const std::string_view y = when.substr(0, 4), mo = when.substr(5, 2), d = when.substr(8, 2),
                           h = when.substr(11, 2), mi = when.substr(14, 2), s = when.substr(17, 2);
    if (!digits(y) || !digits(mo) || !digits(d) || !digits(h) || !digits(mi) || !digits(s)) return std::nullopt;
    if ((when[4] != ':' && when[4] != '-') || when[7] != when[4] || (when[10] != ' ' && when[10] != 'T') ||
        when[13] != ':' || when[16] != ':')
        return std::nullopt;
    if (number(y) == 0 || number(mo) < 1 || number(mo) > 12 || number(d) < 1 || number(d) > 31 ||
        number(h) > 23 || number(mi) > 59 || number(s) > 60)
        return std::nullopt;
    std::string out;
    out.append(y).append("-").append(mo).append("-").append(d).append("T");
    out.append(h).append(":").append(mi).append(":").append(s);
    if (digits(sub_seconds) && sub_seconds.size() <= 9) out.append(".").append(sub_seconds);
    if (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && digits(offset.substr(1, 2)) &&
        offset[3] == ':' && digits(offset.substr(4, 2)) && number(offset.substr(1, 2)) <= 23 &&
        number(offset.substr(4, 2)) <= 59)
        out.append(offset);
    return out;
}

ShootingData read_shooting_data(const std::filesystem::path& path) noexcept {
    try {
        ensure_exiv2_ready();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return {};
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string(), false);
        if (!image.get()) return {};
        {
            // Reading parses the file's XMP packet too, through the toolkit.
            const std::lock_guard lock(xmp_mutex());
            image->readMetadata();
        }
        return from_exif(image->exifData());
    } catch (...) {
        return {};
    }
}

}  // namespace cull::metadata
