// How the window fares while a group of up to 10 is opened in the review
// panel: with every image already cached, and with groups never drawn
// before (12 MP phone JPEGs, camera DNGs, generated 24 MP DNGs). The
// "Shown" variants paint a visible window (the preview with its shooting
// data, histogram and clipped shares); the "Compare" ones keep the compare
// view open over it as the groups change, fitted or at 100 % (two full-size
// decodes per group), and count a group drawn only when both its compare
// frames are too.
//
// For the uncached cases a 5 ms timer ticks on the GUI thread while the
// group opens; the benchmark reports the longest gap between its ticks (how
// long the window stopped answering), the time until the first thumbnail is
// drawn and the time until every card and the preview are drawn (or have
// given up as unrenderable). A card or preview counts as drawn when its label
// holds a pixmap that is not marked as a placeholder (property "pending").
//
// Uses the shared real-photo corpus (env CULL_SHARED_CORPUS, default
// ../shared/corpus beside the source tree); benchmarks without their photos
// are skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/score.h"
#include "app/display/image_render.h"
#include "app/panel/card_layout.h"
#include "app/window/tamsel_app.h"
#include "window_bench_support.h"
#ifdef CULL_HAVE_DNG_WRITER
#include "support/fixtures.h"
#endif

namespace fs = std::filesystem;
using namespace cull::app;

