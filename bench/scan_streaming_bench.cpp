// The window while a real scan runs, on one folder:
//
//   bench_scan_streaming FOLDER [--no-stream] [--probes N]
//
// Besides the longest stall of the whole scan, it gives the longest one
// after the first group is drawn and before the first probe: the window
// then only takes in arriving rows. --probes 0 keeps it that way to the end.
// With --probes N the scan is cancelled after N preview probes (for a
// shoot too large to wait for); the whole scan's time is then not given.
//
// - first group: from "Scan Folder" to the first group open in the panel
//   with its preview drawn (the measurement cache starts empty: a cold scan);
// - the GUI thread's longest stall while rows arrive (a 5 ms timer's
//   longest gap between ticks, from the start to the end of the scan);
// - preview latency while the scan keeps the cores busy: every 400 ms the
//   next settled photo is shown, alternately one never shown before
//   (uncached: one decode) and one shown before (cached), each timed until
//   its preview is drawn;
// - the whole scan's time.
// --no-stream runs the same scan with the settled stretches ignored, as a
// baseline for the total.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/display/post_box.h"
#include "app/panel/image_box_label.h"
#include "app/window/tamsel_app.h"
#include "window_bench_support.h"

namespace fs = std::filesystem;
using namespace cull::app;

namespace {

bool preview_drawn(const TamselApp& app) {
    const QLabel* label = app.preview_canvas;
    if (label->text() == QLatin1String("Preview unavailable")) return true;
    return !label->pixmap().isNull() && !label->property("pending").toBool();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_scan_streaming FOLDER [--no-stream]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    bool stream = true;
    int probes = -1;  // all the scan leaves time for
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-stream") stream = false;
        if (arg == "--probes" && i + 1 < argc) probes = std::atoi(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path home = fs::temp_directory_path() / ("bench_scan_streaming_" + std::to_string(::getpid()));
    fs::create_directories(home / "data");
    fs::create_directories(home / "cache");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / "data").string()));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / "cache").string()));
    QApplication qapp(argc, argv);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(home.string()));

    QWidget root;
    cull::bench::SilentDialogs dialogs;
    TamselApp app(&root, dialogs);
    root.resize(1366, 768);
    root.show();
    if (!stream) {
        const AnalyzeFn inner = app.analyzer;
        app.analyzer = [inner](const auto& d, const auto& p, const auto& progress, const auto& cancel,
                               const SettledFn&) { return inner(d, p, progress, cancel, SettledFn()); };
    }
    app.folder->setText(QString::fromStdString(folder.string()));

    QElapsedTimer clock;
    qint64 last_tick = 0;
    qint64 longest_stall = 0;
    qint64 longest_while_rows_arrive = 0;
    bool rows_only = false;  // the first group is drawn and no probe has run yet
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest_stall = std::max(longest_stall, now - last_tick);
        if (rows_only) longest_while_rows_arrive = std::max(longest_while_rows_arrive, now - last_tick);
        last_tick = now;
    });

    clock.start();
    ticker.start();
    app.scan_folder();

    qint64 first_group = -1;
    std::vector<double> uncached, cached;
    std::vector<PhotoRef> shown;
    std::size_t next_new = 0;
    qint64 next_switch = 0;
    while (running_workers() > 0 || first_group < 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        if (first_group < 0 && app.current_group && preview_drawn(app)) {
            first_group = now;
            next_switch = now + 400;
            last_tick = clock.elapsed();  // the group's own drawing is counted above, not here
            rows_only = true;
        }
        if (probes == 0) next_switch = now + 1000;
        if (running_workers() == 0 && first_group < 0) break;  // nothing to show
        if (first_group >= 0 && now >= next_switch && running_workers() > 0) {
            // Alternately a photo never shown and one shown before.
            const bool fresh = shown.size() < 2 || (shown.size() % 2 == 0);
            PhotoRef photo;
            if (fresh) {
                while (next_new < app.results.size() && !photo) {
                    const PhotoRef& r = app.results[next_new++];
                    if (std::find(shown.begin(), shown.end(), r) == shown.end()) photo = r;
                }
            } else {
                photo = shown[shown.size() / 2];
            }
            rows_only = false;
            if (photo) {
                QElapsedTimer t;
                t.start();
                app.show_photo(photo, true);  // as a click on its row: the preview is asked for
                while (!preview_drawn(app) && t.elapsed() < 20000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                (fresh ? uncached : cached).push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
                if (fresh) shown.push_back(photo);
            }
            next_switch = clock.elapsed() + 400;
            if (probes >= 0 && static_cast<int>(uncached.size() + cached.size()) >= probes &&
                !app.scan_cancelled())
                app.cancel_scan();
        }
    }
    const qint64 total = clock.elapsed();
    ticker.stop();
    std::printf("folder: %s (%zu files)%s\n", folder.string().c_str(), app.results.size(),
                stream ? "" : " [settled stretches ignored]");
    std::printf("first group with its preview: %lld ms\n", static_cast<long long>(first_group));
    std::printf("longest GUI stall during the scan: %lld ms\n", static_cast<long long>(longest_stall));
    std::printf("longest GUI stall while only rows arrived: %lld ms\n",
                static_cast<long long>(longest_while_rows_arrive));
    std::printf("preview while scanning, uncached: median %.0f ms, max %.0f ms over %zu\n", median(uncached),
                uncached.empty() ? 0.0 : *std::max_element(uncached.begin(), uncached.end()), uncached.size());
    std::printf("preview while scanning, cached: median %.0f ms, max %.0f ms over %zu\n", median(cached),
                cached.empty() ? 0.0 : *std::max_element(cached.begin(), cached.end()), cached.size());
    if (probes < 0) std::printf("whole scan: %lld ms\n", static_cast<long long>(total));
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
