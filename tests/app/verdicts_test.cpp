// The reviewer's verdicts in the window: which photo each key acts on in
// each view, set-and-move-on, undo and redo, the journal kept across
// re-scans and restarts, the filters, counters and cells, and a journal that
// cannot be written.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <fstream>

#include "app/table/results_model.h"
#include "history/verdict_journal.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

// Drives the window with key events and checks the verdicts they leave in the review, the table,
// the labels and the journal file. SetUp() builds six photo results, installs them as a fake
// analyzer, shows the window and scans, so a test begins with G001 open and a.jpg on show. From
// there press() sends a key to the table or to another view, verdict() and shown() read the
// outcome, and journal_lines() counts what reached the disk. The results must be filled in before
// use_shoot(), and use_shoot() must come before scan(). A restarted window holds no results until
// the test scans again.
constexpr int PHOTO_VERDICT_COLUMN = 4;
// Columns count from zero, so 6 is the last of the group view's seven headings. The photo view has
// its own column set, hence a separate constant.
constexpr int GROUP_VERDICT_COLUMN = 6;

class VerdictsTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        // G001: a (AI pick), b, c.  solo in no group.  G002: d (AI pick), e.
        for (const PhotoSpec& spec :
             {PhotoSpec{"a.jpg", 88.0, "G001"}, PhotoSpec{"b.jpg", 70.0, "G001"},
              PhotoSpec{"c.jpg", 60.0, "G001"},
              PhotoSpec{"solo.jpg", 90.0, "", true, "\u2605\u2605\u2605\u2605\u2605 Top Picks", "Keep"},
              PhotoSpec{"d.jpg", 80.0, "G002"}, PhotoSpec{"e.jpg", 75.0, "G002"}})
            shoot.push_back(*photo(spec));
        use_shoot(*app);
        show_window();
        scan();
    }
    void TearDown() override {
        // Waits first, so that no worker is still running while the base class takes the fixture
        // down.
        finish_scans();
        ReviewTest::TearDown();
    }

    void show_window() {
        root->show();
        root->activateWindow();
        // Key presses and shortcuts depend on the window having the focus, so the tests start only
        // once it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
    void use_shoot(app::TamselApp& window) {
        // The lambda holds its own copy of the results, so photos added to shoot later would not
        // show up in a scan. It ignores its arguments: the folder and profile chosen have no
        // effect on what comes back.
        window.analyzer = [shoot = shoot](const std::filesystem::path&, const std::string&, const auto&,
                                          const auto&, const auto&) { return shoot; };
    }
    void finish_scans() {
        // The worker count alone is not enough. What the workers posted to this thread still has
        // to be delivered, which the two calls below do before a test reads any results.
        EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void scan(const char* profile = "Auto Detect") {
        app->folder->setText(QString::fromStdString(photos.path().string()));
        app->profile->setCurrentText(QString::fromLatin1(profile));
        app->scan_folder();
        finish_scans();
        // A failed ASSERT here leaves scan() only. In SetUp() it also keeps the test body from
        // running, but a test that calls scan() itself carries on with its next line.
        ASSERT_EQ(app->results.size(), 6u);
    }
    void restart() {
        // The old window object goes before the widget it was built on, and both go before new
        // ones are made. The journal on disk and shoot are what carry over.
        app.reset();
        root = std::make_unique<QWidget>();
        app = std::make_unique<app::TamselApp>(root.get(), dialogs);
        use_shoot(*app);
        show_window();
    }
    void choose_view(const QString& view) {
        app->view_mode->setCurrentText(view);
        // Setting a combo box from code does not emit activated() as a user's choice does, so the
        // table is rebuilt explicitly. The rebuild also picks up a filter set just before.
        app->populate_main_table();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* focus = nullptr) {
        // Without a focus widget the key goes to the table. A null view pointer would therefore be
        // redirected there silently, which is why the tests assert that a view is open before
        // passing it.
        QWidget* target = focus ? focus : app->tree;
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // The verdict text of a photo, as the cells show it.
    QString verdict(const std::string& name) const {
        // Verdicts are looked up by the photo's full path, so the bare name is joined to the photo
        // folder first.
        return app::photo_verdict_text(app->scan_review.verdict_of((photos / name).string()));
    }
    std::string shown() const { return app->current_photo ? app->current_photo->file_name : ""; }
    int journal_lines() const {
        // A journal that does not exist yet counts as 0 lines, because the stream fails to open
        // and the loop never runs.
        std::ifstream in(data_home / "Brevant Photo Culling" / "verdicts.jsonl");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }

    std::vector<analysis::PhotoResult> shoot;
};

TEST_F(VerdictsTest, EachKeyActsOnThePhotoOnShowInItsView) {
    // The group view: the card on show (b, chosen with Alt+2).
    press(Qt::Key_2, Qt::AltModifier);
    ASSERT_EQ(shown(), "b.jpg");
    press(Qt::Key_X);
    EXPECT_EQ(verdict("b.jpg"), "\u2716");
    EXPECT_EQ(verdict("a.jpg"), "") << "the key acts on the card on show only";
    // Flag, stars and colour are separate parts of one verdict: the 3 adds stars and leaves the
    // rejection standing.
    press(Qt::Key_3);
    EXPECT_EQ(verdict("b.jpg"), "\u2716 \u2605\u2605\u2605");
    // Shift: set it and move on, through the group and into the next.
    press(Qt::Key_7, Qt::ShiftModifier);
    EXPECT_EQ(verdict("b.jpg"), "\u2716 \u2605\u2605\u2605 Yellow");
    EXPECT_EQ(shown(), "c.jpg");
    // U leaves c without a flag, so c is still blank when P is pressed on it further down. The
    // move then goes from c to d and passes over solo, which belongs to no group.
    press(Qt::Key_U, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "d.jpg") << "after the last frame, the next group's first";

    // The 100 % view: its photo.
    press(Qt::Key_Z);
    ASSERT_TRUE(app->loupe);
    press(Qt::Key_5, Qt::NoModifier, app->loupe);
    EXPECT_EQ(verdict("d.jpg"), "\u2605\u2605\u2605\u2605\u2605");
    press(Qt::Key_Escape, Qt::NoModifier, app->loupe);
    // Runs the event loop until the view is really gone, so that the next key reaches the table's
    // window and not a closing one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe; }));

    // Compare: the side with the bar; Tab moves it.
    press(Qt::Key_C);
    ASSERT_TRUE(app->compare);
    press(Qt::Key_6, Qt::NoModifier, app->compare);
    // The five stars set in the 100 % view are still there; compare only added the colour.
    EXPECT_EQ(verdict("d.jpg"), "\u2605\u2605\u2605\u2605\u2605 Red");
    press(Qt::Key_Tab, Qt::NoModifier, app->compare);
    EXPECT_EQ(app->compare->active_side(), 1);
    press(Qt::Key_9, Qt::ShiftModifier, app->compare);
    EXPECT_EQ(verdict("e.jpg"), "Purple");
    EXPECT_TRUE(app->compare->half(1).title.endsWith("Purple")) << app->compare->half(1).title.toStdString();
    press(Qt::Key_Escape, Qt::NoModifier, app->compare);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->compare; }));

    // The photo view: every selected row, the lone photo included.
    choose_view(QStringLiteral("All Photos"));
    // Rows are found by id, as their position depends on the sort order and the filter.
    click_row(*app, row("photo::" + (photos / "solo.jpg").string()));
    add_row_to_selection(*app, row("photo::" + (photos / "c.jpg").string()));
    press(Qt::Key_P);
    EXPECT_EQ(verdict("solo.jpg"), "\u2714");
    EXPECT_EQ(verdict("c.jpg"), "\u2714");

    // The full window: its photo, and Shift moves to the next row.
    click_row(*app, 0);
    // The name is read back because the test does not fix which photo comes first. That photo may
    // already carry stars or a colour, as d does, so the check below looks only at how the verdict
    // starts.
    const std::string first = shown();
    press(Qt::Key_F);
    ASSERT_TRUE(app->full_view);
    press(Qt::Key_X, Qt::ShiftModifier, app->full_view);
    EXPECT_TRUE(verdict(first).startsWith("\u2716")) << first;
    EXPECT_NE(shown(), first) << "Shift moved on to the next row";
    EXPECT_TRUE(app->full_view->caption().contains(QString::fromStdString(shown())));
    // The strip: the photo before (just rejected) and those after.
    ASSERT_GE(app->full_view->strip().size(), 2u);
    EXPECT_TRUE(app->full_view->strip()[0].verdict.startsWith("\u2716"));
    // The move went from row 0 to row 1, so one photo precedes the current one and the current one
    // has index 1.
    EXPECT_TRUE(app->full_view->strip()[1].current);
    press(Qt::Key_Escape, Qt::NoModifier, app->full_view);

    // A text field keeps its letters.
    const QString before = verdict("solo.jpg");
    app->folder->clear();
    press(Qt::Key_X, Qt::NoModifier, app->folder);
    EXPECT_EQ(app->folder->text(), "x");
    EXPECT_EQ(verdict("solo.jpg"), before);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(VerdictsTest, NothingOnShowMeansTheKeysDoNothing) {
    app->clear_results_view();
    const int lines = journal_lines();
    // One key or more of each kind: both flags, a star rating and a colour. Undo follows on its
    // own.
    for (int key : {Qt::Key_P, Qt::Key_X, Qt::Key_3, Qt::Key_6}) press(key);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(journal_lines(), lines);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(VerdictsTest, PAndReturnAlsoRecordTheGroupsDecision) {
    press(Qt::Key_2, Qt::AltModifier);  // b
    press(Qt::Key_P);
    EXPECT_EQ(app->scan_review.your_pick_name("G001"), "b.jpg");
    EXPECT_EQ(verdict("b.jpg"), "\u2714");
    click_row(*app, row("group::G002"));
    // Return accepts the AI pick of the open group, and for G002 that is d.
    press(Qt::Key_Return);
    EXPECT_EQ(app->scan_review.your_pick_name("G002"), "d.jpg");
    EXPECT_EQ(verdict("d.jpg"), "\u2714") << "the AI pick accepted is flagged a pick";
}

TEST_F(VerdictsTest, UndoAndRedoWalkTheStepsAndAreJournalled) {
    press(Qt::Key_2, Qt::AltModifier);  // b
    press(Qt::Key_X);
    press(Qt::Key_4);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(verdict("b.jpg"), "\u2716");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(verdict("b.jpg"), "");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(app->status->text(), "Nothing to undo.");
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(verdict("b.jpg"), "\u2716");
    // X and 4 write two lines, the two undos that found a step write two more, and the redo writes
    // the fifth. The third undo had nothing to take back and wrote none.
    EXPECT_EQ(journal_lines(), 5) << "every change, undone or redone, is a line";
    // A new verdict forgets what could be redone.
    press(Qt::Key_1);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app->status->text(), "Nothing to redo.");
    // The four stars undone earlier were still waiting to be redone. Had the new star not dropped
    // them, this would show four stars and not one.
    EXPECT_EQ(verdict("b.jpg"), "\u2716 \u2605");
}

