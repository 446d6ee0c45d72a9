// Times a first export of every file below a folder against a re-export
// into the same output after one changed decision (one photo's category,
// so its copy moves and its sidecar is rewritten), as medians of RUNS.
//
//   re_export SOURCE_FOLDER WORK_FOLDER [RUNS]
//
// Photos are spread over the categories in turn; WORK_FOLDER receives one
// output root per first export and is emptied first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/photo_result.h"
#include "analysis/vocabulary.h"
#include "export/copy_recommended.h"

namespace fs = std::filesystem;
using cull::analysis::PhotoResult;
using cull::analysis::Score;
namespace category = cull::analysis::category;

namespace {

double seconds_of(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: re_export SOURCE_FOLDER WORK_FOLDER [RUNS]\n");
        return 2;
    }
    const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string_view categories[] = {category::TOP_PICKS, category::ALTERNATES, category::REVIEW,
                                           category::REJECTS};
    std::vector<PhotoResult> records;
    for (const auto& e : fs::recursive_directory_iterator(argv[1])) {
        if (!e.is_regular_file() || e.path().extension() == ".LICENSE" || e.path().filename() == "README.md")
            continue;
        const Score s = Score::measured(70.0);
        records.push_back(PhotoResult{e.path().string(), e.path().filename().string(), e.path().extension().string(),
                                      0, 0, s, s, s, s, s, "Very High", "",
                                      std::string(categories[records.size() % 4]), "Keep", "", ""});
    }
    if (records.empty()) return 1;
    const fs::path work = argv[2];
    fs::remove_all(work);
    fs::create_directories(work);
    std::vector<double> first, again;
    try {
        for (int i = 0; i < runs; ++i) {
            const fs::path root = work / ("out" + std::to_string(i));
            first.push_back(seconds_of([&] { cull::exporting::copy_recommended(records, root); }));
        }
        const fs::path root = work / "out0";
        for (int i = 0; i < runs; ++i) {
            // One decision changes each time: the first photo (a top pick
            // in the first export) goes to the rejects and back.
            records[0].category = std::string(i % 2 ? category::TOP_PICKS : category::REJECTS);
            cull::exporting::ExportOutcome outcome;
            again.push_back(seconds_of(
                [&] { outcome = cull::exporting::export_photos(records, root, cull::exporting::ExportOptions{}); }));
            if (outcome.moved != 1 || outcome.copied != 0) {
                std::fprintf(stderr, "unexpected re-export: %zu moved, %zu copied\n", outcome.moved, outcome.copied);
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double a = median(again), b = median(first);
    std::printf("%zu photos, %d runs: first export median %.4f s, re-export after one change median %.4f s, "
                "ratio %.3f\n",
                records.size(), runs, b, a, a / b);
    return 0;
}
