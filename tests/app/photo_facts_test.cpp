// What the panel shows of how a photo was taken and exposed: the shooting
// data line under the preview, the histogram and the clipped shares, and
// the clipping overlay J puts on the preview and the 100 % view.
#include <QAction>
#include <QLabel>
#include <QTest>
#include <fstream>
#include <iterator>

#include "app/display/image_note.h"
#include "app/panel/histogram_view.h"
#include "app/panel/image_box_label.h"
#include "app/views/compare_view.h"
#include "app/views/full_view.h"
#include "app/views/loupe.h"
#include "metadata/exif_builder.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PhotoFactsTest : public ReviewTest {
protected:
    // G001: a 32 x 24 JPEG, black left half and white right half, with EXIF;
    // a second member without a file.
    void one_group() {
        std::vector<app::PhotoRef> results = {photo({"shot.jpg", 90, "G001"}), photo({"gone.jpg", 80, "G001", false})};
        const std::filesystem::path plain = photos / "plain.jpg";
        write_image(plain, make_rgb(32, 24, [](int x, int) {
                        const std::uint8_t v = x < 16 ? 0 : 255;
                        return std::array<std::uint8_t, 3>{v, v, v};
                    }), "[Q=95]");
        const std::string tiff =
            tiff_bytes({ascii(tag::MAKE, "Canon"), ascii(tag::MODEL, "Canon EOS R5")},
                       {rational(tag::EXPOSURE_TIME, 1, 250), rational(tag::F_NUMBER, 28, 10), short_value(tag::ISO, 400),
                        rational(tag::FOCAL_LENGTH, 35, 1), ascii(tag::DATE_ORIGINAL, "2024:05:01 09:15:00")});
        write_bytes(photos / "shot.jpg", jpeg_with_exif(read_bytes(plain), tiff));
        install(std::move(results));
        app->populate_main_table();
    }

    // The preview's pixel at (x, y) of the 32 x 24 frame, and one of its white margin.
    QColor frame_pixel(int x, int y) const {
        const QImage shown = app->preview_img.toImage();
        return shown.pixelColor((shown.width() - 32) / 2 + x, (shown.height() - 24) / 2 + y);
    }
    QColor margin_pixel() const { return app->preview_img.toImage().pixelColor(2, 2); }

    void toggle_clipping() { ASSERT_TRUE(app->keys->press(QKeySequence(Qt::Key_J))); }
};

TEST_F(PhotoFactsTest, ShootingDataHistogramAndClippedShares) {
    one_group();
    EXPECT_EQ(app->shooting_label->text(),
              QString::fromUtf8("Canon EOS R5 \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400 \u00B7 "
                                "2024-05-01 09:15:00"));
    EXPECT_TRUE(app->histogram_view->has_histogram());
    EXPECT_EQ(app->clipping_label->text(), "Clipped: 50.0 % highlights, 50.0 % shadows");

    // A member that cannot be decoded: no histogram, no shares, no line.
    caption(1)->click();
    EXPECT_EQ(app->preview_canvas->text(), "Preview unavailable");
    EXPECT_EQ(app->shooting_label->text(), "");
    EXPECT_FALSE(app->histogram_view->has_histogram());
    EXPECT_EQ(app->clipping_label->text(), "");

    caption(0)->click();
    EXPECT_TRUE(app->histogram_view->has_histogram()) << "from the cache, as it was";
}

TEST_F(PhotoFactsTest, ANarrowShootingLineKeepsTheCameraAndTheExposure) {
    one_group();
    app::ElidedLabel* label = app->shooting_label;
    const QString full = label->text();
    const QString kept = QString::fromUtf8("Canon EOS R5 \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400");
    const int room = label->fontMetrics().horizontalAdvance(kept) + 2;
    label->setFixedWidth(room + label->contentsMargins().left() + label->contentsMargins().right());
    label->resize(label->width(), label->height());
    EXPECT_EQ(label->shown_text(), kept) << "focal length and date give way; the camera stays";
    EXPECT_TRUE(label->is_elided()) << "so the whole line is the tooltip";
    EXPECT_EQ(label->text(), full);

    // A photo without shooting data leaves no fitting behind.
    caption(1)->click();
    EXPECT_EQ(label->shown_text(), "");
}

TEST_F(PhotoFactsTest, JTogglesTheClippingOverlayOnThePreview) {
    one_group();
    EXPECT_EQ(frame_pixel(24, 12), QColor(255, 255, 255));
    EXPECT_EQ(frame_pixel(4, 12), QColor(0, 0, 0));

    toggle_clipping();
    EXPECT_EQ(frame_pixel(24, 12), QColor(255, 0, 0)) << "blown highlights in red";
    EXPECT_EQ(frame_pixel(4, 12), QColor(0, 0, 255)) << "blocked shadows in blue";
    EXPECT_EQ(margin_pixel(), QColor(255, 255, 255)) << "the white margin is not the photo";
    EXPECT_EQ(app->clipping_label->text(), "Clipped: 50.0 % highlights, 50.0 % shadows");

    toggle_clipping();
    EXPECT_EQ(frame_pixel(24, 12), QColor(255, 255, 255));
}

