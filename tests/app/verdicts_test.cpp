// The reviewer's verdicts in the window: which photo each key acts on in
// each view, set-and-move-on, undo and redo, the journal kept across
// re-scans and restarts, the filters, counters and cells, and a journal that
// cannot be written.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    }
    void use_shoot(app::TamselApp& window) {
        window.analyzer = [shoot = shoot](const std::filesystem::path&, const std::string&, const auto&,
                                          const auto&, const auto&) { return shoot; };
    }
    void finish_scans() {
        EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void scan(const char* profile = "Auto Detect") {
        app->folder->setText(QString::fromStdString(photos.path().string()));
        app->profile->setCurrentText(QString::fromLatin1(profile));
        app->scan_folder();
        finish_scans();
        ASSERT_EQ(app->results.size(), 6u);
    }
    void restart() {
        app.reset();
        root = std::make_unique<QWidget>();
        app = std::make_unique<app::TamselApp>(root.get(), dialogs);
        use_shoot(*app);
        show_window();
    }
    void choose_view(const QString& view) {
        app->view_mode->setCurrentText(view);
        app->populate_main_table();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* focus = nullptr) {
        QWidget* target = focus ? focus : app->tree;
        target->setFocus();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }
    // The verdict text of a photo, as the cells show it.
    QString verdict(const std::string& name) const {
        return app::photo_verdict_text(app->scan_review.verdict_of((photos / name).string()));
    }
    std::string shown() const { return app->current_photo ? app->current_photo->file_name : ""; }
    std::string path_of(const std::string& name) const { return (photos / name).string(); }
    // Selects the photo view's row of `name` alone, as a click does.
    void select(const std::string& name) { click_row(*app, row("photo::" + path_of(name))); }
    // Every verdict of the scan replaced by `given` (file name -> verdict).
    void give(const std::vector<std::pair<std::string, history::Verdict>>& given) {
        for (const analysis::PhotoResult& r : shoot) app->scan_review.set_verdict(r.file_path, {}, true);
        for (const auto& [name, v] : given) app->scan_review.set_verdict(path_of(name), v, true);
    }
    // The table's current row, the only row selected, is the photo on show.
    void expect_table_on_shown(const std::string& what) {
        const int r = row("photo::" + path_of(shown()));
        ASSERT_GE(r, 0) << what << ": " << shown() << " has a row";
        EXPECT_EQ(selected_rows(*app), std::vector<int>{r}) << what;
        EXPECT_EQ(app->tree->selectionModel()->currentIndex().row(), r) << what;
        EXPECT_TRUE(app->preview_name_label->text().startsWith(QString::fromStdString(shown()))) << what;
    }
    int journal_lines() const {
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
    press(Qt::Key_3);
    EXPECT_EQ(verdict("b.jpg"), "\u2716 \u2605\u2605\u2605");
    // Shift: set it and move on, through the group and into the next.
    press(Qt::Key_7, Qt::ShiftModifier);
    EXPECT_EQ(verdict("b.jpg"), "\u2716 \u2605\u2605\u2605 Yellow");
    EXPECT_EQ(shown(), "c.jpg");
    press(Qt::Key_U, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "d.jpg") << "after the last frame, the next group's first";

    // The 100 % view: its photo.
    press(Qt::Key_Z);
    ASSERT_TRUE(app->loupe);
    press(Qt::Key_5, Qt::NoModifier, app->loupe);
    EXPECT_EQ(verdict("d.jpg"), "\u2605\u2605\u2605\u2605\u2605");
    press(Qt::Key_Escape, Qt::NoModifier, app->loupe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe; }));

    // Compare: the side with the bar; Tab moves it.
    press(Qt::Key_C);
    ASSERT_TRUE(app->compare);
    press(Qt::Key_6, Qt::NoModifier, app->compare);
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
    click_row(*app, row("photo::" + (photos / "solo.jpg").string()));
    add_row_to_selection(*app, row("photo::" + (photos / "c.jpg").string()));
    press(Qt::Key_P);
    EXPECT_EQ(verdict("solo.jpg"), "\u2714");
    EXPECT_EQ(verdict("c.jpg"), "\u2714");

    // The full window: its photo, and Shift moves to the next row.
    click_row(*app, 0);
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
    EXPECT_TRUE(app->full_view->strip()[1].current);
    // Each neighbour's thumbnail is asked for, whatever group it is in.
    for (const auto& cell : app->full_view->strip())
        EXPECT_FALSE(cell.thumbnail.isNull()) << cell.name.toStdString() << " has no thumbnail";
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

