/*
 * Finds a companion's RAW again from its record: the why-text after the prefix is the RAW's name,
 * and the companion's own folder completes the path.
 */
#include "analysis/photo_pairs.h"

#include <filesystem>

namespace cull::analysis {

std::string companion_raw_name(const PhotoResult& record) {
    const std::string_view why = record.why_selected;
    if (!why.starts_with(COMPANION_WHY_PREFIX)) return {};
    return std::string(why.substr(COMPANION_WHY_PREFIX.size()));
}

std::string companion_raw_path(const PhotoResult& record) {
    const std::string name = companion_raw_name(record);
    if (name.empty()) return {};
    return (std::filesystem::path(record.file_path).parent_path() / name).string();
}

}  // namespace cull::analysis
