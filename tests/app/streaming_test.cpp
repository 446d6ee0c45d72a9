// Reviewing while the scan runs: a fake analysis hands out settled stretches
// when the test lets it, and the window must take each in without moving
// what the reviewer is doing.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <thread>

#include "analysis/vocabulary.h"
#include "app/display/post_box.h"
#include "review_fixture.h"
#include "table_access.h"

namespace cull::test {
namespace {

namespace cat = analysis::category;

// A scripted analysis: stretch k is handed out once the test has released
// k + 1 stretches, and the list is returned once all of them and the end
// are released. It polls the cancel callback while it waits.
class Script {
public:
    // `ends` holds running totals, not lengths: {3, 6, 8} cuts `all` into records 0-2, 3-5 and
    // 6-7. The values must rise, start at 1 or more and stay within the size of `all`, since the
    // analyzer takes spans up to them and reads the record just before each.
    Script(std::vector<analysis::PhotoResult> all, std::vector<std::size_t> ends)
        : all_(std::move(all)), ends_(std::move(ends)) {}

    // `count` is the total let out so far and replaces the old value, so a test passes 1, then 2,
    // then 3.
    void release(std::size_t count) {
        std::lock_guard lock(m_);
        released_ = count;
        cv_.notify_all();
    }
    // One more than the number of stretches, because returning the full list waits for a release
    // of its own.
    void release_all() { release(ends_.size() + 1); }

    // The returned function holds `self`, so the script outlives the fixture's pointer to it for
    // as long as a worker may still call it.
    app::AnalyzeFn analyzer(std::shared_ptr<Script> self) {
        return [self](const std::filesystem::path&, const std::string&,
                      const analysis::ProgressCallback& progress, const analysis::CancelCallback& cancel,
                      const app::SettledFn& settled) -> std::vector<analysis::PhotoResult> {
            const std::size_t n = self->all_.size();
            std::size_t from = 0;
            // One round more than there are stretches. With ends {3, 6, 8} the rounds wait for
            // counts 1, 2 and 3 and hand out a stretch each; the fourth waits for 4 and leaves the
            // loop to return the list. A cancel in any round returns an empty list instead,
            // whatever was already handed out.
            for (std::size_t k = 0; k <= self->ends_.size(); ++k) {
                if (!self->wait_for(k + 1, cancel)) return {};
                if (k == self->ends_.size()) break;
                const std::size_t to = self->ends_[k];
                // One text per stretch, naming its last photo: for ends {3, 6, 8} the bar hears of
                // 3/8, 6/8 and 8/8 only.
                progress("Reading " + std::to_string(to) + "/" + std::to_string(n) + ": " +
                             self->all_[to - 1].file_name,
                         {analysis::ProgressStage::reading, to, n});
                // The span looks straight into `all_`, which nothing changes after construction,
                // so no record is copied here.
                if (settled)
                    settled({std::span(self->all_).subspan(from, to - from), to, n});
                from = to;
            }
            return self->all_;
        };
    }

private:
    // Returns false if the scan was cancelled. The cancel callback runs with `m_` held, so it must
    // not call back into release().
    bool wait_for(std::size_t count, const analysis::CancelCallback& cancel) {
        std::unique_lock lock(m_);
        while (released_ < count) {
            if (cancel()) return false;
            // A cancel does not notify `cv_`, so the wait is cut into 5 ms pieces to get back to
            // the poll above.
            cv_.wait_for(lock, std::chrono::milliseconds(5));
        }
        // Asked once more after the release, so a cancel that is already set wins over a stretch
        // that is already let out.
        return !cancel();
    }

