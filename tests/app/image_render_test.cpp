// Fitting frames into the thumbnail and preview boxes, and rendering them on
// white.
#include "app/display/image_render.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace cull::app {
namespace {

TEST(FitInBox, ShrinksToTouchOneSideAndNeverEnlarges) {
    struct Case {
        int w, h;
        QSize box;
        QSize size;
        QPoint offset;
    };
    const Case cases[] = {
        {500, 250, THUMB_BOX, {190, 95}, {0, 15}},
        {500, 250, QSize(520, 330), {500, 250}, {10, 40}},  // fits: kept, not enlarged
        {380, 188, THUMB_BOX, {190, 94}, {0, 15}},      // odd margin pixel at the bottom
        {100, 50, THUMB_BOX, {100, 50}, {45, 37}},
        {650, 433, THUMB_BOX, {188, 125}, {1, 0}},      // height-bound landscape
        {433, 650, THUMB_BOX, {83, 125}, {53, 0}},      // portrait
        {190, 125, THUMB_BOX, {190, 125}, {0, 0}},      // exact fit
        {1100, 2, QSize(520, 330), {520, 1}, {0, 164}},     // far side never below one pixel
    };
    // The expected values take one scale for both sides, the smaller of the two box-to-frame
    // ratios. For 650 x 433 that is 125/433, so the width 187.6 rounds to 188 and the 2 spare
    // columns split 1 and 1. For 433 x 650 the width is 83, and half of the 107 spare columns is
    // cut to 53, leaving the odd one on the right.
    for (const Case& c : cases) {
        const BoxFit fit = fit_in_box(c.w, c.h, c.box);
        EXPECT_EQ(fit.size, c.size) << c.w << "x" << c.h;
        EXPECT_EQ(fit.offset, c.offset) << c.w << "x" << c.h;
    }
}

// A flat colour lets a single pixel tell frame from margin, wherever it is sampled.
input::RgbImage solid(int w, int h) {
    return test::make_rgb(w, h, [](int, int) { return std::array<std::uint8_t, 3>{200, 20, 20}; });
}

bool is_white(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb(255, 255, 255); }

TEST(RenderOnWhite, SmallFramePastedAtCentreOnExactBox) {
    const QImage img = render_on_white(solid(100, 50), THUMB_BOX);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), THUMB_BOX);
    // The frame covers x 45 to 144 and y 37 to 86. Each white probe lies one pixel outside a
    // corner, so a shift by one in either direction fails.
    EXPECT_TRUE(is_white(img, 44, 37));
    EXPECT_TRUE(is_white(img, 45, 36));
    EXPECT_EQ(img.pixel(45, 37), qRgb(200, 20, 20));
    EXPECT_EQ(img.pixel(144, 86), qRgb(200, 20, 20));
    EXPECT_TRUE(is_white(img, 145, 86));
    EXPECT_TRUE(is_white(img, 144, 87));
}

TEST(RenderOnWhite, ShrunkFrameFillsItsFittedArea) {
    const QImage img = render_on_white(solid(380, 188), THUMB_BOX);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), THUMB_BOX);
    // 190x94 at (0, 15): white rows 0-14 and 109-124, colour in between.
    EXPECT_TRUE(is_white(img, 95, 14));
    EXPECT_TRUE(is_white(img, 95, 109));
    // First, middle and last row of the frame. The tolerance of 2 leaves room for rounding when
    // the frame is resampled.
    for (int y : {15, 60, 108}) {
        const QRgb px = img.pixel(95, y);
        EXPECT_NEAR(qRed(px), 200, 2) << y;
        EXPECT_NEAR(qGreen(px), 20, 2) << y;
    }
}

TEST(RenderOnWhite, EmptyFrameGivesNullImage) {
    EXPECT_TRUE(render_on_white(input::RgbImage{}, THUMB_BOX).isNull());
    // 10 x 10 pixels of three bytes need 300 bytes, but the buffer holds 20, so the size must be
    // checked against the data before pixels are read.
    input::RgbImage short_buffer{10, 10, std::vector<std::uint8_t>(20)};
    EXPECT_TRUE(render_on_white(short_buffer, THUMB_BOX).isNull());
}

TEST(MakeThumbAndPreview, DecodeAFileIntoTheirBoxes) {
    test::TempDir dir;
    test::write_image(dir / "wide.png", solid(500, 250));
    const QImage thumb = make_thumb(dir / "wide.png");
    ASSERT_EQ(thumb.size(), THUMB_BOX);
    // 500 x 250 shrinks to 190 x 95, which fills rows 15 to 109.
    EXPECT_TRUE(is_white(thumb, 95, 14));
    EXPECT_FALSE(is_white(thumb, 95, 15));
    EXPECT_FALSE(is_white(thumb, 95, 109));
    EXPECT_TRUE(is_white(thumb, 95, 110));

    const QImage preview = make_preview(dir / "wide.png");
    ASSERT_EQ(preview.size(), PREVIEW_BOX);
    // The 500 x 250 frame fits the box: kept at its own size, centred.
    const int left = (PREVIEW_BOX.width() - 500) / 2;
    // The probes beside the frame need a box at least 502 wide.
    const int top = (PREVIEW_BOX.height() - 250) / 2;
    EXPECT_TRUE(is_white(preview, left - 1, top));
    // Exact equality holds because PNG is lossless and nothing is scaled.
    EXPECT_EQ(preview.pixel(left, top), qRgb(200, 20, 20)) << "kept at its own size";
    EXPECT_EQ(preview.pixel(left + 499, top + 249), qRgb(200, 20, 20));
    EXPECT_TRUE(is_white(preview, left + 500, top + 249));

    // The bytes open with the JPEG start marker but hold no image, so decoding fails; the missing
    // file fails on opening. Both must come back as a null image, not an exception.
    test::write_bytes(dir / "broken.jpg", "\xff\xd8 not really a jpeg");
    EXPECT_TRUE(make_thumb(dir / "broken.jpg").isNull());
    EXPECT_TRUE(make_preview(dir / "missing.jpg").isNull());
}

}  // namespace
}  // namespace cull::app