// The two-pass way of working: a filter on, a key on each photo. A verdict
// that takes the row on show out of the filter puts the photo now in its
// place on show (that is the next photo: Shift moves no further), the row
// above when it was the last, nothing when no row is left; the next key
// acts on what is shown.
TEST_F(VerdictsTest, UnderAVerdictFilterThePhotoInTheRowsPlaceComesOnShow) {
    using history::Flag;
    const history::Verdict picked{Flag::pick};
    const history::Verdict rejected{Flag::reject};
    const history::Verdict three{Flag::none, 3};
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        const char* what;
        const char* filter;
        std::vector<std::pair<std::string, history::Verdict>> given;
        const char* start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* then_shown;  // "": nothing
        int rows_left;
    };
    // The photo view's order: solo, a, b, c, d, e.
    const Case cases[] = {
        {"X", "Unflagged", {}, "b.jpg", Qt::Key_X, none, "c.jpg", 5},
        {"Shift+X: no step past the photo in its place", "Unflagged", {}, "b.jpg", Qt::Key_X, shift, "c.jpg", 5},
        {"P, which also makes b its group's pick", "Unflagged", {}, "b.jpg", Qt::Key_P, none, "c.jpg", 5},
        {"a photo in no group", "Unflagged", {}, "solo.jpg", Qt::Key_P, shift, "a.jpg", 5},
        {"the last row: the row above", "Unflagged", {}, "e.jpg", Qt::Key_X, none, "d.jpg", 5},
        {"a key the filter does not look at", "Unflagged", {}, "b.jpg", Qt::Key_3, none, "b.jpg", 6},
        {"U under Picked", "Picked", {{"b.jpg", picked}, {"c.jpg", picked}, {"d.jpg", picked}}, "c.jpg",
         Qt::Key_U, none, "d.jpg", 2},
        {"Shift+X under Picked", "Picked", {{"b.jpg", picked}, {"c.jpg", picked}, {"d.jpg", picked}}, "b.jpg",
         Qt::Key_X, shift, "c.jpg", 2},
        {"Shift+U under Rejected", "Rejected", {{"a.jpg", rejected}, {"b.jpg", rejected}}, "a.jpg", Qt::Key_U,
         shift, "b.jpg", 1},
        {"stars under Rated 3+", "Rated 3+", {{"c.jpg", three}, {"d.jpg", three}}, "c.jpg", Qt::Key_2, none,
         "d.jpg", 1},
        {"Shift+0 on the last row under Rated 3+", "Rated 3+", {{"c.jpg", three}, {"d.jpg", three}}, "d.jpg",
         Qt::Key_0, shift, "c.jpg", 1},
        {"the last row of all: nothing on show", "Unflagged",
         {{"solo.jpg", rejected}, {"a.jpg", rejected}, {"b.jpg", picked}, {"c.jpg", picked}, {"d.jpg", rejected}},
         "e.jpg", Qt::Key_X, none, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        give(c.given);
        app->filter_var->setCurrentText(QString::fromLatin1(c.filter));
        choose_view(QStringLiteral("All Photos"));
        select(c.start);
        ASSERT_EQ(selected_rows(*app), std::vector<int>{row("photo::" + path_of(c.start))});
        press(c.key, c.modifiers);
        EXPECT_EQ(shown(), c.then_shown);
        EXPECT_EQ(row_count(*app), c.rows_left);
        const int lines = journal_lines();
        // The next key: a colour, which no filter looks at.
        press(Qt::Key_8);
        if (*c.then_shown) {
            expect_table_on_shown(c.what);
            EXPECT_TRUE(verdict(c.then_shown).endsWith("Green")) << "the next key acts on the photo on show";
            if (std::string(c.then_shown) != c.start) EXPECT_FALSE(verdict(c.start).endsWith("Green"));
        } else {
            EXPECT_TRUE(selected_rows(*app).empty());
            EXPECT_TRUE(app->preview_name_label->text().isEmpty());
            EXPECT_EQ(journal_lines(), lines) << "nothing on show: the key does nothing";
        }
    }
}

