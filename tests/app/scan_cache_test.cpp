// The window's scans through the measurement cache: the second scan of an
// unchanged folder comes from it with the same rows, and a damaged cache
// shows one warning on the status line without changing the results.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <thread>

#include "app/display/post_box.h"
#include "app_fixture.h"
#include "cache/cache_dir.h"
#include "support/fixtures.h"
#include "support/scoped_env.h"

namespace cull::test {
namespace {

input::RgbImage gradient_frame(int phase) {
    return make_rgb(240, 160, [&](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>((x + phase) % 256),
                                           static_cast<std::uint8_t>(y), 90};
    });
}

class CachedScan : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        for (int i = 0; i < 3; ++i)
            write_image(dir / "shoot" / ("f" + std::to_string(i) + ".jpg"), gradient_frame(i * 40));
        // Long enough ago for the cache to keep what the scan measures.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::vector<std::string> scan() {
        app->folder->setText(QString::fromStdString((dir / "shoot").string()));
        app->scan_folder();
        EXPECT_TRUE(QTest::qWaitFor([] { return app::running_workers() == 0; }, 120000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        std::vector<std::string> rows;
        for (const auto& r : app->results)
            rows.push_back(r->file_name + " " + r->overall_score.text() + " " + r->reason);
        return rows;
    }

    TempDir dir;
    ScopedEnv cache_home{"XDG_CACHE_HOME", (dir / "cache").string()};
};

TEST_F(CachedScan, SecondScanIsCachedAndAlike) {
    const auto first = scan();
    const auto db = dir / "cache" / cache::CACHE_DIR_NAME / cache::FACTS_DB_NAME;
    EXPECT_TRUE(std::filesystem::exists(db));
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(scan(), first);
    EXPECT_EQ(app->status->text(),
              "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected.");
}

TEST_F(CachedScan, DamagedCacheIsReportedOnTheStatusLine) {
    const auto first = scan();
    write_bytes(dir / "cache" / cache::CACHE_DIR_NAME / cache::FACTS_DB_NAME, std::string(3000, '#'));
    EXPECT_EQ(scan(), first);
    EXPECT_TRUE(app->status->text().startsWith("Measurement cache ")) << app->status->text().toStdString();
    EXPECT_TRUE(app->status->text().contains("damaged")) << app->status->text().toStdString();
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(CachedScan, CacheThatCannotBeWrittenIsReportedOnTheStatusLine) {
    const auto first = scan();
    // A file where the cache folder must go: nothing can be kept.
    std::filesystem::remove_all(dir / "cache");
    write_bytes(dir / "cache", "in the way of the cache folder");
    EXPECT_EQ(scan(), first);
    EXPECT_TRUE(app->status->text().startsWith("Measurement cache not updated: "))
        << app->status->text().toStdString();
    EXPECT_TRUE(dialogs.calls.empty());
}

}  // namespace
}  // namespace cull::test
