// The review window tells the truth: the contact sheet keeps the selected
// card in sight and starts each group at the top; the table sorts by a
// clicked heading; a cancelled scan and a folder without photos leave no row
// that does nothing; the preview/sheet split is remembered; every control
// says what it does; a profile change says how it applies.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "app/views/full_view.h"
#include "app/display/image_render.h"
#include "app/window/preferences.h"
#include "app/keys/shortcuts.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

// Drives the review window with key presses, mouse clicks and direct calls, then reads its widgets
// back. The window is shown at a fixed size and activated first, because card visibility, scroll
// values and split sizes depend on the layout, and keys on the focus. Tests either install
// ready-made groups and fill the table, or replace the analyzer and scan a folder. Layout and scan
// results arrive through the event loop, so a widget read before settle() may still show the old
// state. After a scan, wait_for_scan() first waits for the workers and then settles.
class ReviewWindowTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        root->resize(1306, 760);
        root->show();
        root->activateWindow();
        // An inactive window gives no widget the keyboard focus, which key() relies on. A failed
        // assertion here makes the test framework skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
    void settle() {
        // Handling one event can post another, as a layout request leads to a resize, so a single
        // round could stop halfway through such a chain.
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Whether card `index` shows whole in the sheet's viewport.
    bool card_in_view(int index) const {
        const QWidget* viewport = app->group_canvas->viewport();
        // The mapped corner is negative when the card starts above the visible part.
        // QRect::bottom() is top + height - 1, so a card that exactly fills a viewport 300 high
        // has its bottom at 299; hence the - 1 below. Only the vertical position is checked.
        const QRect r(card(index)->mapTo(viewport, QPoint(0, 0)), card(index)->size());
        return r.top() >= 0 && r.bottom() <= viewport->height() - 1;
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // An earlier click or dialog may have moved the focus, so it returns to the table before
        // each key.
        app->tree->setFocus();
        QTest::keyClick(app->tree, static_cast<Qt::Key>(k), modifiers);
        settle();
    }
    void wait_for_scan() {
        // No running worker does not yet mean an updated window: what the workers posted may still
        // be queued, and settle() delivers it.
        ASSERT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
        settle();
    }
};

TEST_F(ReviewWindowTest, TheSheetKeepsTheSelectedCardInSightAndStartsEachGroupAtTheTop) {
    install_groups(2, 10);
    app->populate_main_table();
    settle();
    ASSERT_LT(app->group_canvas->viewport()->height(), 2 * card(0)->height())
        << "the sheet shows fewer than two rows here, so moving on must scroll";
    for (int step = 1; step < 10; ++step) {
        key(Qt::Key_Right);
        ASSERT_EQ(app->current_photo->file_name, "G001_" + std::to_string(step) + ".jpg");
        EXPECT_TRUE(card_in_view(step)) << "card " << step << " at scroll " << app->group_scroll->value();
    }
    // The cards would also be in view if nothing ever moved in a tall enough sheet; this shows
    // that it did scroll.
    EXPECT_GT(app->group_scroll->value(), 0);
    key(Qt::Key_1, Qt::AltModifier);  // back to the first card: up again
    EXPECT_TRUE(card_in_view(0));
    // Alt with a digit counts cards from one and card() from zero, so Alt+9 is card 8.
    key(Qt::Key_9, Qt::AltModifier);
    EXPECT_TRUE(card_in_view(8));

    key(Qt::Key_PageDown);  // the next group opens at its top, its AI pick in sight
    EXPECT_EQ(app->current_group->group, "G002");
    EXPECT_EQ(app->group_scroll->value(), 0);
    EXPECT_TRUE(card_in_view(0));
}

TEST_F(ReviewWindowTest, TheFullWindowViewShowsALargeImageOfThePhotoOnShowAndFollowsTheKeys) {
    install_groups(1, 3);
    app->populate_main_table();
    settle();
    key(Qt::Key_F);
    ASSERT_TRUE(app->full_view);
    settle();
    // Its own image, rendered for a large screen (off the window's thread),
    // not the small preview blown up.
    EXPECT_EQ(app->full_view->image().deviceIndependentSize().toSize(), app::SCREEN_BOX);
    EXPECT_EQ(app->full_view->caption(), "AI PICK / SELECTED - G001_0.jpg   |   1 of 3 in G001   |   Burst Groups");
    const QRectF shown = app->full_view->image_rect();
    EXPECT_TRUE(QRectF(app->full_view->rect()).contains(shown));
    EXPECT_GT(shown.width(), app->preview_canvas->width()) << "fitted to the window, larger than the preview";

    // The key goes to the full view itself, not through key(), which would hand the focus back to
    // the table. Alt+3 selects G001_2, which is not the AI's pick, so that badge leaves the
    // caption.
    QTest::keyClick(app->full_view, Qt::Key_3, Qt::AltModifier);
    settle();
    EXPECT_EQ(app->full_view->caption(), "SELECTED - G001_2.jpg   |   3 of 3 in G001   |   Burst Groups");
    EXPECT_EQ(app->full_view->image().deviceIndependentSize().toSize(), app::SCREEN_BOX);
}

