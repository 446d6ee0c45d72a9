// The scan command with an injected analysis: folder check, resets, the
// worker's end states, progress texts, cancelling, two scans at once, and the
// window closing under a running worker.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "app_fixture.h"
#include "photo_factory.h"
#include "support/fixtures.h"
#include "table_access.h"

namespace cull::test {
namespace {

namespace cat = analysis::category;

// A one-way gate a worker can wait at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

using Hook = std::function<void(const std::string& stage, int i)>;

// Behaves like the folder analysis as the window sees it: a reading and a
// scoring pass over `photos`, a progress text with its step and a cancel
// poll before each file, `hook` called after each text, an empty list when
// cancelled.
app::AnalyzeFn emulated(std::vector<analysis::PhotoResult> photos, Hook hook = {}) {
    return [photos, hook](const std::filesystem::path&, const std::string&,
                          const analysis::ProgressCallback& progress,
                          const analysis::CancelCallback& cancel,
                          const app::SettledFn&) -> std::vector<analysis::PhotoResult> {
        const int n = static_cast<int>(photos.size());
        for (const char* stage : {"Reading", "Scoring"}) {
            const auto step_stage = stage == std::string("Reading") ? analysis::ProgressStage::reading
                                                                    : analysis::ProgressStage::scoring;
            for (int i = 1; i <= n; ++i) {
                if (cancel()) return {};
                progress(std::string(stage) + " " + std::to_string(i) + "/" + std::to_string(n) + ": " +
                             photos[i - 1].file_name,
                         {step_stage, static_cast<std::size_t>(i), static_cast<std::size_t>(n)});
                if (hook) hook(stage, i);
            }
        }
        return photos;
    };
}

std::vector<analysis::PhotoResult> shoot(int n, const std::string& prefix = "IMG_") {
    std::vector<analysis::PhotoResult> out;
    for (int i = 1; i <= n; ++i) {
        const std::string group = i <= 4 ? "G001" : "";
        out.push_back(photo(prefix + std::to_string(i) + ".jpg", group,
                            i == 1 ? cat::BURST_GROUPS : cat::REVIEW, 40 + i));
    }
    return out;
}

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

class Scan : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app->folder->setText(QString::fromStdString(dir.path().string()));
    }
    void TearDown() override {
        finish_workers();
        AppTest::TearDown();
    }
    // Waits until no worker runs and every posted call has been delivered.
    void finish_workers() {
        EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    std::vector<std::string> result_names() const {
        std::vector<std::string> out;
        for (const auto& r : app->results) out.push_back(r->file_name);
        return out;
    }
    QString counter(const char* key) { return app->stat_labels.at(QString::fromUtf8(key))->text(); }

    TempDir dir;
};

TEST(FormatSeconds, Table) {
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},         {59.9, "0:59"},        {75, "1:15"},
        {3599, "59:59"},     {3600, "1:00:00"},     {3725.7, "1:02:05"},
        {36000, "10:00:00"}, {-5, "0:00"},          {std::numeric_limits<double>::infinity(), "--:--"},
        {-std::numeric_limits<double>::infinity(), "--:--"},
        {std::nan(""), "--:--"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(app::TamselApp::format_seconds(seconds), text) << seconds;
}

TEST_F(Scan, ProgressTexts) {
    // One worker: "Reading 10/40" proves nine photos read, which carry
    // 98 % x 9/40 of the bar; the time left follows the reading pace.
    app->scan_workers = 1;
    app->scan_start_time = now_seconds() - 30;
    app->update_scan_progress("Reading 10/40: IMG_0010.CR2");
    EXPECT_NEAR(app->progress_value(), 22.05, 0.005);
    EXPECT_EQ(app->status->text(), "Reading 10/40  |  Elapsed 0:30  |  Remaining ~1:46");
    EXPECT_EQ(app->feedback_status->text(), "Reading: 10/40");

    app->update_scan_progress("Preparing thumbnails");
    EXPECT_EQ(app->status->text(), "Preparing thumbnails");
    EXPECT_EQ(app->feedback_status->text(), "Preparing thumbnails");
    EXPECT_NEAR(app->progress_value(), 22.05, 0.005);

    // Nothing is known to be read yet: no pace, no estimate.
    app->scan_workers = 4;
    app->update_scan_progress("Reading 3/40: IMG_0003.CR2");
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0);
    EXPECT_EQ(app->status->text(), "Reading 3/40  |  Elapsed 0:30  |  Remaining ~--:--");