// In the group view a verdict filter lets a group through while any of its
// photos passes. The group on show keeps its row however its frames are
// flagged, so the keys go on acting on its cards; once the reviewer leaves
// it, its row goes.
TEST_F(VerdictsTest, UnderAVerdictFilterTheGroupOnShowKeepsItsRowUntilLeft) {
    using history::Flag;
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    struct Case {
        const char* filter;
        std::vector<std::pair<std::string, history::Verdict>> given;
        std::vector<Press> on_g001;  // after these no frame of G001 passes the filter
        Press leave;
    };
    const Case cases[] = {
        {"Unflagged", {}, {{Qt::Key_X, none}, {Qt::Key_2, alt}, {Qt::Key_P, none}, {Qt::Key_3, alt}, {Qt::Key_X, none}},
         {Qt::Key_4, shift}},  // c, the last frame: Shift moves on to the next group
        {"Picked", {{"a.jpg", {Flag::pick}}, {"b.jpg", {Flag::pick}}, {"d.jpg", {Flag::pick}}},
         {{Qt::Key_U, none}, {Qt::Key_2, alt}, {Qt::Key_X, none}}, {Qt::Key_PageDown, none}},
        {"Rejected", {{"a.jpg", {Flag::reject}}, {"e.jpg", {Flag::reject}}}, {{Qt::Key_U, none}},
         {Qt::Key_PageDown, none}},
        {"Rated 3+", {{"b.jpg", {Flag::none, 4}}, {"d.jpg", {Flag::none, 3}}}, {{Qt::Key_2, alt}, {Qt::Key_0, none}},
         {Qt::Key_PageDown, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        give(c.given);
        app->filter_var->setCurrentText(QString::fromLatin1(c.filter));
        choose_view(QStringLiteral("Groups"));
        ASSERT_EQ(row_count(*app), 2);
        click_row(*app, row("group::G001"));
        ASSERT_EQ(app->current_group->group, "G001");
        press(Qt::Key_1, alt);  // a reviewed group opens on the reviewer's pick
        for (const Press& p : c.on_g001) press(p.key, p.modifiers);
        EXPECT_EQ(row_count(*app), 2) << "the group on show keeps its row";
        EXPECT_EQ(selected_rows(*app), std::vector<int>{row("group::G001")});
        ASSERT_TRUE(app->group_on_show());
        // The keys still act on its card on show.
        const std::string card = shown();
        press(Qt::Key_9);
        EXPECT_TRUE(verdict(card).endsWith("Blue")) << card;
        press(c.leave.key, c.leave.modifiers);
        EXPECT_EQ(app->current_group->group, "G002");
        EXPECT_EQ(row("group::G001"), -1) << "left, its row goes";
        EXPECT_EQ(selected_rows(*app), std::vector<int>{row("group::G002")});
        EXPECT_EQ(shown(), "d.jpg");
    }
}

// Shift moves on from the photo acted on in every view: at 100 % to the next
// photo in the table's order with the 100 % view open on it.
TEST_F(VerdictsTest, ShiftAtOneHundredPercentGoesToTheNextPhotoThere) {
    press(Qt::Key_Z);
    ASSERT_TRUE(app->loupe);
    const QPointer<app::Loupe> loupe = app->loupe;
    struct Step {
        Qt::Key key;
        const char* acted_on;
        const char* verdict;
        const char* then;
    };
    const Step steps[] = {
        {Qt::Key_X, "a.jpg", "\u2716", "b.jpg"},
        {Qt::Key_3, "b.jpg", "\u2605\u2605\u2605", "c.jpg"},
        {Qt::Key_P, "c.jpg", "\u2714", "d.jpg"},  // the group's last frame: the next group's first
    };
    for (const Step& s : steps) {
        press(s.key, Qt::ShiftModifier, app->loupe);
        EXPECT_EQ(verdict(s.acted_on), s.verdict) << s.acted_on;
        EXPECT_EQ(shown(), s.then);
        ASSERT_TRUE(app->loupe) << "the 100 % view stays open";
        EXPECT_EQ(app->loupe.data(), loupe.data());
        EXPECT_EQ(app->loupe->path(), path_of(s.then)) << "and shows the next photo";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->loupe->loading(); }, 20000));
    EXPECT_FALSE(app->loupe->failed());
    press(Qt::Key_Escape, Qt::NoModifier, app->loupe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->loupe; }));

    // Under a filter the photo that takes the row's place is the next one.
    app->filter_var->setCurrentText(QStringLiteral("Unflagged"));
    choose_view(QStringLiteral("All Photos"));
    select("e.jpg");
    press(Qt::Key_2, Qt::AltModifier);  // the row opened its group on the AI pick
    ASSERT_EQ(shown(), "e.jpg");
    press(Qt::Key_Z);
    ASSERT_TRUE(app->loupe);
    press(Qt::Key_X, Qt::ShiftModifier, app->loupe);
    EXPECT_EQ(shown(), "d.jpg") << "the last unflagged row gone: the one above it";
    ASSERT_TRUE(app->loupe);
    EXPECT_EQ(app->loupe->path(), path_of("d.jpg"));
    // Rows left: solo and b (a and c are flagged, b has only stars).
    for (const char* then : {"b.jpg", "solo.jpg"}) {
        press(Qt::Key_X, Qt::NoModifier, app->loupe);
        EXPECT_EQ(shown(), then);
        ASSERT_TRUE(app->loupe);
        EXPECT_EQ(app->loupe->path(), path_of(then));
    }
    press(Qt::Key_X, Qt::NoModifier, app->loupe);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->loupe; })) << "no row left: nothing on show, the 100 % view closes";
    EXPECT_EQ(shown(), "");

    // A decision that opens the next group: the 100 % view goes with it, so
    // the next key acts on the photo it shows.
    app->filter_var->setCurrentText(QStringLiteral("All"));
    choose_view(QStringLiteral("Groups"));
    app->next_group_check->setChecked(true);
    click_row(*app, row("group::G001"));
    press(Qt::Key_Z);
    ASSERT_TRUE(app->loupe);
    press(Qt::Key_Return, Qt::NoModifier, app->loupe);
    EXPECT_EQ(app->current_group->group, "G002") << "G002 is not reviewed yet";
    ASSERT_TRUE(app->loupe);
    EXPECT_EQ(app->loupe->path(), app->current_photo->file_path);
    app->next_group_check->setChecked(false);
}