TEST_F(PhotoFactsTest, TheOverlayReachesThe100PercentView) {
    one_group();
    root->show();
    app->open_loupe(std::nullopt);
    ASSERT_TRUE(app->loupe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe->loading(); }, 20000));
    EXPECT_TRUE(app->loupe->clipping_image().isNull()) << "nothing painted while the overlay is off";

    toggle_clipping();
    EXPECT_TRUE(app->loupe->clipping());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe->clipping_image().isNull(); }, 20000));
    const QImage painted = app->loupe->clipping_image();
    EXPECT_EQ(painted.size(), QSize(32, 24));
    EXPECT_EQ(painted.pixelColor(24, 12), QColor(255, 0, 0));
    EXPECT_EQ(painted.pixelColor(4, 12), QColor(0, 0, 255));
    app->loupe->close_loupe();

    // A loupe opened while the overlay is on starts with it.
    app->open_loupe(std::nullopt);
    ASSERT_TRUE(app->loupe);
    EXPECT_TRUE(app->loupe->clipping());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe->clipping_image().isNull(); }, 20000));
    app->loupe->close_loupe();
}

// A JPEG cut short by a failing card: the window shows what decodes, and
// says so on the preview, on the card, at 100 %, in the full window and in
// compare; an intact photo says nothing of the kind.
TEST_F(PhotoFactsTest, ADamagedPhotoShowsWhatItHoldsAndSaysSo) {
    std::vector<app::PhotoRef> results = {photo({"cut.jpg", 90, "G001"}), photo({"whole.jpg", 80, "G001"})};
    const std::filesystem::path cut = photos / "cut.jpg";
    write_image(cut, make_rgb(640, 480, [](int x, int y) {
                    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y / 2),
                                                       static_cast<std::uint8_t>((x ^ y) & 0xFF)};
                }), "[Q=90]");
    const std::string bytes = read_bytes(cut);
    write_bytes(cut, bytes.substr(0, bytes.size() * 6 / 10));
    install(std::move(results));
    app->populate_main_table();
    const QString note = QStringLiteral("Damaged file: shown as far as it decodes");

    ASSERT_EQ(app->current_photo->file_name, "cut.jpg");
    EXPECT_FALSE(app->preview_img.isNull()) << "what decodes is shown";
    EXPECT_EQ(app->preview_canvas->text(), "");
    EXPECT_EQ(app->preview_canvas->note(), note);
    EXPECT_FALSE(app->histogram_view->has_histogram()) << "the grey filler is not the photo's tones";
    EXPECT_EQ(app->clipping_label->text(), "");
    EXPECT_FALSE(thumbnail(0)->pixmap().isNull());
    EXPECT_EQ(thumbnail(0)->toolTip(), note);
    EXPECT_EQ(thumbnail(1)->toolTip(), "");

    // The full window, with its own large image.
    app->toggle_full_view();
    ASSERT_TRUE(app->full_view);
    EXPECT_FALSE(app->full_view->image().isNull());
    EXPECT_EQ(app->full_view->note(), note);
    app->toggle_full_view();

    // Compare: the damaged side says so, the intact one does not.
    app->toggle_compare();
    ASSERT_TRUE(app->compare);
    EXPECT_EQ(app->compare->half(0).state, app::CompareView::HalfState::ready);
    EXPECT_TRUE(app->compare->half(0).damaged);
    EXPECT_FALSE(app->compare->half(1).damaged);
    // At 100 % each side shows its whole photo, still marked.
    root->show();
    app->toggle_compare_zoom();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->compare->full_loading(0) && !app->compare->full_loading(1); }, 20000));
    EXPECT_EQ(app->compare->full_image(0).size(), QSize(640, 480));
    EXPECT_TRUE(app::is_damaged(app->compare->full_image(0)));
    EXPECT_FALSE(app::is_damaged(app->compare->full_image(1)));
    app->toggle_compare();

    // 100 %: decoded as far as it goes, at its whole size.
    app->open_loupe(std::nullopt);
    ASSERT_TRUE(app->loupe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe->loading(); }, 20000));
    EXPECT_FALSE(app->loupe->failed());
    EXPECT_EQ(app->loupe->image().size(), QSize(640, 480));
    EXPECT_EQ(app->loupe->note(), note);
    app->loupe->close_loupe();

    // The intact member: no note anywhere.
    caption(1)->click();
    EXPECT_FALSE(app->preview_img.isNull());
    EXPECT_EQ(app->preview_canvas->note(), "");
    EXPECT_TRUE(app->histogram_view->has_histogram());
}

}  // namespace
}  // namespace cull::test
