// The rating, label and keywords each photo's XMP carries.
#include "metadata/culling_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/vocabulary.h"

namespace cull::metadata {
namespace {

namespace category = analysis::category;
using analysis::Score;

analysis::PhotoResult photo(std::string_view cat, std::string group = "G003") {
    return {"/shoot/IMG_0001.CR2", "IMG_0001.CR2", ".cr2", 6000, 4000, Score::measured(71.25),
            Score::measured(60), Score::measured(55.5), Score::measured(40), Score::measured(66.7),
            "High", std::move(group), std::string(cat), "Keep", "why", "reason"};
}

TEST(CullingMarks, RatingAndLabelByCategoryAndDecision) {
    struct Case {
        std::string_view category;
        PickRole role;
        int rating;
        std::string label;
        std::string category_keyword;
    };
    const std::vector<Case> cases = {
        {category::TOP_PICKS, PickRole::none, 5, "", "Culling|Top Picks"},
        {category::ALTERNATES, PickRole::none, 4, "", "Culling|Alternates"},
        {category::STACK_GROUPS, PickRole::none, 3, "Purple", "Culling|Stack Groups"},
        {category::BURST_GROUPS, PickRole::none, 2, "", "Culling|Burst Groups"},
        {category::REVIEW, PickRole::none, 0, "Yellow", "Culling|Review"},
        {category::REJECTS, PickRole::none, -1, "Red", "Culling|Rejects"},
        // A label outside the six is filed and marked as "Review".
        {"Keepers", PickRole::none, 0, "Yellow", "Culling|Review"},
        {"", PickRole::none, 0, "Yellow", "Culling|Review"},
        // The reviewer's pick is five green stars whatever its category.
        {category::BURST_GROUPS, PickRole::reviewer_pick, 5, "Green", "Culling|Burst Groups"},
        {category::REJECTS, PickRole::reviewer_pick, 5, "Green", "Culling|Rejects"},
        {category::TOP_PICKS, PickRole::reviewer_pick, 5, "Green", "Culling|Top Picks"},
        // An overruled AI pick keeps its label but at most four stars.
        {category::TOP_PICKS, PickRole::overruled_ai_pick, 4, "", "Culling|Top Picks"},
        {category::STACK_GROUPS, PickRole::overruled_ai_pick, 3, "Purple", "Culling|Stack Groups"},
        {category::REVIEW, PickRole::overruled_ai_pick, 0, "Yellow", "Culling|Review"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " role " + std::to_string(static_cast<int>(c.role)));
        const XmpFields f = culling_fields(photo(c.category), c.role);
        EXPECT_EQ(f.rating, c.rating);
        EXPECT_EQ(f.label, c.label);
        std::vector<std::string> keywords = {c.category_keyword, "Culling|Group G003"};
        if (c.role == PickRole::reviewer_pick) keywords.push_back("Culling|Reviewer's pick");
        EXPECT_EQ(f.keywords, keywords);
    }
}

TEST(CullingMarks, PropertiesCarryTheRecordsValues) {
    const XmpFields grouped = culling_fields(photo(category::TOP_PICKS), PickRole::overruled_ai_pick);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Category", "\u2605\u2605\u2605\u2605\u2605 Top Picks"},
        {"Confidence", "High"},
        {"Recommendation", "Keep"},
        {"OverallScore", "66.7"},
        {"Sharpness", "71.2"},
        {"ExposureScore", "60.0"},
        {"ContrastScore", "55.5"},
        {"NoiseScore", "40.0"},
        {"Group", "G003"},
        {"AIPickOverruled", "True"},
    };
    EXPECT_EQ(grouped.properties, expected);

    // A photo in no group has no group keyword or property; an undecodable
    // one's scores are the whole number 0.
    analysis::PhotoResult loose = photo(category::REVIEW, "");
    loose.overall_score = Score::undecodable();
    const XmpFields f = culling_fields(loose, PickRole::none);
    EXPECT_EQ(f.keywords, std::vector<std::string>{"Culling|Review"});
    for (const auto& [name, value] : f.properties) {
        EXPECT_NE(name, "Group");
        if (name == "OverallScore") {
            EXPECT_EQ(value, "0");
        }
    }
}

}  // namespace
}  // namespace cull::metadata
