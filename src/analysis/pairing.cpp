/*
 * Finds which photos of a list are companions of a RAW in two stages, cheap before costly. Names
 * alone are grouped by folder and stem to give candidate pairs, with no file opened. Each
 * candidate is then checked on a thread pool by hashing a small frame of both files. Only pairs
 * that pass both stages reach the result, which is indexed by the companion and holds the RAW's
 * index.
 */
#include "analysis/pairing.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "analysis/grouping.h"
#include "analysis/hashing.h"
#include "input/extension.h"
#include "input/quick_frame.h"
#include "workers/task_pool.h"

namespace cull::analysis {

namespace fs = std::filesystem;

namespace {

std::string fold_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The name without its extension, as discovery reads the extension.
std::string_view stem_of(std::string_view name, std::string_view ext) {
    // Needs `ext` to be as long as the ending it stands for: "IMG_1.JPG" with ".jpg" leaves
    // "IMG_1".
    return name.substr(0, name.size() - ext.size());
}

}  // namespace

bool is_companion_extension(std::string_view ext) {
    return ext == ".jpg" || ext == ".jpeg" || ext == ".heic" || ext == ".heif" || ext == ".hif";
}

std::vector<FilePair> name_pairs(const std::vector<fs::path>& paths) {
    struct Holders {
        std::vector<std::size_t> raws;
        std::vector<std::size_t> companions;
    };
    // Keyed by the folder's bytes and the folded stem.
    std::map<std::pair<std::string, std::string>, Holders> stems;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string name = paths[i].filename().string();
        const std::string ext = input::lower_extension(name);
        const bool raw = input::is_raw_extension(ext);
        if (!raw && !is_companion_extension(ext)) continue;
        // Only the stem is folded, not the folder. "A.JPG" and "a.jpeg" in one folder therefore
        // share an entry, and two companions there mean no pair.
        Holders& h = stems[{paths[i].parent_path().string(), fold_ascii(stem_of(name, ext))}];
        (raw ? h.raws : h.companions).push_back(i);
    }
    std::vector<FilePair> pairs;
    for (const auto& [key, h] : stems) {
        if (h.raws.size() == 1 && h.companions.size() == 1)
            pairs.push_back({h.raws.front(), h.companions.front()});
    }
    // The map yields pairs by folder and stem; sorting restores list order. No RAW index occurs
    // twice, so there are no ties.
    std::sort(pairs.begin(), pairs.end(),
              [](const FilePair& a, const FilePair& b) { return a.raw < b.raw; });
    return pairs;
}

bool same_picture(const fs::path& raw, const fs::path& companion) {
    try {
        const std::optional<input::RgbImage> a = input::read_quick_frame(raw, PAIR_CHECK_SIDE);
        if (!a || a->empty()) return false;
        const std::optional<input::RgbImage> b = input::read_quick_frame(companion, PAIR_CHECK_SIDE);
        if (!b || b->empty()) return false;
        return hash_distance(perceptual_hash(*a), perceptual_hash(*b)) <= SIMILAR_MAX_DISTANCE;
    } catch (...) {
        // A failed read counts as "not the same picture", so the two files stay separate photos
        // and nothing is thrown into the pool's task.
        return false;
    }
}

std::optional<std::vector<std::optional<std::size_t>>> find_companions(
    const std::vector<fs::path>& paths, int jobs, const std::function<bool()>& stop,
    int niceness) {
    // A list without pairs returns these empty entries; nullopt is kept for a stopped search.
    std::vector<std::optional<std::size_t>> raw_of(paths.size());
    const std::vector<FilePair> candidates = name_pairs(paths);
    if (candidates.empty()) return raw_of;
    const std::function<bool()> never = [] { return false; };
    // Calling an empty std::function throws, so a missing `stop` is replaced by one that never
    // asks to stop.
    const std::function<bool()>& asked = stop ? stop : never;
    constexpr std::chrono::milliseconds poll{20};
    // One flag per candidate: std::vector<bool> would share bytes between threads.
    std::vector<char> same(candidates.size(), 0);
    {
        // The tasks hold references to `paths`, `candidates` and `same`. These are declared
        // outside this block, so they outlive the pool on the early returns too.
        workers::TaskPool pool(workers::TaskPool::resolve_jobs(jobs), niceness);
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (!pool.wait_for_slot(asked, poll) || asked()) return std::nullopt;
            pool.submit([&paths, &pair = candidates[k], &flag = same[k]] {
                flag = same_picture(paths[pair.raw], paths[pair.companion]) ? 1 : 0;
            });
        }
        if (!pool.wait_all(asked, poll)) return std::nullopt;
    }
    // Read only after wait_all has succeeded. A file belongs to at most one candidate, so no entry
    // is written twice.
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (same[k]) raw_of[candidates[k].companion] = candidates[k].raw;
    return raw_of;
}

}  // namespace cull::analysis
