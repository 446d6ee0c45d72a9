/*
 * Turns numbers and text into the exact characters written to files, using to_chars and from_chars
 * so that the user's locale cannot change the decimal point. csv_row quotes its fields through
 * csv_field; the numbers must be made into text beforehand.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace cull::base {

double round_one_decimal(double value) {
    if (!std::isfinite(value)) return value;
    // to_chars with a fixed precision rounds the exact binary value with ties
    // to even; reading the text back gives the nearest double.
    char buf[400];
    // 400 characters hold the longest double in fixed form, which has 309 digits before the point.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
    if (res.ec != std::errc{}) return value;
    double out = value;
    std::from_chars(buf, res.ptr, out);
    return out;
}

std::string real_text(double value) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc{}) return "nan";
    std::string text(buf, res.ptr);
    // 100 comes out of to_chars as "100" and becomes "100.0"; an infinity gets no ".0".
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // The field a,"b becomes "a,""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string csv_row(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) row += ',';
        row += csv_field(fields[i]);
    }
    row += "\r\n";
    return row;
}

}  // namespace cull::base