namespace {

using cull::bench::corpus;
using cull::bench::SilentDialogs;

std::vector<fs::path> files_in(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> found;
    if (!fs::is_directory(dir)) return found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (QString::fromStdString(entry.path().extension().string()).toLower() ==
            QString::fromStdString(ext))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

GroupRef group_of(const std::vector<fs::path>& paths) {
    auto group = std::make_shared<GroupSummary>();
    group->group = "G001";
    group->type = "Burst Group";
    double score = 90.0;
    for (const fs::path& path : paths) {
        auto photo = std::make_shared<cull::analysis::PhotoResult>();
        photo->file_path = path.string();
        photo->file_name = path.filename().string();
        photo->overall_score = cull::analysis::Score::measured(score);
        photo->sharpness = cull::analysis::Score::measured(score);
        photo->confidence = "High";
        photo->category = "Burst Groups";
        photo->recommendation = "Best of burst";
        photo->group_id = "G001";
        score -= 1.0;
        group->items.push_back(photo);
    }
    group->count = static_cast<int>(group->items.size());
    group->best = group->items.front()->file_name;
    group->confidence = "High";
    return group;
}

struct Window {
    QWidget root;
    SilentDialogs dialogs;
    TamselApp app{&root, dialogs};
};

// `count` paths: `sources` repeated under distinct symlink names made for
// this `round`, so that no card of one round is a cache entry of another.
std::vector<fs::path> fresh_links(const std::vector<fs::path>& sources, const fs::path& dir,
                                  int count, int round) {
    fs::create_directories(dir);
    std::vector<fs::path> links;
    for (int i = 0; i < count; ++i) {
        const fs::path& src = sources[static_cast<std::size_t>(i) % sources.size()];
        fs::path link = dir / ("r" + std::to_string(round) + "_frame_" + std::to_string(i) +
                               src.extension().string());
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(fs::absolute(src), link);
        links.push_back(link);
    }
    return links;
}

bool label_drawn(const QLabel* label, const char* failure_text) {
    if (!label) return false;
    if (label->text() == QLatin1String(failure_text)) return true;
    return !label->pixmap().isNull() && !label->property("pending").toBool();
}

QLabel* card_thumbnail(const TamselApp& app, int index) {
    QLayoutItem* item = app.group_grid->itemAtPosition(index / CARD_COLUMNS, index % CARD_COLUMNS);
    if (!item || !item->widget()) return nullptr;
    return item->widget()->findChild<QLabel*>(QStringLiteral("thumbnail"));
}

struct Progress {
    int thumbs_drawn = 0;
    bool preview_drawn = false;
};

Progress progress_of(const TamselApp& app, int cards) {
    Progress p;
    for (int i = 0; i < cards; ++i)
        if (label_drawn(card_thumbnail(app, i), "[No preview]")) ++p.thumbs_drawn;
    p.preview_drawn = label_drawn(app.preview_canvas, "Preview unavailable");
    return p;
}

enum class Mode { hidden, shown, compare, compare_zoomed };

// Both compare frames drawn (or unavailable), at 100 % once decoded.
bool compare_drawn(const TamselApp& app) {
    if (!app.compare) return false;
    for (int side : {0, 1}) {
        if (app.compare->half(side).state == CompareView::HalfState::loading) return false;
        if (app.compare->zoomed() && app.compare->full_loading(side)) return false;
    }
    return true;
}

// Opens a fresh group of `count` links to `sources` per iteration while a
// 5 ms timer runs, and reports the stall and drawing times.
void open_fresh_groups(benchmark::State& state, const std::vector<fs::path>& sources, int count,
                       const std::string& tag, Mode mode = Mode::hidden) {
    Window w;
    if (mode != Mode::hidden) {
        w.root.resize(1366, 768);
        w.root.show();
    }
    const bool comparing = mode == Mode::compare || mode == Mode::compare_zoomed;
    const fs::path dir = fs::temp_directory_path() / ("cull_bench_links_" + tag);
    std::error_code ec;
    fs::remove_all(dir, ec);
    double worst_gap = 0, sum_return = 0, sum_first = 0, sum_whole = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const GroupRef group = group_of(fresh_links(sources, dir, count, round++));
        w.app.scan_review.install({group->items, {group}, {}, {}, nullptr, {}});
        QCoreApplication::processEvents();  // let the old cards go

        QElapsedTimer clock;
        qint64 last_tick = -1;
        qint64 max_gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last_tick >= 0) max_gap = std::max(max_gap, now - last_tick);
            last_tick = now;
        });
        clock.start();
        ticker.start(5);
        while (clock.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();

        const qint64 start = clock.nsecsElapsed();
        w.app.show_group(group);
        if (comparing && !w.app.compare) {
            w.app.open_compare();  // stays open while the groups change
            if (mode == Mode::compare_zoomed) w.app.toggle_compare_zoom();
        }
        const qint64 returned = clock.nsecsElapsed();
        qint64 first = -1;
        qint64 whole = -1;
        while (whole < 0 && clock.elapsed() < 600000) {
            const Progress p = progress_of(w.app, count);
            const qint64 now = clock.nsecsElapsed();
            if (first < 0 && p.thumbs_drawn > 0) first = now;
            if (p.thumbs_drawn == count && p.preview_drawn && (!comparing || compare_drawn(w.app))) {
                whole = now;
                break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // Two more ticks so a stall at the very end is counted too.
        const qint64 end_ticks = clock.elapsed() + 12;
        while (clock.elapsed() < end_ticks) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();

        state.PauseTiming();
        worst_gap = std::max(worst_gap, static_cast<double>(max_gap) / 1e6);
        sum_return += static_cast<double>(returned - start) / 1e6;
        sum_first += static_cast<double>(first - start) / 1e6;
        sum_whole += static_cast<double>(whole - start) / 1e6;
        state.ResumeTiming();
    }
    const double n = std::max(1, round);
    state.counters["stall_max_ms"] = worst_gap;
    state.counters["show_return_ms"] = sum_return / n;
    state.counters["first_thumb_ms"] = sum_first / n;
    state.counters["whole_group_ms"] = sum_whole / n;
    state.counters["decodes"] = static_cast<double>(display_decode_count());
    fs::remove_all(dir, ec);
}

// Ten 12 MP phone photos of the corpus; none (and the benchmark skipped)
// without it.
std::vector<fs::path> ten_corpus_jpegs(benchmark::State& state) {
    auto dir = corpus();
    auto jpegs = dir ? files_in(*dir / "burst-tree", ".jpg") : std::vector<fs::path>{};
    if (jpegs.size() < 10) {
        state.SkipWithError("corpus burst-tree not found");
        return {};
    }
    jpegs.resize(10);
    return jpegs;
}

void BM_OpenGroupCached(benchmark::State& state) {
    const std::vector<fs::path> jpegs = ten_corpus_jpegs(state);
    if (jpegs.empty()) return;
    Window w;
    const GroupRef group = group_of(jpegs);
    w.app.scan_review.install({group->items, {group}, {}, {}, nullptr, {}});
    w.app.show_group(group);
    // Everything the group needs arrives before the timed openings.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 120000 && progress_of(w.app, 10).thumbs_drawn < 10)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state) {
        w.app.show_group(group);
        state.PauseTiming();
        QCoreApplication::processEvents();  // let the old cards go
        state.ResumeTiming();
    }
}