    app->scan_start_time = now_seconds() - 200;
    app->update_scan_progress("Scoring 40/40: IMG_0040.CR2");
    EXPECT_NEAR(app->progress_value(), 99.95, 0.005);
    EXPECT_EQ(app->status->text(), "Scoring 40/40  |  Elapsed 3:20  |  Remaining ~0:00");
    EXPECT_EQ(app->feedback_status->text(), "Scoring: 40/40");

    // The pattern may start anywhere; a zero total counts as no progress.
    app->scan_start_time.reset();
    app->update_scan_progress("note: Scoring\t3/4: x.jpg");
    EXPECT_DOUBLE_EQ(app->progress_value(), 99.0);
    EXPECT_EQ(app->status->text(), "Scoring 3/4  |  Elapsed 0:00  |  Remaining ~0:00");
    app->update_scan_progress("Reading 0/0: nothing");
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0);
    EXPECT_EQ(app->status->text(), "Reading 0/0  |  Elapsed 0:00  |  Remaining ~--:--");
}

TEST_F(Scan, TheTimeLeftGoesByTheStepBesideTheText) {
    // The text says photo 10 of 40, the step the analysis sent with it says
    // 20 of 40: the bar and both lines read the text, the time left follows
    // the step (19 photos read in 30 s).
    app->scan_workers = 1;
    app->scan_start_time = now_seconds() - 30;
    app->update_scan_progress("Reading 10/40: IMG_0010.CR2", {analysis::ProgressStage::reading, 20, 40});
    EXPECT_NEAR(app->progress_value(), 22.05, 0.005);
    EXPECT_EQ(app->status->text(), "Reading 10/40  |  Elapsed 0:30  |  Remaining ~0:34");
    EXPECT_EQ(app->feedback_status->text(), "Reading: 10/40");

    // A text without the pattern is shown as it is, whatever its step.
    app->update_scan_progress("Preparing thumbnails", {analysis::ProgressStage::scoring, 40, 40});
    EXPECT_EQ(app->status->text(), "Preparing thumbnails");
    EXPECT_EQ(app->feedback_status->text(), "Preparing thumbnails");
    EXPECT_NEAR(app->progress_value(), 22.05, 0.005);
}

// The measurement cache's warning comes back with the records, not as a
// progress text, and stays on the status line once the table is filled.
TEST_F(Scan, CacheWarningIsShownOnceTheResultsAreIn) {
    const std::string warning = "Measurement cache not updated: disk full";
    auto inner = emulated(shoot(3));
    auto texts = std::make_shared<std::vector<std::string>>();
    app->analyzer = [=](const auto& d, const auto& p, const auto& progress, const auto& cancel,
                        const auto& settled) {
        app::ScanAnalysis out = inner(
            d, p,
            [&](const std::string& t, const analysis::ProgressStep& step) {
                texts->push_back(t);
                progress(t, step);
            },
            cancel, settled);
        out.cache_warning = warning;
        return out;
    };
    app->scan_folder();
    finish_workers();
    EXPECT_EQ(app->results.size(), 3u);
    EXPECT_EQ(app->status->text(), QString::fromStdString(warning));
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
    EXPECT_EQ(texts->size(), 6u);
    EXPECT_TRUE(dialogs.calls.empty());

    // A scan without trouble says nothing of the cache.
    app->analyzer = emulated(shoot(3));
    app->scan_folder();
    finish_workers();
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
}

