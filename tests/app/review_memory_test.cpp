// The reviewer's work kept across scans and restarts: reviewed marks and the
// reviewer's picks restored from the learning history after a re-scan, a
// profile change and a restart; the pick shown in the table, on its card and
// in the header, and a reviewed group opening on it; the last folder back in
// the field without a scan.
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include "app/window/preferences.h"
#include "app/window/styles.h"
#include "history/learning_event.h"
#include "history/learning_store.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

constexpr int YOUR_PICK_COLUMN = 5;

class ReviewMemoryTest : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        // G001: a (AI pick), b, c.  G002: d (AI pick), e.  Under "Landscape"
        // b outscores a, so G001's AI pick changes; G002's does not.
        for (const PhotoSpec& spec :
             {PhotoSpec{"a.jpg", 88.0, "G001"}, PhotoSpec{"b.jpg", 70.0, "G001"},
              PhotoSpec{"c.jpg", 60.0, "G001"}, PhotoSpec{"d.jpg", 80.0, "G002"},
              PhotoSpec{"e.jpg", 75.0, "G002"}})
            shoot.push_back(*photo(spec));
        use_shoot(*app);
    }
    void TearDown() override {
        finish_scans();
        ReviewTest::TearDown();
    }

    void use_shoot(app::TamselApp& window) {
        window.analyzer = [shoot = shoot, scans = &scans](const std::filesystem::path&,
                                                          const std::string& profile, const auto&,
                                                          const auto&, const auto&) {
            ++*scans;
            std::vector<analysis::PhotoResult> found = shoot;
            if (profile == "Landscape") found[1].overall_score = analysis::Score::measured(95.0);
            return found;
        };
    }

    void finish_scans() {
        EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // A scan of the fixture's folder with `profile`, waited for.
    void scan(const char* profile = "Auto Detect") {
        app->folder->setText(QString::fromStdString(photos.path().string()));
        app->profile->setCurrentText(QString::fromLatin1(profile));
        app->scan_folder();
        finish_scans();
        ASSERT_EQ(app->group_summaries.size(), 2u);
    }

    // Opens a group by its table row, as a click does.
    void open(const std::string& group) { click_row(*app, row("group::" + group)); }

    // G001 accepted, G002 decided for e.jpg over d.jpg.
    void decide_both() {
        open("G001");
        app->accept_button->click();
        open("G002");
        use_this(1)->click();  // e.jpg
    }

    std::string shown() const { return app->current_photo ? app->current_photo->file_name : ""; }
    QString counter() const { return app->group_counter_label->text(); }
    QString your_pick_cell(const std::string& group) const {
        return cell(*app, row("group::" + group), YOUR_PICK_COLUMN);
    }
    bool bold(int table_row, int column) const {
        const QVariant font = app->tree->model()->index(table_row, column).data(Qt::FontRole);
        return font.isValid() && font.value<QFont>().bold();
    }

    std::vector<analysis::PhotoResult> shoot;
    std::atomic<int> scans{0};
};

TEST_F(ReviewMemoryTest, ARescanRestoresMarksAndPicksAndTheLatestDecisionWins) {
    scan();
    decide_both();
    EXPECT_EQ(counter(), "Group 2 of 2 | Reviewed 2 | Remaining 0");

    scan();  // F5 with the same profile
    EXPECT_EQ(counter(), "Group 1 of 2 | Reviewed 2 | Remaining 0");
    EXPECT_TRUE(marked_reviewed(*app, row("group::G001")));
    EXPECT_TRUE(marked_reviewed(*app, row("group::G002")));
    EXPECT_EQ(your_pick_cell("G001"), "a.jpg");
    EXPECT_EQ(your_pick_cell("G002"), "e.jpg");
    EXPECT_FALSE(bold(row("group::G001"), YOUR_PICK_COLUMN)) << "the AI pick accepted";
    EXPECT_TRUE(bold(row("group::G002"), YOUR_PICK_COLUMN)) << "the AI pick overruled";

    // G002 was decided last: change it to its AI pick, and the next scan says so.
    open("G002");
    app->accept_button->click();
    EXPECT_EQ(your_pick_cell("G002"), "d.jpg") << "shown at once";
    scan();
    EXPECT_EQ(your_pick_cell("G002"), "d.jpg");
    EXPECT_EQ(counter(), "Group 1 of 2 | Reviewed 2 | Remaining 0");
}

TEST_F(ReviewMemoryTest, AGroupWhoseAiPickChangedComesBackUnreviewed) {
    scan();
    decide_both();

    scan("Landscape");  // G001's AI pick is now b.jpg
    EXPECT_EQ(app->group_summaries[0]->best, "b.jpg");
    EXPECT_EQ(counter(), "Group 1 of 2 | Reviewed 1 | Remaining 1");
    EXPECT_FALSE(marked_reviewed(*app, row("group::G001")));
    EXPECT_EQ(your_pick_cell("G001"), "");
    EXPECT_EQ(shown(), "b.jpg") << "an unreviewed group opens on its AI pick";
    EXPECT_EQ(app->group_header_label->text(), "G001 - Burst Group - 3 images | AI Pick: b.jpg");
    EXPECT_TRUE(marked_reviewed(*app, row("group::G002")));

    scan("Auto Detect");  // the earlier decision applies again
    EXPECT_EQ(counter(), "Group 1 of 2 | Reviewed 2 | Remaining 0");
}

