/*
 * Tests the small values a photo's record is built from: confidence labels, clamped and rounded
 * scores, number and CSV text, and category ranks. Most are tables whose inputs sit at the edges
 * where the result changes. A score carries its number together with whether it was measured, and
 * both show in its text.
 */
#include <gtest/gtest.h>

#include "base/number_text.h"
#include "analysis/score.h"
#include "analysis/vocabulary.h"

namespace cull::analysis {
namespace {

TEST(Confidence, BandsIncludeTheirLowerBound) {
    struct Case { double score; std::string_view label; };
    // The lower bounds are 68, 60, 52 and 42; the value 0.1 below each falls into the next band
    // down.
    const Case cases[] = {
        {68, confidence::VERY_HIGH}, {100, confidence::VERY_HIGH}, {67.9, confidence::HIGH},
        {60, confidence::HIGH},      {59.9, confidence::MEDIUM},  {52, confidence::MEDIUM},
        {51.9, confidence::LOW},     {42, confidence::LOW},       {41.9, confidence::VERY_LOW},
        {0, confidence::VERY_LOW},
    };
    for (const auto& c : cases) EXPECT_EQ(confidence_from_score(c.score), c.label) << c.score;
}

TEST(Clamp, DefaultsToTheScoreRange) {
    EXPECT_EQ(clamp(-3.5), 0.0);
    EXPECT_EQ(clamp(104.2), 100.0);
    EXPECT_EQ(clamp(37.25), 37.25);
}

TEST(Score, RoundsTheExactBinaryValueTiesToEven) {
    struct Case { double raw; double stored; const char* text; };
    // 62.25 and 62.75 are exact in binary, so they are true ties and go to the even digit: 62.2
    // and 62.8. 57.95 is held slightly above its decimal form and rounds up.
    const Case cases[] = {
        {62.34, 62.3, "62.3"}, {62.25, 62.2, "62.2"}, {62.75, 62.8, "62.8"},
        {57.95, 58.0, "58.0"}, {49.96, 50.0, "50.0"}, {100.0, 100.0, "100.0"},
        {0.0, 0.0, "0.0"},     {0.04, 0.0, "0.0"},    {99.95, 100.0, "100.0"},
    };
    for (const auto& c : cases) {
        Score s = Score::measured(c.raw);
        EXPECT_EQ(s.value(), c.stored) << c.raw;
        EXPECT_EQ(s.text(), c.text) << c.raw;
        EXPECT_TRUE(s.is_measured());
    }
}

TEST(Score, UndecodableZeroPrintsAsWholeNumber) {
    Score z = Score::undecodable();
    EXPECT_EQ(z.text(), "0");
    EXPECT_FALSE(z.is_measured());
    EXPECT_EQ(z.value(), 0.0);
    EXPECT_NE(z, Score::measured(0.0));
}

TEST(NumberText, ShortestRoundTripWithADecimal) {
    EXPECT_EQ(base::real_text(62.3), "62.3");
    EXPECT_EQ(base::real_text(100.0), "100.0");
    EXPECT_EQ(base::real_text(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(base::real_text(-1.5), "-1.5");
}

TEST(NumberText, CsvQuotesOnlyWhenNeeded) {
    struct Case { std::string in, out; };
    // A comma, quote, line feed or carriage return brings quotes, and inner quotes are doubled.
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"cr\r", "\"cr\r\""},
        {"\u2605\u2605 semi;colon 'single'", "\u2605\u2605 semi;colon 'single'"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base::csv_field(c.in), c.out) << c.in;
    EXPECT_EQ(base::csv_row({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

TEST(Vocabulary, CategoryRanksWithUnknownLast) {
    EXPECT_EQ(category_rank("\u2605\u2605\u2605\u2605\u2605 Top Picks"), 0);
    EXPECT_EQ(category_rank("Stack Groups"), 2);
    EXPECT_EQ(category_rank("Burst Groups"), 3);
    EXPECT_EQ(category_rank("Rejects"), 5);
    // The stars are part of the name; without them the label is unknown and ranks 9.
    EXPECT_EQ(category_rank("Top Picks"), 9);
    EXPECT_EQ(category_rank(""), 9);
    EXPECT_EQ(PROFILES.front(), "Auto Detect");
    EXPECT_EQ(PROFILES.back(), "Astrophotography");
}

}  // namespace
}  // namespace cull::analysis
