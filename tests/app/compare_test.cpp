// The compare view on a shown window: which two frames it shows, stepping the
// right-hand one, 100 % of both around one point and panning both, a frame
// that cannot be decoded, and its keys, which act only on what it shows.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/views/compare_view.h"
#include "review_fixture.h"

namespace cull::test {
namespace {

using Half = app::CompareView::HalfState;

constexpr int W = 300;
constexpr int H = 200;

// Pixel (x, y) of member m: red and green tell the position, blue the member.
std::array<std::uint8_t, 3> pattern(int m, int x, int y) {
    return {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(y & 255), static_cast<std::uint8_t>(60 * m)};
}

class CompareTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        // Full-size decodes on the calling thread; the result still arrives
        // through the event loop, as from the display threads.
        app->loupe_loader = [](const std::string& path, std::function<void(QImage)> done) {
            done(app::Loupe::decode_full(path));
        };
        root->resize(1000, 700);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    // G001 of four lossless patterned frames (PNG content), G002 of two;
    // `missing` names a member of G001 with no file behind it.
    void groups(int missing = -1) {
        std::vector<app::PhotoRef> results;
        for (int m = 0; m < 4; ++m) {
            const std::string name = "G001_" + std::to_string(m) + ".png";
            results.push_back(photo({name, 90.0 - m, "G001", m != missing}));
            if (m != missing) write_image(photos / name, make_rgb(W, H, [m](int x, int y) { return pattern(m, x, y); }));
        }
        for (int m = 0; m < 2; ++m) results.push_back(photo({"G002_" + std::to_string(m) + ".png", 80.0 - m, "G002"}));
        install(std::move(results));
        app->populate_main_table();  // opens G001
    }

    app::CompareView* view() const { return app->compare.data(); }
    std::string left() const { return view() ? std::filesystem::path(view()->half(0).path).filename().string() : ""; }
    std::string right() const { return view() ? std::filesystem::path(view()->half(1).path).filename().string() : ""; }

    // `k` may carry modifiers of its own (Alt+3).
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : root.get();
        const QKeyCombination pressed = QKeyCombination::fromCombined(k);
        QTest::keyClick(target, pressed.key(), pressed.keyboardModifiers() | modifiers);
    }

