#include "metadata/shooting_data.h"

#include <exiv2/exiv2.hpp>

#include <cctype>
#include <charconv>
#include <initializer_list>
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

// The datum under `key`, or nullptr; a key this Exiv2 release does not know
// is simply absent.
const Exiv2::Exifdatum* find_known(const Exiv2::ExifData& exif, const char* key) {
    try {
        return find(exif, key);
    } catch (...) {
        return nullptr;
    }
}

// The first value as a whole number; nothing for no value or a type that is
// not a number.
std::optional<long long> whole_of(const Exiv2::Exifdatum* datum) {
    if (!datum || datum->count() == 0) return std::nullopt;
    const Exiv2::TypeId type = datum->typeId();
    if (type != Exiv2::unsignedShort && type != Exiv2::unsignedLong && type != Exiv2::signedShort &&
        type != Exiv2::signedLong && type != Exiv2::unsignedByte)
        return std::nullopt;
    return static_cast<long long>(datum->toLong(0));
}

// A number as Exiv2 prints a maker-note value it has interpreted: "100",
// "158.74", "17.0 mm", "F5.6", "16.66 ms", with the one `prefix` and `unit`
// expected. Anything else ("Auto", "(32767)", "inf", "0 24 914 610", a unit
// that is not the expected one) is not such a value: nothing.
std::optional<double> printed_number(const Exiv2::ExifData& exif, const Exiv2::Exifdatum* datum,
                                     std::string_view prefix = {}, std::string_view unit = {}) {
    if (!datum || datum->count() == 0) return std::nullopt;
    std::string text = datum->print(&exif);
    if (text.size() > 64) return std::nullopt;
    std::string_view t = text;
    if (t.substr(0, prefix.size()) != prefix) return std::nullopt;
    t.remove_prefix(prefix.size());
    if (!unit.empty()) {
        if (t.size() <= unit.size() || t.substr(t.size() - unit.size()) != unit) return std::nullopt;
        t.remove_suffix(unit.size());
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    }
    // Digits with at most one point: no sign, exponent, "inf" or "nan".
    if (t.empty() || t.find_first_not_of("0123456789.") != std::string_view::npos ||
        t.find('.') != t.rfind('.') || t.front() == '.' || t.back() == '.')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

std::optional<long long> iso_within(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    const double rounded = std::round(*value);
    if (rounded < 1 || rounded > static_cast<double>(MAX_ISO)) return std::nullopt;
    return static_cast<long long>(rounded);
}

std::optional<long long> iso_within(std::optional<long long> value) {
    if (!value || *value < 1 || *value > MAX_ISO) return std::nullopt;
    return value;
}

// PhotographicSensitivity holds 65535 for "this or more"; EXIF 2.3 then puts
// the exact figure in the tags SensitivityType names. Of those, the ISO speed
// is the figure a camera's ISO setting stands for, then the recommended
// exposure index, then the standard output sensitivity.
constexpr long long SENSITIVITY_OVERFLOW = 65535;

std::optional<long long> standard_iso(const Exiv2::ExifData& exif) {
    std::optional<long long> recorded = whole_of(find_known(exif, "Exif.Photo.ISOSpeedRatings"));
    if (!recorded || *recorded == 0) recorded = whole_of(find_known(exif, "Exif.Image.ISOSpeedRatings"));
    if (recorded && *recorded >= 1 && *recorded < SENSITIVITY_OVERFLOW) return recorded;

    constexpr const char* SOS = "Exif.Photo.StandardOutputSensitivity";
    constexpr const char* REI = "Exif.Photo.RecommendedExposureIndex";
    constexpr const char* ISO_SPEED = "Exif.Photo.ISOSpeed";
    std::vector<const char*> named;
    switch (whole_of(find_known(exif, "Exif.Photo.SensitivityType")).value_or(0)) {
        case 1: named = {SOS}; break;
        case 2: named = {REI}; break;
        case 3: named = {ISO_SPEED}; break;
        case 4: named = {REI, SOS}; break;
        case 5: named = {ISO_SPEED, SOS}; break;
        case 6: named = {ISO_SPEED, REI}; break;
        case 7: named = {ISO_SPEED, REI, SOS}; break;
        default:
            // No type, or "unknown": each of these tags still means what its
            // name says.
            named = {ISO_SPEED, REI, SOS};
    }
    for (const char* key : named)
        if (const auto iso = iso_within(whole_of(find_known(exif, key)))) return iso;
    // A bare 65535 is only a lower bound: not shown as if it were the ISO.
    return std::nullopt;
}

// Canon's notes record the ISO setting (a number, or "Auto") and, for the
// automatic setting, a base ISO and a factor: ISO = base x 2^(AutoISO / 32).
// Exiv2 prints the setting and the base as numbers; its print of the factor
// is not Canon's, so the factor is taken from the recorded value.
std::optional<long long> canon_iso(const Exiv2::ExifData& exif) {
    if (const auto setting = iso_within(printed_number(exif, find_known(exif, "Exif.CanonCs.ISOSpeed"))))
        return setting;
    const auto base = printed_number(exif, find_known(exif, "Exif.CanonSi.ISOSpeed"));
    const Exiv2::Exifdatum* factor = find_known(exif, "Exif.CanonSi.AutoISO");
    if (!base || !factor || factor->count() == 0 || factor->typeId() != Exiv2::unsignedShort) return std::nullopt;
    const auto auto_iso = static_cast<std::int16_t>(static_cast<std::uint16_t>(factor->toLong(0)));
    return iso_within(std::optional<double>(*base * std::exp2(auto_iso / 32.0)));
}

// Maker-note tags whose value Exiv2 prints as the ISO itself: through the
// maker's table (Pentax, Minolta, Casio), its formula (Nikon's ISO info) or
// because the maker records the ISO plainly (Samsung, Panasonic RAW). Tags
// Exiv2 prints as the raw number (Sony's and Olympus' settings) are not here.
constexpr const char* MAKER_NOTE_ISO[] = {
    "Exif.Nikon1.ISOSpeed",      "Exif.Nikon2.ISOSpeed",    "Exif.Nikon3.ISOSpeed",
    "Exif.NikonIi.ISO",          "Exif.NikonIi.ISO2",       "Exif.MinoltaCsNew.ISOSetting",
    "Exif.MinoltaCs5D.ISOSpeed", "Exif.MinoltaCs7D.ISOSpeed", "Exif.Pentax.ISO",
    "Exif.PentaxDng.ISO",        "Exif.Samsung2.ISO",       "Exif.Casio.ISO",
    "Exif.Casio2.ISO",           "Exif.Casio2.ISOSpeed",    "Exif.PanasonicRaw.ISOSpeed",
};

std::optional<long long> read_iso(const Exiv2::ExifData& exif) {
    if (const auto iso = standard_iso(exif)) return iso;
    if (const auto iso = canon_iso(exif)) return iso;
    for (const char* key : MAKER_NOTE_ISO)
        if (const auto iso = iso_within(printed_number(exif, find_known(exif, key)))) return iso;
    return std::nullopt;
}

// The first of `keys` that holds a real.
std::optional<double> first_real(const Exiv2::ExifData& exif, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (const auto value = real_of(find_known(exif, key))) return value;
    return std::nullopt;
}

// The first of `keys` that Exiv2 prints as a number in `unit`.
std::optional<double> first_printed(const Exiv2::ExifData& exif, std::initializer_list<const char*> keys,
                                    std::string_view prefix, std::string_view unit) {
    for (const char* key : keys)
        if (const auto value = printed_number(exif, find_known(exif, key), prefix, unit)) return value;
    return std::nullopt;
}

// Each reader below takes the standard tags first and falls back on maker
// notes only where Exiv2 interprets them into the unit shown. A value no
// camera could have written counts as absent, so the next source is asked.
std::optional<double> read_exposure_time(const Exiv2::ExifData& exif) {
    const auto fits = [](std::optional<double> v) { return within(v, 0, MAX_EXPOSURE_S, true); };
    if (const auto t = fits(first_real(exif, {"Exif.Photo.ExposureTime", "Exif.Image.ExposureTime"}))) return t;
    // Pentax records tens of microseconds; Exiv2 prints them in ms.
    if (const auto ms = fits(first_printed(exif, {"Exif.Pentax.ExposureTime", "Exif.PentaxDng.ExposureTime"}, "", "ms")))
        return *ms / 1000.0;
    return fits(first_real(exif, {"Exif.Samsung2.ExposureTime"}));
}

std::optional<double> read_f_number(const Exiv2::ExifData& exif) {
    const auto fits = [](std::optional<double> v) { return within(v, MIN_F_NUMBER, MAX_F_NUMBER, false); };
    if (const auto f = fits(first_real(exif, {"Exif.Photo.FNumber", "Exif.Image.FNumber"}))) return f;
    if (const auto f = fits(first_printed(exif, {"Exif.Pentax.FNumber", "Exif.PentaxDng.FNumber"}, "F", "")))
        return f;
    return fits(first_real(exif, {"Exif.Samsung2.FNumber"}));
}

// Canon's FocalLength holds (type, length, sensor width, height), the length
// in units that the lens settings' third value gives per millimetre.
std::optional<double> canon_focal_length(const Exiv2::ExifData& exif) {
    const Exiv2::Exifdatum* focal = find_known(exif, "Exif.Canon.FocalLength");
    const Exiv2::Exifdatum* lens = find_known(exif, "Exif.CanonCs.Lens");
    if (!focal || !lens || focal->count() < 2 || lens->count() < 3 || focal->typeId() != Exiv2::unsignedShort ||
        lens->typeId() != Exiv2::unsignedShort)
        return std::nullopt;
    const long units = lens->toLong(2);
    if (units <= 0) return std::nullopt;
    return static_cast<double>(focal->toLong(1)) / static_cast<double>(units);
}

std::optional<double> read_focal_length(const Exiv2::ExifData& exif) {
    const auto fits = [](std::optional<double> v) { return within(v, 0, MAX_FOCAL_MM, true); };
    if (const auto mm = fits(first_real(exif, {"Exif.Photo.FocalLength", "Exif.Image.FocalLength"}))) return mm;
    if (const auto mm = fits(canon_focal_length(exif))) return mm;
    return fits(first_printed(exif,
                              {"Exif.NikonLd2.FocalLength", "Exif.NikonLd3.FocalLength", "Exif.Pentax.FocalLength",
                               "Exif.PentaxDng.FocalLength"},
                              "", "mm"));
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
    field([&] { data.focal_length_mm = read_focal_length(exif); });
    field([&] { data.exposure_time_s = read_exposure_time(exif); });
    field([&] { data.f_number = read_f_number(exif); });
    field([&] { data.iso = read_iso(exif); });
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
        std::string word = make.substr(start, end - start);
        start = end + 1;
        while (!word.empty() && word.back() == ',') word.pop_back();  // "Minolta Co., Ltd."
        const std::string l = lower(word);
        if (word.empty() || l == "corporation" || l == "corp." || l == "corp" || l == "company" ||
            l == "co." || l == "co" || l == "co.,ltd." || l == "co.,ltd" || l == "ltd." || l == "ltd" ||
            l == "inc." || l == "inc" || l == "a/s" || l == "imaging" || l == "optical" || l == "computer" ||
            l == "electric" || l == "camera")
            continue;
        words.push_back(l);
        kept += (kept.empty() ? "" : " ") + word;
    }
    // The model names its maker when it holds one of those words
    // ("EASTMAN KODAK COMPANY" + "KODAK Z612").
    const std::string spaced_model = " " + lower(model) + " ";
    for (const std::string& word : words)
        if (spaced_model.find(" " + word + " ") != std::string::npos) return model;
    // A make of nothing but such words ("Camera") is still the only maker named.
    if (kept.empty()) return clean_text(make + " " + model);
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
