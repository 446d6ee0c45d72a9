// The display frame's histogram, clipped shares and clipping overlay on
// generated frames whose answers are known by construction.
#include <gtest/gtest.h>

#include <numeric>

#include "input/frame_histogram.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

using Pixel = std::array<std::uint8_t, 3>;

// The default 40 x 30 gives 1200 pixels, the count SolidFrames expects in a single bin of each
// channel.
RgbImage solid(Pixel p, int w = 40, int h = 30) {
    return test::make_rgb(w, h, [p](int, int) { return p; });
}

// The 64-bit start value sets the type of the running sum; a plain 0 would add up in int.
std::uint64_t total(const FrameHistogram::Bins& bins) {
    return std::accumulate(bins.begin(), bins.end(), std::uint64_t{0});
}

TEST(FrameHistogram, SolidFrames) {
    const struct {
        const char* name;
        Pixel pixel;
        // One channel at 255 is enough to clip a pixel: {255, 40, 40} counts in full.
        double highlights;
        // A blocked pixel needs all three channels at 0, so {0, 10, 0} gives a share of 0.
        double shadows;
        int luma;
    } cases[] = {
        {"all black", {0, 0, 0}, 0.0, 1.0, 0},
        {"all white", {255, 255, 255}, 1.0, 0.0, 255},
        {"mid grey", {128, 128, 128}, 0.0, 0.0, 128},
        {"one channel blown", {255, 40, 40}, 1.0, 0.0, 85},
        {"one channel at zero is not blocked", {0, 10, 0}, 0.0, 0.0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameHistogram h = frame_histogram(solid(c.pixel));
        EXPECT_EQ(h.pixels, 1200u);
        EXPECT_DOUBLE_EQ(h.highlight_share(), c.highlights);
        EXPECT_DOUBLE_EQ(h.shadow_share(), c.shadows);
        EXPECT_EQ(h.red[c.pixel[0]], 1200u);
        EXPECT_EQ(h.green[c.pixel[1]], 1200u);
        EXPECT_EQ(h.blue[c.pixel[2]], 1200u);
        EXPECT_EQ(h.luma[static_cast<std::size_t>(c.luma)], 1200u);
    }
}

TEST(FrameHistogram, GreyRamp) {
    // 256 columns, one per level, 3 rows: every bin holds 3 pixels.
    const RgbImage ramp = test::make_rgb(256, 3, [](int x, int) {
        // x runs from 0 to 255, so the cast loses nothing and each level gets its own column.
        const auto v = static_cast<std::uint8_t>(x);
        return Pixel{v, v, v};
    });
    const FrameHistogram h = frame_histogram(ramp);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(h.red[v], 3u);
        EXPECT_EQ(h.luma[v], 3u) << v;  // the weights sum to one: grey keeps its level
    }
    // 256 columns x 3 rows = 768, so each pixel is counted once.
    EXPECT_EQ(total(h.green), 768u);
    EXPECT_EQ(h.clipped_highlights, 3u);
    EXPECT_EQ(h.clipped_shadows, 3u);
    // 3 of 768 pixels are at each end: 1/256 is 0.39 %, which the text rounds to 0.4.
    EXPECT_DOUBLE_EQ(h.highlight_share(), 1.0 / 256);
    EXPECT_EQ(clipping_text(h), "Clipped: 0.4 % highlights, 0.4 % shadows");
}

TEST(FrameHistogram, RowsWithPaddingAndEmptyFrames) {
    // Rows of 2 pixels with 2 bytes of padding that must not be counted.
    const std::uint8_t rows[] = {255, 255, 255, 0, 0, 0, 7, 7,  //
                                 10, 20, 30, 40, 50, 60, 7, 7};
    // The stride is 8 bytes: 2 pixels x 3 channels plus the 2 of padding.
    const FrameHistogram h = histogram_of_rows(rows, 2, 2, 8);
    EXPECT_EQ(h.pixels, 4u);
    EXPECT_EQ(h.clipped_highlights, 1u);
    EXPECT_EQ(h.clipped_shadows, 1u);
    // 7 occurs only in the padding; reading the rows as tightly packed would make the third pixel
    // (7, 7, 10) and fill this bin.
    EXPECT_EQ(h.red[7], 0u);
    EXPECT_EQ(clipping_text(h), "Clipped: 25.0 % highlights, 25.0 % shadows");

    // With no pixels a share would be 0 / 0; it must come out as 0, not NaN.
    const FrameHistogram none = frame_histogram(RgbImage{});
    EXPECT_EQ(none.pixels, 0u);
    EXPECT_EQ(none.highlight_share(), 0.0);
    EXPECT_EQ(clipping_text(none), "Clipped: 0.0 % highlights, 0.0 % shadows");
}

TEST(FrameHistogram, ClippingOverlay) {
    RgbImage frame = test::make_rgb(3, 1, [](int x, int) {
        return x == 0 ? Pixel{250, 255, 250} : x == 1 ? Pixel{0, 0, 0} : Pixel{0, 1, 0};
    });
    // Paints in place; the stride of 9 is 3 pixels x 3 bytes, without padding.
    paint_clipping(frame.pixels.data(), frame.width, frame.height, 9);
    // The blown pixel turns red, the black one blue, and {0, 1, 0} stays as it was because its
    // green is above 0.
    EXPECT_EQ(frame.pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255, 0, 1, 0}));
}

}  // namespace
}  // namespace cull::input