    std::vector<analysis::PhotoResult> all_;
    std::vector<std::size_t> ends_;
    std::mutex m_;
    std::condition_variable cv_;
    // Guarded by `m_`: the test thread writes it while the worker reads it.
    std::size_t released_ = 0;
};

// Runs a scan against a Script, step by step: start() launches it, release() lets stretches out
// and waits for the window to take them in, finish() waits for the end. A test that sets its own
// analyzer leaves `script` null and has to let its worker go itself.
class Streaming : public ReviewTest {
protected:
    void SetUp() override {
        ReviewTest::SetUp();
        // scan_folder() refuses a folder that does not exist, so the fixture's photo directory
        // stands in even though the records are made up.
        app->folder->setText(QString::fromStdString(photos.path().string()));
    }
    void TearDown() override {
        // Must come before finish(): a worker still waiting for a release would keep it there
        // until its 20 s limit.
        if (script) script->release_all();
        finish();
        ReviewTest::TearDown();
    }
    // The default category is the burst one even when `group` is empty; tests that depend on the
    // category of a lone photo pass it.
    analysis::PhotoResult record(const std::string& name, double score, const std::string& group,
                                 std::string_view category = cat::BURST_GROUPS) {
        PhotoSpec spec{name, score, group};
        spec.category = std::string(category);
        return *photo(spec);
    }
    // Replaces `script`, and TearDown releases only the latest one, so an earlier scan must be
    // released or cancelled by the test.
    void start(std::vector<analysis::PhotoResult> all, std::vector<std::size_t> ends) {
        script = std::make_shared<Script>(std::move(all), std::move(ends));
        app->analyzer = script->analyzer(script);
        app->scan_folder();
    }
    // Lets `count` stretches out and waits until the window holds `files` records.
    void release(std::size_t count, std::size_t files) {
        // Both numbers are totals since the start of the scan, not additions. The ASSERT below
        // leaves only this helper when it fails; the test body carries on.
        script->release(count);
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->results.size() == files; }, 20000));
        QCoreApplication::processEvents();
    }
    // A worker count of zero does not mean that its last posted calls have run, so the queue is
    // emptied afterwards.
    void finish() {
        EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // One JSON object per line. With no history file yet the stream fails to open and the list is
    // empty.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(data_home.path() / "Brevant Photo Culling" / "learning_history.jsonl");
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // Empty unless exactly one row is selected, so a lost or a doubled selection both fail a
    // comparison with a real id.
    QByteArray selected_id() const {
        const QModelIndexList rows = app->tree->selectionModel()->selectedRows(0);
        return rows.size() == 1 ? rows[0].data(app::ROW_ID_ROLE).toByteArray() : QByteArray();
    }
    // Takes the row under the viewport's top left corner; empty when no row is there.
    QByteArray top_row_id() const {
        return app->tree->indexAt(QPoint(1, 1)).data(app::ROW_ID_ROLE).toByteArray();
    }

    std::shared_ptr<Script> script;
};

// The cuts fall on group borders: G001 alone, then G002 with the lone photo, then G003. No group
// is ever seen half settled.
TEST_F(Streaming, GroupsArriveAndTheFirstOpensThenStaysWhileTheReviewerDecides) {
    root->show();
    root->activateWindow();
    app->folder->setFocus();  // as after typing the folder and pressing F5
    start({record("a1.jpg", 90, "G001"), record("a2.jpg", 80, "G001"), record("a3.jpg", 70, "G001"),
           record("b1.jpg", 60, "G002"), record("b2.jpg", 85, "G002"), record("lone.jpg", 75, "", cat::REVIEW),
           record("c1.jpg", 65, "G003", cat::STACK_GROUPS), record("c2.jpg", 95, "G003", cat::STACK_GROUPS)},
          {3, 6, 8});
    EXPECT_EQ(row_count(*app), 0);

    release(1, 3);
    EXPECT_EQ(row_count(*app), 1);
    EXPECT_EQ(root->focusWidget(), app->tree) << "the review starts on the table: Return must not reach the folder field";
    ASSERT_TRUE(app->current_group);
    EXPECT_EQ(app->current_group->group, "G001") << "the first group opens as soon as it exists";
    EXPECT_EQ(selected_id(), "group::G001");
    EXPECT_TRUE(app->status->text().startsWith(QStringLiteral("Analysing\u2026 3 of 8 photos ready to review")))
        << app->status->text().toStdString();
    EXPECT_EQ(app->stat_labels.at(QStringLiteral("Total"))->text(), "Total: 3");

    // A decision on the settled group, while the scan goes on.
    app->accept_button->click();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["group_id"], "G001");
    EXPECT_EQ(records()[0]["ai_pick"], "a1.jpg");

    release(2, 6);
    EXPECT_EQ(row_count(*app), 2) << "G002 (a photo in no group has no group row)";
    EXPECT_EQ(app->current_group->group, "G001") << "new rows never move the review";
    EXPECT_EQ(selected_id(), "group::G001");
    EXPECT_EQ(app->stat_labels.at(QStringLiteral("Total"))->text(), "Total: 6");

    release(3, 8);
    EXPECT_EQ(column(*app, 0), (QStringList{"G003", "G001", "G002"})) << "a stack group comes first";
    EXPECT_EQ(selected_id(), "group::G001");
    // G003 went in above, so the open group moved from row 0 to row 1. The index has to follow the
    // group, or it would point at G003.
    EXPECT_EQ(app->current_group_index, 1);
    // All eight records are already in the window, but the scan counts as complete only once the
    // analysis returns.
    script->release_all();
    finish();
    EXPECT_TRUE(app->scan_review.complete());
    EXPECT_EQ(column(*app, 0), (QStringList{"G003", "G001", "G002"}));
    EXPECT_EQ(app->current_group->group, "G001") << "the end of the scan resets nothing";
    EXPECT_EQ(selected_id(), "group::G001");
    EXPECT_TRUE(app->reviewed_groups.count("G001")) << "the decision made during the scan stays";
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
}

