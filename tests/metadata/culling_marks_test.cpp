// The rating, label and keywords each photo's XMP carries.
#include "metadata/culling_marks.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/vocabulary.h"
#include "metadata/exiv2_setup.h"

namespace cull::metadata {
namespace {

namespace category = analysis::category;
using analysis::Score;

// Builds the record the tests share; only the category and the group vary. The five scores all
// differ, so a score written under the wrong property name would show. 71.25 is exact in binary
// and sits halfway between two tenths, which is why the property test expects "71.2".
analysis::PhotoResult photo(std::string_view cat, std::string group = "G003") {
    return {"/shoot/IMG_0001.CR2", "IMG_0001.CR2", ".cr2", 6000, 4000, Score::measured(71.25),
            Score::measured(60), Score::measured(55.5), Score::measured(40), Score::measured(66.7),
            "High", std::move(group), std::string(cat), "Keep", "why", "reason"};
}

TEST(CullingMarks, RatingAndLabelByCategoryAndDecision) {
    struct Case {
        std::string_view category;
        PickRole role;
        // Ratings follow XMP: 1 to 5 are stars, 0 is unrated and -1 is rejected.
        int rating;
        std::string label;
        std::string category_keyword;
    };
    // An overruled pick gets the lower of its category's rating and 4: Top Picks drops from 5 to
    // 4, while Stack Groups stays at 3 and Review at 0.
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
        // The vectors are compared element by element, so the order is checked too: category,
        // group, then the reviewer's pick.
        std::vector<std::string> keywords = {c.category_keyword, "Culling|Group G003"};
        if (c.role == PickRole::reviewer_pick) keywords.push_back("Culling|Reviewer's pick");
        EXPECT_EQ(f.keywords, keywords);
    }
}

TEST(CullingMarks, PropertiesCarryTheRecordsValues) {
    const XmpFields grouped = culling_fields(photo(category::TOP_PICKS), PickRole::overruled_ai_pick);
    // Order counts here as well. The Category text keeps its five stars although the same record
    // and role are rated 4 in the table above: the property states the program's category, not the
    // final rating.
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
    // Only the overall score is replaced. A measured score prints with one decimal, as 60 gives
    // "60.0", so a plain "0" tells an undecodable photo from one measured at zero.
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

// The reviewer's marks as an editor reads them: through Exiv2 from the
// sidecar text, not through our own reader.
TEST(CullingMarks, ReviewerMarksTakeRatingAndLabelOverInTheSidecar) {
    struct Case {
        const char* what;
        std::string_view category;
        PickRole role;
        // In order: stars, colour label, picked, rejected. Zero stars and an empty label mean that
        // the reviewer gave none, so the value from the category and role stands unless a pick or
        // reject changes it.
        ReviewerMarks marks;
        int rating;
        std::string label;
        std::vector<std::string> extra_leaves;  // dc:subject after category and group
        // 3 for a pick, 1 for a reject; nullopt means that the property must be absent from the
        // sidecar.
        std::optional<int> pick_label;
    };
    // Stars and colour are taken over separately: "stars only" on Review gives 3 but stays Yellow,
    // and "colour only" on Top Picks turns Blue but stays at 5. A reject outranks stars, so 2
    // stars with Red end as -1 and Red.
    const std::vector<Case> cases = {
        {"stars only", category::REVIEW, PickRole::none, {3, "", false, false}, 3, "Yellow", {}, std::nullopt},
        {"colour only", category::TOP_PICKS, PickRole::none, {0, "Blue", false, false}, 5, "Blue", {},
         std::nullopt},
        {"pick", category::BURST_GROUPS, PickRole::none, {0, "", true, false}, 2, "", {"Picked"}, 3},
        {"pick keeps the category's colour", category::REVIEW, PickRole::none, {0, "", true, false}, 0, "Yellow",
         {"Picked"}, 3},
        {"pick with stars and colour", category::REJECTS, PickRole::none, {4, "Green", true, false}, 4, "Green",
         {"Picked"}, 3},
        // A pick on a photo the program rejected is no longer rated as
        // rejected, nor red.
        {"pick of a program's reject", category::REJECTS, PickRole::none, {0, "", true, false}, 0, "", {"Picked"}, 3},
        {"pick with stars of a program's reject", category::REJECTS, PickRole::none, {3, "", true, false}, 3, "",
         {"Picked"}, 3},
        {"pick with colour of a program's reject", category::REJECTS, PickRole::none, {0, "Red", true, false}, 0,
         "Red", {"Picked"}, 3},
        {"picked overruled AI pick of Rejects", category::REJECTS, PickRole::overruled_ai_pick, {0, "", true, false},
         0, "", {"Picked"}, 3},
        {"picked reviewer's pick of Rejects", category::REJECTS, PickRole::reviewer_pick, {0, "", true, false}, 5,
         "Green", {"Reviewer's pick", "Picked"}, 3},
        {"reject", category::TOP_PICKS, PickRole::none, {0, "", false, true}, -1, "", {}, 1},
        {"reject outranks given stars", category::TOP_PICKS, PickRole::none, {2, "Red", false, true}, -1, "Red", {},
         1},
        {"reject of a program's reject", category::REJECTS, PickRole::none, {5, "", false, true}, -1, "Red", {}, 1},
        {"reviewer's pick rejected", category::BURST_GROUPS, PickRole::reviewer_pick, {4, "", false, true}, -1,
         "Green", {"Reviewer's pick"}, 1},
        {"stars on a program's reject", category::REJECTS, PickRole::none, {2, "", false, false}, 2, "Red", {},
         std::nullopt},
        {"overruled AI pick given stars", category::TOP_PICKS, PickRole::overruled_ai_pick, {5, "", false, false}, 5,
         "", {}, std::nullopt},
        {"empty marks change nothing", category::STACK_GROUPS, PickRole::none, {}, 3, "Purple", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const analysis::PhotoResult record = photo(c.category);
        const XmpFields f = culling_fields(record, c.role, &c.marks);
        // The same record and role without marks must give equal properties, so marks may alter
        // the rating, label, keywords and pick label but never the recorded scores or category.
        EXPECT_EQ(f.properties, culling_fields(record, c.role).properties) << "the program's own values stay";

        const std::string text = sidecar_text(f);
        Exiv2::XmpData xmp;
        {
            // Exiv2's XMP parser relies on shared state, so decoding needs the mutex. The inner
            // block releases it before the checks, which read only the local packet.
            std::lock_guard lock(xmp_mutex());
            ASSERT_EQ(Exiv2::XmpParser::decode(xmp, text), 0);
        }
        // operator[] adds an empty entry when the key is missing. That suits properties that must
        // exist; the label and pick label go through findKey because their absence is a valid
        // result.
        EXPECT_EQ(xmp["Xmp.xmp.Rating"].toString(), std::to_string(c.rating));
        auto label = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Label"));
        EXPECT_EQ(label == xmp.end() ? std::string() : label->toString(), c.label);

        // Leaves are bare names such as "Rejects"; the hierarchical form checked below puts
        // "Culling|" in front of each, in the same order.
        std::vector<std::string> leaves = {std::string(category_mark(c.category).keyword), "Group G003"};
        leaves.insert(leaves.end(), c.extra_leaves.begin(), c.extra_leaves.end());
        const Exiv2::Xmpdatum& subject = xmp["Xmp.dc.subject"];
        std::vector<std::string> read_leaves, read_paths;
        // This list is read to its end before the next operator[], which may insert an entry and
        // so invalidate the reference.
        for (long i = 0; i < subject.count(); ++i) read_leaves.push_back(subject.toString(i));
        EXPECT_EQ(read_leaves, leaves);
        const Exiv2::Xmpdatum& hierarchy = xmp["Xmp.lr.hierarchicalSubject"];
        for (long i = 0; i < hierarchy.count(); ++i) read_paths.push_back(hierarchy.toString(i));
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same
        // counter.
        ASSERT_EQ(read_paths.size(), leaves.size());
        for (std::size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(read_paths[i], "Culling|" + leaves[i]);

        auto pick = xmp.findKey(Exiv2::XmpKey("Xmp.digiKam.PickLabel"));
        if (c.pick_label) {
            ASSERT_NE(pick, xmp.end());
            EXPECT_EQ(pick->toLong(), *c.pick_label);
            // The key lookup goes by prefix, so the raw text is searched as well to pin the
            // namespace that the prefix is bound to.
            EXPECT_NE(text.find("digiKam=\"http://www.digikam.org/ns/1.0/\""), std::string::npos) << text;
        } else {
            EXPECT_EQ(pick, xmp.end());
        }
        // Round trip: the program's own reader must rebuild equal fields from the text it wrote,
        // including an absent pick label.
        EXPECT_EQ(read_sidecar_text(text), f);
    }
}

// Whatever the category, part and verdict, the packet says one thing: a
// reject is rated -1, a pick is never rated as rejected nor keeps the red
// of the program's reject, and no photo is both.
TEST(CullingMarks, NoVerdictGivesAPacketThatContradictsItself) {
    // Each category is tried with 3 roles, 3 flags, 6 star counts and 3 labels, 162 combinations.
    const PickRole roles[] = {PickRole::none, PickRole::reviewer_pick, PickRole::overruled_ai_pick};
    const std::string_view labels[] = {"", "Red", "Blue"};
    for (const CategoryMark& mark : CATEGORY_MARKS) {
        for (PickRole role : roles) {
            // 0 is no verdict, 1 picked, 2 rejected, so the two flags are never set together.
            for (int flag = 0; flag < 3; ++flag) {
                for (int stars = 0; stars <= 5; ++stars) {
                    for (std::string_view label : labels) {
                        const ReviewerMarks marks{stars, label, flag == 1, flag == 2};
                        SCOPED_TRACE(std::string(mark.category) + " role " + std::to_string(static_cast<int>(role)) +
                                     " flag " + std::to_string(flag) + " stars " + std::to_string(stars) +
                                     " label " + std::string(label));
                        const XmpFields f = culling_fields(photo(mark.category), role, &marks);
                        const bool picked_keyword =
                            std::find(f.keywords.begin(), f.keywords.end(), "Culling|Picked") != f.keywords.end();
                        EXPECT_EQ(picked_keyword, marks.picked);
                        if (marks.rejected) {
                            EXPECT_EQ(f.rating, -1);
                            EXPECT_EQ(f.pick_label, 1);
                        } else if (marks.picked) {
                            // Without stars the exact rating depends on category and role: a
                            // picked Rejects photo gets 0, or 5 as reviewer's pick. Only the lower
                            // bound holds for all.
                            EXPECT_GE(f.rating, 0);
                            EXPECT_EQ(f.pick_label, 3);
                            if (stars > 0) {
                                EXPECT_EQ(f.rating, stars);
                            }
                            // Red is dropped only when nothing else sets the colour: a given label
                            // wins, and the reviewer_pick role makes it Green.
                            if (label.empty() && mark.category == category::REJECTS && role != PickRole::reviewer_pick) {
                                EXPECT_EQ(f.label, "");
                            }
                        } else {
                            EXPECT_FALSE(f.pick_label);
                        }
                        // Outside the branches because a given label wins under every verdict,
                        // even on a rejected photo.
                        if (!label.empty()) {
                            EXPECT_EQ(f.label, label);
                        }
                    }
                }
            }
        }
    }
}

// The reviewer_pick role is separate from the picked mark: it gives five green stars but no pick
// label. The property must be left out entirely, not written as zero.
TEST(CullingMarks, NoMarksWriteNoPickLabel) {
    const XmpFields f = culling_fields(photo(category::TOP_PICKS), PickRole::reviewer_pick, nullptr);
    EXPECT_FALSE(f.pick_label);
    EXPECT_EQ(sidecar_text(f).find("PickLabel"), std::string::npos);
}

}  // namespace
}  // namespace cull::metadata
