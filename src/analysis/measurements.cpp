#include "analysis/measurements.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>
#include <cstdint>

#include "analysis/grey_frame.h"

namespace cull::analysis {
namespace {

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

Measurements measure_grey(const cv::Mat& grey) {
    Measurements m;
    // Sharpness: spread of the Laplacian (3x3 kernel, reflect-101 border).
    {
        cv::Mat lap;
        cv::Laplacian(grey, lap, CV_64F);
        m.lap_var = laplacian_variance(lap);
    }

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
    for (int k = 0; k < 256; ++k) {
        const float c = hist.at<float>(k);
        counts[k] = static_cast<std::uint64_t>(c);
        m.pixel_total += c;
    }
    for (int k = 0; k < 8; ++k) m.shadow_count += hist.at<float>(k);
    for (int k = 248; k < 256; ++k) m.highlight_count += hist.at<float>(k);
    const LevelStats tone = level_stats(counts);
    m.grey_mean = tone.mean;
    m.grey_stddev = tone.stddev;

    // Noise: spread of what a light blur removes.
    {
        cv::Mat blurred;
        cv::GaussianBlur(grey, blurred, cv::Size(5, 5), 0.0);
        cv::Mat residual;
        cv::absdiff(grey, blurred, residual);
        m.residual_std = level_stats(level_counts(residual)).stddev;
    }
    return m;
}

}  // namespace cull::analysis
