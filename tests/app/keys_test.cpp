// The window's keys, pressed through Qt Test on a shown window: which group
// and photo they leave on show and what they record, wherever the focus is;
// the reviewed marks; the remembered review preferences.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

using Kind = FakeDialogs::Kind;

// Drives the window with simulated key presses and checks what it leaves behind: the group and
// photo on show, the table's current row, status texts, dialogs and the decision log on disk. A
// typical test installs groups, fills the table, presses a key on a chosen widget and reads the
// results back through small helpers. The window can be torn down and rebuilt within a test, while
// the dialog recorder and the data folder live on, so counts of dialogs and records carry over a
// restart. The table has to be filled before a key can act on a group, and the window has to be
// active before focus means anything.
class KeysTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        show_window();
    }

    void show_window() {
        // Qt gives keyboard focus within an active window, so showing the widget isn't enough. The
        // wait is asserted because key tests on an inactive window would fail for reasons
        // unrelated to the keys. ASSERT_TRUE returns from the enclosing function, which is why
        // this helper returns void.
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }

    // Closes the window and builds it again, as a restart of the program does.
    void restart() {
        // The application object goes first because it was built on the raw pointer to root;
        // replacing root while it still existed would leave it with a dead widget. dialogs is
        // passed in again rather than renewed, so boxes shown before the restart still count
        // afterwards.
        app.reset();
        root = std::make_unique<QWidget>();
        app = std::make_unique<app::TamselApp>(root.get(), dialogs);
        show_window();
    }

    // Reads the log afresh on each call, one JSON object per line, so the result reflects what has
    // reached the disk. If the file doesn't exist, the stream fails, the loop never runs and the
    // result is empty, which is how tests see that nothing was recorded. A malformed line makes
    // parse throw and so fails the test.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(data_home / "Brevant Photo Culling" / "learning_history.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // With no group open this gives an empty string, so a comparison with an id such as "G001"
    // fails cleanly instead of dereferencing null. shown() does the same for the photo.
    std::string group() const { return app->current_group ? app->current_group->group : ""; }
    std::string shown() const { return app->current_photo ? app->current_photo->file_name : ""; }

    // Three groups of three: G00n_0 (the AI pick), G00n_1, G00n_2.
    void three_groups() {
        install_groups(3, 3);
        app->populate_main_table();  // opens G001
    }

    // Rebuilds the table explicitly after changing the drop-down, so row numbers used by the
    // caller refer to the new view.
    void choose_view(const QString& view) {
        app->view_mode->setCurrentText(view);
        app->populate_main_table();
    }

    // Focus is set before the click because what a key does depends on the widget that holds it:
    // Right in the table changes the photo, but in the folder field it moves the cursor. The key
    // comes in as an int, as the case table stores it, and is cast back here.
    void press(QWidget* focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        focus->setFocus();
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
};

// The values index the widgets array in the test below, so both must keep the same order. Preview
// stands for why_text there.
enum class Focus { Table, Folder, Preview, AcceptButton, ViewDropDown };

