// Review decisions against a temporary learning history: what each command
// records, the confirmations, the learning line, and failures that must
// leave the screen as it was.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <nlohmann/json.hpp>

#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

using Kind = FakeDialogs::Kind;

// Adds access to the history file and a four-photo review to the fixture. The tests check a
// decision twice, in the file on disk and in the widgets.
class DecisionsTest : public ReviewTest {
protected:
    std::filesystem::path data_dir() const { return data_home / "Brevant Photo Culling"; }
    std::filesystem::path jsonl() const { return data_dir() / "learning_history.jsonl"; }

    // Reads the file anew on every call, one JSON object per line, so a test sees what has really
    // been written. A missing file gives an empty list; a line that is not valid JSON throws and
    // fails the test.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(jsonl());
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // G001: a (AI pick), b, c; lone.jpg in no group.
    void install_review() {
        // Installed out of order on purpose of the checks below: the cards show a.jpg, b.jpg,
        // c.jpg as 0, 1 and 2, following the falling values 88, 70 and 60.
        install({photo({"b.jpg", 70.0, "G001"}), photo({"a.jpg", 88.0, "G001"}),
                 photo({"c.jpg", 60.0, "G001"}), photo({"lone.jpg", 77.0, ""})});
    }
    // The table has to be filled again after the view changes, because the row clicked next exists
    // only in the photo view. The assertion at the end leaves just this helper; a calling test
    // would carry on.
    void select_lone_in_photo_view() {
        app->view_mode->setCurrentText(QStringLiteral("All Photos"));
        app->populate_main_table();
        click_row(*app, row("photo::" + (photos / "lone.jpg").string()));
        ASSERT_EQ(app->current_photo->file_name, "lone.jpg");
    }
    // Puts a file where the data folder belongs (start-up already made it).
    void block_data_dir() {
        // The directory has to go first, since a file cannot be written where a directory stands.
        // Afterwards neither the folder nor anything under it can be created.
        std::filesystem::remove_all(data_dir());
        write_bytes(data_dir(), "not a folder");
    }
    // Needs at least one recorded dialog, because back() on an empty list is undefined.
    FakeDialogs::Call last_box() const { return dialogs.calls.back(); }
    QString learning() const { return app->learning_status->text(); }
};

// Nothing is clicked: the line must be filled in by start-up alone, and zero decisions have a
// confidence text of their own.
TEST_F(DecisionsTest, EmptyHistoryAtStartUp) {
    EXPECT_EQ(learning(),
              "Learning: 0 decisions recorded. Confidence: Not trained yet.  Accepted: 0  Changed: 0");
}

TEST_F(DecisionsTest, AcceptRecordsTheAiPickAndMarksTheGroupOnce) {
    install_review();
    app->populate_main_table();
    // Taken before the click, because accepting appends the pick to this text.
    const QString header = app->group_header_label->text();

    app->accept_button->click();

    // Asserted, so that a missing record ends the test here instead of indexing an empty list.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["action"], "accept_ai_pick");
    EXPECT_EQ(records()[0]["ai_pick"], "a.jpg");
    EXPECT_EQ(records()[0]["user_pick"], "a.jpg");
    EXPECT_EQ(records()[0]["group_id"], "G001");
    EXPECT_EQ(learning(), "Learning: 1 decisions recorded. Confidence: Collecting examples.  "
                          "Accepted: 1  Changed: 0");
    EXPECT_EQ(app->feedback_status->text(), "\u2713 Recorded: accepted a.jpg");
    EXPECT_EQ(app->status->text(), "Learning recorded: accepted AI pick a.jpg");
    EXPECT_EQ(app->group_counter_label->text(), "Group 1 of 1 | Reviewed 1 | Remaining 0");
    EXPECT_EQ(last_box().kind, Kind::Info);
    EXPECT_EQ(last_box().title, "Learning Recorded");
    EXPECT_EQ(last_box().text, "Accepted AI Pick recorded.\n\nProfile: Auto Detect\nGroup: G001\n"
                               "AI Pick: a.jpg\n\nTotal decisions: 1");
    EXPECT_EQ(app->group_header_label->text(), header + " | Your pick: a.jpg")
        << "nothing moves on; the header names the pick";

    // Accepting again appends a second record and raises the total, but the group stays one
    // reviewed group: the counter goes by group, not by decision.
    app->accept_button->click();
    EXPECT_EQ(records().size(), 2u);
    EXPECT_TRUE(learning().endsWith("Accepted: 2  Changed: 0"));
    EXPECT_EQ(app->group_counter_label->text(), "Group 1 of 1 | Reviewed 1 | Remaining 0");
}