    // The photo pixel in the middle of a half's picture.
    std::array<int, 3> middle_pixel(int side) const {
        const QImage shown = view()->grab().toImage().convertToFormat(QImage::Format_RGB888);
        const QPoint at = view()->image_area(side).center();
        const uchar* p = shown.constScanLine(at.y()) + 3 * at.x();
        return {p[0], p[1], p[2]};
    }

    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(data_home / "Brevant Photo Culling" / "learning_history.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

TEST_F(CompareTest, OpensBesideTheAiPickAndStepsTheRightFrame) {
    app->tree->setFocus();
    key(Qt::Key_C);
    EXPECT_FALSE(view()) << "no group on show: nothing to compare";
    groups();
    app->tree->setFocus();
    key(Qt::Key_C);
    ASSERT_TRUE(view());
    // The preview shows the AI pick, so the frame after it is on the right.
    EXPECT_EQ(left(), "G001_0.png");
    EXPECT_EQ(right(), "G001_1.png");
    for (int side : {0, 1}) {
        EXPECT_EQ(view()->half(side).state, Half::ready);
        EXPECT_EQ(view()->half(side).frame.size(), QSize(W, H));
    }
    EXPECT_EQ(view()->half(0).title, QString::fromUtf8("G001_0.png \u00B7 Rank #1 of 4 \u00B7 Score 90.0 \u00B7 AI pick"));
    EXPECT_EQ(view()->half(1).title, QString::fromUtf8("G001_1.png \u00B7 Rank #2 of 4 \u00B7 Score 89.0"));

    const struct {
        int key;
        const char* left;
        const char* right;
    } steps[] = {
        {Qt::Key_Right, "G001_0.png", "G001_2.png"}, {Qt::Key_Right, "G001_0.png", "G001_3.png"},
        {Qt::Key_Right, "G001_0.png", "G001_3.png"},  // the end: the frame stays
        {Qt::Key_Left, "G001_0.png", "G001_2.png"},
        {(Qt::ALT | Qt::Key_3).toCombined(), "G001_2.png", "G001_0.png"},  // the third card on the left; the right moves off it
        {Qt::Key_Right, "G001_2.png", "G001_1.png"},
        {Qt::Key_Right, "G001_2.png", "G001_3.png"},  // passes over the left frame
        {Qt::Key_Left, "G001_2.png", "G001_1.png"},
    };
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(left(), s.left) << s.key;
        EXPECT_EQ(right(), s.right) << s.key;
    }
    EXPECT_EQ(app->current_photo->file_name, "G001_2.png") << "the left frame is the photo in the preview";

    key(Qt::Key_Escape);
    EXPECT_FALSE(view());
    EXPECT_EQ(QApplication::focusWidget(), app->tree) << "the focus goes back where it was";

    // From a frame that is not the AI pick, the AI pick is on the right; the button opens it too.
    app->compare_button->click();
    EXPECT_EQ(left(), "G001_2.png");
    EXPECT_EQ(right(), "G001_0.png");
    app->close_compare();
}

TEST_F(CompareTest, ZoomsBothToTheSamePointAndPansBoth) {
    groups();
    app->open_compare();
    ASSERT_TRUE(view());
    key(Qt::Key_Z);
    ASSERT_TRUE(view()->zoomed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->full_loading(0) && !view()->full_loading(1); }, 20000));
    ASSERT_EQ(view()->full_image(0).size(), QSize(W, H));
    ASSERT_EQ(view()->full_image(1).size(), QSize(W, H));
    EXPECT_EQ(view()->centre(), QPointF(0.5, 0.5));

    const auto expect_same_point = [&](const char* what) {
        const auto l = middle_pixel(0);
        const auto r = middle_pixel(1);
        EXPECT_EQ(l[2], 0) << what << ": the left half shows member 0";
        EXPECT_EQ(r[2], 60) << what << ": the right half shows member 1";
        EXPECT_EQ(l[0], r[0]) << what;
        EXPECT_EQ(l[1], r[1]) << what;
        EXPECT_NEAR(l[0], view()->centre().x() * W, 1.5) << what;
        EXPECT_NEAR(l[1], view()->centre().y() * H, 1.5) << what;
    };
    expect_same_point("zoomed");

    const QPointF before = view()->centre();
    key(Qt::Key_Right);  // pans while zoomed, the frames stay
    EXPECT_GT(view()->centre().x(), before.x());
    EXPECT_EQ(right(), "G001_1.png");
    key(Qt::Key_Up);
    EXPECT_LT(view()->centre().y(), before.y());
    expect_same_point("after the arrows");

    // A drag moves both photos with the hand.
    const QPointF centre = view()->centre();
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(200, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 290), view()->mapToGlobal(QPointF(180, 290)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view(), &move);
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(180, 290));
    EXPECT_NEAR(view()->centre().x(), centre.x() + 20.0 / W, 1e-9);
    EXPECT_NEAR(view()->centre().y(), centre.y() + 10.0 / H, 1e-9);
    expect_same_point("after a drag");

    key(Qt::Key_Z);
    EXPECT_FALSE(view()->zoomed());
    key(Qt::Key_Right);  // not zoomed: the right frame steps again
    EXPECT_EQ(right(), "G001_2.png");
    app->close_compare();
}

TEST_F(CompareTest, AFrameThatCannotBeDecodedIsUnavailable) {
    groups(1);
    app->open_compare();
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->half(0).state, Half::ready);
    EXPECT_EQ(right(), "G001_1.png");
    EXPECT_EQ(view()->half(1).state, Half::unavailable);
    key(Qt::Key_Z);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->full_loading(0) && !view()->full_loading(1); }, 20000));
    EXPECT_TRUE(view()->full_image(1).isNull());
    app->close_compare();
}

