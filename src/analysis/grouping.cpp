#include "analysis/grouping.h"

#include <stdexcept>

namespace cull::analysis {

std::string group_id_text(int number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "G" + digits;
}

std::vector<std::string> group_ids(const std::vector<FrameHash>& hashes,
                                   const std::vector<bool>& has_hash) {
    if (hashes.size() != has_hash.size())
        throw std::invalid_argument("group_ids: hashes and has_hash differ in length");
    std::vector<std::string> ids(hashes.size());
    std::vector<std::size_t> run;  // positions of the current run
    int next_number = 1;

    auto close_run = [&] {
        if (run.size() >= 2) {
            const std::string id = group_id_text(next_number++);
            for (std::size_t i : run) ids[i] = id;
        }
        run.clear();  // a lone frame keeps its empty id and uses up no number
    };

    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (!has_hash[i]) {
            close_run();
            continue;
        }
        // Compared with the run's last member, so a run may drift.
        if (!run.empty() && (hash_distance(hashes[run.back()], hashes[i]) > SIMILAR_MAX_DISTANCE ||
                             run.size() >= GROUP_MAX_SIZE))
            close_run();
        run.push_back(i);
    }
    close_run();
    return ids;
}

GroupMap build_groups(const std::vector<std::filesystem::path>& paths, const HashMap& hashes) {
    std::vector<FrameHash> values(paths.size(), 0);
    std::vector<bool> present(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (auto it = hashes.find(paths[i].string()); it != hashes.end()) {
            values[i] = it->second;
            present[i] = true;
        }
    }
    const std::vector<std::string> ids = group_ids(values, present);
    GroupMap map;
    map.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) map[paths[i].string()] = ids[i];
    return map;
}

}  // namespace cull::analysis