TEST_F(DecisionsTest, UseSelectedRecordsTheShownPhotoAgainstTheAiPick) {
    install_review();
    app->populate_main_table();
    // Changed after the results were installed, which sets the drop-down apart from the profile of
    // the scan.
    app->profile->setCurrentText(QStringLiteral("Landscape"));
    // A click on the caption selects that frame, and Use Selected then takes the selected frame as
    // the reviewer's pick.
    caption(2)->click();  // c.jpg

    app->use_selected_button->click();

    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["action"], "choose_this_instead");
    EXPECT_EQ(records()[0]["ai_pick"], "a.jpg");
    EXPECT_EQ(records()[0]["user_pick"], "c.jpg");
    // The record keeps the profile the results were scanned with; the box
    // names the drop-down's choice.
    EXPECT_EQ(records()[0]["profile"], "Auto Detect");
    EXPECT_EQ(app->feedback_status->text(), "\u2713 Recorded: preferred c.jpg");
    EXPECT_EQ(app->status->text(), "Learning recorded: preferred c.jpg over a.jpg");
    EXPECT_TRUE(learning().endsWith("Accepted: 0  Changed: 1"));
    EXPECT_EQ(last_box().text, "Preference recorded.\n\nProfile: Landscape\nGroup: G001\n"
                               "AI Pick: a.jpg\nYour Pick: c.jpg\n\nTotal decisions: 1");
}

TEST_F(DecisionsTest, ADecisionBelongsToTheScannedFolderWhateverTheFieldSaysNow) {
    // Must come before install_review, which ties the results to the folder in the field at that
    // moment.
    app->folder->setText(QString::fromStdString(photos.path().string()));
    install_review();
    app->populate_main_table();
    // Another folder typed, Return not pressed, another profile chosen.
    app->folder->setText(QStringLiteral("/somewhere/else"));
    app->profile->setCurrentText(QStringLiteral("Landscape"));

    app->accept_button->click();

    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["folder"], photos.path().string());
    EXPECT_EQ(records()[0]["profile"], "Auto Detect");
    // The pick is still found under its group although the field now names another folder.
    EXPECT_EQ(app->scan_review.your_pick_name("G001"), "a.jpg");
}

TEST_F(DecisionsTest, UseThisOnCardsKeepsTheSelection) {
    install_review();
    app->populate_main_table();

    // Pressing the button on the AI pick's own card is recorded as a choice, not as an acceptance,
    // so it counts under Changed even though both names are a.jpg.
    use_this(0)->click();  // the AI pick's own card
    EXPECT_EQ(records().back()["action"], "choose_this_instead");
    EXPECT_EQ(records().back()["user_pick"], "a.jpg");
    EXPECT_EQ(app->status->text(), "Learning recorded: preferred a.jpg over a.jpg");
    EXPECT_TRUE(learning().endsWith("Accepted: 0  Changed: 1"));

    use_this(2)->click();  // c.jpg, not selected
    EXPECT_EQ(records().back()["user_pick"], "c.jpg");
    // The decision is about c.jpg while a.jpg stays selected: picking from a card does not move
    // the selection.
    EXPECT_EQ(app->current_photo->file_name, "a.jpg");
    EXPECT_TRUE(caption(0)->text().startsWith("AI PICK / SELECTED - "));
    // Only the badge of the reviewer's pick follows the decision.
    EXPECT_TRUE(caption(2)->text().startsWith("YOUR PICK - c.jpg\n"));
}

