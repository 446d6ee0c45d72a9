// How long opening a group of 10 blocks the window: with every thumbnail and
// the preview already cached, and with nothing cached (large JPEGs, RAW).
//
// Uses the shared real-photo corpus (env CULL_SHARED_CORPUS, default
// ../shared/corpus beside the source tree); benchmarks without their photos
// are skipped.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/score.h"
#include "app/image_render.h"
#include "app/tamsel_app.h"

namespace fs = std::filesystem;
using namespace cull::app;

namespace {

class SilentDialogs final : public Dialogs {
public:
    void error(const QString&, const QString&) override {}
    void info(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    std::optional<QString> choose_folder(const QString&) override { return std::nullopt; }
};

std::optional<fs::path> corpus() {
    const char* env = std::getenv("CULL_SHARED_CORPUS");
    fs::path dir = env && *env ? fs::path(env) : fs::path(CULL_SOURCE_DIR) / ".." / "shared" / "corpus";
    if (fs::is_directory(dir)) return dir;
    return std::nullopt;
}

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

// Ten paths: `sources` repeated under distinct symlink names, so every card
// is a separate cache entry.
std::vector<fs::path> ten_links(const std::vector<fs::path>& sources, const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<fs::path> links;
    for (int i = 0; i < 10; ++i) {
        const fs::path& src = sources[static_cast<std::size_t>(i) % sources.size()];
        fs::path link = dir / ("frame_" + std::to_string(i) + src.extension().string());
        std::error_code ec;
        fs::remove(link, ec);
        fs::create_symlink(src, link);
        links.push_back(link);
    }
    return links;
}

void open_group(benchmark::State& state, const std::vector<fs::path>& paths, bool cached) {
    Window w;
    const GroupRef group = group_of(paths);
    w.app.group_summaries = {group};
    if (cached) w.app.show_group(group);
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            w.app.thumb_cache.clear();
            w.app.preview_cache.clear();
            state.ResumeTiming();
        }
        w.app.show_group(group);
        state.PauseTiming();
        QCoreApplication::processEvents();  // let the old cards go
        state.ResumeTiming();
    }
    state.counters["decodes"] = static_cast<double>(display_decode_count());
}

// Ten phone photos of the corpus, opened with or without warm caches.
void open_burst_tree_group(benchmark::State& state, bool cached) {
    auto dir = corpus();
    auto jpegs = dir ? files_in(*dir / "burst-tree", ".jpg") : std::vector<fs::path>{};
    if (jpegs.size() < 10) {
        state.SkipWithError("corpus burst-tree not found");
        return;
    }
    jpegs.resize(10);
    open_group(state, jpegs, cached);
}

void BM_OpenGroupCached(benchmark::State& state) { open_burst_tree_group(state, true); }

void BM_OpenGroupUncachedJpeg(benchmark::State& state) { open_burst_tree_group(state, false); }

void BM_OpenGroupUncachedRaw(benchmark::State& state) {
    auto dir = corpus();
    auto raws = dir ? files_in(*dir / "raw", ".dng") : std::vector<fs::path>{};
    if (raws.empty()) {
        state.SkipWithError("corpus raw not found");
        return;
    }
    const fs::path links = fs::temp_directory_path() / "cull_bench_raw_links";
    open_group(state, ten_links(raws, links), false);
    std::error_code ec;
    fs::remove_all(links, ec);
}

}  // namespace

BENCHMARK(BM_OpenGroupCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGroupUncachedJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenGroupUncachedRaw)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep the user's learning history out of it: the window reads it at start-up.
    const fs::path data_home = fs::temp_directory_path() / "cull_bench_data_home";
    fs::create_directories(data_home);
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_home.string()));
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
