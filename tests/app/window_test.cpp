// The main window straight after start-up, its size rules, named styles and
// the small operations on its controls.
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

#include "app/panel/card_layout.h"
#include "app/window/styles.h"
#include "app/window/window_geometry.h"
#include "app_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

using app::TamselApp;

// Checks the main window without any scan: its opening size and position, the state of its
// controls after start-up, its styles, and the small actions behind its buttons. The size rules
// are tested as a plain calculation, while the other tests work on a fresh window from the
// fixture, whose fake dialogs hand out prepared answers and record what was asked. Some tests call
// the window's methods directly and others click or type, to cover the connections as well. Those
// that measure widths show the window first and let Qt process its events, since layouts settle
// only then.
QStringList combo_entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}


TEST(FitToScreen, OpensCentredWithinBoundsOnTheFourScreens) {
    struct Case {
        int sw, sh, w, h, x, y;
    };
    // Sizes stay between 1250x760 and 1600x960, and the position is half the space left over, but
    // never negative. On 1366x768 the width is 1366 - 60 = 1306, so x is (1366 - 1306) / 2 = 30
    // and y is (768 - 760) / 2 = 4. On 1280x720 the height would give y = -20, which becomes 0 so
    // that the title bar stays on the screen.
    const Case cases[] = {
        {1920, 1080, 1600, 960, 160, 60},
        {1366, 768, 1306, 760, 30, 4},
        {1280, 720, 1250, 760, 15, 0},  // taller than the screen
        {1024, 768, 1250, 760, 0, 4},   // wider than the screen
    };
    for (const Case& c : cases) {
        const app::WindowGeometry g = app::fit_to_screen(c.sw, c.sh);
        // Each message names the screen size, as the four cases share these lines.
        EXPECT_EQ(g.width, c.w) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.height, c.h) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.x, c.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.y, c.y) << c.sw << "x" << c.sh;
    }
}

using Window = AppTest;

