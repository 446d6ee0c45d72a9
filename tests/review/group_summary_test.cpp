#include "review/group_summary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/vocabulary.h"

namespace cull::review {
namespace {

PhotoRef frame(const std::string& name, const std::string& group, double overall,
               const std::string& why = "why") {
    analysis::PhotoResult r{};
    r.file_path = "/shoot/" + name;
    r.file_name = name;
    r.group_id = group;
    r.overall_score = analysis::Score::measured(overall);
    r.category = std::string(analysis::category::BURST_GROUPS);
    r.confidence = "High";
    r.why_selected = why;
    return std::make_shared<const analysis::PhotoResult>(r);
}

// A group's items are its RAW frames: the companions carry the group id for
// the report and the export only, and would otherwise double the count and,
// coming first with their RAW's score, take the AI pick's place.
TEST(GroupSummaries, CompanionsAreNoMembers) {
    const std::vector<PhotoRef> results = {
        frame("IMG_1.jpg", "G001", 80, "Companion of IMG_1.nef"), frame("IMG_1.nef", "G001", 80),
        frame("IMG_2.jpg", "G001", 60, "Companion of IMG_2.nef"), frame("IMG_2.nef", "G001", 60),
        frame("IMG_3.jpg", "G002", 50, "Companion of IMG_3.nef"),  // its RAW alone in no group
    };
    const std::vector<GroupRef> summaries = build_group_summaries(results);
    ASSERT_EQ(summaries.size(), 1u);
    const GroupSummary& g = *summaries.front();
    EXPECT_EQ(g.group, "G001");
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.best, "IMG_1.nef");
    ASSERT_EQ(g.items.size(), 2u);
    EXPECT_EQ(g.items[1]->file_name, "IMG_2.nef");
}

}  // namespace
}  // namespace cull::review
