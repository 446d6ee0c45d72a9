// Building a decision's record from photo records.
#include "history/learning_event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "history_env.h"

namespace cull::history {
namespace {

using analysis::Score;
using namespace std::chrono;

// A fixed instant for the tests that do not look at the timestamp.
const system_clock::time_point SOME_TIME = system_clock::time_point{};

// Integers of different widths all become 64-bit whole numbers, and floating-point values become
// doubles. A score follows its state: measured gives a real even at 0.0, undecodable gives the
// integer 0. This choice later decides between "0.0" and "0" in the files.
TEST(LearningEvent, JsonSafeKeepsWholeNumbersAndRealsApart) {
    EXPECT_EQ(json_safe(7), Number{std::int64_t{7}});
    EXPECT_EQ(json_safe(std::uint16_t{7}), Number{std::int64_t{7}});
    EXPECT_EQ(json_safe(2.5f), Number{2.5});
    EXPECT_EQ(json_safe(Score::measured(0.0)), Number{0.0});
    EXPECT_EQ(json_safe(Score::undecodable()), Number{std::int64_t{0}});
    EXPECT_EQ(json_safe(std::string("G001")), "G001");
}

// Accepting passes the same photo as both picks, so each pair of members must match. 71.25 is an
// exact tie and rounds to the even digit, 71.2. The four feature values are the fixture's
// defaults.
TEST(LearningEvent, AcceptRecordHasEqualMembers) {
    auto pick = test::measured_photo("IMG_0007.jpg", "G002", 71.25);
    LearningEvent e = make_learning_event(ACTION_ACCEPT_AI_PICK, pick, pick, SOME_TIME, "Landscape", "/p");
    EXPECT_EQ(e.action, "accept_ai_pick");
    EXPECT_EQ(e.ai_pick, e.user_pick);
    EXPECT_EQ(e.ai_score, e.user_score);
    EXPECT_EQ(e.ai_score, Number{71.2});
    EXPECT_EQ(e.ai_confidence, e.user_confidence);
    EXPECT_EQ(e.ai_features, e.user_features);
    EXPECT_EQ(e.ai_features, (FeatureScores{70.0, 60.0, 50.0, 40.0}));
}

// The AI pick's group wins whenever it is not empty, even if the user's pick names another: G001
// against G004 gives G001. The user's group counts when the AI's is empty, and two empty groups
// leave the id empty.
TEST(LearningEvent, GroupIdFallsBackToTheUsersPick) {
    struct Case {
        const char* ai_group;
        const char* user_group;
        const char* expected;
    };
    const Case cases[] = {
        {"G001", "G004", "G001"},
        {"", "G004", "G004"},
        {"G001", "", "G001"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        auto ai = test::measured_photo("a.jpg", c.ai_group, 60.0);
        auto user = test::measured_photo("b.jpg", c.user_group, 50.0);
        LearningEvent e = make_learning_event(ACTION_CHOOSE_THIS_INSTEAD, ai, user, SOME_TIME, "Auto Detect", "");
        EXPECT_EQ(e.group_id, c.expected) << c.ai_group << " / " << c.user_group;
    }
}

TEST(LearningEvent, UndecodablePhotoGivesWholeNumberZeros) {
    auto ai = test::measured_photo("a.jpg", "", 60.0, 0.0, 0.0, 0.0, 0.0);
    auto bad = test::undecodable_photo("broken.nef");
    LearningEvent e = make_learning_event(ACTION_CHOOSE_THIS_INSTEAD, ai, bad, SOME_TIME, "Auto Detect", "");
    // Spelled as a 64-bit integer because a plain 0.0 would select the real form, which is what
    // the AI's measured zeros must keep.
    const Number whole_zero{std::int64_t{0}};
    EXPECT_EQ(e.user_score, whole_zero);
    EXPECT_EQ(e.user_features, (FeatureScores{whole_zero, whole_zero, whole_zero, whole_zero}));
    EXPECT_EQ(e.user_confidence, "Very Low");
    // A measured zero stays a real.
    EXPECT_EQ(e.ai_features, (FeatureScores{0.0, 0.0, 0.0, 0.0}));
}

// Surrounding spaces stay in the record. Trimming belongs to the decision book, which treats such
// a spelling as the same folder when it looks a decision up.
TEST(LearningEvent, FolderAndProfileTextsAreKeptAsGiven) {
    auto pick = test::measured_photo("a.jpg", "", 60.0);
    LearningEvent e =
        make_learning_event(ACTION_ACCEPT_AI_PICK, pick, pick, SOME_TIME, "Velmor - Landscape / Astro", "  /p q  ");
    EXPECT_EQ(e.folder, "  /p q  ");
    EXPECT_EQ(e.profile, "Velmor - Landscape / Astro");
}

// The C library caches the time zone, so tzset has to follow each change of TZ. The call after the
// inner block matters as well: it brings UTC back for the final check.
TEST(LearningEvent, TimestampIsLocalTimeWithTheFractionDropped) {
    test::ScopedEnv tz("TZ", "UTC");
    ::tzset();
    // 2025-03-01T14:05:09.999 UTC
    auto when = sys_days{year{2025} / 3 / 1} + hours{14} + minutes{5} + seconds{9} + milliseconds{999};
    // Rounding to the nearest second would give 14:05:10 here.
    EXPECT_EQ(local_timestamp(when), "2025-03-01T14:05:09");
    {
        test::ScopedEnv east("TZ", "UTC-2");  // POSIX sign: two hours east
        ::tzset();
        // 14:05 UTC plus two hours.
        EXPECT_EQ(local_timestamp(when), "2025-03-01T16:05:09");
    }
    ::tzset();
    auto pick = test::measured_photo("a.jpg", "", 60.0);
    EXPECT_EQ(make_learning_event(ACTION_ACCEPT_AI_PICK, pick, pick, when, "Auto Detect", "/p").timestamp,
              "2025-03-01T14:05:09");
}

}  // namespace
}  // namespace cull::history