// One key press is one step, however many rows are selected: one change
// told to the window, each run of neighbouring rows repainted at once, one
// undo step.
TEST_F(VerdictsTest, AKeyOnManyRowsIsOneStep) {
    choose_view(QStringLiteral("All Photos"));
    int told = 0;
    app->scan_review.add_listener([&](app::ScanReview::Change change, const std::string&) {
        told += change == app::ScanReview::Change::verdict;
    });
    std::vector<std::pair<int, int>> repainted;
    QObject::connect(app->results_model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         repainted.emplace_back(from.row(), to.row());
                         EXPECT_EQ(from.column(), PHOTO_VERDICT_COLUMN);
                         EXPECT_EQ(to.column(), PHOTO_VERDICT_COLUMN);
                     });
    // solo, a, b and d: two runs of rows.
    click_row(*app, 0);
    for (int r : {1, 2, 4}) add_row_to_selection(*app, r);
    const int lines = journal_lines();
    press(Qt::Key_X);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(repainted, (std::vector<std::pair<int, int>>{{0, 2}, {4, 4}}));
    EXPECT_EQ(journal_lines(), lines + 4);
    for (const char* name : {"solo.jpg", "a.jpg", "b.jpg", "d.jpg"}) EXPECT_EQ(verdict(name), "\u2716") << name;
    EXPECT_EQ(app->verdict_counter_label->text(), "Picked 0 \u00B7 Rejected 4 \u00B7 Unflagged 2");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(told, 2);
    for (const char* name : {"solo.jpg", "a.jpg", "b.jpg", "d.jpg"}) EXPECT_EQ(verdict(name), "") << name;
    EXPECT_EQ(app->status->text(), "Undone: 4 verdicts");
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(app->status->text(), "Nothing to undo.") << "the four were one step";
}

