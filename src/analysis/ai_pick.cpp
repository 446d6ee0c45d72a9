/*
 * Keeps, per group, the index of the best frame seen so far, in one pass that skips ungrouped
 * photos and companions.
 */
#include "analysis/ai_pick.h"

#include "analysis/photo_pairs.h"

namespace cull::analysis {

std::map<std::string, std::size_t> group_ai_picks(const std::vector<PhotoResult>& results) {
    std::map<std::string, std::size_t> picks;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const PhotoResult& r = results[i];
        if (r.group_id.empty() || is_companion(r)) continue;
        // A group's first frame enters unchallenged; `fresh` spares it a comparison with itself.
        auto [it, fresh] = picks.try_emplace(r.group_id, i);
        // Strictly before only: the earlier frame keeps a tie.
        if (!fresh && ranks_before(r, results[it->second])) it->second = i;
    }
    return picks;
}

}  // namespace cull::analysis
