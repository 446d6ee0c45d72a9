/*
 * Builds a learning record from two photo results, a point in time and the texts the caller
 * passes. Scores go through json_safe, which keeps a measured value apart from a missing one by
 * the type it stores, and the time becomes local text.
 */
#include "history/learning_event.h"

#include <ctime>

namespace cull::history {

Number json_safe(const analysis::Score& score) {
    if (score.is_measured()) return json_safe(score.value());
    // Stored as an integer, so it prints as 0, while a measured zero prints as 0.0.
    return json_safe(std::int64_t{0});
}

FeatureScores safe_feature_dict(const analysis::PhotoResult& photo) {
    return {json_safe(photo.sharpness), json_safe(photo.exposure_score), json_safe(photo.contrast_score),
            json_safe(photo.noise_score)};
}

std::string local_timestamp(std::chrono::system_clock::time_point when) {
    // floor, not duration_cast: a time before 1970 must also drop its fraction.
    auto seconds = std::chrono::floor<std::chrono::seconds>(when);
    // Half a second before 1970 is -1 here; truncation would give 0.
    std::time_t t = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &t);
#else
    // Fills the caller's struct, where plain localtime could share one static buffer between
    // threads.
    localtime_r(&t, &local);
#endif
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(buf, n);
}

LearningEvent make_learning_event(std::string_view action, const analysis::PhotoResult& ai_pick,
                                  const analysis::PhotoResult& user_pick,
                                  std::chrono::system_clock::time_point when, std::string_view profile,
                                  std::string_view folder) {
    // Values are matched to members by position, so neighbouring texts can be swapped without a
    // compile error.
    return LearningEvent{
        local_timestamp(when),
        std::string(action),
        std::string(profile),
        std::string(folder),
        !ai_pick.group_id.empty() ? ai_pick.group_id : user_pick.group_id,
        ai_pick.file_name,
        user_pick.file_name,
        json_safe(ai_pick.overall_score),
        json_safe(user_pick.overall_score),
        ai_pick.confidence,
        user_pick.confidence,
        safe_feature_dict(ai_pick),
        safe_feature_dict(user_pick),
    };
}

}  // namespace cull::history
