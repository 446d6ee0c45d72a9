// Times one export of every file below a folder, for comparison with a plain
// copy of the same tree (e.g. `cp -r --preserve=mode,timestamps`).
//
//   export_copy SOURCE_FOLDER OUTPUT_ROOT
//
// Every file becomes a top pick, so all copies land in one folder; the
// output root should not exist beforehand.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "analysis/photo_result.h"
#include "analysis/vocabulary.h"
#include "export/copy_recommended.h"

namespace fs = std::filesystem;
using cull::analysis::PhotoResult;
using cull::analysis::Score;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: export_copy SOURCE_FOLDER OUTPUT_ROOT\n");
        return 2;
    }
    std::vector<PhotoResult> records;
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::recursive_directory_iterator(argv[1])) {
        if (!e.is_regular_file()) continue;
        bytes += e.file_size();
        const Score s = Score::measured(70.0);
        records.push_back(PhotoResult{e.path().string(), e.path().filename().string(),
                                      e.path().extension().string(), 0, 0, s, s, s, s, s,
                                      "Very High", "",
                                      std::string(cull::analysis::category::TOP_PICKS),
                                      "Top pick", "", ""});
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        cull::exporting::copy_recommended(records, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%zu files, %.1f MB, %.3f s, %.1f MB/s\n", records.size(), bytes / 1e6,
                took.count(), bytes / 1e6 / took.count());
    return 0;
}