TEST_F(ReviewWindowTest, AHeadingClickSortsAndASecondReversesTheDefaultOrderComesBackWithTheView) {
    // Members 3, 2 and 4: G001, G002, G003.
    std::vector<app::PhotoRef> shoot;
    // The sizes are out of step with the ids so that each order is distinct: by id G001, G002,
    // G003; by rising count (2, 3, 4) G002, G001, G003; by falling count G003, G001, G002.
    for (const auto& [id, members] : std::vector<std::pair<std::string, int>>{{"G001", 3}, {"G002", 2}, {"G003", 4}})
        for (int m = 0; m < members; ++m) shoot.push_back(photo({id + "_" + std::to_string(m) + ".jpg", 80.0 - m, id}));
    install(std::move(shoot));
    app->populate_main_table();
    settle();
    QHeaderView* header = app->tree->header();
    const auto click_heading = [&](int section) {
        // The header takes its clicks on the viewport. Ten pixels into the section keeps clear of
        // its border, where a press would start a resize instead of a sort.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
        settle();
    };
    click_heading(2);  // "#"
    EXPECT_EQ(column(*app, 0), QStringList({"G002", "G001", "G003"}));
    click_heading(2);
    EXPECT_EQ(column(*app, 0), QStringList({"G003", "G001", "G002"}));
    // The keys follow the order on screen.
    click_row(*app, 0);
    // Row 0 is now G003. By id nothing follows it, so reaching G001 shows that the key steps
    // through the sorted rows.
    key(Qt::Key_PageDown);
    EXPECT_EQ(app->current_group->group, "G001");

    // Leaving the group view and coming back drops the heading's sort, so the groups are in id
    // order again.
    app->view_mode->setCurrentText("All Photos");
    app->populate_main_table();
    app->view_mode->setCurrentText("Groups");
    app->populate_main_table();
    EXPECT_EQ(column(*app, 0), QStringList({"G001", "G002", "G003"}));
}