// A colour key decides once for all it acts on: off when every one has
// that colour, otherwise on for all.
TEST_F(VerdictsTest, AColourKeyOnSeveralPhotosSetsOrClearsThemAll) {
    using history::ColorLabel;
    struct Case {
        const char* what;
        ColorLabel solo;
        ColorLabel c;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* after;  // both photos' verdict text
    };
    const Case cases[] = {
        {"one has it: both get it", ColorLabel::red, ColorLabel::none, Qt::Key_6, Qt::NoModifier, "Red"},
        {"the other one has it", ColorLabel::none, ColorLabel::red, Qt::Key_6, Qt::NoModifier, "Red"},
        {"both have it: off", ColorLabel::red, ColorLabel::red, Qt::Key_6, Qt::NoModifier, ""},
        {"another colour gives way", ColorLabel::yellow, ColorLabel::red, Qt::Key_6, Qt::NoModifier, "Red"},
        {"none has it", ColorLabel::none, ColorLabel::none, Qt::Key_8, Qt::NoModifier, "Green"},
        {"Purple, on both", ColorLabel::purple, ColorLabel::none, Qt::Key_9, Qt::ShiftModifier, "Purple"},
        {"Purple, off both", ColorLabel::purple, ColorLabel::purple, Qt::Key_9, Qt::ShiftModifier, ""},
    };
    choose_view(QStringLiteral("All Photos"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        give({{"solo.jpg", {history::Flag::none, 0, c.solo}}, {"c.jpg", {history::Flag::none, 0, c.c}}});
        select("solo.jpg");
        add_row_to_selection(*app, row("photo::" + path_of("c.jpg")));
        press(c.key, c.modifiers);
        EXPECT_EQ(verdict("solo.jpg"), c.after);
        EXPECT_EQ(verdict("c.jpg"), c.after);
    }
}

TEST_F(VerdictsTest, NextUnflaggedWithAnEmptyTableDoesNothing) {
    app->filter_var->setCurrentText(QStringLiteral("Picked"));
    for (const char* view : {"All Photos", "Groups"}) {
        choose_view(QString::fromLatin1(view));
        ASSERT_EQ(row_count(*app), 0) << view;
        app->status->setText(QStringLiteral("before"));
        press(Qt::Key_N, Qt::ShiftModifier);
        EXPECT_EQ(app->status->text(), "before") << view;
    }
    app->clear_results_view();
    app->status->setText(QStringLiteral("before"));
    press(Qt::Key_N, Qt::ShiftModifier);
    EXPECT_EQ(app->status->text(), "before");
}

// Alt with a card's number chooses that card in the full window and in
// compare too, in both views of the table; the verdict keys then act on it.
TEST_F(VerdictsTest, CardKeysWorkInTheFullWindowAndInCompare) {
    struct Case {
        const char* view;
        const char* start;  // the photo view's row, or "" for the group view's G001
        Qt::Key over;       // F or C
    };
    const Case cases[] = {
        {"Groups", "", Qt::Key_F},
        {"Groups", "", Qt::Key_C},
        {"All Photos", "a.jpg", Qt::Key_F},
        {"All Photos", "a.jpg", Qt::Key_C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + (c.over == Qt::Key_F ? " full window" : " compare"));
        give({});
        choose_view(QString::fromLatin1(c.view));
        if (*c.start)
            select(c.start);
        else
            click_row(*app, row("group::G001"));
        ASSERT_EQ(shown(), "a.jpg");
        press(c.over);
        QWidget* over = c.over == Qt::Key_F ? static_cast<QWidget*>(app->full_view.data())
                                            : static_cast<QWidget*>(app->compare.data());
        ASSERT_TRUE(over);
        press(Qt::Key_3, Qt::AltModifier, over);
        EXPECT_EQ(shown(), "c.jpg");
        if (app->full_view) EXPECT_TRUE(app->full_view->caption().contains("c.jpg"));
        if (app->compare) EXPECT_TRUE(app->compare->half(0).title.startsWith("c.jpg"));
        press(Qt::Key_X, Qt::NoModifier, over);
        EXPECT_EQ(verdict("c.jpg"), "\u2716");
        EXPECT_EQ(verdict("a.jpg"), "");
        press(Qt::Key_Escape, Qt::NoModifier, over);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->full_view && !app->compare; }));
    }
}

