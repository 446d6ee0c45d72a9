#pragma once
// Finding the RAW+JPEG pairs of a photo list (see photo_pairs.h).
//
// The name rule: a file with one of the RAW extensions and a file with a
// JPEG or camera HEIF extension (.jpg, .jpeg, .heic, .heif, .hif) in the
// same folder whose stems are equal under ASCII case folding. A stem held by
// two RAW files, or by two JPEG/HEIF files, gives no pair at all: each of
// them stays a photo of its own.
//
// The same-picture rule: the RAW's embedded preview and a small decode of
// the JPEG (input/quick_frame.h) hash within SIMILAR_MAX_DISTANCE bits of
// each other, the bound under which the grouping calls two frames near
// duplicates. A pair whose frames cannot both be read, or differ by more,
// is two photos. Neither file is decoded at full size for this.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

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
// and small frames. Any thread; never throws.
bool same_picture(const std::filesystem::path& raw, const std::filesystem::path& companion);

// For each list entry, the index of the RAW whose companion it is, after
// both rules; the checks run on `jobs` threads (0: one per core), each
// raising its nice value by `niceness` (workers/task_pool.h). Nothing when
// `stop` (asked on the calling thread while it waits) says to stop.
std::optional<std::vector<std::optional<std::size_t>>> find_companions(
    const std::vector<std::filesystem::path>& paths, int jobs,
    const std::function<bool()>& stop = {}, int niceness = 0);

}  // namespace cull::analysis