// The decision buttons obey the keys' rule: they act on the group on show
// only, and are disabled, saying why, in every other state.
TEST_F(DecisionsTest, ButtonsActOnlyOnTheGroupOnShow) {
    // The ways in which the window can come to show a group, a lone photo or nothing. The last two
    // leave a group open whose row is not selected in the table.
    enum class Start { Nothing, GroupOpen, GroupFramePicked, LoneWhileGroupOpen, LoneNoGroup, GroupPhotoInPhotoView,
                       GroupLeftFromOtherView, GroupHiddenByFilter };
    struct Case {
        const char* name;
        Start start;
        bool accept;        // Accept AI Pick acts
        bool use_selected;  // Use Selected acts
        const char* why;    // the disabled buttons' tooltip (accept's, else use selected's)
    };
    const Case cases[] = {
        {"start-up", Start::Nothing, false, false, "Open a group first."},
        {"group opened", Start::GroupOpen, true, true, ""},
        {"another frame of it", Start::GroupFramePicked, true, true, ""},
        {"lone photo over an open group", Start::LoneWhileGroupOpen, false, false,
         "The photo on show is in no group: there is no pick to make for it."},
        {"lone photo, no group", Start::LoneNoGroup, false, false,
         "The photo on show is in no group: there is no pick to make for it."},
        {"a frame in the photo view", Start::GroupPhotoInPhotoView, true, true, ""},
        {"group left from the group view", Start::GroupLeftFromOtherView, false, false,
         "Group G001 is not the row selected in the table: select its row to decide on it."},
        {"group hidden by the filter", Start::GroupHiddenByFilter, false, false,
         "Group G001 is not the row selected in the table: select its row to decide on it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a new window and an empty history. The calls stay paired: this TearDown
        // closes the SetUp that the framework or the previous round made, and the framework's
        // final TearDown closes the last one.
        TearDown();
        SetUp();
        install_review();
        switch (c.start) {
        // The results are installed but the table is never filled, so no group is open.
        case Start::Nothing:
            break;
        case Start::GroupOpen:
            app->populate_main_table();
            break;
        case Start::GroupFramePicked:
            app->populate_main_table();
            app->select_grid_photo(app->current_group->items[2]);
            break;
        case Start::LoneWhileGroupOpen:
            app->populate_main_table();
            // The group is opened first and the lone photo then selected over it, so a decision
            // taken from the open group alone would go to the wrong photo.
            select_lone_in_photo_view();
            break;
        case Start::LoneNoGroup:
            select_lone_in_photo_view();
            break;
        case Start::GroupPhotoInPhotoView:
            app->view_mode->setCurrentText(QStringLiteral("All Photos"));
            app->populate_main_table();
            // Selecting a frame in the photo view puts its group on show, which is enough to
            // decide on it.
            click_row(*app, row("photo::" + (photos / "b.jpg").string()));
            break;
        case Start::GroupLeftFromOtherView:
            app->populate_main_table();
            app->view_mode->setCurrentText(QStringLiteral("All Photos"));
            // No row is clicked after the switch. The group opened before is still open, but the
            // table now lists photos, so its row cannot be the selected one.
            app->populate_main_table();
            break;
        case Start::GroupHiddenByFilter:
            app->populate_main_table();
            // The filter takes the group's row out of the table while the group itself stays open.
            app->filter_var->setCurrentText(QStringLiteral("Rejects"));
            app->populate_main_table();
            break;
        }
        EXPECT_EQ(app->accept_button->isEnabled(), c.accept);
        EXPECT_EQ(app->use_selected_button->isEnabled(), c.use_selected);
        if (!c.accept) EXPECT_EQ(app->accept_button->toolTip(), c.why);
        if (c.accept) EXPECT_TRUE(app->accept_button->toolTip().startsWith("Accept AI Pick"));
        // The buttons on the cards follow the same rule as Accept AI Pick. With no cards on show
        // the loop has nothing to check.
        for (int i = 0; i < card_count(); ++i) EXPECT_EQ(use_this(i)->isEnabled(), c.accept) << "card " << i;

        // A click on a disabled button records nothing; an enabled one records
        // a decision on the group on show, about one of its frames.
        const std::size_t before = std::filesystem::exists(jsonl()) ? records().size() : 0;
        app->use_selected_button->click();
        app->accept_button->click();
        const std::size_t after = std::filesystem::exists(jsonl()) ? records().size() : 0;
        // An open group gives 1 + 1 = 2 new records, one from each button; a state with both
        // buttons disabled gives 0.
        EXPECT_EQ(after - before, (c.accept ? 1u : 0u) + (c.use_selected ? 1u : 0u));
        if (after > before) {
            for (std::size_t i = before; i < after; ++i) {
                EXPECT_EQ(records()[i]["group_id"], "G001");
                EXPECT_NE(records()[i]["user_pick"], "lone.jpg");
            }
        }
    }
}

// Tests both sides of the two limits: 99 and 100 decisions, then 499 and 500.
TEST_F(DecisionsTest, LearningLineBands) {
    struct Case {
        int total;
        const char* band;
    };
    // An output stream creates the file but not its folder; the call does nothing if the folder
    // exists.
    std::filesystem::create_directories(data_dir());
    for (const Case& c : {Case{99, "Collecting examples."}, Case{100, "Early pattern data."},
                          Case{499, "Early pattern data."},
                          Case{500, "Enough data for future preference tuning."}}) {
        // Truncating replaces the lines of the previous case; appended, the totals would add up
        // across the cases.
        std::ofstream out(jsonl(), std::ios::trunc);
        for (int i = 0; i < c.total; ++i)
            out << (i % 4 == 0 ? R"({"action": "choose_this_instead"})" : R"({"action": "accept_ai_pick"})")
                << "\n";
        // Closing writes out what is still buffered, so the refresh reads the complete file.
        out.close();
        app->refresh_learning_status();
        // Every fourth line, from index 0, is a change, so the count is total / 4 rounded up: 99
        // gives 102 / 4 = 25 changed and 74 accepted, 500 gives 125 and 375.
        const int changed = (c.total + 3) / 4;
        EXPECT_EQ(learning().toStdString(),
                  "Learning: " + std::to_string(c.total) + " decisions recorded. Confidence: " +
                      c.band + "  Accepted: " + std::to_string(c.total - changed) +
                      "  Changed: " + std::to_string(changed));
    }
}

TEST_F(DecisionsTest, FailedSaveChangesNothingOnScreen) {
    install_review();
    app->populate_main_table();
    // A file where the data folder should be: nothing can be written under it.
    block_data_dir();
    // Taken after the folder is blocked and before any click, as the state that both failed
    // decisions must leave alone.
    const QString line = learning();
    const QString feedback = app->feedback_status->text();
    const QString status = app->status->text();
    const QString counter = app->group_counter_label->text();

    // Tries both ways to a record, the accept button and a card's button; each must raise its own
    // error box.
    app->accept_button->click();
    use_this(1)->click();

    ASSERT_EQ(dialogs.calls.size(), 2u);
    for (const auto& call : dialogs.calls) {
        EXPECT_EQ(call.kind, Kind::Error);
        EXPECT_EQ(call.title, "Learning Save Failed");
        EXPECT_TRUE(call.text.startsWith("Could not save learning record:\n\n")) << call.text.toStdString();
        // A longer text than the fixed opening means that a reason follows it; the reason's
        // wording is not checked.
        EXPECT_GT(call.text.size(), QString("Could not save learning record:\n\n").size());
    }
    EXPECT_EQ(learning(), line);
    EXPECT_EQ(app->feedback_status->text(), feedback);
    EXPECT_EQ(app->status->text(), status);
    EXPECT_EQ(app->group_counter_label->text(), counter);
    // A group counts as reviewed only once its decision is saved.
    EXPECT_TRUE(app->reviewed_groups.empty());
}

// A history that cannot be read must not look like an empty one, which would tell the reviewer
// that no decisions had been made.
TEST_F(DecisionsTest, UnreadableHistorySaysSoInsteadOfZero) {
    block_data_dir();
    app->refresh_learning_status();
    EXPECT_TRUE(learning().startsWith("Learning: history could not be read")) << learning().toStdString();
}

TEST_F(DecisionsTest, OpenLearningFolderReportsAMissingOpener) {
    // Copied into a string before the variable is changed, as the pointer from getenv may not
    // survive setenv. The check for null matters because a string cannot be built from a null
    // pointer.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", photos.path().c_str(), 1);  // no opener to be found
    app->learning_button->click();
    ::setenv("PATH", saved_path.c_str(), 1);

    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, Kind::Error);
    EXPECT_EQ(dialogs.calls[0].title, "Could not open folder");
    EXPECT_TRUE(dialogs.calls[0].text.startsWith(
        QString::fromStdString("Folder location:\n" + data_dir().string() + "\n\n")))
        << dialogs.calls[0].text.toStdString();
    // The folder is there even though it could not be shown, so the location named in the box can
    // be opened by hand.
    EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
}

