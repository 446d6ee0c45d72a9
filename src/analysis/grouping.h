#pragma once
// Cutting the photo list into similarity groups: runs of consecutive frames
// in discovery order, each within 12 bits of the one before it, of 2 to 10
// frames. Similarity is judged only between neighbours; an undecodable photo
// (no hash) ends the run before it and is never grouped.
//
// Pure functions, any thread; no failure modes.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/hashing.h"

namespace cull::analysis {

inline constexpr int SIMILAR_MAX_DISTANCE = 12;  // differing bits, bound included
inline constexpr std::size_t GROUP_MAX_SIZE = 10;

// Keyed by the path's native text (path.string()).
using HashMap = std::unordered_map<std::string, FrameHash>;
// Every input path's text mapped to its group id, or to "" when in no group.
using GroupMap = std::unordered_map<std::string, std::string>;

// "G" and the number with at least three digits: G001, G999, G1000.
std::string group_id_text(int number);

// The same cut made one photo at a time, for an analysis that wants each
// group as soon as it can no longer change. A run closes as soon as the
// photo after it is known to stay out (not similar, or undecodable) and as
// soon as it holds GROUP_MAX_SIZE; every photo before the run still open is
// then final. Ids are those group_ids gives for the whole list. One thread.
class RunCutter {
public:
    // Takes the next photo in list order; `has_hash` false for an
    // undecodable one (`hash` is then ignored).
    void add(FrameHash hash, bool has_hash);
    // No photo follows: the open run closes.
    void finish();
    // Photos taken so far, and how many of them from the start have their
    // final id.
    std::size_t size() const { return ids_.size(); }
    std::size_t settled() const { return settled_; }
    // Ids by list position; final below settled().
    const std::vector<std::string>& ids() const { return ids_; }

private:
    void close_run();

    std::vector<std::string> ids_;
    FrameHash last_ = 0;          // hash of the open run's last member
    std::size_t run_start_ = 0;   // list position of the open run's first member
    std::size_t settled_ = 0;
    int next_number_ = 1;
};

// Group ids by list position; `has_hash[i]` is false for an undecodable photo
// (its entry in `hashes` is then ignored). Numbers are given in the order the
// groups close, without gaps. The two lists must have the same length.
std::vector<std::string> group_ids(const std::vector<FrameHash>& hashes,
                                   const std::vector<bool>& has_hash);

// `paths` is the whole photo list in discovery order; `hashes` has an entry
// for each decodable photo. A path listed twice gets the id of its last place.
GroupMap build_groups(const std::vector<std::filesystem::path>& paths, const HashMap& hashes);

}  // namespace cull::analysis