TEST_F(Streaming, PhotoRowsGoWhereTheyBelongWithoutMovingTheRowsInSight) {
    app->view_mode->setCurrentText(QStringLiteral("All Photos"));
    app->populate_main_table();
    std::vector<analysis::PhotoResult> all;
    for (int i = 0; i < 60; ++i)
        all.push_back(record("r" + std::to_string(100 + i) + ".jpg", 40, "", cat::REVIEW));
    // These arrive last but sort first, so the five rows go in above everything on screen: the row
    // at 30 becomes 35 and the clicked one at 33 becomes 38.
    for (int i = 0; i < 5; ++i) all.push_back(record("t" + std::to_string(i) + ".jpg", 95, "", cat::TOP_PICKS));
    start(all, {60, 65});
    release(1, 60);
    ASSERT_EQ(row_count(*app), 60);
    EXPECT_FALSE(app->current_photo) << "the photo view opens nothing by itself";

    app->tree->scrollTo(app->tree->model()->index(30, 0), QAbstractItemView::PositionAtTop);
    click_row(*app, 33);
    QCoreApplication::processEvents();
    // Compared by id, since the row numbers are expected to change.
    const QByteArray top = top_row_id();
    const QByteArray chosen = selected_id();
    ASSERT_FALSE(top.isEmpty());
    ASSERT_TRUE(app->current_photo);
    const std::string on_show = app->current_photo->file_name;

    release(2, 65);
    EXPECT_EQ(row_count(*app), 65);
    EXPECT_TRUE(cell(*app, 0, 3).startsWith(QStringLiteral("t"))) << "top picks come first";
    EXPECT_EQ(top_row_id(), top) << "the rows in sight stay in sight";
    EXPECT_EQ(selected_id(), chosen);
    // Qt keeps the current index apart from the selection, and the arrow keys start from it, so it
    // is checked as well.
    EXPECT_EQ(app->tree->selectionModel()->currentIndex().data(app::ROW_ID_ROLE).toByteArray(), chosen);
    EXPECT_EQ(app->current_photo->file_name, on_show);
}

TEST_F(Streaming, CancelKeepsTheSettledRowsReviewableAndTheCopyRefuses) {
    start({record("a1.jpg", 90, "G001"), record("a2.jpg", 80, "G001"), record("b1.jpg", 70, "G002"),
           record("b2.jpg", 60, "G002")},
          {2, 4});
    release(1, 2);
    // The worker is waiting for the second release here and finds the cancel at its next poll. Its
    // empty list must not wipe the two records that had settled.
    app->cancel_scan();
    finish();

    EXPECT_EQ(row_count(*app), 1);
    EXPECT_EQ(app->status->text(), "Scan cancelled. 2 photos ready to review.");
    EXPECT_FALSE(app->scan_review.complete());
    ASSERT_TRUE(app->current_group);
    app->accept_button->click();
    EXPECT_EQ(records().size(), 1u) << "the settled group can still be decided";

    // Cleared so that the error counted below can only come from the copy.
    dialogs.calls.clear();
    app->copy_files();
    const auto errors = dialogs.of(FakeDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "No results");
    EXPECT_EQ(errors[0].text, "Scan a folder first.");
}

// Script cannot send a report without photos, so this test brings its own analyzer.
TEST_F(Streaming, TheStatusLineNamesTheFileThatHoldsTheRestBack) {
    const std::vector<analysis::PhotoResult> all = {record("huge.png", 90, ""), record("b.jpg", 80, "")};
    auto go_on = std::make_shared<std::atomic<bool>>(false);
    app->analyzer = [all, go_on](const auto&, const auto&, const auto&, const auto& cancel,
                                 const app::SettledFn& settled) -> std::vector<analysis::PhotoResult> {
        // An empty stretch: nothing settled out of two, plus the path of the file being waited
        // for, of which the line shows only the name.
        settled({{}, 0, all.size(), std::filesystem::path("/shoot/huge.png")});
        while (!go_on->load() && !cancel()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        settled({std::span(all), all.size(), all.size()});
        return all;
    };
    app->scan_folder();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->status->text().startsWith(QStringLiteral("Analysing\u2026 0 of 2 photos ready to review, waiting for huge.png")); },
        20000))
        << app->status->text().toStdString();
    // The analyzer's loop ends only on this flag or a cancel, so it has to be set before finish().
    go_on->store(true);
    finish();
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
    EXPECT_EQ(app->results.size(), 2u);
}

TEST_F(Streaming, AStretchOfAScanStartedAgainIsDropped) {
    start({record("a1.jpg", 90, "G001"), record("a2.jpg", 80, "G001"), record("b1.jpg", 70, "G002")},
          {2, 3});
    release(1, 2);
    // start() below overwrites `script`, so the first one is kept to be released later.
    const auto first = script;
    // The second scan sends nothing until the first has finished.
    app->cancel_scan();
    finish();
    // Again two records in G001, as in the first scan's stretch, so the count cannot tell the
    // scans apart; the file name checked at the end does.
    start({record("x1.jpg", 90, "G001"), record("x2.jpg", 50, "G001")}, {2});
    first->release_all();  // already ended: nothing more comes from it
    release(1, 2);
    script->release_all();
    finish();
    ASSERT_EQ(app->results.size(), 2u);
    EXPECT_EQ(app->results[0]->file_name, "x1.jpg");
    EXPECT_TRUE(app->scan_review.complete());
}

}  // namespace
}  // namespace cull::test
