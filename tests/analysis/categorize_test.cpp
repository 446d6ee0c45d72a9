/*
 * Feeds hand-made photo records to categorize_results and guess_stack_type and checks the labels
 * that come out, with no image decoded. The helpers build records with chosen scores and group
 * ids, and check() compares the texts written into them. The tables place scores on both sides of
 * each limit, for bursts, stacks and photos without a group. categorize_results changes the
 * records in place and keeps their order, which is why results can be compared by index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/categorize.h"
#include "analysis/vocabulary.h"

namespace cull::analysis {
namespace {

const std::string TOP = std::string(category::TOP_PICKS);
const std::string ALT = std::string(category::ALTERNATES);
// Stored as the reason of each scored record. The best frame of a group and a standalone photo
// must carry it into why_selected, so the expected texts are built from it.
constexpr const char* TECH = "good sharpness, low noise";

// Category, recommendation and why_selected start out empty, so whatever the tests find there was
// written by categorize_results. An empty `gid` makes a standalone photo. The values are given by
// position and must follow the field order of PhotoResult.
PhotoResult scored(const std::string& name, double overall, const std::string& gid = "",
                   double exposure = 60, double sharpness = 50) {
    return PhotoResult{"/shoot/" + name, name, ".jpg", 6000, 4000,
                       Score::measured(sharpness), Score::measured(exposure),
                       Score::measured(40), Score::measured(70), Score::measured(overall),
                       "", gid, "", "", "", TECH};
}

// The texts are already filled in, as they are for a photo that could not be decoded;
// categorize_results has to leave them alone and add the confidence.
PhotoResult undecodable(const std::string& name) {
    return PhotoResult{"/shoot/" + name, name, ".nef", 0, 0, Score::undecodable(),
                       Score::undecodable(), Score::undecodable(), Score::undecodable(),
                       Score::undecodable(), "", "", "Review", "Review manually",
                       "Preview could not be decoded. Manual review required.",
                       "RAW support requires LibRaw or this file could not be decoded"};
}

struct Expect {
    std::string category, recommendation, why, reason, confidence;
};

void check(const PhotoResult& r, const Expect& e) {
    EXPECT_EQ(r.category, e.category) << r.file_name;
    EXPECT_EQ(r.recommendation, e.recommendation) << r.file_name;
    EXPECT_EQ(r.why_selected, e.why) << r.file_name;
    EXPECT_EQ(r.reason, e.reason) << r.file_name;
    // An empty expected confidence means it is not compared. The alternate row uses this, as it is
    // shared by cases with different scores.
    if (!e.confidence.empty()) {
        EXPECT_EQ(r.confidence, e.confidence) << r.file_name;
    }
}

TEST(Categorize, BurstRows) {
    const Expect best{TOP, "Best of burst", std::string("Best technical candidate in group G001; ") + TECH,
                      "Best frame in group G001", "High"};
    const Expect weak_best{"Review", "Best of weak burst",
                           "Best candidate in group G001, but confidence is limited",
                           "Best frame in group G001, but needs review", "Medium"};
    const Expect alternate{ALT, "Alternate", "Second-best candidate in group G001; useful backup",
                           "Second-best frame in group G001", ""};
    const Expect similar{"Burst Groups", "Grouped similar frame",
                         "Similar to top pick in group G001; keep available for manual comparison",
                         "Similar to top pick in group G001", ""};
    const Expect weak{"Rejects", "Weak duplicate", "Weaker candidate in group G001",
                      "Weaker frame in group G001", "Low"};
    struct Case {
        const char* name;
        std::vector<double> scores;
        std::vector<Expect> expected;
    };
    // The expected rows follow the rank within the group. A second frame at 56.0 is an alternate,
    // while 54.9 misses the limit of 55 and is only grouped. The third frame is still grouped at
    // 50.0 but a weak duplicate at 47.9, below 48; the second at 47.0 is one too. Where the best
    // frame scores 70.0, its row is repeated with a confidence of "Very High".
    const Case cases[] = {
        {"pair 63 / 57", {63.0, 57.0}, {best, alternate}},
        {"weak best, second still alternate", {57.9, 56.0}, {weak_best, alternate}},
        {"second below 55 falls to the group", {70.0, 54.9, 50.0},
         {{best.category, best.recommendation, best.why, best.reason, "Very High"}, similar, similar}},
        {"third below 48 is a weak duplicate", {70.0, 54.9, 47.9},
         {{best.category, best.recommendation, best.why, best.reason, "Very High"}, similar, weak}},
        {"second below 48", {60.0, 47.0}, {best, weak}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PhotoResult> results;
        for (std::size_t i = 0; i < c.scores.size(); ++i)
            results.push_back(scored("f" + std::to_string(i) + ".jpg", c.scores[i], "G001"));
        // This profile never makes stacks, so the groups of three are judged by the burst rules
        // too.
        categorize_results(results, "Birding - Wildlife");
        for (std::size_t i = 0; i < results.size(); ++i) check(results[i], c.expected[i]);
    }
}

TEST(Categorize, RanksByStoredScoreStableForTies) {
    // Sorted by score regardless of list order; an exact tie goes to the
    // photo found first.
    std::vector<PhotoResult> results = {scored("a.jpg", 50.0, "G001"), scored("b.jpg", 66.0, "G001"),
                                        scored("c.jpg", 66.0, "G001")};
    categorize_results(results, "Auto Detect");
    EXPECT_EQ(results[0].recommendation, "Grouped similar frame");
    EXPECT_EQ(results[1].recommendation, "Best of burst");
    EXPECT_EQ(results[2].recommendation, "Alternate");
}

TEST(Categorize, StackRows) {
    // "Astrophotography" makes every group of three or more a stack.
    std::vector<PhotoResult> results = {scored("a.jpg", 30.0, "G001"), scored("b.jpg", 44.0, "G001"),
                                        scored("c.jpg", 41.9, "G001"), scored("d.jpg", 42.0, "G001")};
    categorize_results(results, "Astrophotography");
    // The number in this text is the size of the group, here four, not the number of frames that
    // count as members.
    const std::string member_reason = "4 similar files; possible focus, HDR, pano, or astro stack";
    const Expect member{"Stack Groups", "Stack member",
                        "Similar composition in stack group G001; may be useful for stacking or blending",
                        member_reason, "Low"};
    // A score of 44.0 is enough here because the best frame is chosen by rank; a standalone photo
    // at 44.9 would be a reject. The confidence still follows the score and stays low.
    check(results[1], {TOP, "Best stack frame",
                       std::string("Highest confidence in stack group G001; ") + TECH,
                       "Best frame in stack group G001", "Low"});
    check(results[3], member);
    check(results[2], {"Review", "Review stack frame", "Possible stack frame but low confidence",
                       "Possible stack frame but weak score", "Very Low"});
    check(results[0], {"Review", "Review stack frame", "Possible stack frame but low confidence",
                       "Possible stack frame but weak score", "Very Low"});

    // The best frame of a stack is the top pick whatever its score.
    std::vector<PhotoResult> weak = {scored("a.jpg", 30.0, "G001"), scored("b.jpg", 20.0, "G001"),
                                     scored("c.jpg", 10.0, "G001")};
    categorize_results(weak, "Astrophotography");
    EXPECT_EQ(weak[0].recommendation, "Best stack frame");
    EXPECT_EQ(weak[0].category, TOP);
    EXPECT_EQ(weak[0].confidence, "Very Low");
    EXPECT_EQ(weak[1].recommendation, "Review stack frame");
}

TEST(GuessStackType, ProfileRules) {
    struct Case {
        const char* name;
        std::string_view profile;
        std::vector<double> exposures;
        std::vector<double> sharpness;
        std::string_view type;
    };
    const auto S = group_type::STACK, B = group_type::BURST;
    // A spread is the highest value minus the lowest. Under "Auto Detect" a sharpness spread of
    // 52.5 - 40 = 12.5 makes a stack of four photos but not of five, whereas an exposure spread of
    // 62.5 - 40 = 22.5 still does so for ten. The two landscape rows near 18 differ only by binary
    // rounding: 70.1 - 52.1 comes out just under 18, so the limit must be applied to the unrounded
    // difference.
    const Case cases[] = {
        {"pairs are bursts", "Astrophotography", {0, 100}, {0, 100}, B},
        {"astro stacks any three", "Astrophotography", {50, 50, 50}, {50, 50, 50}, S},
        {"auto: focus spread in 4", "Auto Detect", {50, 55, 60, 52}, {40, 52.5, 45, 41}, S},
        {"auto: focus spread in 3", "Auto Detect", {50, 50, 50}, {40, 52, 45}, S},
        {"auto: focus spread just short", "Auto Detect", {50, 50, 50}, {40, 51.9, 45}, B},
        {"auto: same spreads in 5", "Auto Detect", {50, 55, 60, 52, 51}, {40, 52.5, 45, 41, 41}, B},
        {"auto: exposure spread in 10", "Auto Detect",
         {40, 62.5, 50, 50, 50, 50, 50, 50, 50, 50}, std::vector<double>(10, 50), S},
        {"auto: exposure spread in 3", "Auto Detect", {40, 62.5, 50}, {50, 50, 50}, S},
        {"auto: exposure 21.9", "Auto Detect", {40, 61.9, 50, 50, 50}, std::vector<double>(5, 50), B},
        {"landscape: 52.1 to 70.1 is a hair short", "Landscape", {52.1, 70.1, 60}, {50, 50, 50}, B},
        {"landscape: 62.3 to 80.3 is 18", "Landscape", {62.3, 80.3, 70}, {50, 50, 50}, S},
        {"velmor like landscape", "Velmor - Landscape / Astro", {62.3, 80.3, 70}, {50, 50, 50}, S},
        {"landscape: sharpness 10", "Landscape", {60, 60, 60, 60, 60}, {40, 50, 45, 45, 45}, S},
        {"landscape: sharpness 9.9", "Landscape", {60, 60, 60}, {40, 49.9, 45}, B},
        {"birding never stacks", "Birding - Wildlife", {0, 100, 50}, {0, 100, 50}, B},
        {"street never stacks", "Street / Travel", {0, 100, 50}, {0, 100, 50}, B},
        {"family never stacks", "Family / Event", {0, 100, 50}, {0, 100, 50}, B},
        {"unknown profile never stacks", "Other", {0, 100, 50}, {0, 100, 50}, B},
    };
    for (const auto& c : cases) {
        std::vector<PhotoResult> records;
        // The overall score is 50 throughout, so only the spreads, the group size and the profile
        // can decide the type.
        for (std::size_t i = 0; i < c.exposures.size(); ++i)
            records.push_back(scored(std::to_string(i), 50, "G001", c.exposures[i], c.sharpness[i]));
        std::vector<const PhotoResult*> group;
        // The pointers are collected in a second loop, once `records` is complete: a push_back
        // that makes the vector grow would leave earlier pointers dangling.
        for (const auto& r : records) group.push_back(&r);
        EXPECT_EQ(guess_stack_type(group, c.profile), c.type) << c.name;
    }
}

TEST(Categorize, StandaloneRowsKeepTheTechnicalReason) {
    struct Case { double score; std::string category, recommendation, lead, confidence; };
    // The rows sit on both sides of the limits 68, 58 and 45. Confidence changes at other scores
    // than the category: 67.9 and 58.0 are both alternates, yet one is "High" and the other
    // "Medium".
    const Case cases[] = {
        {68.0, TOP, "Top pick", "Strong standalone technical candidate; ", "Very High"},
        {67.9, ALT, "Alternate", "Good standalone technical candidate; ", "High"},
        {58.0, ALT, "Alternate", "Good standalone technical candidate; ", "Medium"},
        {57.9, "Review", "Review", "Usable but uncertain; ", "Medium"},
        {45.0, "Review", "Review", "Usable but uncertain; ", "Low"},
        {44.9, "Rejects", "Reject", "Low confidence; ", "Low"},
        {0.0, "Rejects", "Reject", "Low confidence; ", "Very Low"},
    };
    for (const auto& c : cases) {
        std::vector<PhotoResult> results = {scored("solo.jpg", c.score)};
        categorize_results(results, "Auto Detect");
        // The technical text must appear twice: after the lead in why_selected, and unchanged as
        // the reason. In a group, the reason is replaced by a text about the group instead.
        check(results[0], {c.category, c.recommendation, c.lead + TECH, TECH, c.confidence});
    }
}

TEST(Categorize, MixedListKeepsOrderAndUndecodableTexts) {
    // Standalone, grouped and undecodable photos are mixed to show that each is judged by its own
    // rules. In G001 the later photo wins with 60.0, and 50.0 is too low for an alternate; in G002
    // the second frame at 58.5 is good enough.
    std::vector<PhotoResult> results = {
        scored("solo1.jpg", 70.0),         scored("g1a.jpg", 50.0, "G001"),
        scored("g1b.jpg", 60.0, "G001"),   undecodable("bad.nef"),
        scored("g2a.jpg", 59.0, "G002"),   scored("g2b.jpg", 58.5, "G002"),
    };
    categorize_results(results, "Auto Detect");
    EXPECT_EQ(results[0].recommendation, "Top pick");
    EXPECT_EQ(results[1].recommendation, "Grouped similar frame");
    EXPECT_EQ(results[2].recommendation, "Best of burst");
    check(results[3], {"Review", "Review manually",
                       "Preview could not be decoded. Manual review required.",
                       "RAW support requires LibRaw or this file could not be decoded", "Very Low"});
    // The undecodable photo gets a confidence, but its score must stay as it was.
    EXPECT_EQ(results[3].overall_score.text(), "0");
    EXPECT_EQ(results[4].reason, "Best frame in group G002");
    EXPECT_EQ(results[5].reason, "Second-best frame in group G002");
    EXPECT_EQ(results[5].category, ALT);
}

}  // namespace
}  // namespace cull::analysis
