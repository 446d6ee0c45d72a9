// Counting the learning history, which the window does at start-up, on every
// table fill and after every decision: the whole file is read each time.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "history/json_line.h"
#include "history/learning_event.h"
#include "history/learning_store.h"

namespace {

namespace fs = std::filesystem;
using namespace cull;

// A history of `records` decisions, alternating the two actions.
fs::path make_history(std::int64_t records) {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string.
    std::string dir_template = (fs::temp_directory_path() / "cull-bench-XXXXXX").string();
    fs::path dir = ::mkdtemp(dir_template.data());
    fs::path path = dir / "learning_history.jsonl";
    analysis::PhotoResult ai{"/shoot/IMG_0001.jpg", "IMG_0001.jpg", ".jpg", 6000, 4000,
                             analysis::Score::measured(71.3), analysis::Score::measured(64.8),
                             analysis::Score::measured(55.1), analysis::Score::measured(80.2),
                             analysis::Score::measured(68.4), "Very High", "G012", "Burst Groups",
                             "Best of burst", "why", "reason"};
    // A copy, so both sides of the decision share group and scores and differ only in file name.
    analysis::PhotoResult user = ai;
    user.file_name = "IMG_0002.jpg";
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t i = 0; i < records; ++i) {
        // Even indexes choose another photo and odd ones accept the AI pick, so 1000 records hold
        // 500 of each.
        auto action = i % 2 ? history::ACTION_ACCEPT_AI_PICK : history::ACTION_CHOOSE_THIS_INSTEAD;
        auto event = history::make_learning_event(action, ai, user, std::chrono::system_clock::now(),
                                                  "Birding - Wildlife", "/home/ann/Pictures/2025-03 Marsh");
        out << history::json_line(event).text;
    }
    // The stream is closed as the function returns, so the caller finds the whole history on disk.
    return path;
}

void BM_LearningStats(benchmark::State& state) {
    // Built before the loop, so writing the history is not timed.
    fs::path path = make_history(state.range(0));
    for (auto _ : state) {
        auto result = history::learning_stats(path);
        // A missing result or a wrong total reports an error, so a read that loses records cannot
        // pass as a fast one.
        if (!result.stats || result.stats->total != state.range(0)) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The size has to be taken before the file is removed below.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    // The parent is the directory mkdtemp made for this call, so nothing else is deleted.
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_LearningStats)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