TEST_F(VerdictsTest, VerdictsComeBackAfterARescanAnotherProfileAndARestart) {
    press(Qt::Key_2, Qt::AltModifier);  // b
    press(Qt::Key_X);
    choose_view(QStringLiteral("All Photos"));
    click_row(*app, row("photo::" + (photos / "solo.jpg").string()));
    press(Qt::Key_4);
    press(Qt::Key_8);

    auto check = [&](const char* when) {
        EXPECT_EQ(verdict("b.jpg"), "\u2716") << when;
        EXPECT_EQ(verdict("solo.jpg"), "\u2605\u2605\u2605\u2605 Green") << when;
        EXPECT_EQ(verdict("a.jpg"), "") << when;
        // Only flags are counted: solo has stars and a colour but stays unflagged, so 6 photos
        // less 1 rejected gives 5.
        EXPECT_EQ(app->verdict_counter_label->text(), "Picked 0 \u00B7 Rejected 1 \u00B7 Unflagged 5") << when;
    };
    scan();
    check("re-scan");
    scan("Landscape");
    check("another profile");
    // The new window remembers nothing of the old one, so the verdicts checked next must come from
    // the journal.
    restart();
    scan();
    check("restart");

    // A file changed since keeps its verdict, said to be an earlier version's.
    {
        // The inner block closes the stream, so the added bytes are in the file before the next
        // scan looks at it.
        std::ofstream grow(photos / "b.jpg", std::ios::app | std::ios::binary);
        grow << "more bytes";
    }
    scan();
    EXPECT_EQ(verdict("b.jpg"), "\u2716 (earlier version)");
}

