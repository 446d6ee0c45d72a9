// The focus-check loupe: a generated photo with a known pixel pattern shown
// unscaled around the chosen point, panning, its closing keys, and opening
// from the preview.
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "app/views/loupe.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

// Pixel (x, y) of the pattern: every pixel of a 400 x 300 frame differs
// from its neighbours, so any scaling or shift shows.
std::array<std::uint8_t, 3> pattern(int x, int y) {
    return {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(y & 255),
            static_cast<std::uint8_t>((x >> 8) * 64 + (y >> 8) * 128 + ((x + y) & 63))};
}

// Every pixel of the loupe's view equals the photo pixel that lies where
// the view's middle is centre().
void expect_unscaled(app::Loupe* loupe) {
    const QImage shown = loupe->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shown.size(), loupe->size());
    const QPointF origin = loupe->centre() - QPointF(loupe->width() / 2.0, loupe->height() / 2.0);
    const int ox = static_cast<int>(std::lround(origin.x()));
    const int oy = static_cast<int>(std::lround(origin.y()));
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const int px = x + ox, py = y + oy;
            if (px < 0 || py < 0 || px >= 400 || py >= 300) continue;
            const uchar* got = shown.constScanLine(y) + 3 * x;
            const auto want = pattern(px, py);
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "view origin " << ox << "," << oy;
}

class LoupeTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        // Lossless, so the decoded pixels are exactly the pattern.
        write_image(photos / "pattern.png", make_rgb(400, 300, pattern));
    }
    std::string pattern_path() const { return (photos / "pattern.png").string(); }
};

TEST_F(LoupeTest, ShowsThePhotoUnscaledAroundThePointAndPans) {
    QWidget host;
    host.resize(240, 160);
    host.show();
    QPointer<app::Loupe> loupe = app::Loupe::open(
        &host, pattern_path(), [](QSize) { return QPointF(200, 150); }, app::default_loupe_loader());
    EXPECT_TRUE(loupe->loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loupe->loading(); }, 20000));
    ASSERT_EQ(loupe->image().size(), QSize(400, 300)) << "decoded at full size";
    EXPECT_EQ(loupe->size(), host.size());
    EXPECT_EQ(loupe->centre(), QPointF(200, 150));
    expect_unscaled(loupe);

    QTest::keyClick(loupe, Qt::Key_Right);
    EXPECT_EQ(loupe->centre(), QPointF(230, 150));  // an eighth of the view
    QTest::keyClick(loupe, Qt::Key_Up);
    EXPECT_EQ(loupe->centre(), QPointF(230, 130));
    expect_unscaled(loupe);

    // Dragging moves the photo with the hand.
    QTest::mousePress(loupe, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(90, 95), loupe->mapToGlobal(QPointF(90, 95)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(loupe, &move);
    QTest::mouseRelease(loupe, Qt::LeftButton, {}, QPoint(90, 95));
    EXPECT_EQ(loupe->centre(), QPointF(240, 135));

    // Panning stops at the photo's edges.
    for (int i = 0; i < 20; ++i) QTest::keyClick(loupe, Qt::Key_Left);
    EXPECT_EQ(loupe->centre(), QPointF(0, 135));
    expect_unscaled(loupe);
}

TEST_F(LoupeTest, EscAndZCloseALoupeOnItsOwn) {
    // In the window the key table gives these keys to the loupe (see the
    // key context tests); on its own it answers them itself.
    QWidget host;
    host.resize(200, 100);
    host.show();
    QApplication::setActiveWindow(&host);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Z}) {
        QPointer<app::Loupe> loupe =
            app::Loupe::open(&host, pattern_path(), {}, app::default_loupe_loader());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loupe->loading(); }, 20000));
        EXPECT_EQ(loupe->centre(), QPointF(200, 150)) << "the middle of the photo by default";
        QTest::keyClick(loupe, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return loupe.isNull(); }, 5000));
    }
}

TEST_F(LoupeTest, AFileThatCannotBeDecodedIsShownAsUnavailable) {
    write_bytes(photos / "broken.jpg", "not a photo");
    QWidget host;
    host.resize(200, 100);
    host.show();
    QPointer<app::Loupe> loupe =
        app::Loupe::open(&host, (photos / "broken.jpg").string(), {}, app::default_loupe_loader());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loupe->loading(); }, 20000));
    EXPECT_TRUE(loupe->failed());
    loupe->close_loupe();
}

TEST_F(LoupeTest, DoubleClickOnThePreviewOpensOnThePointClickedAndZOnTheCentre) {
    root->resize(1306, 760);
    root->show();
    QApplication::setActiveWindow(root.get());
    // A 1040 x 660 photo is fitted into the preview box by its width.
    write_image(photos / "wide.png", make_rgb(1040, 660, [](int x, int y) { return pattern(x % 400, y % 300); }));
    app::PhotoRef shot = photo({"wide.png", 80.0, "", false});
    install({shot});
    app->show_photo(shot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->preview_canvas->pixmap().isNull(); }, 20000));

    // The preview may be drawn smaller than its box; aim at photo point (260, 160).
    const app::BoxFit fit = app::fit_in_box(1040, 660, app::PREVIEW_BOX);
    ASSERT_EQ(fit.size.width(), app::PREVIEW_BOX.width());
    const double in_box = fit.size.width() / 1040.0;
    const QRectF shown = app->preview_canvas->image_rect();
    const double scale = shown.width() / app::PREVIEW_BOX.width();
    const QPointF box_point = QPointF(fit.offset) + QPointF(260, 160) * in_box;
    const QPoint click = (shown.topLeft() + box_point * scale).toPoint();
    QTest::mouseDClick(app->preview_canvas, Qt::LeftButton, {}, click);
    ASSERT_FALSE(app->loupe.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe->loading(); }, 20000));
    EXPECT_NEAR(app->loupe->centre().x(), 260, 2 / (scale * in_box) + 1);
    EXPECT_NEAR(app->loupe->centre().y(), 160, 2 / (scale * in_box) + 1);
    QTest::keyClick(app->loupe, Qt::Key_Z);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->loupe.isNull(); }, 5000));

    app->tree->setFocus();  // not the folder field, which would take the Z as typing
    QTest::keyClick(app->tree, Qt::Key_Z);
    ASSERT_FALSE(app->loupe.isNull()) << "Z opens the loupe";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe->loading(); }, 20000));
    EXPECT_EQ(app->loupe->centre(), QPointF(520, 330));
    QTest::keyClick(app->loupe, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->loupe.isNull(); }, 5000));
}

}  // namespace
}  // namespace cull::test