TEST_F(CompareTest, ItsKeysActOnlyOnWhatItShows) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool open_after;
        const char* group;
        const char* left;
        const char* action;  // recorded, "" for nothing
        const char* user_pick;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"Page Down does not change the group behind it", Qt::Key_PageDown, none, true, "G001", "G001_0.png", "", ""},
        {"N neither", Qt::Key_N, none, true, "G001", "G001_0.png", "", ""},
        {"J shows the clipping on both sides", Qt::Key_J, none, true, "G001", "G001_0.png", "", ""},
        {"Ctrl+E copies nothing", Qt::Key_E, Qt::ControlModifier, true, "G001", "G001_0.png", "", ""},
        {"Return accepts the AI pick", Qt::Key_Return, none, true, "G001", "G001_0.png", "accept_ai_pick", "G001_0.png"},
        {"P uses the left frame", Qt::Key_P, none, true, "G001", "G001_0.png", "choose_this_instead", "G001_0.png"},
        {"Alt+2 puts the second card on the left", Qt::Key_2, Qt::AltModifier, true, "G001", "G001_1.png", "", ""},
        {"C closes", Qt::Key_C, none, false, "G001", "G001_0.png", "", ""},
        {"Esc closes and cancels nothing", Qt::Key_Escape, none, false, "G001", "G001_0.png", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data_home / "Brevant Photo Culling");
        dialogs.calls.clear();
        groups();
        const bool overlay = app->clipping_overlay;
        app->open_compare();
        ASSERT_TRUE(view());
        key(c.key, c.modifiers);
        EXPECT_EQ(view() != nullptr, c.open_after);
        EXPECT_EQ(app->current_group->group, c.group);
        EXPECT_EQ(app->current_photo->file_name, c.left);
        if (view()) {
            EXPECT_EQ(left(), c.left);
        }
        // J is the only key here that switches the clipping, on both sides at once.
        EXPECT_EQ(app->clipping_overlay, c.key == Qt::Key_J ? !overlay : overlay);
        if (view() && c.key == Qt::Key_J) EXPECT_TRUE(view()->clipping());
        const auto recorded = records();
        if (*c.action) {
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0]["action"], c.action);
            EXPECT_EQ(recorded[0]["user_pick"], c.user_pick);
            EXPECT_TRUE(view()->status().contains(QStringLiteral("Reviewed 1"))) << view()->status().toStdString();
        } else {
            EXPECT_TRUE(recorded.empty());
            EXPECT_TRUE(dialogs.calls.empty()) << "nothing asked, nothing copied";
        }
        app->close_compare();
    }
}

// Shift with a verdict key moves on the side with the bar, to the next frame
// of the group past the other side's; fitted or at 100 %, where it never pans.
TEST_F(CompareTest, ShiftMovesTheFrameOnTheSideWithTheBar) {
    for (const bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "at 100 %" : "fitted");
        std::filesystem::remove_all(data_home / "Brevant Photo Culling");
        groups();
        app->open_compare();
        ASSERT_TRUE(view());
        if (zoomed) {
            key(Qt::Key_Z);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->full_loading(0) && !view()->full_loading(1); }, 20000));
            key(Qt::Key_Down);  // panned off the middle
        }
        const QPointF centre = view()->centre();
        struct Step {
            bool tab;          // Tab first: the bar goes to the other side
            const char* acted_on;
            const char* left;
            const char* right;
        };
        const Step steps[] = {
            {false, "G001_0.png", "G001_2.png", "G001_1.png"},  // past the right-hand frame
            {true, "G001_1.png", "G001_2.png", "G001_3.png"},   // past the left one
            {false, "G001_3.png", "G001_2.png", "G001_3.png"},  // the group's end: the frame stays
            {true, "G001_2.png", "G001_2.png", "G001_3.png"},
        };
        for (const Step& s : steps) {
            if (s.tab) key(Qt::Key_Tab);
            key(Qt::Key_X, Qt::ShiftModifier);
            EXPECT_EQ(app->scan_review.verdict_or_empty((photos / s.acted_on).string()).flag, history::Flag::reject)
                << s.acted_on;
            EXPECT_EQ(left(), s.left);
            EXPECT_EQ(right(), s.right);
            EXPECT_EQ(app->current_photo->file_name, s.left) << "the left frame is the photo in the preview";
            EXPECT_EQ(view()->zoomed(), zoomed);
            EXPECT_EQ(view()->centre(), centre) << "no pan";
        }
        app->close_compare();
    }
}

TEST_F(CompareTest, FollowsTheNextGroupAfterADecisionAndClosesWithoutAGroup) {
    groups();
    app->next_group_check->setChecked(true);
    app->open_compare();
    key(Qt::Key_Return);  // recorded, then the next group not yet reviewed opens
    ASSERT_TRUE(view());
    EXPECT_EQ(app->current_group->group, "G002");
    EXPECT_EQ(left(), "G002_0.png");
    EXPECT_EQ(right(), "G002_1.png");
    app->next_group_check->setChecked(false);

    // A new scan starting closes it.
    app->folder->setText(QString::fromStdString(photos.path().string()));
    app->analyzer = [](const std::filesystem::path&, const std::string&, const analysis::ProgressCallback&,
                       const analysis::CancelCallback&,
                       const app::SettledFn&) { return std::vector<analysis::PhotoResult>{}; };
    app->scan_folder();
    EXPECT_FALSE(view());
}

}  // namespace
}  // namespace cull::test