TEST_F(Scan, FolderRequiredKeepsThePreviousResults) {
    app->analyzer = emulated(shoot(5));
    app->scan_folder();
    finish_workers();
    ASSERT_EQ(app->results.size(), 5u);

    for (const QString& text : {QStringLiteral("   "), QStringLiteral("/no/such/folder/anywhere")}) {
        dialogs.calls.clear();
        app->folder->setText(text);
        app->scan_folder();
        const auto errors = dialogs.of(FakeDialogs::Kind::Error);
        ASSERT_EQ(errors.size(), 1u) << text.toStdString();
        EXPECT_EQ(errors[0].title, "Folder required");
        EXPECT_EQ(errors[0].text, "Please choose a valid folder first.");
        EXPECT_EQ(app->results.size(), 5u);
        EXPECT_EQ(app->group_summaries.size(), 1u);
        EXPECT_EQ(row_count(*app), 1);
        EXPECT_FALSE(app->cancel_button->isEnabled());
        EXPECT_EQ(app::running_workers(), 0);
    }
    // The rows still lead to their group.
    app->scan_review.set_group_index(-1);
    app->tree->clearSelection();
    click_row(*app, 0);
    EXPECT_EQ(app->current_group_index, 0);
}

TEST_F(Scan, CompletedScanFillsTheWindow) {
    // A path with blanks around it is trimmed; a file path passes the check.
    app->folder->setText("  " + app->folder->text() + "  ");
    std::string seen_profile;
    std::filesystem::path seen_dir;
    auto inner = emulated(shoot(6));
    app->analyzer = [&, inner](const std::filesystem::path& d, const std::string& p, const auto& progress,
                               const auto& cancel, const auto& settled) {
        seen_dir = d;
        seen_profile = p;
        return inner(d, p, progress, cancel, settled);
    };
    app->profile->setCurrentIndex(2);
    app->scan_folder();

    // Straight after the start, before any posted call has run.
    EXPECT_TRUE(app->cancel_button->isEnabled());
    EXPECT_EQ(app->status->text(), "Scanning folder... RAW files can take longer than JPGs.");
    EXPECT_EQ(app->feedback_status->text(), "Scanning... you can cancel if needed");
    EXPECT_EQ(app->group_header_label->text(), "Scanning...");
    EXPECT_EQ(app->why_text->toPlainText(), "Scanning...");
    EXPECT_TRUE(app->scan_start_time.has_value());

    finish_workers();
    EXPECT_EQ(seen_dir, dir.path());
    EXPECT_EQ(seen_profile, "Birding - Wildlife");
    EXPECT_EQ(app->results.size(), 6u);
    ASSERT_EQ(app->group_summaries.size(), 1u);
    EXPECT_EQ(app->group_summaries[0]->best, "IMG_4.jpg");
    EXPECT_EQ(row_count(*app), 1);
    EXPECT_EQ(counter("Total"), "Total: 6");
    EXPECT_EQ(counter("Review"), "Review: 5");
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
    EXPECT_FALSE(app->cancel_button->isEnabled());
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Scan, EmptyAndUngroupedScans) {
    // A scan that opens no group leaves the panel as at start-up, not "Scanning...".
    auto expect_start_up_panel = [this](const char* what) {
        EXPECT_EQ(app->group_header_label->text(), "Select a group to begin.") << what;
        EXPECT_EQ(app->why_text->toPlainText(), "Why Selected will appear here.") << what;
    };
    app->analyzer = emulated({});
    app->scan_folder();
    finish_workers();
    EXPECT_EQ(row_count(*app), 0);
    for (const char* key : app::STAT_KEYS)
        EXPECT_EQ(counter(key), QString::fromUtf8(key) + ": 0");
    // Said plainly, not "Scan complete. Click a group..." with no group to click.
    EXPECT_EQ(app->status->text(), "No photos found in " + app->folder->text().trimmed());
    EXPECT_EQ(app->group_counter_label->text(), "Group 0 of 0 | Reviewed 0 | Remaining 0");
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
    EXPECT_FALSE(app->cancel_button->isEnabled());
    expect_start_up_panel("empty scan");

    app->analyzer = emulated({photo("a.jpg", "", cat::REVIEW, 40), photo("b.jpg", "", cat::REJECTS, 20)});
    app->scan_folder();
    finish_workers();
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_TRUE(app->group_summaries.empty());
    EXPECT_EQ(counter("Total"), "Total: 2");
    expect_start_up_panel("no groups");

    app->view_mode->setCurrentText("All Photos");
    app->analyzer = emulated(shoot(6));
    app->scan_folder();
    finish_workers();
    EXPECT_EQ(app->group_summaries.size(), 1u);
    expect_start_up_panel("All Photos view");

    // In the group view the first group opens and keeps its texts.
    app->view_mode->setCurrentText("Groups");
    app->scan_folder();
    finish_workers();
    EXPECT_TRUE(app->group_header_label->text().startsWith("G001")) << app->group_header_label->text().toStdString();
}