// In the photo view X rejects; the table's type-ahead never takes it to a
// file whose name starts with "x".
TEST_F(VerdictsTest, XInThePhotoViewIsNoTypeAheadSearch) {
    install({photo({"b.jpg", 80.0, "", true, "Review"}), photo({"xa.jpg", 70.0, "", true, "Review"}),
             photo({"xb.jpg", 60.0, "", true, "Review"})});
    choose_view(QStringLiteral("All Photos"));
    ASSERT_EQ(column(*app, 3), (QStringList{"b.jpg", "xa.jpg", "xb.jpg"}));
    click_row(*app, 0);
    press(Qt::Key_X);
    EXPECT_EQ(app->tree->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(selected_rows(*app), std::vector<int>{0});
    EXPECT_EQ(verdict("b.jpg"), "\u2716");
    EXPECT_EQ(verdict("xa.jpg"), "");
    // Nor does Shift+X go further than the next row.
    press(Qt::Key_X, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "xa.jpg");
    EXPECT_EQ(verdict("xb.jpg"), "");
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


// A verdict the journal could not take survives a re-scan, still marked
// unsaved; a photo unreadable since the scan is looked at again when it is
// given one, and said to be unsaved when it still cannot be read.
TEST_F(VerdictsTest, UnsavedVerdictsOutliveARescanAndAnUnreadablePhotoSaysSo) {
    press(Qt::Key_P);  // a, saved
    TempDir blocked;
    { std::ofstream(blocked / "Brevant Photo Culling") << "not a folder"; }
    ::setenv("XDG_DATA_HOME", blocked.path().c_str(), 1);
    press(Qt::Key_X);
    ::setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
    ASSERT_EQ(verdict("a.jpg"), "\u2716 (unsaved)");
    scan();
    EXPECT_EQ(verdict("a.jpg"), "\u2716 (unsaved)") << "over the journal's older pick";
    EXPECT_EQ(app->verdict_counter_label->text(), "Picked 0 \u00B7 Rejected 1 \u00B7 Unflagged 5");

    // solo.jpg is gone while the folder is scanned.
    const std::filesystem::path solo = photos / "solo.jpg";
    const std::string bytes = [&] {
        std::ifstream in(solo, std::ios::binary | std::ios::ate);
        std::string all(static_cast<std::size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(all.data(), static_cast<std::streamsize>(all.size()));
        return all;
    }();
    std::filesystem::remove(solo);
    scan();
    choose_view(QStringLiteral("All Photos"));
    click_row(*app, row("photo::" + solo.string()));
    const int lines = journal_lines();
    press(Qt::Key_4);
    EXPECT_EQ(verdict("solo.jpg"), "\u2605\u2605\u2605\u2605 (unsaved)");
    EXPECT_EQ(journal_lines(), lines);
    EXPECT_TRUE(app->status->text().contains("solo.jpg cannot be read")) << app->status->text().toStdString();

    // Back, it takes the verdict: written for the file as it is now.
    write_bytes(solo, bytes);
    press(Qt::Key_5);
    EXPECT_EQ(verdict("solo.jpg"), "\u2605\u2605\u2605\u2605\u2605");
    EXPECT_EQ(journal_lines(), lines + 1);
    scan();
    EXPECT_EQ(verdict("solo.jpg"), "\u2605\u2605\u2605\u2605\u2605");
}

// A RAW+JPEG pair is one photo for the counter too: its verdict is its RAW's
// line, its JPEG's only while the RAW has none.
TEST_F(VerdictsTest, APairCountsOnceWhicheverFileItsLineNames) {
    const auto pair = [&](const std::string& stem) {
        auto raw = std::make_shared<analysis::PhotoResult>(*photo({stem + ".dng", 50.0, "", false}));
        raw->extension = ".dng";
        write_bytes(raw->file_path, "raw " + stem);
        auto companion = std::make_shared<analysis::PhotoResult>(*photo({stem + ".jpg", 50.0, ""}));
        companion->why_selected = "Companion of " + stem + ".dng";
        shoot.push_back(*raw);
        shoot.push_back(*companion);
    };
    pair("p");
    pair("q");
    const auto line = [&](const char* name, history::Flag flag) {
        const auto file = history::file_identity(photos / name);
        ASSERT_TRUE(file);
        ASSERT_TRUE(history::append_verdicts(data_home / "Brevant Photo Culling" / "verdicts.jsonl",
                                             {{*file, history::Verdict{flag, 0, history::ColorLabel::none},
                                               photos.path().string(), history::verdict_time_now()}})
                        .ok);
    };
    line("p.jpg", history::Flag::pick);    // as `verdicts --set` on a JPEG once wrote
    line("q.dng", history::Flag::reject);
    line("q.jpg", history::Flag::pick);
    use_shoot(*app);
    app->scan_folder();
    finish_scans();
    ASSERT_EQ(app->results.size(), 10u);

    EXPECT_EQ(verdict("p.dng"), "\u2714");
    EXPECT_EQ(verdict("q.dng"), "\u2716");
    EXPECT_EQ(app->verdict_counter_label->text(), "Picked 1 \u00B7 Rejected 1 \u00B7 Unflagged 6");
}

}  // namespace
}  // namespace cull::test
