// Texts of the review panel: rank explanation, card captions, counters and
// the learning line.
#include "app/panel/review_text.h"

#include <array>
#include <utility>

#include <gtest/gtest.h>

namespace cull::app {
namespace {

using analysis::PhotoResult;
using analysis::Score;

// Checks the wording of the review panel by comparing strings, so a changed word, bullet,
// separator or line break fails here. photo() takes the four scores that the explanation lines are
// chosen from and fixes the rest of the record: name, confidence, category, recommendation and
// group. Rank, group size and badge flags go to the text functions as arguments and are not part
// of the record. A value-initialised PhotoResult plays the photo that could not be decoded. The
// tests share no state and need no order.
PhotoResult photo(double sharp, double exposure, double contrast, double noise) {
    PhotoResult r{};
    r.file_path = "/shoot/IMG_0003.jpg";
    r.file_name = "IMG_0003.jpg";
    r.sharpness = Score::measured(sharp);
    r.exposure_score = Score::measured(exposure);
    r.contrast_score = Score::measured(contrast);
    r.noise_score = Score::measured(noise);
    r.overall_score = Score::measured(60.0);
    r.confidence = "Very High";
    r.category = "Burst Groups";
    r.recommendation = "Best of burst";
    r.group_id = "G001";
    return r;
}

TEST(RankExplanation, APhotoInNoGroupHasNoRankOnlyItsScoresOrThatItDidNotDecode) {
    // Noise 40 is neither below 40 nor as high as 65, so it adds no line.
    PhotoResult decoded = photo(50.0, 65.0, 55.0, 40.0);
    decoded.group_id.clear();
    EXPECT_EQ(no_group_explanation(decoded),
              "Not in a group: no near-identical frame was found next to this photo\n"
              "\u2713 Good relative sharpness\n\u2713 Exposure appears recoverable\n"
              "\u2713 Strong contrast / definition");
    // An undecodable photo's zeros are no verdict on softness or noise.
    PhotoResult undecodable{};
    // The same kind of record given to rank_explanation() in WeakScoresAndLowRank does list the
    // weak lines; only the text for an ungrouped photo puts the decoding notice in their place.
    undecodable.file_name = "broken.cr2";
    EXPECT_EQ(no_group_explanation(undecodable),
              "Not in a group: no near-identical frame was found next to this photo\n"
              "\u2022 Could not be decoded, so it has no scores: check the file");
}

TEST(RankExplanation, NoScoreLineWhenEveryScoreSitsBetweenThresholds) {
    // Contrast 54.9 just misses the 55 that earns a tick. The others lie inside their gaps:
    // sharpness 45 between 39.9 and 50, exposure 50 between 44.9 and 65, noise 50 between 39.9 and
    // 65.
    EXPECT_EQ(rank_explanation(photo(45.0, 50.0, 54.9, 50.0), 2, 4),
              "Rank #2 of 4 in this group\n\u2713 Strong alternate candidate");
}

TEST(RankExplanation, ThresholdsIncludeTheirBound) {
    // The first three scores are exactly the values that earn their ticks, so turning a >= into a
    // > would drop a line.
    EXPECT_EQ(rank_explanation(photo(50.0, 65.0, 55.0, 40.0), 1, 3),
              "Rank #1 of 3 in this group\n"
              "\u2713 Best technical candidate in this group\n"
              "\u2713 Good relative sharpness\n"
              "\u2713 Exposure appears recoverable\n"
              "\u2713 Strong contrast / definition");
}

TEST(RankExplanation, WeakScoresAndLowRank) {
    // Four low scores give three bullets: contrast 10 loses its tick but has no weak wording of
    // its own.
    EXPECT_EQ(rank_explanation(photo(39.9, 44.9, 10.0, 39.9), 3, 4),
              "Rank #3 of 4 in this group\n"
              "\u2022 Lower-ranked, but available for manual review\n"
              "\u2022 Softer than ideal / possible motion blur\n"
              "\u2022 Exposure needs review\n"
              "\u2022 Higher noise");
    // An undecodable photo holds whole-number zeros: every weak line shows.
    PhotoResult dead{};
    dead.file_name = "broken.jpg";
    // The rank line does not look at the scores: first of one is still the best candidate, even
    // with every weak line below it.
    EXPECT_EQ(rank_explanation(dead, 1, 1),
              "Rank #1 of 1 in this group\n"
              "\u2713 Best technical candidate in this group\n"
              "\u2022 Softer than ideal / possible motion blur\n"
              "\u2022 Exposure needs review\n"
              "\u2022 Higher noise");
    // A high noise score means little noise, and 65 is the bound for saying so.
    EXPECT_NE(rank_explanation(photo(90, 90, 90, 65.0), 7, 10).find("\u2713 Lower visible noise"),
              std::string::npos);
}

TEST(WhyBox, WrapsTheExplanation) {
    EXPECT_EQ(why_box_text("Rank #1 of 3 in this group\n\u2713 Best technical candidate in this group"),
              "Why selected:\nRank #1 of 3 in this group\n"
              "\u2713 Best technical candidate in this group\n\n"
              "Technical scores are used internally, but rank and reason are shown here because "
              "they are easier to trust.");
}

TEST(CardCaption, BadgesThenRankCaption) {
    const PhotoResult p = photo(60, 60, 60, 60);
    EXPECT_EQ(card_caption(p, true, true, 1, 4),
              "AI PICK / SELECTED - IMG_0003.jpg\nRank #1 of 4\nVery High confidence\nBest of burst");
    // The compared length has to follow the badge text: "AI PICK - " is 10 characters, "SELECTED -
    // " is 11.
    EXPECT_EQ(card_caption(p, true, false, 1, 4).substr(0, 10), "AI PICK - ");
    EXPECT_EQ(card_caption(p, false, true, 3, 4).substr(0, 11), "SELECTED - ");
    EXPECT_EQ(card_caption(p, false, false, 2, 4),
              "IMG_0003.jpg\nRank #2 of 4\nVery High confidence\nBest of burst");
    // The reviewer's pick: its badge after the AI's, before the selection.
    const std::pair<std::array<bool, 3>, const char*> picks[] = {
        {{true, true, true}, "AI PICK / YOUR PICK / SELECTED - "},
        {{true, false, true}, "AI PICK / YOUR PICK - "},
        {{false, true, true}, "YOUR PICK / SELECTED - "},
        {{false, false, true}, "YOUR PICK - "},
    };
    // The flags run AI pick, selected, reviewer's pick, while the text puts the reviewer's pick in
    // the middle.
    for (const auto& [flags, badges] : picks)
        EXPECT_EQ(card_badges(flags[0], flags[1], flags[2]), badges) << badges;
}

TEST(PanelLines, HeaderPhotoLineAndFeedback) {
    const PhotoResult p = photo(60, 60, 60, 60);
    EXPECT_EQ(photo_line(p),
              "IMG_0003.jpg   |   Burst Groups   |   Best of burst   |   Very High confidence");
    EXPECT_EQ(group_header("G004", "Stack Group", 5, "a.jpg"),
              "G004 - Stack Group - 5 images | AI Pick: a.jpg");
    // The reviewer's pick is an optional last argument; without it, as above, its separator goes
    // too.
    EXPECT_EQ(group_header("G004", "Stack Group", 5, "a.jpg", "c.jpg"),
              "G004 - Stack Group - 5 images | AI Pick: a.jpg | Your pick: c.jpg");
    EXPECT_EQ(reviewing_text("G004", 5), "Reviewing G004: 5 images");
}

TEST(GroupCounter, CurrentReviewedRemaining) {
    // The index counts from zero and -1 means no current group, so adding one gives "Group 0".
    // Remaining is total less reviewed, 12 - 1 = 11, whatever the current position.
    EXPECT_EQ(group_counter_text(-1, 0, 0), "Group 0 of 0 | Reviewed 0 | Remaining 0");
    EXPECT_EQ(group_counter_text(0, 12, 0), "Group 1 of 12 | Reviewed 0 | Remaining 12");
    EXPECT_EQ(group_counter_text(0, 12, 1), "Group 1 of 12 | Reviewed 1 | Remaining 11");
}

TEST(LearningLine, Bands) {
    struct Case {
        long long total;
        const char* band;
    };
    // The bands are tested at their edges: 1 and 99, 100 and 499, then 500. Only the total picks
    // the band; the accepted and changed counts are just printed and need not add up to it.
    for (const Case& c : {Case{0, "Not trained yet."}, Case{1, "Collecting examples."},
                          Case{99, "Collecting examples."}, Case{100, "Early pattern data."},
                          Case{499, "Early pattern data."},
                          Case{500, "Enough data for future preference tuning."}}) {
        EXPECT_EQ(learning_line(c.total, 1, 2),
                  "Learning: " + std::to_string(c.total) +
                      " decisions recorded. Confidence: " + c.band + "  Accepted: 1  Changed: 2");
    }
}

TEST(GroupOrNone, EmptyIdReadsNoGroup) {
    EXPECT_EQ(group_or_none(""), "No group");
    EXPECT_EQ(group_or_none("G012"), "G012");
}

}  // namespace
}  // namespace cull::app