TEST_F(VerdictsTest, FiltersCountersAndCellsShowTheVerdicts) {
    press(Qt::Key_2, Qt::AltModifier);  // b rejected
    press(Qt::Key_X);
    press(Qt::Key_3, Qt::AltModifier);  // c picked with 3 stars
    press(Qt::Key_P);
    press(Qt::Key_3);
    EXPECT_EQ(app->verdict_counter_label->text(), "Picked 1 \u00B7 Rejected 1 \u00B7 Unflagged 4");
    // The group cell counts flags over its photos: c is picked and b rejected, while the unflagged
    // a is left out.
    EXPECT_EQ(cell(*app, row("group::G001"), GROUP_VERDICT_COLUMN), "\u2714 1  \u2716 1");
    EXPECT_TRUE(app->preview_name_label->text().endsWith("\u2714 \u2605\u2605\u2605"));
    // The card's badge.
    EXPECT_TRUE(caption(2)->text().endsWith("\u2714 \u2605\u2605\u2605")) << caption(2)->text().toStdString();

    struct Case {
        const char* filter;
        QStringList photo_files;  // the photo view's file column
        int group_rows;
    };
    // A group is listed when at least one of its photos passes. Unflagged keeps G001 through a and
    // G002 through d and e, giving 2 rows; solo passes too but has no group row. Rated 3+ includes
    // exactly three stars.
    const Case cases[] = {
        {"Picked", {"c.jpg"}, 1},
        {"Rejected", {"b.jpg"}, 1},
        {"Rated 3+", {"c.jpg"}, 1},
        {"Unflagged", {"solo.jpg", "a.jpg", "d.jpg", "e.jpg"}, 2},
    };
    for (const Case& c : cases) {
        app->filter_var->setCurrentText(QString::fromLatin1(c.filter));
        choose_view(QStringLiteral("All Photos"));
        QStringList files = column(*app, 3);
        // Both lists are sorted because this test is about which photos pass, not their order.
        files.sort();
        QStringList expected = c.photo_files;
        expected.sort();
        EXPECT_EQ(files, expected) << c.filter;
        choose_view(QStringLiteral("Groups"));
        EXPECT_EQ(row_count(*app), c.group_rows) << c.filter;
    }
    // The last case left Unflagged set, which hides the rejected b, so its row could not be found.
    app->filter_var->setCurrentText(QStringLiteral("All"));
    choose_view(QStringLiteral("All Photos"));
    EXPECT_EQ(cell(*app, row("photo::" + (photos / "b.jpg").string()), PHOTO_VERDICT_COLUMN), "\u2716");
}

