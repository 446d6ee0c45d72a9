// From a Page Down on the results table to the next group on screen: the
// key's shortcut, the table's selection, the group header, preview and cards,
// and a synchronous repaint of the window. With both groups' images cached,
// and with nothing cached (the window then shows placeholders, and the images
// arrive later from the display loader's threads). And from a verdict key to
// its cells, caption and counter repainted: on a card, and in a photo view of
// 20,000 rows on one row, on all of them and under a verdict filter.
//
// Uses the shared real-photo corpus (env CULL_SHARED_CORPUS, default
// ../shared/corpus beside the source tree); skipped without it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>
#include <QTreeView>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/score.h"
#include "app/display/display_images.h"
#include "app/table/results_model.h"
#include "app/window/tamsel_app.h"
#include "window_bench_support.h"

namespace fs = std::filesystem;
using namespace cull::app;

namespace {

using cull::bench::corpus;
using cull::bench::SilentDialogs;

std::vector<fs::path> jpegs_in(const fs::path& dir) {
    std::vector<fs::path> found;
    if (!fs::is_directory(dir)) return found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (QString::fromStdString(entry.path().extension().string()).toLower() == ".jpg")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Ten photos of group `id`, each a symlink of its own so no two cards share
// a cache entry.
std::vector<PhotoRef> group_photos(const std::vector<fs::path>& sources, const fs::path& dir,
                                   const std::string& id) {
    fs::create_directories(dir);
    std::vector<PhotoRef> photos;
    for (int i = 0; i < 10; ++i) {
        const fs::path& src = sources[static_cast<std::size_t>(i) % sources.size()];
        const fs::path link = dir / (id + "_" + std::to_string(i) + ".jpg");
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(src, link);
        auto photo = std::make_shared<cull::analysis::PhotoResult>();
        photo->file_path = link.string();
        photo->file_name = link.filename().string();
        photo->overall_score = cull::analysis::Score::measured(90.0 - i);
        photo->sharpness = cull::analysis::Score::measured(90.0 - i);
        photo->confidence = "High";
        photo->category = "Burst Groups";
        photo->recommendation = "Best of burst";
        photo->group_id = id;
        photos.push_back(photo);
    }
    return photos;
}

// The window on screen and active, as the keys need it.
bool shown(QWidget& root, benchmark::State& state) {
    root.show();
    root.activateWindow();
    if (QTest::qWaitForWindowActive(&root)) return true;
    state.SkipWithError("window did not become active");
    return false;
}

// The burst-tree photos of the corpus, or a skip.
std::vector<fs::path> burst_sources(benchmark::State& state) {
    auto dir = corpus();
    auto sources = dir ? jpegs_in(*dir / "burst-tree") : std::vector<fs::path>{};
    if (sources.empty()) state.SkipWithError("corpus burst-tree not found");
    return sources;
}

void next_group_key(benchmark::State& state, bool cached) {
    const auto sources = burst_sources(state);
    if (sources.empty()) return;
    const fs::path links = fs::temp_directory_path() / "cull_bench_key_links";
    QWidget root;
    SilentDialogs dialogs;
    TamselApp app(&root, dialogs);
    if (!shown(root, state)) return;
    std::vector<PhotoRef> results;
    for (const std::string id : {"G001", "G002"}) {
        const auto photos = group_photos(sources, links, id);
        results.insert(results.end(), photos.begin(), photos.end());
    }
    app.scan_review.install(ScanReview::prepare(std::move(results), {}, {}, nullptr));
    app.populate_main_table();  // opens G001
    app.select_group_by_index(1);
    app.select_group_by_index(0);  // both groups' images now cached
    QCoreApplication::processEvents();

    for (auto _ : state) {
        state.PauseTiming();
        app.select_group_by_index(0);
        if (!cached) {
            app.display_images->reset();
        }
        QCoreApplication::processEvents();  // let the old cards go
        app.tree->setFocus();
        state.ResumeTiming();

        QTest::keyClick(app.tree, Qt::Key_PageDown);
        root.repaint();  // on screen: painted into the window's backing store
    }
    if (app.current_group->group != "G002") state.SkipWithError("Page Down did not open G002");
    std::error_code ec;
    fs::remove_all(links, ec);
}

// From a verdict key (stars on the card on show) to its table cell, card
// caption, preview line and counter repainted, the journal line appended,
// with `state.range(0)` more photos in the scan (in no group) for the
// counter and the table to go through.
void BM_VerdictKey(benchmark::State& state) {
    const auto sources = burst_sources(state);
    if (sources.empty()) return;
    const fs::path links = fs::temp_directory_path() / "cull_bench_verdict_links";
    QWidget root;
    SilentDialogs dialogs;
    TamselApp app(&root, dialogs);
    if (!shown(root, state)) return;
    std::vector<PhotoRef> results = group_photos(sources, links, "G001");
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto lone = std::make_shared<cull::analysis::PhotoResult>();
        lone->file_path = (links / ("lone_" + std::to_string(i) + ".jpg")).string();
        lone->file_name = "lone_" + std::to_string(i) + ".jpg";
        lone->category = "Review";
        results.push_back(lone);
    }
    app.scan_review.install(ScanReview::prepare(std::move(results), links, {}, nullptr));
    app.populate_main_table();  // opens G001, its AI pick on show
    QCoreApplication::processEvents();
    app.tree->setFocus();
    int stars = 0;
    for (auto _ : state) {
        stars = stars % 5 + 1;
        QTest::keyClick(app.tree, static_cast<Qt::Key>(Qt::Key_0 + stars));
        root.repaint();
    }
    if (!app.verdict_counter_label->text().startsWith("Picked 0")) state.SkipWithError("counter not shown");
    std::error_code ec;
    fs::remove_all(links, ec);
}

// The photo view with `ROWS` photos (links to the corpus's frames, so each
// has a file and its verdicts a journal line): a verdict key from the press
// to the cell, preview line and counter repainted and the journal appended.
// On the row on show; on every row selected (Ctrl+A); and with the
// "Unflagged" filter on, where each key takes its row out of the table and
// puts the next photo on show.
enum class PhotoViewCase { one_row, every_row, unflagged_filter };
constexpr int ROWS = 20000;

void photo_view_key(benchmark::State& state, PhotoViewCase which) {
    const auto sources = burst_sources(state);
    if (sources.empty()) return;
    const fs::path links = fs::temp_directory_path() / "cull_bench_photo_view_links";
    std::error_code ec;
    fs::remove_all(links, ec);
    fs::create_directories(links);
    if (const char* data = std::getenv("XDG_DATA_HOME")) fs::remove_all(fs::path(data) / "Brevant Photo Culling", ec);
    QWidget root;
    SilentDialogs dialogs;
    TamselApp app(&root, dialogs);
    if (!shown(root, state)) return;
    std::vector<PhotoRef> results;
    results.reserve(ROWS);
    static const char* const CATEGORIES[] = {"Review", "\u2605\u2605\u2605\u2605 Alternates", "Rejects"};
    for (int i = 0; i < ROWS; ++i) {
        const fs::path link = links / ("p_" + std::to_string(i) + ".jpg");
        fs::create_symlink(sources[static_cast<std::size_t>(i) % sources.size()], link);
        auto photo = std::make_shared<cull::analysis::PhotoResult>();
        photo->file_path = link.string();
        photo->file_name = link.filename().string();
        photo->category = CATEGORIES[i % 3];
        photo->overall_score = cull::analysis::Score::measured(50.0);
        results.push_back(photo);
    }
    app.scan_review.install(ScanReview::prepare(std::move(results), links, {}, nullptr));
    app.view_mode->setCurrentText(QStringLiteral("All Photos"));
    if (which == PhotoViewCase::unflagged_filter) app.filter_var->setCurrentText(QStringLiteral("Unflagged"));
    app.populate_main_table();
    app.select_table_row(0);
    if (which == PhotoViewCase::every_row) app.tree->selectAll();
    QCoreApplication::processEvents();
    app.tree->setFocus();
    root.repaint();
    bool reject = true;
    for (auto _ : state) {
        // Without the filter the key alternates, so each press changes a verdict.
        const Qt::Key key = which != PhotoViewCase::unflagged_filter && !reject ? Qt::Key_U : Qt::Key_X;
        reject = !reject;
        QTest::keyClick(app.tree, key);
        root.repaint();
    }
    const int selected = static_cast<int>(app.tree->selectionModel()->selectedRows().size());
    if (which == PhotoViewCase::every_row && selected != ROWS) state.SkipWithError("the selection was lost");
    if (which != PhotoViewCase::every_row && selected != 1) state.SkipWithError("no row on show after the key");
    if (which == PhotoViewCase::unflagged_filter &&
        app.results_filter->rowCount() != ROWS - static_cast<int>(state.iterations()))
        state.SkipWithError("the rows did not leave the filter");
    state.counters["rows"] = static_cast<double>(app.results_filter->rowCount());
    fs::remove_all(links, ec);
}

void BM_PhotoViewKeyOneRow(benchmark::State& state) { photo_view_key(state, PhotoViewCase::one_row); }
void BM_PhotoViewKeyEveryRow(benchmark::State& state) { photo_view_key(state, PhotoViewCase::every_row); }
void BM_PhotoViewKeyUnflaggedFilter(benchmark::State& state) { photo_view_key(state, PhotoViewCase::unflagged_filter); }

void BM_NextGroupKeyCached(benchmark::State& state) { next_group_key(state, true); }
void BM_NextGroupKeyUncached(benchmark::State& state) { next_group_key(state, false); }

}  // namespace

BENCHMARK(BM_NextGroupKeyCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextGroupKeyUncached)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VerdictKey)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(10000);
BENCHMARK(BM_PhotoViewKeyOneRow)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PhotoViewKeyEveryRow)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_PhotoViewKeyUnflaggedFilter)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) { return cull::bench::run_window_benchmarks(argc, argv, "cull_bench_keys_home"); }