TEST_F(KeysTest, KeysActOnTheReviewWhereverTheFocusIs) {
    struct Case {
        const char* what;
        Focus focus;
        int start_row;   // table row opened first
        int start_card;  // card clicked first, -1 for none
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* group;   // on show afterwards
        const char* photo;
        const char* action;  // recorded ("" for nothing)
        const char* user_pick;
        const char* status;  // status line afterwards, nullptr: not checked
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // To read a row, take "previous photo": table row 1 opens G002, clicking card 2 selects
    // G002_2, and Left on the accept button steps back to G002_1 with nothing recorded. In "Return
    // accepts" the card on show is G002_2, yet the recorded pick is G002_0, because accepting
    // takes the AI pick and not the selection.
    const Case cases[] = {
        {"next group", Focus::Table, 0, -1, Qt::Key_PageDown, none, "G002", "G002_0.jpg", "", "", nullptr},
        {"previous group", Focus::Preview, 2, -1, Qt::Key_PageUp, none, "G002", "G002_0.jpg", "", "", nullptr},
        {"first group", Focus::Table, 0, 1, Qt::Key_PageUp, none, "G001", "G001_1.jpg", "", "", "First group"},
        {"last group", Focus::Table, 2, -1, Qt::Key_PageDown, none, "G003", "G003_0.jpg", "", "", "Last group"},
        {"table keeps Down", Focus::Table, 0, -1, Qt::Key_Down, none, "G002", "G002_0.jpg", "", "", nullptr},
        {"table keeps Up", Focus::Table, 2, -1, Qt::Key_Up, none, "G002", "G002_0.jpg", "", "", nullptr},
        {"next photo in table", Focus::Table, 0, -1, Qt::Key_Right, none, "G001", "G001_1.jpg", "", "", nullptr},
        {"previous photo", Focus::AcceptButton, 1, 2, Qt::Key_Left, none, "G002", "G002_1.jpg", "", "", nullptr},
        {"no photo past the last", Focus::Table, 0, 2, Qt::Key_Right, none, "G001", "G001_2.jpg", "", "", nullptr},
        {"third card", Focus::Preview, 0, -1, Qt::Key_3, Qt::AltModifier, "G001", "G001_2.jpg", "", "", nullptr},
        {"keypad card", Focus::Table, 1, -1, Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, "G002", "G002_1.jpg", "", "", nullptr},
        {"no ninth card", Focus::Table, 0, -1, Qt::Key_9, Qt::AltModifier, "G001", "G001_0.jpg", "", "", nullptr},
        {"Return accepts", Focus::Table, 1, 2, Qt::Key_Return, none, "G002", "G002_2.jpg", "accept_ai_pick", "G002_0.jpg", nullptr},
        {"Enter accepts", Focus::Preview, 0, -1, Qt::Key_Enter, Qt::KeypadModifier, "G001", "G001_0.jpg", "accept_ai_pick", "G001_0.jpg", nullptr},
        {"P uses the selected", Focus::Table, 2, 1, Qt::Key_P, none, "G003", "G003_1.jpg", "choose_this_instead", "G003_1.jpg", nullptr},
        {"N opens the next unreviewed", Focus::Preview, 0, -1, Qt::Key_N, none, "G002", "G002_0.jpg", "", "", nullptr},
        {"Page Down from the folder field", Focus::Folder, 0, -1, Qt::Key_PageDown, none, "G002", "G002_0.jpg", "", "", nullptr},
        {"Right moves the field's cursor", Focus::Folder, 0, -1, Qt::Key_Right, none, "G001", "G001_0.jpg", "", "", nullptr},
        {"Return in the field scans, records nothing", Focus::Folder, 0, -1, Qt::Key_Return, none, "G001", "G001_0.jpg", "", "", nullptr},
        {"N on a drop-down does nothing", Focus::ViewDropDown, 0, -1, Qt::Key_N, none, "G001", "G001_0.jpg", "", "", nullptr},
        {"Return on a button records nothing", Focus::AcceptButton, 0, -1, Qt::Key_Return, none, "G001", "G001_0.jpg", "", "", nullptr},
        {"Esc with no scan running", Focus::Table, 0, -1, Qt::Key_Escape, none, "G001", "G001_0.jpg", "", "", nullptr},
    };
    // All cases share one window, so the state an earlier case could leave behind is reset at the
    // top of the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting the folder empties the decision log. Without this, the second accepting case
        // would find two records where exactly one is expected.
        std::filesystem::remove_all(data_home / "Brevant Photo Culling");
        dialogs.calls.clear();
        three_groups();  // a fresh install: no group reviewed
        // Row 0 needs no click, since filling the table has already opened G001. Card 0 is a valid
        // choice, hence the different test on the next line.
        if (c.start_row > 0) click_row(*app, c.start_row);
        if (c.start_card >= 0) caption(c.start_card)->click();
        QWidget* const widgets[] = {app->tree, app->folder, app->why_text, app->accept_button,
                                    app->view_mode};
        QWidget* focus = widgets[static_cast<int>(c.focus)];
        // A marker text, so that an expected "First group" or "Last group" must have been written
        // by this key press and not by the setup clicks or an earlier case.
        app->status->setText("before");

        press(focus, c.key, c.modifiers);

        EXPECT_EQ(group(), c.group);
        EXPECT_EQ(shown(), c.photo);
        const auto recorded = records();
        // Tests the first character, so "" means that no record is expected. The status field uses
        // nullptr instead, for "not checked".
        if (*c.action) {
            // Asserted rather than expected, because the lines below index the first record.
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_EQ(recorded[0]["action"], c.action);
            EXPECT_EQ(recorded[0]["user_pick"], c.user_pick);
        } else {
            EXPECT_TRUE(recorded.empty());
        }
        if (c.status) {
            EXPECT_EQ(app->status->text(), c.status);
        }
        // The selected table row is the group on show, so the keys and the
        // table never disagree.
        EXPECT_EQ(row_id(*app, app->tree->currentIndex().row()), QByteArray("group::") + c.group);
    }
}

