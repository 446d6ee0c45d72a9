/*
 * Turns recorded shooting values into short display texts and joins those present into one line.
 * line_parts builds the pieces in display order, each tagged with its Kind, and joined puts the
 * separators between them. shooting_line stops there, while shooting_line_fitting keeps the tagged
 * pieces, so that it can remove or shorten them step by step and measure each attempt with the
 * caller's width function. Nothing is kept between calls.
 */
#include "metadata/shooting_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/terminal_text.h"

namespace cull::metadata {
namespace {

const std::string_view SEPARATOR = " \u00B7 ";
// How near a time must be to 1/n s to be written as that fraction.
constexpr double FRACTION_TOLERANCE = 0.01;

// One decimal at most, rounded from the exact value, "-0" and ".0" dropped.
std::string one_decimal(double value) {
    char buffer[64];
    // A value too long for the buffer in fixed notation makes to_chars report an error, and the
    // result is then an empty text.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return {};
    std::string text(buffer, end);
    // Trimming works on the rounded digits: 2.96 becomes "3.0" and then "3", while -0.04 becomes
    // "-0.0", then "-0", and "0" in the next step.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text;
}

const std::string_view ELLIPSIS = "\u2026";

// What each piece of the line is, for the order in which they give way.
enum class Kind { camera, lens, focal, shutter, aperture, iso, bias, captured };

struct Part {
    Kind kind;
    std::string text;
};

std::vector<Part> line_parts(const ShootingData& data);

std::string joined(const std::vector<Part>& parts) {
    std::string line;
    for (const Part& part : parts) {
        if (!line.empty()) line += SEPARATOR;
        line += part.text;
    }
    return line;
}

// The start of the UTF-8 character that holds byte `i` of `text`.
std::size_t character_start(std::string_view text, std::size_t i) {
    while (i > 0 && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

std::string focal_length_text(double mm) { return one_decimal(mm) + " mm"; }

std::string exposure_time_text(double s) {
    if (s < 1.0 && s > 0.0) {
        // For 0.004 s, n is 250 and n * s is 1, so it reads "1/250 s". For 0.3 s, n is 3 and n * s
        // is 0.9, which is 0.1 off, so it falls through to "0.3 s".
        const double n = std::round(1.0 / s);
        // Requiring n of at least 2 keeps times just below a second from reading "1/1 s": 0.995
        // gives n = 1 and reads "1 s".
        if (n >= 2 && std::abs(n * s - 1.0) <= FRACTION_TOLERANCE) {
            char buffer[400];  // room for any double's digits
            std::snprintf(buffer, sizeof buffer, "1/%.0f s", n);
            return buffer;
        }
    }
    return one_decimal(s) + " s";
}

std::string f_number_text(double f) { return "f/" + one_decimal(f); }

std::string iso_text(long long iso) { return "ISO " + std::to_string(iso); }

std::string exposure_bias_text(double ev) {
    std::string text = one_decimal(ev);
    if (text != "0" && text.front() != '-') text.insert(0, "+");
    return text + " EV";
}

std::string captured_text(std::string_view iso) {
    // Nineteen characters reach exactly to the seconds. A shorter text, such as a date alone, is
    // taken whole, and the size test below keeps index 10 within it.
    std::string text(iso.substr(0, 19));
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return text;
}

std::string shooting_line(const ShootingData& data) { return joined(line_parts(data)); }

std::string shooting_line_fitting(const ShootingData& data, int max_width,
                                  const std::function<int(std::string_view)>& width) {
    std::vector<Part> parts = line_parts(data);
    const auto fits = [&](std::string_view text) { return width(text) <= max_width; };
    if (const std::string line = joined(parts); fits(line)) return line;
    // Removals add up: each round starts from what the last one left, so a line without the
    // compensation has already lost the lens and the capture time. A kind that is absent changes
    // nothing.
    for (const Kind kind : {Kind::lens, Kind::captured, Kind::bias, Kind::focal}) {
        std::vector<Part> fewer = parts;
        std::erase_if(fewer, [kind](const Part& p) { return p.kind == kind; });
        if (fewer.empty()) break;  // the last piece is shortened, not dropped
        parts = std::move(fewer);
        if (const std::string line = joined(parts); fits(line)) return line;
    }
    // The camera's name shortened, down to a single character and "…".
    if (!parts.empty() && parts.front().kind == Kind::camera) {
        // A copy is needed because the loop overwrites the piece's text, while each shorter
        // version is cut from the full name.
        const std::string name = parts.front().text;
        for (std::size_t keep = name.size(); keep > 0;) {
            // Stepping back one byte and then to that character's start drops one whole character
            // per round, so no UTF-8 sequence is split and the loop ends at 0.
            keep = character_start(name, keep - 1);
            std::string kept = name.substr(0, keep);
            while (!kept.empty() && kept.back() == ' ') kept.pop_back();
            if (kept.empty()) break;
            parts.front().text = kept + std::string(ELLIPSIS);
            if (const std::string line = joined(parts); fits(line)) return line;
        }
        parts.erase(parts.begin());
        if (const std::string line = joined(parts); fits(line)) return line;
    }
    // The figures themselves, cut at the end.
    const std::string line = joined(parts);
    // The whole line is already known to be too wide, so the first attempt drops a character
    // before adding the ellipsis. An empty line skips the loop.
    for (std::size_t keep = line.size(); keep > 0;) {
        keep = character_start(line, keep - 1);
        std::string cut = line.substr(0, keep);
        while (!cut.empty() && cut.back() == ' ') cut.pop_back();
        cut += ELLIPSIS;
        if (fits(cut)) return cut;
    }
    return fits(ELLIPSIS) ? std::string(ELLIPSIS) : std::string();
}

std::string visible_text(std::string_view text) { return base::terminal_safe(text); }

namespace {

// The order of these pushes is the display order. The camera has to come first, because
// shooting_line_fitting looks for it only at the front.
std::vector<Part> line_parts(const ShootingData& data) {
    std::vector<Part> parts;
    if (data.camera) parts.push_back({Kind::camera, visible_text(*data.camera)});
    if (data.lens) parts.push_back({Kind::lens, visible_text(*data.lens)});
    if (data.focal_length_mm) parts.push_back({Kind::focal, focal_length_text(*data.focal_length_mm)});
    if (data.exposure_time_s) parts.push_back({Kind::shutter, exposure_time_text(*data.exposure_time_s)});
    if (data.f_number) parts.push_back({Kind::aperture, f_number_text(*data.f_number)});
    if (data.iso) parts.push_back({Kind::iso, iso_text(*data.iso)});
    if (data.exposure_bias_ev) parts.push_back({Kind::bias, exposure_bias_text(*data.exposure_bias_ev)});
    if (data.captured) parts.push_back({Kind::captured, captured_text(*data.captured)});
    return parts;
}

}  // namespace

}  // namespace cull::metadata
