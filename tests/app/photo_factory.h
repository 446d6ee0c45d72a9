/*
 * Builds photo records purely in memory, one kind with a single score behind its measures and one
 * kind for a failed decode; neither function touches the disk, so the paths under /shoot are only
 * text.
 */
#pragma once
// Small hand-made photo records for table and scan tests.
#include <string>

#include "analysis/photo_result.h"
#include "analysis/vocabulary.h"

namespace cull::test {

inline analysis::PhotoResult photo(const std::string& name, const std::string& group,
                                   std::string_view category, double score,
                                   std::string_view recommendation = "Alternate") {
    analysis::PhotoResult r{};
    r.file_path = "/shoot/" + name;
    r.file_name = name;
    // Keeps the last dot and what follows: "a.b.jpg" gives ".jpg". A name without a dot makes
    // substr throw std::out_of_range.
    r.extension = name.substr(name.rfind('.'));
    r.width = 6000;
    r.height = 4000;
    // One score feeds all five measures and the confidence, so they cannot disagree within a
    // record.
    r.sharpness = analysis::Score::measured(score);
    r.exposure_score = analysis::Score::measured(score);
    r.contrast_score = analysis::Score::measured(score);
    r.noise_score = analysis::Score::measured(score);
    r.overall_score = analysis::Score::measured(score);
    r.confidence = std::string(analysis::confidence_from_score(score));
    r.group_id = group;
    r.category = std::string(category);
    r.recommendation = std::string(recommendation);
    r.why_selected = "why " + name;
    r.reason = "reason";
    return r;
}

// The record of a photo that could not be decoded.
inline analysis::PhotoResult undecodable(const std::string& name) {
    // Size and scores are left as this initialisation sets them; unlike in photo(), nothing is
    // marked as measured.
    analysis::PhotoResult r{};
    r.file_path = "/shoot/" + name;
    r.file_name = name;
    r.extension = name.substr(name.rfind('.'));
    r.confidence = std::string(analysis::confidence_from_score(0));
    r.category = std::string(analysis::category::REVIEW);
    r.recommendation = std::string(analysis::recommendation::REVIEW_MANUALLY);
    r.why_selected = "Could not decode this file";
    r.reason = "Could not decode this file";
    return r;
}

}  // namespace cull::test