TEST_F(ReviewMemoryTest, DecisionsForAnotherFolderOrOnAnotherAiPickAreIgnored) {
    TempDir elsewhere;
    const auto record = [&](const std::string& folder, const analysis::PhotoResult& ai,
                            const analysis::PhotoResult& user) {
        ASSERT_TRUE(history::append_learning_event(history::make_learning_event(
            history::ACTION_CHOOSE_THIS_INSTEAD, ai, user, std::chrono::system_clock::now(),
            "Auto Detect", folder)));
    };
    record(elsewhere.path().string(), shoot[0], shoot[2]);  // G001 of another folder
    record(photos.path().string(), shoot[4], shoot[3]);     // G002 "decided" on e as AI pick
    // The same folder written another way (trailing blanks, "/." step) still matches.
    record("  " + (photos / ".").string() + "  ", shoot[0], shoot[1]);

    scan();
    EXPECT_EQ(counter(), "Group 1 of 2 | Reviewed 1 | Remaining 1");
    EXPECT_EQ(your_pick_cell("G001"), "b.jpg");
    EXPECT_EQ(your_pick_cell("G002"), "");
}

TEST_F(ReviewMemoryTest, TheReviewersPickOnItsCardInTheHeaderAndTheTable) {
    scan();
    open("G001");
    use_this(2)->click();  // c.jpg over a.jpg, while a.jpg stays selected

    // The decision shows at once; the selection and the preview stay.
    EXPECT_EQ(shown(), "a.jpg");
    EXPECT_TRUE(caption(0)->text().startsWith("AI PICK / SELECTED - a.jpg"));
    EXPECT_TRUE(caption(2)->text().startsWith("YOUR PICK - c.jpg\n"));
    EXPECT_EQ(card(2)->objectName(), app::style::YOUR_PICK);
    EXPECT_EQ(app->group_header_label->text(),
              "G001 - Burst Group - 3 images | AI Pick: a.jpg | Your pick: c.jpg");

    // Reopened, the group shows the reviewer's pick first.
    open("G002");
    open("G001");
    EXPECT_EQ(shown(), "c.jpg");
    EXPECT_TRUE(caption(0)->text().startsWith("AI PICK - a.jpg"));
    EXPECT_EQ(card(0)->objectName(), app::style::AI_PICK);
    EXPECT_TRUE(caption(2)->text().startsWith("YOUR PICK / SELECTED - c.jpg"));
    EXPECT_EQ(card(2)->objectName(), app::style::SELECTED);
    EXPECT_EQ(app->group_header_label->text(),
              "G001 - Burst Group - 3 images | AI Pick: a.jpg | Your pick: c.jpg");

    // Accepting the AI pick afterwards: the latest decision is the pick.
    caption(0)->click();
    app->accept_button->click();
    EXPECT_TRUE(caption(0)->text().startsWith("AI PICK / YOUR PICK / SELECTED - a.jpg"));
    EXPECT_TRUE(caption(2)->text().startsWith("c.jpg\n"));
    EXPECT_EQ(card(2)->objectName(), app::style::CARD);

    // In the photo view the reviewer's pick is the bold file name.
    app->view_mode->setCurrentText(QStringLiteral("All Photos"));
    app->populate_main_table();
    EXPECT_TRUE(bold(row("photo::" + (photos / "a.jpg").string()), 3));
    EXPECT_FALSE(bold(row("photo::" + (photos / "c.jpg").string()), 3));
}

TEST_F(ReviewMemoryTest, ARestartRestoresTheFolderWithoutScanningAndTheFirstScanTheReview) {
    EXPECT_EQ(app->folder->text(), "") << "nothing remembered yet";
    scan();
    decide_both();
    const int scans_before = scans.load();

    // A new window on the same settings and history, as after a restart.
    app.reset();
    root = std::make_unique<QWidget>();
    app = std::make_unique<app::TamselApp>(root.get(), dialogs);
    use_shoot(*app);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->folder->text(), QString::fromStdString(photos.path().string()));
    EXPECT_EQ(app->status->text(), "Ready to scan: " + app->folder->text());
    EXPECT_EQ(scans.load(), scans_before) << "not scanned until asked";
    EXPECT_EQ(app::running_workers(), 0);
    EXPECT_TRUE(app->results.empty());

    app->scan_folder();
    finish_scans();
    EXPECT_EQ(counter(), "Group 1 of 2 | Reviewed 2 | Remaining 0");
    EXPECT_EQ(your_pick_cell("G002"), "e.jpg");
    open("G002");
    EXPECT_EQ(shown(), "e.jpg");
}

}  // namespace
}  // namespace cull::test
