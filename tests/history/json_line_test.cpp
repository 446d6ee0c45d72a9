// The JSON line is fixed to the byte; reading it back goes through nlohmann.
#include "history/json_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "history/learning_event.h"
#include "history_env.h"

namespace cull::history {
namespace {

using analysis::Score;

// Pairs a measured photo with an undecodable one, so that one line holds both number forms: reals
// such as 100.0 and 0.0 for the AI's pick, and plain integer zeros for the user's.
LearningEvent sample_event() {
    FeatureScores ai{json_safe(Score::measured(100.0)), json_safe(Score::measured(0.0)),
                     json_safe(Score::measured(57.95)), json_safe(Score::measured(8.1))};
    FeatureScores user{json_safe(Score::undecodable()), json_safe(Score::undecodable()),
                       json_safe(Score::undecodable()), json_safe(Score::undecodable())};
    return {"2025-03-01T14:05:09", "choose_this_instead", "Landscape", "/home/u/Photos", "G003",
            "IMG_1.jpg", "IMG_2.nef", json_safe(Score::measured(62.34)), json_safe(Score::undecodable()),
            "High", "Very Low", ai, user};
}

TEST(JsonLine, WritesEveryMemberInOrderWithFixedSeparators) {
    // Compared as text because parsing would hide member order, spacing and the difference between
    // 0 and 0.0. The closing line feed belongs to the encoded line, so an appender can write the
    // text as it is.
    EncodedLine line = json_line(sample_event());
    ASSERT_TRUE(line.ok()) << line.error;
    EXPECT_EQ(line.text,
              "{\"timestamp\": \"2025-03-01T14:05:09\", \"action\": \"choose_this_instead\", "
              "\"profile\": \"Landscape\", \"folder\": \"/home/u/Photos\", \"group_id\": \"G003\", "
              "\"ai_pick\": \"IMG_1.jpg\", \"user_pick\": \"IMG_2.nef\", \"ai_score\": 62.3, \"user_score\": 0, "
              "\"ai_confidence\": \"High\", \"user_confidence\": \"Very Low\", "
              "\"ai_features\": {\"sharpness\": 100.0, \"exposure\": 0.0, \"contrast\": 58.0, \"noise\": 8.1}, "
              "\"user_features\": {\"sharpness\": 0, \"exposure\": 0, \"contrast\": 0, \"noise\": 0}}\n");
}

TEST(JsonLine, ReadsBackToTheSameValuesAndKinds) {
    LearningEvent event = sample_event();
    // Holds a backslash, quotes and a tab, which need escapes, next to a slash and a star, which
    // go through raw.
    event.folder = "C:\\Photos\\\"Trip\", 2025/★\t";
    EncodedLine line = json_line(event);
    ASSERT_TRUE(line.ok()) << line.error;
    nlohmann::json back = nlohmann::json::parse(line.text);
    EXPECT_EQ(back["folder"], event.folder);
    EXPECT_TRUE(back["ai_score"].is_number_float());
    // The line carries 62.3 for an input of 62.34, so this equality also requires value() to
    // return the rounded score.
    EXPECT_EQ(back["ai_score"].get<double>(), Score::measured(62.34).value());
    // The parser chooses the kind from the spelling: 0 becomes an integer and 0.0 a float. That
    // spelling is all that keeps an undecodable photo apart from a measured zero.
    EXPECT_TRUE(back["user_score"].is_number_integer());
    EXPECT_TRUE(back["ai_features"]["exposure"].is_number_float());
    EXPECT_TRUE(back["user_features"]["exposure"].is_number_integer());
    std::vector<std::string> keys;
    for (const auto& [key, value] : back.items()) keys.push_back(key);
    // Counts top-level members; the four scores inside each feature object are not included.
    EXPECT_EQ(keys.size(), 13u);
}

TEST(JsonLine, EscapesOnlyQuotesBackslashesAndControls) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"C:\\Photos", "\"C:\\\\Photos\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        {"\x1b", "\"\\u001b\""},
        {"a/b", "\"a/b\""},
        {"\x7f", "\"\x7f\""},
        {"\u2605\u2605 Top, Bäume 日本", "\"\u2605\u2605 Top, Bäume 日本\""},
        {" spaced ", "\" spaced \""},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(JsonLine, RefusesTextsWithoutUtf8FormAndNonFiniteNumbers) {
    LearningEvent bad_name = sample_event();
    // 0xE9 opens a three-byte UTF-8 sequence, but the letter t follows instead of a continuation
    // byte, so the name has no valid reading.
    bad_name.user_pick = "IMG_\xe9t\xe9.jpg";  // Latin-1 bytes from an old disk
    EncodedLine line = json_line(bad_name);
    EXPECT_FALSE(line.ok());
    // The text stays empty on failure, so no partial line can reach the history.
    EXPECT_TRUE(line.text.empty());
    EXPECT_NE(line.error.find("user_pick"), std::string::npos);

    LearningEvent nan_score = sample_event();
    // json_safe lets the NaN through; the refusal comes from json_line, because JSON has no
    // spelling for it.
    nan_score.ai_features.noise = json_safe(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(json_line(nan_score).ok());
}

}  // namespace
}  // namespace cull::history
