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
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    if (error != std::errc()) return {};
    std::string text(buffer, end);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

std::string focal_length_text(double mm) { return one_decimal(mm) + " mm"; }

std::string exposure_time_text(double s) {
    if (s < 1.0 && s > 0.0) {
        const double n = std::round(1.0 / s);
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
    std::string text(iso.substr(0, 19));
    if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
    return text;
}

std::string shooting_line(const ShootingData& data) {
    std::vector<std::string> parts;
    if (data.camera) parts.push_back(visible_text(*data.camera));
    if (data.lens) parts.push_back(visible_text(*data.lens));
    if (data.focal_length_mm) parts.push_back(focal_length_text(*data.focal_length_mm));
    if (data.exposure_time_s) parts.push_back(exposure_time_text(*data.exposure_time_s));
    if (data.f_number) parts.push_back(f_number_text(*data.f_number));
    if (data.iso) parts.push_back(iso_text(*data.iso));
    if (data.exposure_bias_ev) parts.push_back(exposure_bias_text(*data.exposure_bias_ev));
    if (data.captured) parts.push_back(captured_text(*data.captured));
    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) line += SEPARATOR;
        line += part;
    }
    return line;
}

std::string visible_text(std::string_view text) { return base::terminal_safe(text); }

}  // namespace cull::metadata