TEST_F(VerdictsTest, NextUnflaggedPhotoSkipsTheFlaggedOnes) {
    press(Qt::Key_X);  // a
    press(Qt::Key_2, Qt::AltModifier);
    press(Qt::Key_P);  // b
    // Going back to a is what proves the skip: from b the next photo would be c in any case.
    press(Qt::Key_1, Qt::AltModifier);  // back to a
    press(Qt::Key_N, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "c.jpg");
    press(Qt::Key_X);
    press(Qt::Key_N, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "d.jpg") << "on into the next group";
}

// A plain file with the data folder's name means the folder can neither be created nor entered, so
// each write below it fails. The variable changes after the window has started, so the journal's
// place must be worked out afresh when a verdict is saved.
TEST_F(VerdictsTest, AJournalThatCannotBeWrittenKeepsTheVerdictMarkedUnsaved) {
    // The data folder's place is taken by a file.
    TempDir blocked;
    { std::ofstream(blocked / "Brevant Photo Culling") << "not a folder"; }
    ::setenv("XDG_DATA_HOME", blocked.path().c_str(), 1);
    press(Qt::Key_X);
    EXPECT_EQ(verdict("a.jpg"), "\u2716 (unsaved)");
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].title, "Verdict not saved");
    press(Qt::Key_2, Qt::AltModifier);
    press(Qt::Key_X);
    // The second failure, on b, adds no dialog; the status line reports it instead.
    EXPECT_EQ(dialogs.calls.size(), 1u) << "said once in a box";
    EXPECT_TRUE(app->status->text().startsWith("The verdict could not be saved"));
}

}  // namespace
}  // namespace cull::test
