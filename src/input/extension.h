#pragma once
// The extension of a file name as discovery and decoding read it.
//
// The extension runs from the name's last dot to its end, where that dot is
// neither the first nor the last character of the name; it is returned
// lower-cased (the accepted extensions are ASCII, so ASCII lower-casing is
// the full rule here). A name without such a dot has the empty extension.
// Pure functions; any thread.
#include <filesystem>
#include <string>
#include <string_view>

namespace cull::input {

std::string lower_extension(std::string_view file_name);
std::string path_extension(const std::filesystem::path& path);

bool is_supported_extension(std::string_view lower_ext);
bool is_raw_extension(std::string_view lower_ext);

}  // namespace cull::input
