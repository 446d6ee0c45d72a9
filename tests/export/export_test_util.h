#pragma once
// Small helpers shared by the export suites.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "analysis/photo_result.h"

namespace cull::exporting::test_util {

// A record of a photo at `path` scored `score` on every measure.
inline analysis::PhotoResult scored_record(const std::filesystem::path& path, std::string_view category,
                                           std::string group = "", double score = 70.0,
                                           std::string confidence = "High") {
    const auto s = analysis::Score::measured(score);
    return analysis::PhotoResult{path.string(), path.filename().string(), path.extension().string(),
                                 4000, 3000, s, s, s, s, s, std::move(confidence), std::move(group),
                                 std::string(category), "Keep", "why", "reason"};
}

// The companion of a RAW+JPEG pair: its RAW's record under its own name.
inline analysis::PhotoResult companion_of(const analysis::PhotoResult& raw, const std::filesystem::path& path) {
    analysis::PhotoResult r = raw;
    r.file_path = path.string();
    r.file_name = path.filename().string();
    r.extension = path.extension().string();
    r.why_selected = "Companion of " + raw.file_name;
    return r;
}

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