TEST_F(ReviewWindowTest, ACancelledScanClearsTheTableSoNoRowIsLeftThatDoesNothing) {
    install_groups(3, 3);
    app->populate_main_table();
    // This analyzer ends only when told to, so the cancel meets a running scan on a fast machine
    // as well as a slow one. Its result is empty, as for a folder without photos; the window has
    // to tell the two apart by the cancel, not by the result.
    app->analyzer = [](const std::filesystem::path&, const std::string&, const analysis::ProgressCallback&,
                       const analysis::CancelCallback& cancel, const app::SettledFn&) {
        while (!cancel()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::vector<analysis::PhotoResult>{};
    };
    app->folder->setText(QString::fromStdString(photos.path().string()));
    app->scan_folder();
    app->cancel_scan();
    wait_for_scan();

    EXPECT_EQ(row_count(*app), 0);
    for (const auto& [key_text, label] : app->stat_labels) EXPECT_EQ(label->text(), key_text + ": 0");
    EXPECT_EQ(app->status->text(), "Scan cancelled.");
    EXPECT_EQ(app->feedback_status->text(), "Scan cancelled.");
    EXPECT_EQ(app->group_counter_label->text(), "Group 0 of 0 | Reviewed 0 | Remaining 0");
    EXPECT_EQ(app->group_header_label->text(), "Select a group to begin.");
    EXPECT_EQ(card_count(), 0);
    EXPECT_TRUE(app->preview_name_label->text().isEmpty());
    key(Qt::Key_Return);
    key(Qt::Key_PageDown);
    EXPECT_TRUE(dialogs.calls.empty()) << "nothing on show: the keys do nothing";
    // A recorded decision would have created the history file, so this also catches a Return key
    // that acts without opening a dialog.
    EXPECT_FALSE(std::filesystem::exists(data_home / "Brevant Photo Culling" / "learning_history.jsonl"));
}

TEST_F(ReviewWindowTest, AFolderWithoutPhotosSaysSoAndResetsCountersAndPanel) {
    install_groups(3, 3);
    app->populate_main_table();
    // Moves off the first group so that the counter and the header have something to reset.
    key(Qt::Key_PageDown);  // "Group 2 of 3"
    TempDir empty;
    write_bytes(empty / "notes.txt", "no photos here");
    app->analyzer = [](auto&&...) { return std::vector<analysis::PhotoResult>{}; };
    const QString where = QString::fromStdString(empty.path().string());
    app->folder->setText(where);
    app->scan_folder();
    wait_for_scan();

    EXPECT_EQ(app->status->text(), "No photos found in " + where);
    EXPECT_EQ(row_count(*app), 0);
    for (const auto& [key_text, label] : app->stat_labels) EXPECT_EQ(label->text(), key_text + ": 0");
    EXPECT_EQ(app->group_counter_label->text(), "Group 0 of 0 | Reviewed 0 | Remaining 0");
    EXPECT_EQ(app->group_header_label->text(), "Select a group to begin.");
    EXPECT_EQ(card_count(), 0);
    // An empty scan still counts as completed, so the bar is full; a cancelled one puts it back to
    // 0.
    EXPECT_EQ(app->progress_value(), 100.0);
}

TEST_F(ReviewWindowTest, TheSplitBetweenPreviewAndSheetIsDraggedAndRemembered) {
    install_groups(1, 4);
    app->populate_main_table();
    settle();
    QSplitter* split = app->preview_split;
    const int before = split->sizes()[0];
    // A splitter's handle 1 lies between its first and second panes; handle 0 is always hidden.
    QWidget* handle = split->handle(1);
    const QPoint middle = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    // The event is built by hand so that it reports the left button as held, without which the
    // handle ignores the move. The button argument is NoButton because a move is not caused by
    // one.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(0, -40)),
                     handle->mapToGlobal(QPointF(middle + QPoint(0, -40))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(0, -40));
    settle();
    const QList<int> dragged = split->sizes();
    // Only the direction is checked, since minimum pane sizes can stop a drag short of the full 40
    // pixels.
    ASSERT_LT(dragged[0], before);
    EXPECT_EQ(app::preferences::preview_split(), dragged);

    // As a restart of the program builds it again.
    app.reset();
    // The old window widget is destroyed by this assignment, so the app built on it has to be gone
    // first.
    root = std::make_unique<QWidget>();
    app = std::make_unique<app::TamselApp>(root.get(), dialogs);
    // The same size as in SetUp(), because a splitter shares out the space it has and another
    // height would give other pane sizes.
    root->resize(1306, 760);
    root->show();
    settle();
    EXPECT_NEAR(app->preview_split->sizes()[0], dragged[0], 2);
}

TEST_F(ReviewWindowTest, EveryControlSaysWhatItDoesAndItsKey) {
    install_groups(1, 3);
    app->populate_main_table();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // isVisibleTo() skips controls hidden on purpose but keeps those that are merely scrolled
        // out of sight.
        if (!app::is_control(widget) || !widget->isVisibleTo(root.get())) continue;
        EXPECT_FALSE(widget->toolTip().isEmpty()) << widget->metaObject()->className() << " "
                                                  << widget->objectName().toStdString();
    }
    for (const app::Shortcut& s : app->keys->table())
        if (s.button) {
            EXPECT_TRUE(s.button->toolTip().contains(app::key_text(s))) << s.id;
        }
    EXPECT_TRUE(app->preview_canvas->toolTip().contains("F"));
    // caption() counts from zero, so caption 1 belongs to the second card and Alt+2.
    EXPECT_TRUE(caption(1)->toolTip().contains("(Alt+2)"));
}

TEST_F(ReviewWindowTest, AProfileChangeAfterAScanSaysThatF5AppliesIt) {
    app->profile->setCurrentIndex(2);
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so the test emits it after each change.
    emit app->profile->activated(2);
    EXPECT_EQ(app->status->text(), "Choose a photo folder to begin.") << "before a scan there is nothing to redo";

    app->analyzer = [this](auto&&...) { return std::vector<analysis::PhotoResult>{*photo({"a.jpg", 80, ""})}; };
    app->folder->setText(QString::fromStdString(photos.path().string()));
    app->scan_folder();
    wait_for_scan();
    // Keeps the name of the profile the scan ran with, index 2, to compare with after switching
    // away and back.
    const QString scanned = app->profile->currentText();
    app->profile->setCurrentIndex(3);
    emit app->profile->activated(3);
    EXPECT_TRUE(app->status->text().contains("F5")) << app->status->text().toStdString();
    EXPECT_TRUE(app->status->text().contains(app->profile->currentText()));
    // Back on the scanned profile the results already match it, so the F5 hint has to go and the
    // status names that profile.
    app->profile->setCurrentIndex(2);
    emit app->profile->activated(2);
    EXPECT_FALSE(app->status->text().contains("F5"));
    EXPECT_TRUE(app->status->text().contains(scanned));
}

}  // namespace
}  // namespace cull::test
