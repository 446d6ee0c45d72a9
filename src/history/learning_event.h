#pragma once
// One review decision of the learning history, and how it is built from the
// photo records of a decision.
//
// Numbers keep the form the photo record gives them: a measured score is a
// 64-bit real (written "62.3", "0.0"), an undecodable photo's score the whole
// number 0 (written "0"). `json_safe` is the one conversion of record values
// into history numbers. Plain values and pure functions, any thread.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "analysis/photo_result.h"
#include "analysis/score.h"

namespace cull::history {

// The two decisions the window records.
inline constexpr std::string_view ACTION_ACCEPT_AI_PICK = "accept_ai_pick";
inline constexpr std::string_view ACTION_CHOOSE_THIS_INSTEAD = "choose_this_instead";

// A number of the history: a whole number or a 64-bit real. They print
// differently ("0" vs "0.0"), so the kind is kept.
using Number = std::variant<std::int64_t, double>;

// Integer types become whole numbers (unsigned 64-bit is left out: it may not fit).
template <std::integral T>
    requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)))
Number json_safe(T value) {
    return Number{std::in_place_type<std::int64_t>, static_cast<std::int64_t>(value)};
}

// Floating types become 64-bit reals.
template <std::floating_point T>
Number json_safe(T value) {
    return Number{std::in_place_type<double>, static_cast<double>(value)};
}

// A stored score: its real value when measured, the whole number 0 when the
// photo could not be decoded.
Number json_safe(const analysis::Score& score);

// Any other value (texts) goes in unchanged.
template <typename T>
    requires(!std::is_arithmetic_v<T> && !std::same_as<T, analysis::Score>)
const T& json_safe(const T& value) {
    return value;
}

// A photo's four technical scores, in member order.
struct FeatureScores {
    Number sharpness;
    Number exposure;
    Number contrast;
    Number noise;

    friend bool operator==(const FeatureScores&, const FeatureScores&) = default;
};

// One decision: 13 members, always all present, in the order of the JSON line.
struct LearningEvent {
    std::string timestamp;  // local time, "2025-03-01T14:05:09"
    std::string action;     // ACTION_ACCEPT_AI_PICK or ACTION_CHOOSE_THIS_INSTEAD
    std::string profile;    // the profile drop-down's text at the decision
    std::string folder;     // the folder field's text, unchanged (spaces kept)
    std::string group_id;   // the AI pick's group, else the user's pick's, else ""
    std::string ai_pick;    // file names
    std::string user_pick;
    Number ai_score;  // overall scores
    Number user_score;
    std::string ai_confidence;
    std::string user_confidence;
    FeatureScores ai_features;
    FeatureScores user_features;

    friend bool operator==(const LearningEvent&, const LearningEvent&) = default;
};

// The technical scores of a photo record.
FeatureScores safe_feature_dict(const analysis::PhotoResult& photo);

// Local date and time to whole seconds, no zone: "2025-03-01T14:05:09". The
// fraction of the second is dropped, never rounded up.
std::string local_timestamp(std::chrono::system_clock::time_point when);

// The record of a decision. The caller supplies what it reads at that moment:
// the clock, the profile drop-down's text and the folder field's text. For
// "accept_ai_pick" the window passes the AI pick as both photos.
LearningEvent make_learning_event(std::string_view action, const analysis::PhotoResult& ai_pick,
                                  const analysis::PhotoResult& user_pick,
                                  std::chrono::system_clock::time_point when, std::string_view profile,
                                  std::string_view folder);

}  // namespace cull::history
