#pragma once
// Which frame of a group is its AI pick: the one rule the review window, the
// scan review and the export share.
//
// A group's frames rank by overall score, highest first; of frames with the
// same score the earlier in scan order ranks first. The first-ranked frame is
// the group's AI pick. Pure functions; any thread.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "analysis/photo_result.h"

namespace cull::analysis {

// True when `a` ranks strictly before `b` in their group. A stable sort by
// this order keeps scan order among equal scores.
inline bool ranks_before(const PhotoResult& a, const PhotoResult& b) {
    return a.overall_score.value() > b.overall_score.value();
}

// Group id -> index in `results` (scan order) of the group's AI pick. Photos
// in no group are in none; a pair's companion (photo_pairs.h) is never a
// group's frame, only its RAW is.
std::map<std::string, std::size_t> group_ai_picks(const std::vector<PhotoResult>& results);

}  // namespace cull::analysis