TEST_F(KeysTest, TypingIntoTheFolderFieldReachesItAndRecordsNothing) {
    three_groups();
    app->folder->clear();
    app->folder->setFocus();
    // P, N and ? are also keys of the window; here they must arrive as text. Two steps left from
    // the end of "Pn1?" put the cursor after "Pn", so the x gives "Pnx1?".
    QTest::keyClicks(app->folder, "Pn1?");
    QTest::keyClick(app->folder, Qt::Key_Left);
    QTest::keyClick(app->folder, Qt::Key_Left);
    QTest::keyClicks(app->folder, "x");
    QTest::keyClick(app->folder, Qt::Key_Return);  // scans what was typed: no such folder
    EXPECT_EQ(app->folder->text(), "Pnx1?");
    EXPECT_TRUE(records().empty());
    // A single box, the one about the folder, also shows that the typed ? didn't open the key
    // list. The group staying at G001 shows that the typed n didn't open the next one.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Folder required");
    EXPECT_EQ(group(), "G001");
    EXPECT_EQ(shown(), "G001_0.jpg");
}

TEST_F(KeysTest, PagingInThePhotoViewGoesByGroup) {
    // Rows: G001_0..2, G002_0..2, G003_0..2 (one category, then by group id).
    three_groups();
    choose_view("All Photos");
    click_row(*app, 1);  // G001_1: opens G001 with its AI pick
    ASSERT_EQ(group(), "G001");
    press(app->tree, Qt::Key_PageDown);
    EXPECT_EQ(group(), "G002");
    EXPECT_EQ(shown(), "G002_0.jpg");
    // With three rows a group, G002 takes rows 3 to 5. Paging down lands on its first row, and
    // paging up from there lands on row 2, the last row of G001.
    EXPECT_EQ(app->tree->currentIndex().row(), 3);
    press(app->tree, Qt::Key_Right);
    EXPECT_EQ(shown(), "G002_1.jpg");
    press(app->tree, Qt::Key_PageUp);
    EXPECT_EQ(group(), "G001");
    EXPECT_EQ(app->tree->currentIndex().row(), 2);  // the nearest row of the group before
}

TEST_F(KeysTest, NextUnreviewedWrapsAndSaysWhenAllAreDone) {
    three_groups();
    click_row(*app, 1);
    // Accepting stays on the group, as moving on is off by default, so the next row is clicked by
    // hand.
    app->accept_ai_pick();  // G002
    click_row(*app, 2);     // G003
    press(app->tree, Qt::Key_N);
    EXPECT_EQ(group(), "G001") << "wraps round past the reviewed G002";
    app->accept_ai_pick();
    // G002 lies between but is already reviewed, so the search passes over it to G003.
    press(app->tree, Qt::Key_N);
    EXPECT_EQ(group(), "G003");
    app->status->setText("before");
    // G003 is on show and is itself the last one unreviewed, so the key stays put and says there
    // is no other. Once it is accepted too, the message changes to say that all are done.
    press(app->tree, Qt::Key_N);
    EXPECT_EQ(group(), "G003");
    EXPECT_EQ(app->status->text(), "No other group left to review.");
    app->accept_ai_pick();
    press(app->tree, Qt::Key_N);
    EXPECT_EQ(group(), "G003");
    EXPECT_EQ(app->status->text(), "All groups reviewed.");
}