TEST_F(Window, StraightAfterStartUp) {
    EXPECT_EQ(root->windowTitle(), "Brevant Photo Culling");
    // Low enough for a 768-pixel laptop screen less a panel, and the
    // window's contents can really be shrunk that far.
    EXPECT_EQ(root->minimumSize(), QSize(1200, 600));
    EXPECT_LE(root->minimumSizeHint().height(), 600);
    // Lower bounds rather than exact values, because the opening size depends on the screen the
    // tests run on.
    EXPECT_GE(root->width(), 1250);
    EXPECT_GE(root->height(), 760);

    EXPECT_EQ(app->folder->text(), "");
    EXPECT_EQ(app->profile->currentText(), "Auto Detect");
    EXPECT_EQ(combo_entries(app->profile),
              QStringList({"Auto Detect", "Velmor - Landscape / Astro", "Birding - Wildlife",
                           "Street / Travel", "Family / Event", "Landscape", "Astrophotography"}));
    EXPECT_EQ(app->view_mode->currentText(), "Groups");
    EXPECT_EQ(combo_entries(app->view_mode), QStringList({"Groups", "All Photos"}));
    EXPECT_EQ(app->filter_var->currentText(), "All");
    EXPECT_EQ(combo_entries(app->filter_var),
              QStringList({"All", "\u2605\u2605\u2605\u2605\u2605 Top Picks",
                           "\u2605\u2605\u2605\u2605 Alternates", "Burst Groups", "Stack Groups",
                           "Review", "Rejects", "Picked", "Rejected", "Unflagged", "Rated 3+"}));
    for (const QComboBox* combo : {app->profile, app->view_mode, app->filter_var})
        EXPECT_FALSE(combo->isEditable());

    EXPECT_EQ(app->status->text(), "Choose a photo folder to begin.");
    EXPECT_EQ(app->feedback_status->text(), "Select a group to review images.");
    // The loop below finds a missing label but not a surplus one, so the number is checked too.
    ASSERT_EQ(app->stat_labels.size(), 7u);
    for (const char* key : app::STAT_KEYS) {
        const QString k = QString::fromUtf8(key);
        // Fatal because at() throws for a key that is not there.
        ASSERT_TRUE(app->stat_labels.count(k)) << key;
        EXPECT_EQ(app->stat_labels.at(k)->text(), k + ": 0");
    }
    EXPECT_EQ(app->group_header_label->text(), "Select a group to begin.");
    EXPECT_EQ(app->why_text->toPlainText(), "Why Selected will appear here.");
    EXPECT_TRUE(app->why_text->isReadOnly());
    EXPECT_EQ(app->group_counter_label->text(), "Group 0 of 0 | Reviewed 0 | Remaining 0");
    EXPECT_EQ(app->progress_value(), 0.0);
    EXPECT_FALSE(app->cancel_button->isEnabled());
    for (QPushButton* b : {app->choose_button, app->scan_button, app->copy_button,
                           app->learning_button, app->about_button})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    // Nothing to decide on yet: the decision buttons say so.
    for (QPushButton* b : {app->accept_button, app->use_selected_button}) {
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        EXPECT_EQ(b->toolTip(), "Open a group first.");
    }

    EXPECT_EQ(row_count(*app), 0);
    EXPECT_TRUE(app->tree->isHeaderHidden() == false);
    EXPECT_FALSE(app->tree->rootIsDecorated());
    EXPECT_EQ(headings(*app), QStringList({"Group", "Type", "#", "AI Pick", "Conf.", "Your Pick", "Verdict"}));
    // In the order of the headings above, from Group at 58 to Verdict at 92.
    const int widths[] = {58, 105, 44, 145, 70, 120, 92};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(app->tree->columnWidth(i), widths[i]);
    EXPECT_EQ(app->shown_columns, app->columns_groups);

    // The cards of an open group are direct children of this widget, so none means the contact
    // sheet is empty.
    EXPECT_TRUE(app->group_inner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_TRUE(app->results.empty());
    EXPECT_TRUE(app->group_summaries.empty());
    // -1 stands for no group, as 0 would be the first one.
    EXPECT_EQ(app->current_group_index, -1);
    EXPECT_FALSE(app->current_group || app->current_photo || app->ai_pick_for_group);
    EXPECT_FALSE(app->scan_cancelled());
    EXPECT_FALSE(app->scan_start_time.has_value());
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Window, NamedStylesAndFonts) {
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    const auto title = root->findChild<QLabel*>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Brevant Photo Culling");
    EXPECT_EQ(title->font().family(), "Segoe UI");
    EXPECT_EQ(title->font().pointSize(), 18);
    EXPECT_TRUE(title->font().bold());
    const auto subtitle = root->findChild<QLabel*>("Subtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->font().pointSize(), 9);
    EXPECT_EQ(app->scan_button->objectName(), "Primary");
    EXPECT_TRUE(app->scan_button->font().bold());
    for (const auto& [key, label] : app->stat_labels) {
        EXPECT_EQ(label->objectName(), "Stat");
        EXPECT_TRUE(label->font().bold());
    }
    EXPECT_EQ(app->group_counter_label->font().pointSize(), 10);
    EXPECT_EQ(app->tree->header()->font().pointSize(), 9);
    EXPECT_TRUE(app->tree->header()->font().bold());

    EXPECT_EQ(app::style::border_width("Card"), 1);
    EXPECT_EQ(app::style::border_width("AIPick"), 2);
    EXPECT_EQ(app::style::border_width("Selected"), 3);

    // A frame named by a style is drawn with that border width.
    root->show();
    for (const char* name : {app::style::CARD, app::style::AI_PICK, app::style::SELECTED}) {
        auto* card = new QFrame;
        // The layout makes the frame a child of the contact sheet, so clear_group_review() removes
        // it at the end of each round and the next style starts with an empty cell.
        app->group_grid->addWidget(card, 0, 0);
        app::style::apply(card, name);
        // A widget normally takes on its style when it is first shown. Forcing that here makes the
        // border count in the contents rectangle before any events have run.
        card->ensurePolished();
        // The contents begin just inside the border, so their left edge equals its width, for
        // example 2 for AIPick.
        EXPECT_EQ(card->contentsRect().left(), app::style::border_width(name)) << name;
        app->clear_group_review();
    }
}

TEST_F(Window, ChooseFolderFillsTheFieldAndCancellingChangesNothing) {
    // The answers are used in order: the first call gets a folder and the second an empty answer,
    // which is how a cancelled dialog reports back.
    dialogs.folder_answers = {QStringLiteral("/photos/trip two"), std::nullopt};
    app->choose_folder();
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Choose photo folder");
    EXPECT_EQ(app->folder->text(), "/photos/trip two");
    EXPECT_EQ(app->status->text(), "Ready to scan: /photos/trip two");

    app->choose_folder();  // cancelled
    EXPECT_EQ(app->folder->text(), "/photos/trip two");
    EXPECT_EQ(app->status->text(), "Ready to scan: /photos/trip two");
    // Choosing a folder only fills in the field; no scan starts by itself.
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_EQ(app->progress_value(), 0.0);
}

TEST_F(Window, ButtonsReachTheirOperations) {
    dialogs.folder_answers = {QStringLiteral("/x")};
    // A real click, so that the link from button to action is tested and not just the action.
    QTest::mouseClick(app->choose_button, Qt::LeftButton);
    EXPECT_EQ(app->folder->text(), "/x");

    QTest::mouseClick(app->about_button, Qt::LeftButton);
    // Picked out by kind, because the folder dialog opened above has been recorded as well.
    const auto infos = dialogs.of(FakeDialogs::Kind::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].title, "About Brevant Photo Culling");
    // The fixed text, then the libraries that read the photos and draw the window.
    const QString fixed =
        "Brevant Photo Culling\n\nVersion: 1.0.2\n\nBrevant photo culling for photographers.\n"
        "Analyze, group, review, and export recommended images.";
    EXPECT_TRUE(infos[0].text.startsWith(fixed + "\n\nLibraries: libvips 8.")) << infos[0].text.toStdString();
    // Only the start of each version is compared, as the rest depends on the libraries installed.
    // The leading commas also show that these names follow libvips in the list.
    for (const char* name : {", LibRaw 0.", ", Exiv2 0.", ", Qt 6."})
        EXPECT_TRUE(infos[0].text.contains(QString::fromUtf8(name))) << name;
}

TEST_F(Window, WhyTextIsReadOnlyForTheUserButReplaceable) {
    root->show();
    app->why_text->setFocus();
    QTest::keyClicks(app->why_text, "typed");
    // Backspace is tried as well as typing, since a read-only field must refuse deletion too.
    QTest::keyClick(app->why_text, Qt::Key_Backspace);
    EXPECT_EQ(app->why_text->toPlainText(), "Why Selected will appear here.");

    app->set_why_text("Why selected:\nRank #1 of 3 in this group");
    EXPECT_EQ(app->why_text->toPlainText(), "Why selected:\nRank #1 of 3 in this group");
    // Replacing the text from code must not leave the field open to typing.
    EXPECT_TRUE(app->why_text->isReadOnly());
}

TEST_F(Window, ContactSheetSpansTheVisibleWidthAndClears) {
    root->show();
    root->resize(1400, 800);
    QApplication::processEvents();
    // Measured against the viewport and not the scroll area itself, whose width also includes the
    // frame and any vertical scroll bar.
    EXPECT_EQ(app->group_inner->width(), app->group_canvas->viewport()->width());
    root->resize(1700, 900);
    QApplication::processEvents();
    EXPECT_EQ(app->group_inner->width(), app->group_canvas->viewport()->width());

    for (int i = 0; i < 4; ++i)
        app->group_grid->addWidget(new QFrame, i / app::CARD_COLUMNS, i % app::CARD_COLUMNS);
    app->clear_group_review();
    // No events run between clearing and this check, so the cards must be detached or deleted at
    // once; a deletion put off until later would still show them here.
    EXPECT_TRUE(app->group_inner->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // Checked separately, because the layout keeps its own list of items beside the widget's
    // children.
    EXPECT_EQ(app->group_grid->count(), 0);
}

TEST_F(Window, ProfileChoiceAloneChangesNothingVisible) {
    app->profile->setCurrentIndex(3);
    // Setting the index from code does not emit activated(), so the signal is sent by hand to
    // imitate a user's choice.
    emit app->profile->activated(3);
    EXPECT_EQ(app->status->text(), "Choose a photo folder to begin.");
    EXPECT_EQ(app->feedback_status->text(), "Select a group to review images.");
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Window, SplitPaneSharesExtraWidthTwoToFive) {
    root->show();
    root->resize(1300, 800);
    QApplication::processEvents();
    auto* body = root->findChild<QSplitter*>();
    ASSERT_NE(body, nullptr);
    body->setSizes({400, 860});  // the user drags the divider
    QApplication::processEvents();
    // Read back instead of reusing 400 and 860: the splitter fits the requested sizes to the width
    // it really has, so its own figures are the ones to compare with.
    const QList<int> before = body->sizes();
    root->resize(1650, 800);
    QApplication::processEvents();
    const QList<int> after = body->sizes();
    const int left = after[0] - before[0];
    const int right = after[1] - before[1];
    // The window grew from 1300 to 1650, and the two panes must take up all 350 pixels between
    // them.
    EXPECT_EQ(left + right, 350);
    // Two parts out of seven: 350 * 2 / 7 = 100 for the left pane, which leaves 250 for the right.
    // One pixel of rounding is allowed.
    EXPECT_NEAR(left, 100, 1);
}
}  // namespace
}  // namespace cull::test
