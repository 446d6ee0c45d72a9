/*
 * Pairs RAW files with their JPEG or HEIF companions in two stages, first by name and then by
 * picture. name_pairs yields index pairs into the caller's list, and check_pairs settles those
 * whose RAW has a readable preview, handing back the rest as open. find_companions runs both
 * stages and settles the open pairs by developing the RAW. Pool tasks write only to their own slot
 * of a result vector, and the calling thread merges the slots once run_checks reports that all
 * went through.
 */
#include "analysis/pairing.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "analysis/grouping.h"
#include "analysis/hashing.h"
#include "input/display_decode.h"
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
    // Only the length of `ext` counts, so the lower-cased form serves: "A.JPG" with ".jpg" keeps 5
    // - 4 = 1 character, "A".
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
        // Only the stem is folded; folders that differ in case stay apart.
        Holders& h = stems[{paths[i].parent_path().string(), fold_ascii(stem_of(name, ext))}];
        (raw ? h.raws : h.companions).push_back(i);
    }
    std::vector<FilePair> pairs;
    for (const auto& [key, h] : stems) {
        // X.jpg beside X.heic makes two companions, so X gets no pair, and neither does a path
        // listed twice. A file falls under one stem, so no index appears in two pairs.
        if (h.raws.size() == 1 && h.companions.size() == 1)
            pairs.push_back({h.raws.front(), h.companions.front()});
    }
    // The map runs in folder and stem order; sorting restores list order, and the RAW indices are
    // distinct, so there are no ties.
    std::sort(pairs.begin(), pairs.end(),
              [](const FilePair& a, const FilePair& b) { return a.raw < b.raw; });
    return pairs;
}

namespace {

// The hash of a file's small frame; nothing when it gives none.
std::optional<FrameHash> quick_hash(const fs::path& path,
                                    input::QuickRaw raw = input::QuickRaw::preview_or_develop) {
    const std::optional<input::RgbImage> frame = input::read_quick_frame(path, PAIR_CHECK_SIDE, raw);
    if (!frame || frame->empty()) return std::nullopt;
    return perceptual_hash(*frame);
}

// What the up-front check learnt of one candidate.
enum class Verdict : char { two_photos, pair, open };

// Only a RAW with a readable preview costs its companion's frame here.
Verdict check_candidate(const fs::path& raw, const fs::path& companion) {
    try {
        const std::optional<FrameHash> preview = quick_hash(raw, input::QuickRaw::preview_only);
        if (!preview) return Verdict::open;
        const std::optional<FrameHash> other = quick_hash(companion);
        // A distance of 12 bits still makes a pair, 13 makes two photos.
        return other && same_frames(*preview, *other) ? Verdict::pair : Verdict::two_photos;
    } catch (...) {
        return Verdict::two_photos;
    }
}

// Runs `task(k)` for k below `count` on a pool; false when `stop` said so.
bool run_checks(std::size_t count, int jobs, const std::function<bool()>& stop, int niceness,
                const std::function<void(std::size_t)>& task) {
    // Calling an empty std::function throws, so a missing `stop` is replaced by one that never
    // stops.
    const std::function<bool()> never = [] { return false; };
    const std::function<bool()>& asked = stop ? stop : never;
    constexpr std::chrono::milliseconds poll{20};
    workers::TaskPool pool(workers::TaskPool::resolve_jobs(jobs), niceness);
    for (std::size_t k = 0; k < count; ++k) {
        if (!pool.wait_for_slot(asked, poll) || asked()) return false;
        // `k` is copied because the loop moves on while tasks wait; `task` is held by reference
        // and must outlive them.
        pool.submit([&task, k] { task(k); });
    }
    return pool.wait_all(asked, poll);
}

}  // namespace

bool same_picture(const fs::path& raw, const fs::path& companion) {
    try {
        const std::optional<FrameHash> a = quick_hash(raw);
        if (!a) return false;
        const std::optional<FrameHash> b = quick_hash(companion);
        return b && same_frames(*a, *b);
    } catch (...) {
        return false;
    }
}

std::optional<FrameHash> companion_hash(const fs::path& companion) {
    try {
        return quick_hash(companion);
    } catch (...) {
        return std::nullopt;
    }
}

// Takes the companion's hash ready made, so only the RAW is read here.
bool same_picture_developed(const fs::path& raw, FrameHash companion_hash) {
    try {
        const std::optional<input::RgbImage> frame = input::read_display_image(raw, PAIR_CHECK_SIDE);
        return frame && !frame->empty() && same_frames(perceptual_hash(*frame), companion_hash);
    } catch (...) {
        return false;
    }
}

std::optional<PairChecks> check_pairs(const std::vector<fs::path>& paths, int jobs,
                                      const std::function<bool()>& stop, int niceness) {
    PairChecks out;
    out.raw_of.resize(paths.size());
    const std::vector<FilePair> candidates = name_pairs(paths);
    if (candidates.empty()) return out;
    // One verdict per candidate, each written by its own task.
    std::vector<Verdict> verdicts(candidates.size(), Verdict::two_photos);
    // A stop discards the verdicts reached so far, since unchecked candidates would pass for two
    // photos.
    if (!run_checks(candidates.size(), jobs, stop, niceness, [&](std::size_t k) {
            verdicts[k] = check_candidate(paths[candidates[k].raw], paths[candidates[k].companion]);
        }))
        return std::nullopt;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        // With a companion at 0 and its RAW at 1, raw_of[0] becomes 1 and raw_of[1] stays empty.
        if (verdicts[k] == Verdict::pair) out.raw_of[candidates[k].companion] = candidates[k].raw;
        if (verdicts[k] == Verdict::open) out.open.push_back(candidates[k]);
    }
    return out;
}

std::optional<std::vector<std::optional<std::size_t>>> find_companions(
    const std::vector<fs::path>& paths, int jobs, const std::function<bool()>& stop,
    int niceness) {
    std::optional<PairChecks> checks = check_pairs(paths, jobs, stop, niceness);
    if (!checks) return std::nullopt;
    const std::vector<FilePair>& open = checks->open;
    if (open.empty()) return std::move(checks->raw_of);
    // Must not become vector<bool>: its packed bits share bytes, and tasks writing neighbouring
    // entries would race.
    std::vector<char> same(open.size(), 0);
    if (!run_checks(open.size(), jobs, stop, niceness, [&](std::size_t k) {
            const std::optional<FrameHash> hash = companion_hash(paths[open[k].companion]);
            same[k] = hash && same_picture_developed(paths[open[k].raw], *hash) ? 1 : 0;
        }))
        return std::nullopt;
    for (std::size_t k = 0; k < open.size(); ++k)
        if (same[k]) checks->raw_of[open[k].companion] = open[k].raw;
    // A member is not moved implicitly on return; without std::move the list would be copied.
    return std::move(checks->raw_of);
}

}  // namespace cull::analysis
