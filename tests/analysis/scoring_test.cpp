/*
 * Tests the technical scoring of a decoded frame and the sentence that explains it. Synthetic
 * frames, whether flat, dotted, checkered or noisy, let the sharpness, exposure, contrast and
 * noise scores be worked out by hand or compared. The profile changes the exposure penalties and
 * the weights of the overall score, and an unknown label is still scored. The reason text is then
 * tested by itself at its thresholds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/scoring.h"
#include "analysis/vocabulary.h"
#include "support/fixtures.h"

namespace cull::analysis {
namespace {

input::RgbImage flat(int level) {
    const auto v = static_cast<std::uint8_t>(level);
    return test::make_rgb(60, 40, [v](int, int) { return std::array<std::uint8_t, 3>{v, v, v}; });
}

TEST(ScoreImage, UniformGreyUnderEveryProfile) {
    struct Case { std::string_view profile; double overall; };
    // Sharpness and contrast are 0 here, so overall shows just the weights of exposure and noise.
    // For Auto Detect, 40 fits 0.2 x 100 + 0.2 x 100.
    const Case cases[] = {
        {"Auto Detect", 40},      {"Family / Event", 44},   {"Birding - Wildlife", 34},
        {"Astrophotography", 34}, {"Landscape", 31},        {"Velmor - Landscape / Astro", 31},
        {"Street / Travel", 40},  {"Some other label", 40},
    };
    const input::RgbImage grey = flat(128);
    for (const auto& c : cases) {
        const TechnicalScores s = score_image(grey, c.profile);
        EXPECT_EQ(s.sharpness, 0.0) << c.profile;
        EXPECT_EQ(s.exposure_score, 100.0) << c.profile;
        EXPECT_EQ(s.contrast_score, 0.0) << c.profile;
        EXPECT_EQ(s.noise_score, 100.0) << c.profile;
        EXPECT_NEAR(s.overall_score, c.overall, 1e-9) << c.profile;
        EXPECT_EQ(s.reason,
                  "soft or possible motion blur, recoverable exposure, low noise, low contrast")
            << c.profile;
    }
}

TEST(ScoreImage, BlackFramePaysDarkAndShadowClipPenalties) {
    struct Case { std::string_view profile; double exposure; };
    // For Auto Detect the dark penalty is (90 - 0) x 0.2 = 18 and the clip penalty 1.0 x 30, as
    // the whole frame is clipped: 100 - 18 - 30 = 52.
    const Case cases[] = {
        {"Auto Detect", 52}, {"Family / Event", 38.5}, {"Astrophotography", 66.4},
        {"Some other label", 38.5},
    };
    const input::RgbImage black = flat(0);
    for (const auto& c : cases)
        EXPECT_NEAR(score_image(black, c.profile).exposure_score, c.exposure, 1e-9) << c.profile;

    const TechnicalScores s = score_image(black, "Auto Detect");
    // This is 0.2 x 52 for exposure plus 0.2 x 100 for noise. An exposure of 52 lies between 45
    // and 70, so the reason leaves it out.
    EXPECT_NEAR(s.overall_score, 30.4, 1e-9);
    EXPECT_EQ(s.reason, "soft or possible motion blur, low noise, low contrast");
}

TEST(ScoreImage, WhiteFrameExposureClampsToZeroEverywhere) {
    // For Auto Detect the highlight penalty of 160 on a fully clipped frame exceeds 100, so the
    // score would be negative without the clamp.
    const input::RgbImage white = flat(255);
    for (std::string_view profile : PROFILES) {
        const TechnicalScores s = score_image(white, profile);
        EXPECT_EQ(s.exposure_score, 0.0) << profile;
        EXPECT_NE(s.reason.find("exposure needs review"), std::string::npos) << profile;
    }
}

// One bright pixel on black: the Laplacian is -400 there and +100 at its four
// neighbours. Population statistics (divided by n, not n - 1) fix the values.
TEST(ScoreImage, UsesPopulationStatistics) {
    // (5, 5) lies clear of the border, so edge handling plays no part. The squares sum to 160,000
    // + 4 x 10,000 = 200,000. The levels have mean 1 and variance 100 - 1 = 99.
    const input::RgbImage dot = test::make_rgb(10, 10, [](int x, int y) {
        const std::uint8_t v = (x == 5 && y == 5) ? 100 : 0;
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    const TechnicalScores s = score_image(dot, "Auto Detect");
    EXPECT_NEAR(s.sharpness, 18.0 * std::log10(2000.0 + 1.0), 1e-9);  // variance 200000 / 100
    EXPECT_NEAR(s.contrast_score, std::sqrt(99.0) * 2.1, 1e-9);       // levels: 99 x 0, 1 x 100
}

// A one-pixel checkerboard of black and white: every Laplacian value is
// +-1020 (the reflect-101 border keeps the pattern), half the pixels clip at
// each end, and the mean sits between the exposure limits.
TEST(ScoreImage, CheckerboardClipsBothEnds) {
    const input::RgbImage board = test::make_rgb(32, 32, [](int x, int y) {
        const std::uint8_t v = ((x + y) % 2) ? 255 : 0;
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    const TechnicalScores s = score_image(board, "Auto Detect");
    // The variance is 1020 squared, and 18 x log10 of that is about 108, so the score is capped.
    // Contrast, 127.5 x 2.1, is capped too. Exposure works out at 5.
    EXPECT_EQ(s.sharpness, 100.0);
    EXPECT_EQ(s.contrast_score, 100.0);
    EXPECT_NEAR(s.exposure_score, 100.0 - 0.5 * 30 - 0.5 * 160, 1e-9);
}

TEST(ScoreImage, GreyUsesRgbWeights) {
    // Pure green 200 becomes grey 117 (0.587 x 200 = 117.4), inside every
    // exposure limit of "Auto Detect".
    const input::RgbImage green =
        test::make_rgb(20, 20, [](int, int) { return std::array<std::uint8_t, 3>{0, 200, 0}; });
    EXPECT_EQ(score_image(green, "Auto Detect").exposure_score, 100.0);
    // Pure blue 255 is grey 29: dark penalty (90 - 29) x 0.2.
    const input::RgbImage blue =
        test::make_rgb(20, 20, [](int, int) { return std::array<std::uint8_t, 3>{0, 0, 255}; });
    EXPECT_NEAR(score_image(blue, "Auto Detect").exposure_score, 100 - 61 * 0.2, 1e-9);
}

TEST(ScoreImage, BlurLowersSharpnessAndNoiseShowsAsResidual) {
    // Deterministic pseudo-random texture, and the same texture smoothed.
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::vector<std::uint8_t> noise(200 * 150);
    // The high bits are used because the low bits of such a generator repeat in short cycles.
    // Values lie in 64 to 191, away from both clipping ends.
    for (auto& v : noise) v = static_cast<std::uint8_t>(64 + (next() >> 24) % 128);
    const input::RgbImage sharp = test::make_rgb(200, 150, [&](int x, int y) {
        const std::uint8_t v = noise[y * 200 + x];
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    const input::RgbImage soft = test::make_rgb(200, 150, [&](int x, int y) {
        int sum = 0, n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int xx = x + dx, yy = y + dy;
                // Near the edge the mean covers just the pixels inside the frame, 16 of 49 in a
                // corner, so no dark rim adds false contrast.
                if (xx < 0 || yy < 0 || xx >= 200 || yy >= 150) continue;
                sum += noise[yy * 200 + xx];
                ++n;
            }
        const auto v = static_cast<std::uint8_t>(sum / n);
        return std::array<std::uint8_t, 3>{v, v, v};
    });
    const TechnicalScores a = score_image(sharp, "Auto Detect");
    const TechnicalScores b = score_image(soft, "Auto Detect");
    EXPECT_GT(a.sharpness, b.sharpness);
    // A higher noise score means less noise, so the smoothed frame must come out higher.
    EXPECT_LT(a.noise_score, b.noise_score);
}

TEST(ScoreImage, RejectsAnEmptyFrame) {
    EXPECT_THROW(score_image(input::RgbImage{}, "Auto Detect"), std::invalid_argument);
}

TEST(ReasonText, ThresholdsOnUnroundedScores) {
    struct Case { double sharp, exposure, contrast, noise; std::string_view text; };
    // At 50, 70, 45 and 70 for sharpness, exposure, contrast and noise the upper phrase applies;
    // below 40, 45, 28 and 40 the lower one does. In between a score adds nothing, and if all four
    // are silent the balanced text stands in.
    const Case cases[] = {
        {50, 60, 35, 55, "good sharpness"},
        {49.99, 60, 35, 55, "balanced technical candidate"},
        {49.96, 60, 35, 55, "balanced technical candidate"},  // stored as 50.0 later
        {40, 60, 35, 55, "balanced technical candidate"},
        {39.99, 60, 35, 55, "soft or possible motion blur"},
        {45, 70, 35, 55, "recoverable exposure"},
        {45, 44.99, 35, 55, "exposure needs review"},
        {45, 45, 35, 55, "balanced technical candidate"},
        {45, 60, 35, 70, "low noise"},
        {45, 60, 35, 39.99, "high noise"},
        {45, 60, 45, 55, "good contrast"},
        {45, 60, 27.99, 55, "low contrast"},
        {45, 60, 28, 40, "balanced technical candidate"},
        // Noise is tested before contrast.
        {80, 20, 10, 90,
         "good sharpness, exposure needs review, low noise, low contrast"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reason_text(c.sharp, c.exposure, c.contrast, c.noise), c.text)
            << c.sharp << " " << c.exposure << " " << c.contrast << " " << c.noise;
}

}  // namespace
}  // namespace cull::analysis