// Ten 12 MP phone photos of the corpus.
void BM_OpenFreshGroupJpeg12MP(benchmark::State& state) {
    const std::vector<fs::path> jpegs = ten_corpus_jpegs(state);
    if (jpegs.empty()) return;
    open_fresh_groups(state, jpegs, 10, "jpeg");
}

// The same, painted in a visible window: the shooting data, histogram and
// clipped shares arrive with each preview.
void BM_OpenFreshGroupJpeg12MPShown(benchmark::State& state) {
    const std::vector<fs::path> jpegs = ten_corpus_jpegs(state);
    if (jpegs.empty()) return;
    open_fresh_groups(state, jpegs, 10, "jpeg_shown", Mode::shown);
}

// With the compare view open over the panel, its frames fitted.
void BM_OpenFreshGroupJpeg12MPCompare(benchmark::State& state) {
    const std::vector<fs::path> jpegs = ten_corpus_jpegs(state);
    if (jpegs.empty()) return;
    open_fresh_groups(state, jpegs, 10, "jpeg_compare", Mode::compare);
}

// With the compare view at 100 %: both 12 MP frames decoded whole per group.
void BM_OpenFreshGroupJpeg12MPCompareZoomed(benchmark::State& state) {
    const std::vector<fs::path> jpegs = ten_corpus_jpegs(state);
    if (jpegs.empty()) return;
    open_fresh_groups(state, jpegs, 10, "jpeg_compare_zoomed", Mode::compare_zoomed);
}

// Ten links to the corpus' two camera DNGs (9 MP and 2 MP).
void BM_OpenFreshGroupCorpusDng(benchmark::State& state) {
    auto dir = corpus();
    auto raws = dir ? files_in(*dir / "raw", ".dng") : std::vector<fs::path>{};
    if (raws.empty()) {
        state.SkipWithError("corpus raw not found");
        return;
    }
    open_fresh_groups(state, raws, 10, "dng");
}

#ifdef CULL_HAVE_DNG_WRITER
// Six 24 MP DNGs (6000 x 4000 Bayer mosaic, no embedded preview), generated.
void BM_OpenFreshGroupDng24MP(benchmark::State& state) {
    const fs::path source = fs::temp_directory_path() / "cull_bench_24mp.dng";
    if (!fs::exists(source)) {
        cull::test::write_cfa_dng(source, 6000, 4000, [](int x, int y) {
            return static_cast<std::uint16_t>(((x * 7 + y * 3) % 4096) * 12 + ((x / 50 + y / 50) % 2) * 8000);
        });
    }
    open_fresh_groups(state, {source}, 6, "dng24");
}
BENCHMARK(BM_OpenFreshGroupDng24MP)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK(BM_OpenGroupCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFreshGroupJpeg12MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFreshGroupJpeg12MPShown)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFreshGroupJpeg12MPCompare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFreshGroupJpeg12MPCompareZoomed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenFreshGroupCorpusDng)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) { return cull::bench::run_window_benchmarks(argc, argv, "cull_bench_panel_home"); }
