// The photo view's rules: fitting, the 100 % placement on whole device
// pixels, the arrow step, the drag, keeping the centre on the photo, and two
// linked views kept on one point of photos of different sizes.
#include <QTest>
#include <cmath>

#include "app/views/pan_zoom.h"
#include "app/views/photo_view.h"
#include "app_fixture.h"

namespace cull::test {
namespace {

namespace pz = app::pan_zoom;

TEST(PanZoom, TheCentreStaysOnThePhoto) {
    const struct {
        QPointF centre;
        QSizeF photo;
        QPointF kept;
    } cases[] = {
        {{10, 20}, {100, 50}, {10, 20}},     // inside: unchanged
        {{-5, -0.5}, {100, 50}, {0, 0}},     // past the top-left corner
        {{150, 60}, {100, 50}, {100, 50}},   // past the bottom-right corner
        {{100, 50}, {100, 50}, {100, 50}},   // the edges themselves are on it
        {{-3, 70}, {100, 50}, {0, 50}},      // each way on its own
        {{12, 7}, {0, 0}, {0, 0}},           // no photo: the origin
    };
    for (const auto& c : cases) EXPECT_EQ(pz::clamp_centre(c.centre, c.photo), c.kept) << c.centre.x() << "," << c.centre.y();
}

TEST(PanZoom, AnArrowStepIsAnEighthOfTheViewInPhotoPixels) {
    const struct {
        int dx, dy;
        QSizeF view;
        double ratio;
        QPointF step;
    } cases[] = {
        {1, 0, {240, 160}, 1, {30, 0}},
        {0, -1, {240, 160}, 1, {0, -20}},
        {-1, 1, {240, 160}, 2, {-60, 40}},  // a photo pixel is a device pixel
        {0, 0, {240, 160}, 1, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(pz::arrow_step(c.dx, c.dy, c.view, c.ratio), c.step) << c.dx << "," << c.dy;
}

TEST(PanZoom, ThePhotoFollowsTheHand) {
    const struct {
        QPointF moved;
        double ratio;
        QPointF delta;
    } cases[] = {
        {{-10, -5}, 1, {10, 5}},  // the hand goes left and up: the view right and down
        {{4, 0}, 2, {-8, 0}},
        {{0, 3}, 1.5, {0, -4.5}},
    };
    for (const auto& c : cases) EXPECT_EQ(pz::drag_delta(c.moved, c.ratio), c.delta);

    pz::Hand hand;
    EXPECT_EQ(hand.move_to({50, 50}, 1), QPointF()) << "not held: nothing moves";
    hand.press({100, 100});
    EXPECT_EQ(hand.move_to({90, 95}, 1), QPointF(10, 5));
    EXPECT_EQ(hand.move_to({95, 95}, 1), QPointF(-5, 0)) << "from where it was last, not from the press";
    hand.release();
    EXPECT_FALSE(hand.held());
    EXPECT_EQ(hand.move_to({0, 0}, 1), QPointF());
}

TEST(PanZoom, AtOneHundredPercentThePhotoLiesOnWholeDevicePixels) {
    const struct {
        QPointF middle;
        QPointF centre;
        double ratio;
        QPointF top_left;
    } cases[] = {
        {{120, 80}, {200, 150}, 1, {-80, -70}},
        {{120.5, 80}, {200, 150}, 1, {-80, -70}},  // half a pixel out: rounded
        {{100, 50}, {201, 100}, 2, {-0.5, 0}},     // an odd device pixel is half a logical one
        {{100, 100}, {151, 0}, 1.5, {-1 / 1.5, 100}},
    };
    for (const auto& c : cases) {
        const QPointF got = pz::top_left_at_100(c.middle, c.centre, c.ratio);
        EXPECT_NEAR(got.x(), c.top_left.x(), 1e-9) << c.ratio;
        EXPECT_NEAR(got.y(), c.top_left.y(), 1e-9) << c.ratio;
        // On a whole device pixel, and the centre within half a device pixel of the middle.
        for (const auto& [at, middle, centre] : {std::tuple{got.x(), c.middle.x(), c.centre.x()},
                                                 std::tuple{got.y(), c.middle.y(), c.centre.y()}}) {
            EXPECT_NEAR(at * c.ratio, std::round(at * c.ratio), 1e-9);
            EXPECT_LE(std::abs(at * c.ratio + centre - middle * c.ratio), 0.5 + 1e-9);
        }
    }
}

TEST(PanZoom, SharesOfAPhotoAndBack) {
    EXPECT_EQ(pz::share_of({100, 75}, {400, 300}), QPointF(0.25, 0.25));
    EXPECT_EQ(pz::point_at({0.25, 0.25}, {200, 150}), QPointF(50, 37.5));
    EXPECT_EQ(pz::share_of({10, 10}, {0, 300}), QPointF()) << "no photo: no share to divide by";
}

TEST(PanZoom, AFittedImageKeepsItsAspectAndIsEnlargedOnlyWhenAllowed) {
    const struct {
        QSize image;
        QSizeF area;
        bool enlarge;
        QSize fitted;
    } cases[] = {
        {{300, 200}, {1000, 1000}, false, {300, 200}},  // never past one pixel per device pixel
        {{300, 200}, {1000, 1000}, true, {1000, 667}},  // the full-window view fills the window
        {{300, 200}, {150, 150}, false, {150, 100}},    // the narrower way decides
        {{300, 200}, {600, 20}, true, {30, 20}},
        {{1000, 4}, {50, 50}, false, {50, 1}},          // never thinner than a pixel
        {{300, 200}, {0, 50}, true, {}},                // no room: nothing shown
        {{0, 0}, {50, 50}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pz::fitted_size(c.image, c.area, c.enlarge), c.fitted)
            << c.image.width() << "x" << c.image.height() << " in " << c.area.width() << "x" << c.area.height();
    EXPECT_EQ(pz::centred({100, 50}, QRectF(10, 20, 200, 100)), QRectF(60, 45, 100, 50));
}

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return image;
}

// Two views side by side, as compare has them.
class LinkedViews : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(400, 200);
        left->setGeometry(0, 0, 200, 160);
        right->setGeometry(200, 0, 200, 160);
        host.show();
    }
    QApplication& qt = qt_app();  // before any widget
    QWidget host;
    app::PhotoView* left = new app::PhotoView(&host, QColor());
    app::PhotoView* right = new app::PhotoView(&host, QColor());
    app::PanLink link{{left, right}};
};

TEST_F(LinkedViews, KeepOnePointOfPhotosOfDifferentSizes) {
    left->set_photo(blank(400, 300));
    right->set_photo(blank(200, 150));  // the same frame at half size
    link.set_scale(app::PhotoView::Scale::actual);
    EXPECT_EQ(link.share(), QPointF(0.5, 0.5));
    EXPECT_EQ(left->centre(), QPointF(200, 150));
    EXPECT_EQ(right->centre(), QPointF(100, 75));

    const struct {
        const char* what;
        std::function<void()> act;
        QPointF left, right;
    } steps[] = {
        {"a pan counts the left photo's pixels", [&] { link.pan({40, -30}); }, {240, 120}, {120, 60}},
        {"either side's pan moves both", [&] { right->pan({-40, 30}); }, {200, 150}, {100, 75}},
        {"an arrow step is the view's, in the left photo's pixels", [&] { right->pan_step(1, 0); }, {225, 150}, {112.5, 75}},
        {"the edge stops both", [&] { link.pan({1000, 1000}); }, {400, 300}, {200, 150}},
        {"centring one centres the other", [&] { right->centre_on({50, 30}); }, {100, 60}, {50, 30}},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(left->centre(), s.left) << s.what;
        EXPECT_EQ(right->centre(), s.right) << s.what;
    }

    // A photo arriving later is placed on the shared point.
    right->set_photo(blank(800, 600));
    EXPECT_EQ(right->centre(), QPointF(200, 120));
}

TEST_F(LinkedViews, PanByTheRightPhotoWhileTheLeftHasNoneAndNotAtAllWhenFitted) {
    right->set_photo(blank(200, 100));
    link.pan({20, 0});
    EXPECT_EQ(link.share(), QPointF(0.5, 0.5)) << "fitted: nothing pans";
    link.set_scale(app::PhotoView::Scale::actual);
    left->pan({20, 10});  // the left side has no photo: the right one's pixels count
    EXPECT_EQ(right->centre(), QPointF(120, 60));
    EXPECT_EQ(link.share(), QPointF(0.6, 0.6));
    left->set_photo(blank(1000, 1000));
    EXPECT_EQ(left->centre(), QPointF(600, 600));
}

TEST(PhotoView, AFittedFrameIsCentredAndAMessageReplacesIt) {
    qt_app();
    app::PhotoView view(nullptr, QColor(Qt::black));
    view.resize(200, 100);
    QPixmap frame(100, 100);
    frame.fill(Qt::red);
    view.set_frame(frame);
    EXPECT_EQ(view.image_rect(), QRectF(50, 0, 100, 100)) << "not enlarged";
    view.set_enlarge(true);
    EXPECT_EQ(view.image_rect(), QRectF(50, 0, 100, 100)) << "the height decides";
    view.resize(60, 30);
    EXPECT_EQ(view.image_rect(), QRectF(15, 0, 30, 30));
    view.set_message(QStringLiteral("Loading\u2026"));
    EXPECT_TRUE(view.image_rect().isEmpty());
    view.pan({10, 10});
    EXPECT_EQ(view.centre(), QPointF()) << "fitted, with no photo: no pan";
}

}  // namespace
}  // namespace cull::test
