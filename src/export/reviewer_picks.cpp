/*
 * Reduces a scan to one best index per group, then looks up the decision made about that very
 * frame. The group id and the AI pick's file name together form the lookup key, so a decision
 * stops applying once scoring puts a frame of another name first. What remains is checked against
 * the group's present members.
 */
#include "export/reviewer_picks.h"

#include <set>
#include <utility>

namespace cull::exporting {

std::map<std::string, std::size_t> group_ai_picks(const std::vector<analysis::PhotoResult>& results) {
    std::map<std::string, std::size_t> picks;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const analysis::PhotoResult& r = results[i];
        if (r.group_id.empty()) continue;
        // try_emplace stores i only for a group not seen yet; otherwise `it` is the best so far.
        // Scores 70, 82, 82 leave the index of the first 82.
        auto [it, fresh] = picks.try_emplace(r.group_id, i);
        // Strictly higher only: the earlier frame keeps a tie.
        if (!fresh && r.overall_score.value() > results[it->second].overall_score.value()) it->second = i;
    }
    return picks;
}

std::map<std::string, std::string> reviewer_picks(const std::vector<analysis::PhotoResult>& results,
                                                  const history::DecisionBook& book,
                                                  const std::filesystem::path& folder) {
    std::map<std::string, std::string> picks;
    const history::DecisionBook::FolderDecisions decided = book.for_folder(folder);
    if (decided.empty()) return picks;
    std::set<std::pair<std::string, std::string>> members;  // (group id, file name)
    for (const analysis::PhotoResult& r : results)
        if (!r.group_id.empty()) members.emplace(r.group_id, r.file_name);
    for (const auto& [group, index] : group_ai_picks(results)) {
        auto d = decided.find({group, results[index].file_name});
        if (d == decided.end()) continue;
        if (members.count({group, d->second.user_pick}) == 0) continue;
        picks.emplace(group, d->second.user_pick);
    }
    return picks;
}

}  // namespace cull::exporting