TEST_F(KeysTest, ReviewedMarksFollowDecisionsAndANewScanClearsThem) {
    three_groups();
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(marked_reviewed(*app, row));
    click_row(*app, 1);
    press(app->tree, Qt::Key_Return);
    EXPECT_FALSE(marked_reviewed(*app, 0));
    EXPECT_TRUE(marked_reviewed(*app, 1));
    EXPECT_FALSE(marked_reviewed(*app, 2));
    EXPECT_EQ(column(*app, 0), QStringList({"G001", "G002", "G003"})) << "texts stay as they were";

    // The photo view marks every row of the group; the mark survives view changes.
    choose_view("All Photos");
    // Samples both edges of the marked block: row 2 ends G001, rows 3 and 5 are the first and last
    // of G002, and row 6 starts G003.
    EXPECT_EQ(std::vector<bool>({marked_reviewed(*app, 2), marked_reviewed(*app, 3),
                                 marked_reviewed(*app, 5), marked_reviewed(*app, 6)}),
              std::vector<bool>({false, true, true, false}));
    choose_view("Groups");
    EXPECT_TRUE(marked_reviewed(*app, 1));

    // A new scan clears the marks at once, on the rows still shown too, and
    // its groups start unmarked.
    app->analyzer = [this](auto&&...) {
        // The scan result reuses the id G002, which was marked reviewed above. A mark carried over
        // by id would therefore show up on the new row.
        return std::vector<analysis::PhotoResult>{*photo({"new_0.jpg", 80, "G002"}),
                                                  *photo({"new_1.jpg", 70, "G002"})};
    };
    app->folder->setText(QString::fromStdString(photos.path().string()));
    app->scan_folder();
    // Checked before waiting for the worker, while the old rows are still in the table and row 1
    // is the formerly marked G002.
    EXPECT_FALSE(marked_reviewed(*app, 1));
    ASSERT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
    // The worker may finish after the wait last handled events, so anything it posted is delivered
    // here before the table is read.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(column(*app, 0), QStringList({"G002"}));
    EXPECT_FALSE(marked_reviewed(*app, 0));
}

TEST_F(KeysTest, LearningBoxCanBeTurnedOffAndStaysOffAfterARestart) {
    three_groups();
    press(app->tree, Qt::Key_Return);
    ASSERT_EQ(dialogs.of(Kind::Info).size(), 1u);
    EXPECT_EQ(dialogs.of(Kind::Info)[0].title, "Learning Recorded");
    EXPECT_EQ(dialogs.opt_out_labels.back(), "Don't show this again");

    // Queued before the key press, because the box is answered while the press is being handled.
    // The ticked box itself still appears, which brings the count to two; the choice takes effect
    // from the next decision.
    dialogs.opt_out_answers.push_back(true);  // ticked this time
    press(app->tree, Qt::Key_Return);
    EXPECT_EQ(dialogs.of(Kind::Info).size(), 2u);

    restart();
    install_groups(3, 3);
    app->populate_main_table();
    press(app->tree, Qt::Key_P);
    EXPECT_EQ(dialogs.of(Kind::Info).size(), 2u) << "no box after the restart";
    // Two from Return before the restart and one from P after it: turning off the box doesn't turn
    // off recording, and deciding on the same group again adds another record.
    EXPECT_EQ(records().size(), 3u);
    EXPECT_EQ(app->feedback_status->text(), "\u2713 Recorded: preferred G001_0.jpg");
    // No other card was selected, so P chose the AI pick itself and both names are the same.
    EXPECT_EQ(app->status->text(), "Learning recorded: preferred G001_0.jpg over G001_0.jpg");
}

TEST_F(KeysTest, NextGroupAfterADecisionIsOffByDefaultAndRemembered) {
    three_groups();
    EXPECT_FALSE(app->next_group_check->isChecked());
    press(app->tree, Qt::Key_Return);
    EXPECT_EQ(group(), "G001") << "nothing moves on by itself";

    app->next_group_check->click();
    click_row(*app, 1);
    press(app->tree, Qt::Key_Return);  // G002 reviewed: on to G003
    EXPECT_EQ(group(), "G003");
    EXPECT_EQ(app->tree->currentIndex().row(), 2);
    use_this(1)->click();  // a card's "Use This" too; G001 and G002 are done
    EXPECT_EQ(group(), "G003") << "nothing left to open";
    // One decision for each group: Return on G001 and G002, then the card button on G003.
    EXPECT_EQ(records().size(), 3u);

    restart();
    EXPECT_TRUE(app->next_group_check->isChecked());
}

