// Real scans of generated folders through the folder analysis: the completed
// end state and a cancel during the reading pass.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <random>

#include "app/window/start_up.h"
#include "app_fixture.h"
#include "support/fixtures.h"
#include "table_access.h"

namespace cull::test {
namespace {

// Runs the folder analysis on image files written to a temporary directory and checks how the
// window ends up after a completed, an empty and a cancelled scan, and after being closed during
// one. scan() only starts the work; it goes on in workers while the test thread keeps the event
// loop turning. finish_workers() waits until none is left and then delivers what they posted, so
// final results and labels are read after it. The noise comes from a fixed seed, which gives the
// same pixels on each run.
input::RgbImage noise_frame(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(0, 255);
    return make_rgb(width, height, [&](int, int) {
        const auto v = static_cast<std::uint8_t>(dist(rng));
        return std::array<std::uint8_t, 3>{v, static_cast<std::uint8_t>(255 - v), v};
    });
}

input::RgbImage gradient_frame(int width, int height, int phase) {
    return make_rgb(width, height, [&](int x, int y) {
        // Multiplying before dividing matters in integers: at width 320, x = 160 gives 160 * 255 /
        // 320 = 127, while x / width would be 0 throughout. The phase shifts the ramp, which wraps
        // round at 256.
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x * 255 / width + phase) % 256),
                                           static_cast<std::uint8_t>(y * 255 / height),
                                           static_cast<std::uint8_t>(128)};
    });
}

class FolderScan : public AppTest {
protected:
    void scan(const std::filesystem::path& folder) {
        app->folder->setText(QString::fromStdString(folder.string()));
        app->scan_folder();
    }
    void finish_workers() {
        ASSERT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 120000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // at() throws for an unknown key, so a misspelt counter name fails the test.
    QString counter(const char* key) { return app->stat_labels.at(QString::fromUtf8(key))->text(); }

    TempDir dir;
};

TEST_F(FolderScan, CompletedScanOfAGeneratedFolder) {
    // Three identical frames make a group; two unlike frames stand alone.
    const auto burst = gradient_frame(320, 240, 0);
    for (const char* name : {"burst_1.jpg", "burst_2.jpg", "burst_3.jpg"}) write_image(dir / name, burst);
    write_image(dir / "sub" / "noise.png", noise_frame(200, 150, 7));
    write_bytes(dir / "broken.jpg", "not a photo");
    scan(dir.path());
    finish_workers();

    // Three burst frames, the noise image from the subfolder and the unreadable file: a file that
    // does not decode still gets a result and counts in the total.
    EXPECT_EQ(app->results.size(), 5u);
    EXPECT_EQ(counter("Total"), "Total: 5");
    // Stops here when there is no group, since the lines below read element 0.
    ASSERT_GE(app->group_summaries.size(), 1u);
    EXPECT_EQ(row_count(*app), static_cast<int>(app->group_summaries.size()));
    EXPECT_EQ(app->group_summaries[0]->count, 3);
    // In the group view the fill opens the first group.
    EXPECT_EQ(app->feedback_status->text(),
              QString::fromStdString("Reviewing " + app->group_summaries[0]->group + ": 3 images"));
    EXPECT_EQ(app->current_group_index, 0);
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
    EXPECT_FALSE(app->cancel_button->isEnabled());
    EXPECT_TRUE(dialogs.of(FakeDialogs::Kind::Error).empty());
}

TEST_F(FolderScan, EmptyFolderAndFilePath) {
    scan(dir.path());
    finish_workers();
    EXPECT_EQ(row_count(*app), 0);
    EXPECT_EQ(counter("Total"), "Total: 0");
    EXPECT_DOUBLE_EQ(app->progress_value(), 100.0);
    EXPECT_FALSE(app->cancel_button->isEnabled());

    // A file passes the check and scans as empty.
    write_bytes(dir / "notes.txt", "hello");
    scan(dir / "notes.txt");
    finish_workers();
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(counter("Total"), "Total: 0");
}

TEST_F(FolderScan, CancelDuringTheReadingPass) {
    // Noise compresses badly, so these files are large and slow to decode, which keeps the reading
    // pass going long enough to be interrupted.
    for (int i = 0; i < 40; ++i)
        write_image(dir / ("IMG_" + std::to_string(i) + ".jpg"), noise_frame(900, 600, i));
    scan(dir.path());
    // Cancelling straight after scan() could hit the scan before any file is read; the progress
    // text shows that the pass has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->feedback_status->text().startsWith("Reading"); }, 60000));
    app->cancel_scan();
    // cancel_scan() does not wait for the workers, so the final state is compared only once they
    // have stopped.
    finish_workers();
    EXPECT_EQ(app->status->text(), "Scan cancelled.");
    EXPECT_EQ(app->feedback_status->text(), "Scan cancelled.");
    EXPECT_DOUBLE_EQ(app->progress_value(), 0.0);
    EXPECT_TRUE(app->results.empty());
    EXPECT_FALSE(app->cancel_button->isEnabled());
}

TEST(StartUp, ClosingTheWindowDuringAScanEndsTheLoopAtOnce) {
    // There is no fixture here, so the test asks for the Qt application itself before any window
    // or timer is made.
    qt_app();
    TempDir dir;
    for (int i = 0; i < 60; ++i)
        write_image(dir / ("IMG_" + std::to_string(i) + ".jpg"), noise_frame(1200, 800, i));
    std::atomic<bool> worker_running_at_close{false};
    // The call returns only when the window's loop has ended, so the closing has to be arranged
    // from inside this callback.
    const int rc = app::run_main_window([&](app::TamselApp& window) {
        window.folder->setText(QString::fromStdString(dir.path().string()));
        window.scan_folder();
        QObject* ctx = window.gui_context();
        // Close as soon as the first progress text has been shown.
        auto* poll = new QTimer(ctx);
        // With ctx as context and as the timer's parent, the polling ends together with it and
        // cannot reach the window through a dead reference.
        QObject::connect(poll, &QTimer::timeout, ctx, [&window, &worker_running_at_close] {
            if (!window.feedback_status->text().startsWith("Reading")) return;
            // Noted before close(): had the scan already finished, a return code of 0 would say
            // nothing about closing during one.
            worker_running_at_close = app::running_workers() > 0;
            window.root->close();
        });
        poll->start(1);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(worker_running_at_close);
    // Only so this test process can end cleanly; the program itself exits here.
    EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 120000));
}

}  // namespace
}  // namespace cull::test
