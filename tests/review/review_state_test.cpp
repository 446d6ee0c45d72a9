// Where the review goes next, without a window: photo steps within a group,
// group steps over table rows, and the next group not yet reviewed.
#include <gtest/gtest.h>

#include "review/review_state.h"

namespace cull::test {
namespace {

using review::PhotoRef;

PhotoRef member(const std::string& name) {
    auto r = std::make_shared<analysis::PhotoResult>();
    r->file_path = "/shoot/" + name;
    r->file_name = name;
    return r;
}

TEST(ReviewState, StepPhoto) {
    const std::vector<PhotoRef> items = {member("a"), member("b"), member("c")};
    struct Case {
        const char* current;  // nullptr: no photo on show
        int step;
        int expected;  // -1: nothing
    };
    const Case cases[] = {
        {"a", 1, 1},  {"b", 1, 2},  {"c", 1, -1},   // past the last: nothing
        {"b", -1, 0}, {"a", -1, -1},                // before the first: nothing
        {"lone", 1, 0}, {"lone", -1, 2},            // a photo of no member: first / last
        {nullptr, 1, 0}, {nullptr, -1, 2},
    };
    for (const Case& c : cases) {
        const PhotoRef current = c.current ? member(c.current) : nullptr;  // matched by path
        const auto got = review::step_photo(items, current, c.step);
        EXPECT_EQ(got.value_or(-1), c.expected) << (c.current ? c.current : "none") << " " << c.step;
    }
    EXPECT_FALSE(review::step_photo({}, member("a"), 1).has_value());
}

TEST(ReviewState, ComparePartnerAndSteps) {
    const std::vector<PhotoRef> items = {member("a"), member("b"), member("c"), member("d")};
    // The AI pick, or the next frame when the AI pick is on the left.
    EXPECT_EQ(review::compare_partner(items, member("c")).value_or(-1), 0);
    EXPECT_EQ(review::compare_partner(items, member("a")).value_or(-1), 1);
    EXPECT_FALSE(review::compare_partner(items, member("lone")).has_value());
    EXPECT_FALSE(review::compare_partner({member("a")}, member("a")).has_value());

    struct Case {
        const char* left;
        const char* right;
        int step;
        int expected;  // -1: nothing, the frame stays
    };
    const Case cases[] = {
        {"c", "a", 1, 1}, {"c", "b", 1, 3},    // over the left frame
        {"c", "d", 1, -1},                     // past the end
        {"c", "d", -1, 1}, {"b", "c", -1, 0},  // back over the left frame
        {"a", "b", -1, -1},                    // the left frame is first: nothing before
        {"a", "lone", 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(review::step_compare(items, member(c.left), member(c.right), c.step).value_or(-1), c.expected)
            << c.left << " " << c.right << " " << c.step;
}

TEST(ReviewState, StepGroupRow) {
    // The photo view: a group owns several rows, some not next to each other,
    // and photos in no group have rows too.
    const std::vector<std::string> photo_rows = {"", "G001", "G001", "G002", "", "G001", "G003"};
    const std::vector<std::string> group_rows = {"G001", "G002", "G003"};
    struct Case {
        const std::vector<std::string>* rows;
        int anchor;
        const char* current;
        int step;
        int expected;
    };
    const Case cases[] = {
        {&group_rows, 0, "G001", 1, 1},
        {&group_rows, 1, "G002", -1, 0},
        {&group_rows, 2, "G003", 1, -1},   // at the end
        {&group_rows, 0, "G001", -1, -1},  // at the start
        {&group_rows, -1, "G001", 1, 1},   // no row current: from the top, skipping the open group
        {&group_rows, -1, "", -1, 0},      // no row current, either way: the top
        {&photo_rows, 1, "G001", 1, 3},    // skips the group's own next row
        {&photo_rows, 3, "G002", 1, 5},    // skips a photo in no group
        {&photo_rows, 5, "G001", -1, 3},
        {&photo_rows, 3, "G002", -1, 2},
        {&photo_rows, 6, "G003", 1, -1},
        {&photo_rows, 0, "", 1, 1},        // from a lone photo's row
    };
    for (const Case& c : cases) {
        const auto got = review::step_group_row(*c.rows, c.anchor, c.current, c.step);
        EXPECT_EQ(got.value_or(-1), c.expected) << c.anchor << " " << c.current << " " << c.step;
    }
}

TEST(ReviewState, NextUnreviewedRowWrapsRound) {
    const std::vector<std::string> rows = {"G001", "G002", "G003", "G004"};
    const std::vector<std::string> photo_rows = {"", "G001", "G002", "G001", "G003"};
    struct Case {
        const std::vector<std::string>* rows;
        int anchor;
        const char* current;
        std::set<std::string> reviewed;
        int expected;
    };
    const Case cases[] = {
        {&rows, 0, "G001", {}, 1},
        {&rows, 1, "G002", {"G003"}, 3},
        {&rows, 2, "G003", {"G004"}, 0},                        // wraps round
        {&rows, 3, "G004", {"G001", "G002", "G003"}, -1},       // only the open one is left
        {&rows, 1, "G002", {"G001", "G002", "G003", "G004"}, -1},
        {&rows, -1, "", {"G001"}, 1},                           // no row current: from the top
        {&photo_rows, 1, "G001", {"G002"}, 4},                  // skips the open group's other row
        {&photo_rows, 4, "G003", {}, 1},                        // wraps past a lone photo
    };
    for (const Case& c : cases) {
        const auto got = review::next_unreviewed_row(*c.rows, c.anchor, c.current, c.reviewed);
        EXPECT_EQ(got.value_or(-1), c.expected) << c.anchor << " " << c.current;
    }
    EXPECT_FALSE(review::next_unreviewed_row({}, -1, "", {}).has_value());
}

TEST(ReviewState, AllRowsReviewed) {
    EXPECT_TRUE(review::all_rows_reviewed({"", "G001", "G001"}, {"G001"}));
    EXPECT_FALSE(review::all_rows_reviewed({"G001", "G002"}, {"G001"}));
    EXPECT_TRUE(review::all_rows_reviewed({}, {}));
}

}  // namespace
}  // namespace cull::test