TEST_F(KeysTest, TooltipsAndTheKeyListComeFromTheTable) {
    // With nothing to decide on, the decision buttons say why instead.
    EXPECT_EQ(app->accept_button->toolTip(), "Open a group first.");
    install_groups(1, 2);
    app->populate_main_table();
    EXPECT_EQ(app->accept_button->toolTip(), "Accept AI Pick (Return, Enter)");
    EXPECT_EQ(app->use_selected_button->toolTip(), "Use Selected (P, Shift+P)");
    EXPECT_EQ(app->scan_button->toolTip(), "Scan Folder (F5, Ctrl+R)");
    EXPECT_EQ(app->cancel_button->toolTip(), "Cancel Scan (Esc)");
    EXPECT_EQ(app->choose_button->toolTip(), "Choose Folder (Ctrl+O)");
    EXPECT_EQ(app->copy_button->toolTip(), "Copy Recommended Files (Ctrl+E)");

    press(app->tree, Qt::Key_F1);
    // Pressed right after F1 so that the single recorded call proves two things: F1 opened the
    // list, and ? in the field did not open it again.
    press(app->folder, Qt::Key_Question);  // typed into the field instead
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Keyboard Shortcuts");
    // One entry per row of the key table, every key named, two entries a line.
    const auto rows = app::key_list_rows(app->keys->table());
    EXPECT_EQ(rows.size(), app->keys->table().size());
    const QString& html = dialogs.calls[0].text;
    EXPECT_TRUE(html.startsWith("<table"));
    for (const auto& [keys, label] : rows) {
        EXPECT_FALSE(keys.isEmpty()) << label.toStdString();
        // Keys and labels are escaped before the search, as the markup must hold them in that form
        // for characters such as < or & to display.
        EXPECT_TRUE(html.contains("<td><b>" + keys.toHtmlEscaped() + "</b></td><td>" + label.toHtmlEscaped() + "</td>"))
            << keys.toStdString();
    }
    // Looks for an exact pair of key text and label, so a right label beside a wrong key doesn't
    // pass.
    const auto has = [&](const QString& keys, const QString& label) {
        return std::find(rows.begin(), rows.end(), std::pair(keys, label)) != rows.end();
    };
    EXPECT_TRUE(has("Page Down", "Open the next group in the table"));
    EXPECT_TRUE(has("Alt+1 \u2026 Alt+9", "Select that card of the group"));
    EXPECT_TRUE(has("F", "The photo fitted to the whole window (F again closes it)"));
    EXPECT_EQ(app->folder->text().right(1), "?");
}

TEST_F(KeysTest, WindowKeysReachTheirCommands) {
    // The answer must be waiting before Ctrl+O is pressed, since the command asks for the folder
    // while the key is handled.
    dialogs.folder_answers.push_back(QString::fromStdString(photos.path().string()));
    press(app->tree, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(app->folder->text(), QString::fromStdString(photos.path().string()));

    // With the field empty, F5 and Ctrl+R each stop at "Folder required". That gives the two equal
    // titles in the list below, one for each key, and no scan starts.
    app->folder->clear();
    press(app->tree, Qt::Key_F5);
    press(app->tree, Qt::Key_R, Qt::ControlModifier);
    press(app->tree, Qt::Key_E, Qt::ControlModifier);  // no results: "No results"
    std::vector<QString> titles;
    for (const auto& call : dialogs.calls) titles.push_back(call.title);
    // Comparing the whole list checks order and number together, so a key that fired twice or not
    // at all would show.
    EXPECT_EQ(titles, (std::vector<QString>{"Choose photo folder", "Folder required", "Folder required",
                                            "No results"}));
}

}  // namespace
}  // namespace cull::test