#if !defined(_WIN32) && !defined(__APPLE__)
TEST_F(DecisionsTest, OpenLearningFolderLeavesTheOpenerToAnotherThread) {
    // The opener records that it runs, then waits for a gate file that the
    // test creates only after the click returned: waiting for it on the GUI
    // thread would never return.
    TempDir bin;
    const std::filesystem::path started = bin / "started";
    const std::filesystem::path gate = bin / "gate";
    // The script writes its first argument to the started file, then looks for the gate every 0.05
    // seconds. Its folder stands first in PATH, so it is found before an installed xdg-open; the
    // system folders behind it supply sleep.
    write_bytes(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > '" + started.string() +
                                      "'\nwhile [ ! -e '" + gate.string() +
                                      "' ]; do sleep 0.05; done\n");
    // Without the execute permission the script could not be run as a program.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path().string() + ":/usr/bin:/bin").c_str(), 1);
    app->learning_button->click();
    ::setenv("PATH", saved_path.c_str(), 1);

    EXPECT_TRUE(dialogs.calls.empty());
    // The gate does not exist yet, so the opener cannot have finished and its worker must still be
    // counted.
    EXPECT_EQ(app::running_workers(), 1) << "the opener is reaped by a worker";
    // The file shows that the script really started, not merely that a worker did.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 20000));
    write_bytes(gate, "");
    EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
    // Read only after the worker has ended. The shell creates the file before echo fills it, so
    // reading as soon as it exists could find it empty.
    std::ifstream in(started);
    std::string argument;
    std::getline(in, argument);
    EXPECT_EQ(argument, data_dir().string());
}
#endif

}  // namespace
}  // namespace cull::test