TEST_F(Scan, CancelWhileReadingEndsCancelledAndClearsTheOldRows) {
    app->analyzer = emulated(shoot(5));
    app->scan_folder();
    finish_workers();
    ASSERT_EQ(row_count(*app), 1);

    auto gate = std::make_shared<Gate>();
    auto texts = std::make_shared<std::vector<std::string>>();
    auto texts_mutex = std::make_shared<std::mutex>();
    auto inner = emulated(shoot(40), [gate](const std::string& stage, int i) {
        if (stage == "Reading" && i == 7) gate->wait();
    });
    app->analyzer = [=](const auto& d, const auto& p, const auto& progress, const auto& cancel,
                        const auto& settled) {
        return inner(
            d, p,
            [&, texts, texts_mutex](const std::string& t, const analysis::ProgressStep& step) {
                std::lock_guard lock(*texts_mutex);
                texts->push_back(t);
                progress(t, step);
            },
            cancel, settled);
    };
    app->scan_folder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->feedback_status->text() == "Reading: 7/40"; }, 20000));
    app->cancel_scan();
    EXPECT_FALSE(app->cancel_button->isEnabled());
    EXPECT_EQ(app->status->text(), "Cancelling scan... finishing current file");
    EXPECT_EQ(app->feedback_status->text(), "Cancelling scan...");
    gate->open();
    finish_workers();

    EXPECT_EQ(app->status->text(), "Scan cancelled.");
    EXPECT_EQ(app->feedback_status->text(), "Scan cancelled.");
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0);
    EXPECT_FALSE(app->cancel_button->isEnabled());
    EXPECT_EQ(texts->back(), "Reading 7/40: IMG_7.jpg");
    EXPECT_TRUE(app->results.empty());
    EXPECT_TRUE(app->group_summaries.empty());
    EXPECT_EQ(app->group_header_label->text(), "Select a group to begin.");
    EXPECT_EQ(app->why_text->toPlainText(), "Why Selected will appear here.");
    // The previous scan's rows go with its results: none is left that does nothing.
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_EQ(counter("Total"), "Total: 0");
    EXPECT_EQ(app->group_counter_label->text(), "Group 0 of 0 | Reviewed 0 | Remaining 0");
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(Scan, CancelDuringTheLastPhotoDiscardsAFinishedAnalysis) {
    auto gate = std::make_shared<Gate>();
    app->analyzer = emulated(shoot(3), [gate](const std::string& stage, int i) {
        if (stage == "Scoring" && i == 3) gate->wait();
    });
    app->scan_folder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->feedback_status->text() == "Scoring: 3/3"; }, 20000));
    app->cancel_scan();
    gate->open();
    finish_workers();
    EXPECT_EQ(app->status->text(), "Scan cancelled.");
    EXPECT_TRUE(app->results.empty());
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0);
}

