/*
 * Turns a frame's measurements into four scores, a weighted overall score and a reason text. An
 * RGB frame is converted to grey, measured, and passed to score_measurements, where stored
 * measurements can also enter directly. The profile affects only the exposure limits and the
 * weights, so sharpness, contrast and noise are the same under every profile.
 */
#include "analysis/scoring.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "analysis/grey_frame.h"
#include "analysis/measurements.h"
#include "analysis/vocabulary.h"

namespace cull::analysis {
namespace {

// Limits are mean grey levels; factors are the points lost per level beyond them.
struct ExposureRule {
    double dark_limit;
    double dark_factor;
    double bright_limit;
    double bright_factor;
};

struct Weights {
    double sharpness;
    double exposure;
    double contrast;
    double noise;
};

ExposureRule exposure_rule(std::string_view profile) {
    // Profiles that favour recovering detail from the raw file.
    constexpr std::array<std::string_view, 5> recovery_profiles = {
        "Landscape", "Velmor - Landscape / Astro", "Birding - Wildlife", "Street / Travel",
        "Auto Detect"};
    if (std::find(recovery_profiles.begin(), recovery_profiles.end(), profile) !=
        recovery_profiles.end())
        return {90, 0.2, 175, 0.85};
    if (profile == "Astrophotography") return {45, 0.08, 155, 0.95};
    return {105, 0.3, 175, 0.85};
}

// Every row sums to 1, which makes the overall score a weighted mean of the four. Keep that when
// changing a weight.
Weights weights_for(std::string_view profile) {
    if (profile == "Birding - Wildlife") return {0.54, 0.12, 0.12, 0.22};
    if (profile == "Family / Event") return {0.44, 0.26, 0.12, 0.18};
    if (profile == "Street / Travel") return {0.34, 0.2, 0.26, 0.2};
    if (profile == "Astrophotography") return {0.42, 0.1, 0.24, 0.24};
    if (profile == "Landscape" || profile == "Velmor - Landscape / Astro")
        return {0.45, 0.16, 0.24, 0.15};
    return {0.42, 0.2, 0.18, 0.2};
}

}  // namespace

// Values between a pair of thresholds add no phrase: sharpness 45, exposure 60, contrast 30 and
// noise 50 give the "balanced" text. Noise is reported before contrast, unlike the parameter
// order.
std::string reason_text(double sharpness, double exposure, double contrast, double noise) {
    std::vector<std::string_view> phrases;
    if (sharpness >= 50)
        phrases.push_back("good sharpness");
    else if (sharpness < 40)
        phrases.push_back("soft or possible motion blur");
    if (exposure >= 70)
        phrases.push_back("recoverable exposure");
    else if (exposure < 45)
        phrases.push_back("exposure needs review");
    if (noise >= 70)
        phrases.push_back("low noise");
    else if (noise < 40)
        phrases.push_back("high noise");
    if (contrast >= 45)
        phrases.push_back("good contrast");
    else if (contrast < 28)
        phrases.push_back("low contrast");
    if (phrases.empty()) return "balanced technical candidate";
    std::string text;
    for (const auto& phrase : phrases) {
        if (!text.empty()) text += ", ";
        text += phrase;
    }
    return text;
}

TechnicalScores score_image(const input::RgbImage& arr_rgb, std::string_view profile) {
    return score_grey(grey_frame(arr_rgb, "score_image"), profile);
}

TechnicalScores score_grey(const cv::Mat& grey, std::string_view profile) {
    return score_measurements(measure_grey(grey), profile);
}

TechnicalScores score_measurements(const Measurements& m, std::string_view profile) {
    // Adding 1 gives a flat frame log10(1) = 0 instead of minus infinity. A variance of 999 scores
    // 18 x 3 = 54.
    const double sharpness = clamp(18.0 * std::log10(m.lap_var + 1.0));

    // An empty histogram counts as one pixel.
    const double total = m.pixel_total == 0.0 ? 1.0 : m.pixel_total;
    const double shadows_clip = m.shadow_count / total;
    const double highlights_clip = m.highlight_count / total;

    const ExposureRule rule = exposure_rule(profile);
    // Each rule's dark limit lies below its bright limit, so at most one of the two penalties is
    // above zero. A mean of 85 costs (105 - 85) x 0.3 = 6 points under the default rule and
    // nothing under "Astrophotography".
    const double under_penalty = std::max(0.0, rule.dark_limit - m.grey_mean) * rule.dark_factor;
    const double over_penalty = std::max(0.0, m.grey_mean - rule.bright_limit) * rule.bright_factor;
    // Clipped highlights weigh more than shadows: a tenth of the pixels costs 16 points when
    // bright, 3 when dark.
    const double clip_penalty = shadows_clip * 30.0 + highlights_clip * 160.0;
    const double exposure = clamp(100.0 - under_penalty - over_penalty - clip_penalty);

    const double contrast = clamp(m.grey_stddev * 2.1);
    const double noise = clamp(100.0 - m.residual_std * 5.0);

    const Weights w = weights_for(profile);
    const double overall = clamp(sharpness * w.sharpness + exposure * w.exposure +
                                 contrast * w.contrast + noise * w.noise);

    // The phrases use the unrounded scores, so a sharpness of 49.96 gets no "good sharpness"
    // although it is stored as 50.0.
    return {sharpness, exposure, contrast, noise, overall,
            reason_text(sharpness, exposure, contrast, noise)};
}

}  // namespace cull::analysis
