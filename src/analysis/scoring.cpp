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
#include "analysis/vocabulary.h"

namespace cull::analysis {
namespace {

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

Weights weights_for(std::string_view profile) {
    if (profile == "Birding - Wildlife") return {0.54, 0.12, 0.12, 0.22};
    if (profile == "Family / Event") return {0.44, 0.26, 0.12, 0.18};
    if (profile == "Street / Travel") return {0.34, 0.2, 0.26, 0.2};
    if (profile == "Astrophotography") return {0.42, 0.1, 0.24, 0.24};
    if (profile == "Landscape" || profile == "Velmor - Landscape / Astro")
        return {0.45, 0.16, 0.24, 0.15};
    return {0.42, 0.2, 0.18, 0.2};
}

// Population mean and standard deviation of 8-bit levels from their counts.
// Working from the histogram keeps the sums exact and the cost independent
// of the frame size.
struct LevelStats {
    double mean = 0.0;
    double stddev = 0.0;
};

LevelStats level_stats(const std::array<std::uint64_t, 256>& counts) {
    std::uint64_t n = 0;
    std::uint64_t sum = 0;
    for (int k = 0; k < 256; ++k) {
        n += counts[k];
        sum += counts[k] * static_cast<std::uint64_t>(k);
    }
    if (n == 0) return {};
    LevelStats s;
    s.mean = static_cast<double>(sum) / static_cast<double>(n);
    double squares = 0.0;
    for (int k = 0; k < 256; ++k) {
        if (counts[k] == 0) continue;
        const double d = k - s.mean;
        squares += static_cast<double>(counts[k]) * d * d;
    }
    s.stddev = std::sqrt(squares / static_cast<double>(n));
    return s;
}

std::array<std::uint64_t, 256> level_counts(const cv::Mat& grey8) {
    std::array<std::uint64_t, 256> counts{};
    for (int y = 0; y < grey8.rows; ++y) {
        const std::uint8_t* p = grey8.ptr<std::uint8_t>(y);
        for (int x = 0; x < grey8.cols; ++x) ++counts[p[x]];
    }
    return counts;
}

// Population variance of the Laplacian. With 8-bit input and the 3x3
// kernel every value is a whole number in [-1020, 1020], so both sums are
// exact in 64-bit integers; only the final combination rounds.
double laplacian_variance(const cv::Mat& lap64) {
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (int y = 0; y < lap64.rows; ++y) {
        const double* p = lap64.ptr<double>(y);
        for (int x = 0; x < lap64.cols; ++x) {
            const auto v = static_cast<std::int64_t>(p[x]);
            sum += v;
            squares += v * v;
        }
    }
    const auto n = static_cast<long double>(lap64.total());
    if (n == 0) return 0.0;
    const long double mean = static_cast<long double>(sum) / n;
    const long double var = static_cast<long double>(squares) / n - mean * mean;
    return var > 0 ? static_cast<double>(var) : 0.0;
}

}  // namespace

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
    // Sharpness: spread of the Laplacian (3x3 kernel, reflect-101 border).
    double lap_var = 0.0;
    {
        cv::Mat lap;
        cv::Laplacian(grey, lap, CV_64F);
        lap_var = laplacian_variance(lap);
    }
    const double sharpness = clamp(18.0 * std::log10(lap_var + 1.0));

    // Tone statistics and clipping, both from the 256-bin histogram.
    cv::Mat hist;
    {
        const int channels[] = {0};
        const int bins[] = {256};
        const float range[] = {0.0f, 256.0f};
        const float* ranges[] = {range};
        cv::calcHist(&grey, 1, channels, cv::Mat(), hist, 1, bins, ranges);
    }
    std::array<std::uint64_t, 256> counts{};
    double total = 0.0;
    for (int k = 0; k < 256; ++k) {
        const float c = hist.at<float>(k);
        counts[k] = static_cast<std::uint64_t>(c);
        total += c;
    }
    if (total == 0.0) total = 1.0;
    double dark = 0.0;
    double bright = 0.0;
    for (int k = 0; k < 8; ++k) dark += hist.at<float>(k);
    for (int k = 248; k < 256; ++k) bright += hist.at<float>(k);
    const double shadows_clip = dark / total;
    const double highlights_clip = bright / total;
    const LevelStats tone = level_stats(counts);

    const ExposureRule rule = exposure_rule(profile);
    const double under_penalty = std::max(0.0, rule.dark_limit - tone.mean) * rule.dark_factor;
    const double over_penalty = std::max(0.0, tone.mean - rule.bright_limit) * rule.bright_factor;
    const double clip_penalty = shadows_clip * 30.0 + highlights_clip * 160.0;
    const double exposure = clamp(100.0 - under_penalty - over_penalty - clip_penalty);

    const double contrast = clamp(tone.stddev * 2.1);

    // Noise: spread of what a light blur removes.
    double residual_std = 0.0;
    {
        cv::Mat blurred;
        cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0.0);
        cv::Mat residual;
        cv::absdiff(grey, blurred, residual);
        residual_std = level_stats(level_counts(residual)).stddev;
    }
    const double noise = clamp(100.0 - residual_std * 5.0);

    const Weights w = weights_for(profile);
    const double overall = clamp(sharpness * w.sharpness + exposure * w.exposure +
                                 contrast * w.contrast + noise * w.noise);

    return {sharpness, exposure, contrast, noise, overall,
            reason_text(sharpness, exposure, contrast, noise)};
}

}  // namespace cull::analysis
