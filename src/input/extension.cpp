/*
 * Takes the lower-cased extension, dot included, from a file name and looks it up in the supported
 * and RAW lists by exact match, so callers must pass the lookups the lower-cased form.
 */
#include "input/extension.h"

#include <algorithm>

#include "input/discovery.h"

namespace cull::input {

std::string lower_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // "a.b.JPG" gives ".jpg"; ".jpg" and "photo." give an empty string.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

std::string path_extension(const std::filesystem::path& path) {
    return lower_extension(std::string_view(path.filename().native()));
}

bool is_supported_extension(std::string_view ext) {
    return std::find(SUPPORTED_EXTS.begin(), SUPPORTED_EXTS.end(), ext) != SUPPORTED_EXTS.end();
}

bool is_raw_extension(std::string_view ext) {
    return std::find(RAW_EXTS.begin(), RAW_EXTS.end(), ext) != RAW_EXTS.end();
}

}  // namespace cull::input
