#pragma once
// Small helpers shared by the export suites.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace cull::exporting::test_util {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every entry below `root`, relative, folders marked with a trailing "/".
inline std::set<std::string> tree(const std::filesystem::path& root) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = e.path().lexically_relative(root).string();
        if (e.is_directory() && !e.is_symlink()) rel += "/";
        out.insert(rel);
    }
    return out;
}

}  // namespace cull::exporting::test_util
