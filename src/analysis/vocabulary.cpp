/*
 * Maps labels to sort ranks and scores to confidence labels; an unknown category gets 9, which
 * sorts after the known ranks 0 to 5.
 */
#include "analysis/vocabulary.h"

namespace cull::analysis {

int category_rank(std::string_view label) {
    for (const auto& entry : CATEGORY_ORDER)
        if (entry.label == label) return entry.rank;
    return 9;
}

// The thresholds must be tested from highest to lowest: 60 is HIGH, 59.9 is MEDIUM.
std::string_view confidence_from_score(double score) {
    if (score >= 68) return confidence::VERY_HIGH;
    if (score >= 60) return confidence::HIGH;
    if (score >= 52) return confidence::MEDIUM;
    if (score >= 42) return confidence::LOW;
    return confidence::VERY_LOW;
}

}  // namespace cull::analysis