TEST_F(Scan, FailingAnalysisReportsScanFailed) {
    app->analyzer = [](const auto&, const auto&, const auto& progress, const auto&,
                       const auto&) -> std::vector<analysis::PhotoResult> {
        progress("Reading 1/2: a.jpg", {analysis::ProgressStage::reading, 1, 2});
        throw std::runtime_error("Could not list /photos: permission denied");
    };
    app->scan_folder();
    finish_workers();
    const auto errors = dialogs.of(FakeDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].title, "Scan failed");
    EXPECT_EQ(errors[0].text, "Could not list /photos: permission denied");
    EXPECT_FALSE(app->cancel_button->isEnabled());
    EXPECT_EQ(app->feedback_status->text(), "Reading: 1/2");
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0) << "no photo was known to be read";
    EXPECT_TRUE(app->results.empty());
    EXPECT_EQ(app->group_header_label->text(), "Select a group to begin.");
    EXPECT_EQ(app->why_text->toPlainText(), "Why Selected will appear here.");

    // A new scan can start at once.
    app->analyzer = emulated(shoot(2));
    app->scan_folder();
    finish_workers();
    EXPECT_EQ(app->results.size(), 2u);
}

TEST_F(Scan, GuiThreadKeepsRunningWhileTheWorkerWaits) {
    // The analysis can only finish once a GUI-thread timer has fired five
    // times: a blocked GUI thread would never let it.
    auto gate = std::make_shared<Gate>();
    app->analyzer = emulated(shoot(2), [gate](const std::string& stage, int i) {
        if (stage == "Reading" && i == 1) gate->wait();
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 5) gate->open();
    });
    timer.start(1);
    app->scan_folder();  // returns while the worker is blocked
    EXPECT_EQ(app->results.size(), 0u);
    finish_workers();
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(app->results.size(), 2u);
}

TEST_F(Scan, TwoScansAtOnceTheLastToFinishWins) {
    auto gate = std::make_shared<Gate>();
    // The first worker starts polling only once the second scan has begun, so
    // the withdrawn cancel can never reach it, however the threads are scheduled.
    auto started = std::make_shared<Gate>();
    const app::AnalyzeFn first = emulated(shoot(3, "FIRST_"), [gate](const std::string& stage, int i) {
        if (stage == "Reading" && i == 1) gate->wait();
    });
    app->analyzer = [first, started](const auto& dir, const auto& profile, const auto& progress,
                                     const auto& cancel, const auto& settled) {
        started->wait();
        return first(dir, profile, progress, cancel, settled);
    };
    app->scan_folder();
    app->cancel_scan();  // withdrawn by the second start before the worker sees it
    app->analyzer = emulated(shoot(2, "SECOND_"));
    app->scan_folder();
    EXPECT_FALSE(app->scan_cancelled());
    started->open();

    // The first to finish installs its results and disables "Cancel Scan".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->results.size() == 2 && !app->cancel_button->isEnabled(); }, 20000));
    EXPECT_EQ(app::running_workers(), 1);
    gate->open();
    finish_workers();
    EXPECT_EQ(result_names(), (std::vector<std::string>{"FIRST_1.jpg", "FIRST_2.jpg", "FIRST_3.jpg"}));
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
}

TEST_F(Scan, WindowClosedDuringAScanLeavesTheWorkerNothingToTouch) {
    auto gate = std::make_shared<Gate>();
    app->analyzer = emulated(shoot(4), [gate](const std::string&, int) { gate->wait(); });
    app->scan_folder();
    EXPECT_EQ(app::running_workers(), 1);
    app.reset();
    root.reset();
    gate->open();  // the worker now posts progress, results and its end into a closed box
    finish_workers();
    EXPECT_EQ(app::running_workers(), 0);
}

}  // namespace
}  // namespace cull::test
