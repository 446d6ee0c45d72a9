#pragma once
// Deciding what the photographer should do with each photo: ranking each
// similarity group, telling stacks (frames to combine) from bursts (pick
// one), and giving every record its category, recommendation, explanation
// and confidence.
//
// Runs on the analysis thread over records nothing else sees yet; pure
// apart from the records it is given. No failure modes.
#include <span>
#include <string_view>
#include <vector>

#include "analysis/photo_result.h"

namespace cull::analysis {

// "Stack Group" or "Burst Group" for the records of one group (order does
// not matter), judged on their stored scores and the profile label.
std::string_view guess_stack_type(std::span<const PhotoResult* const> group,
                                  std::string_view profile);

// Completes every record in place. Expects the driver's state: decoded
// records carry stored scores, group id and technical reason with empty
// category; undecodable records are already categorised.
void categorize_results(std::vector<PhotoResult>& results, std::string_view profile);

}  // namespace cull::analysis
