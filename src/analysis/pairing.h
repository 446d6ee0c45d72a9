#pragma once
// Finding the RAW+JPEG pairs of a photo list (see photo_pairs.h).
//
// The name rule: a file with one of the RAW extensions and a file with a
// JPEG or camera HEIF extension (.jpg, .jpeg, .heic, .heif, .hif) in the
// same folder whose stems are equal under ASCII case folding. A stem held by
// two RAW files, or by two JPEG/HEIF files, gives no pair at all: each of
// them stays a photo of its own.
//
// The same-picture rule: the RAW's frame and a small decode of the JPEG
// (input/quick_frame.h) hash within SIMILAR_MAX_DISTANCE bits of each
// other, the bound under which the grouping calls two frames near
// duplicates. A pair whose frames cannot both be read, or differ by more,
// is two photos. The RAW's frame is its embedded preview when it has a
// readable one; otherwise its analysis frame, whose hash the analysis makes
// anyway (for a RAW it cannot decode, its half-size development). The two
// hash alike: an 8 x 8 grid of area averages of the same developed picture.
// So the JPEG is never decoded at full size for this, and a RAW without a
// preview is developed once, for its analysis.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/grouping.h"
#include "analysis/hashing.h"

namespace cull::analysis {

// Side of the small frames the same-picture rule compares.
inline constexpr int PAIR_CHECK_SIDE = 128;

struct FilePair {
    std::size_t raw = 0;        // index into the list
    std::size_t companion = 0;  // index into the list
    friend bool operator==(const FilePair&, const FilePair&) = default;
};

// Whether a lower-cased extension ("jpg" with its dot) can be a companion.
bool is_companion_extension(std::string_view lower_ext);

// Pairs by the name rule alone, ordered by the RAW's index. Pure.
std::vector<FilePair> name_pairs(const std::vector<std::filesystem::path>& paths);

// The same-picture rule for one candidate pair; reads both files' headers
// and small frames, and develops a RAW without a readable preview at half
// size. Any thread; never throws.
bool same_picture(const std::filesystem::path& raw, const std::filesystem::path& companion);

// The same-picture rule once both hashes are known.
inline bool same_frames(FrameHash raw, FrameHash companion) {
    return hash_distance(raw, companion) <= SIMILAR_MAX_DISTANCE;
}

// The hash of the companion's small frame; nothing when it gives none (and
// the pair is two photos). Any thread; never throws.
std::optional<FrameHash> companion_hash(const std::filesystem::path& companion);

// The rule for a RAW without a readable preview that the analysis could not
// decode either: its half-size development, as same_picture makes it. Any
// thread; never throws.
bool same_picture_developed(const std::filesystem::path& raw, FrameHash companion_hash);

struct PairChecks {
    // For each list entry, the index of the RAW whose companion it is, for
    // the pairs decided from the RAW's preview.
    std::vector<std::optional<std::size_t>> raw_of;
    // The candidates whose RAW has no readable preview, ordered by the RAW's
    // index: decided once the RAW's analysis hash is known, from a fresh
    // decode or from the measurement cache, against companion_hash.
    std::vector<FilePair> open;
};

// The name rule, and the same-picture rule as far as the RAWs' previews go;
// the checks run on `jobs` threads (0: one per core), each raising its nice
// value by `niceness` (workers/task_pool.h). Nothing when `stop` (asked on
// the calling thread while it waits) says to stop.
std::optional<PairChecks> check_pairs(const std::vector<std::filesystem::path>& paths, int jobs,
                                      const std::function<bool()>& stop = {}, int niceness = 0);

// For each list entry, the index of the RAW whose companion it is, after
// both rules, the open pairs decided by same_picture_developed; threads and
// `stop` as for check_pairs.
std::optional<std::vector<std::optional<std::size_t>>> find_companions(
    const std::vector<std::filesystem::path>& paths, int jobs,
    const std::function<bool()>& stop = {}, int niceness = 0);

}  // namespace cull::analysis
