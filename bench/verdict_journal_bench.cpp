// Reading the verdict journal, which the window and the tool do before every
// scan is shown: the whole file, the latest line per photo.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "history/verdict_journal.h"

namespace {

namespace fs = std::filesystem;
using namespace cull;

// A journal of `lines` lines over lines/2 photos, so half the lines are
// replaced by a later one.
fs::path make_journal(std::int64_t lines) {
    std::string dir_template = (fs::temp_directory_path() / "cull-bench-XXXXXX").string();
    fs::path dir = ::mkdtemp(dir_template.data());
    fs::path path = dir / history::VERDICT_JOURNAL_NAME;
    std::ofstream out(path, std::ios::binary);
    const std::int64_t photos = std::max<std::int64_t>(1, lines / 2);
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::int64_t n = i % photos;
        history::VerdictLine line{
            {"/home/ann/Pictures/2025-03 Marsh/day " + std::to_string(n / 500) + "/IMG_" + std::to_string(n) + ".CR3",
             24'000'000 + static_cast<std::uintmax_t>(n), 1'741'000'000'000'000'000 + n},
            {i % 3 ? history::Flag::pick : history::Flag::reject, static_cast<int>(i % 6),
             static_cast<history::ColorLabel>(i % 6)},
            "/home/ann/Pictures/2025-03 Marsh",
            "2026-12-16T19:30:00Z"};
        out << history::verdict_line_text(line);
    }
    return path;
}

void BM_ReadVerdictJournal(benchmark::State& state) {
    const fs::path path = make_journal(state.range(0));
    const auto photos = static_cast<std::size_t>(std::max<std::int64_t>(1, state.range(0) / 2));
    for (auto _ : state) {
        std::optional<history::VerdictBook> book = history::VerdictBook::read(path);
        if (!book || book->latest().size() != photos) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(book);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    fs::remove_all(path.parent_path());
}
BENCHMARK(BM_ReadVerdictJournal)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
