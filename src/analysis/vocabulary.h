#pragma once
// The fixed label vocabularies of a photo record. Labels are always compared
// by exact text, star characters and spaces included.
#include <array>
#include <string_view>

namespace cull::analysis {

// Scoring profiles in drop-down order; the first is the default.
inline constexpr std::array<std::string_view, 7> PROFILES = {
    "Auto Detect",      "Velmor - Landscape / Astro", "Birding - Wildlife", "Street / Travel",
    "Family / Event",   "Landscape",                  "Astrophotography",
};
inline constexpr std::string_view DEFAULT_PROFILE = PROFILES[0];

namespace category {
inline constexpr std::string_view TOP_PICKS = "\u2605\u2605\u2605\u2605\u2605 Top Picks";
inline constexpr std::string_view ALTERNATES = "\u2605\u2605\u2605\u2605 Alternates";
inline constexpr std::string_view STACK_GROUPS = "Stack Groups";
inline constexpr std::string_view BURST_GROUPS = "Burst Groups";
inline constexpr std::string_view REVIEW = "Review";
inline constexpr std::string_view REJECTS = "Rejects";
}  // namespace category

struct CategoryRank {
    std::string_view label;
    int rank;
};
// Category labels with their sort ranks, in rank order.
inline constexpr std::array<CategoryRank, 6> CATEGORY_ORDER = {{
    {category::TOP_PICKS, 0},
    {category::ALTERNATES, 1},
    {category::STACK_GROUPS, 2},
    {category::BURST_GROUPS, 3},
    {category::REVIEW, 4},
    {category::REJECTS, 5},
}};
// Rank of a category label; 9 for a label outside the six.
int category_rank(std::string_view label);

namespace recommendation {
inline constexpr std::string_view BEST_STACK_FRAME = "Best stack frame";
inline constexpr std::string_view STACK_MEMBER = "Stack member";
inline constexpr std::string_view REVIEW_STACK_FRAME = "Review stack frame";
inline constexpr std::string_view BEST_OF_BURST = "Best of burst";
inline constexpr std::string_view BEST_OF_WEAK_BURST = "Best of weak burst";
inline constexpr std::string_view ALTERNATE = "Alternate";
inline constexpr std::string_view GROUPED_SIMILAR_FRAME = "Grouped similar frame";
inline constexpr std::string_view WEAK_DUPLICATE = "Weak duplicate";
inline constexpr std::string_view TOP_PICK = "Top pick";
inline constexpr std::string_view REVIEW = "Review";
inline constexpr std::string_view REJECT = "Reject";
inline constexpr std::string_view REVIEW_MANUALLY = "Review manually";
}  // namespace recommendation

namespace group_type {
inline constexpr std::string_view STACK = "Stack Group";
inline constexpr std::string_view BURST = "Burst Group";
}  // namespace group_type

namespace confidence {
inline constexpr std::string_view VERY_HIGH = "Very High";
inline constexpr std::string_view HIGH = "High";
inline constexpr std::string_view MEDIUM = "Medium";
inline constexpr std::string_view LOW = "Low";
inline constexpr std::string_view VERY_LOW = "Very Low";
}  // namespace confidence

// lo when value < lo, hi when value > hi, else value.
constexpr double clamp(double value, double lo = 0.0, double hi = 100.0) {
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

// Confidence label of a stored score; each band includes its lower bound.
std::string_view confidence_from_score(double score);

}  // namespace cull::analysis
