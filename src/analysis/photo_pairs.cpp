#include "analysis/photo_pairs.h"

#include <filesystem>

namespace cull::analysis {

std::string companion_raw_name(const PhotoResult& record) {
    const std::string& why = record.why_selected;
    if (why.size() <= COMPANION_WHY_PREFIX.size() || why.compare(0, COMPANION_WHY_PREFIX.size(), COMPANION_WHY_PREFIX) != 0)
        return {};
    return why.substr(COMPANION_WHY_PREFIX.size());
}

std::string companion_raw_path(const PhotoResult& record) {
    const std::string name = companion_raw_name(record);
    if (name.empty()) return {};
    return (std::filesystem::path(record.file_path).parent_path() / name).string();
}

}  // namespace cull::analysis
