#include "analysis/grouping.h"

#include <stdexcept>

namespace cull::analysis {

std::string group_id_text(int number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "G" + digits;
}

void RunCutter::close_run() {
    // A lone frame keeps its empty id and uses up no number.
    if (ids_.size() - run_start_ >= 2) {
        const std::string id = group_id_text(next_number_++);
        for (std::size_t i = run_start_; i < ids_.size(); ++i) ids_[i] = id;
    }
    run_start_ = settled_ = ids_.size();
}

void RunCutter::add(FrameHash hash, bool has_hash) {
    if (!has_hash) {
        close_run();
        ids_.emplace_back();
        run_start_ = settled_ = ids_.size();  // never grouped: final at once
        return;
    }
    // Compared with the run's last member, so a run may drift.
    if (ids_.size() > run_start_ && hash_distance(last_, hash) > SIMILAR_MAX_DISTANCE) close_run();
    ids_.emplace_back();
    last_ = hash;
    // A full run takes no one else: it is final now, not at the next photo.
    if (ids_.size() - run_start_ >= GROUP_MAX_SIZE) close_run();
}

void RunCutter::finish() { close_run(); }

std::vector<std::string> group_ids(const std::vector<FrameHash>& hashes,
                                   const std::vector<bool>& has_hash) {
    if (hashes.size() != has_hash.size())
        throw std::invalid_argument("group_ids: hashes and has_hash differ in length");
    RunCutter cutter;
    for (std::size_t i = 0; i < hashes.size(); ++i) cutter.add(hashes[i], has_hash[i]);
    cutter.finish();
    return cutter.ids();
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
