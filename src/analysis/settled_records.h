#pragma once
// The records of a folder's files, built in list order while the reading
// pass hands in what it learnt of each file, and the leading stretch of them
// that can no longer change.
//
// A photo's record is final once its similarity run is closed (RunCutter):
// its group id, ranks and category depend on that run's members only, and a
// photo in no group on its own score. A companion's record copies its RAW's,
// so it is final once the RAW's is and its own size is known. The list is
// settled up to the first record that is not final yet.
//
// A pair may still be undecided when the records are set up (its RAW's
// frame decides it): it is given as a pair and, when it turns out to be two
// photos, parted before either file is handed in.
//
// Used by the analysis thread alone. The paths it is given must outlive it.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/grouping.h"
#include "analysis/photo_facts.h"
#include "analysis/photo_result.h"

namespace cull::analysis {

class SettledRecords {
public:
    // `raw_of[i]` is the RAW whose companion file i is (pairing.h).
    SettledRecords(const std::vector<std::filesystem::path>& paths,
                   std::vector<std::optional<std::size_t>> raw_of, std::string profile);

    // The pair of `companion` is two photos after all. Only before the
    // companion and its RAW are handed in.
    void part(std::size_t companion);

    // Files handed in so far; the next one is the file at this index.
    std::size_t taken() const { return taken_; }
    // The next file is a photo: its facts, and whether they were measured
    // from its companion because the RAW itself could not be decoded.
    void take_photo(const PhotoFacts& facts, bool scored_from_companion);
    // The next file is a companion: its own recorded size.
    void take_companion(const input::ImageSize& size);
    // Every file is in: the last run closes and the list is settled.
    void finish();

    // Records from the list's start that are final.
    std::size_t settled() const { return settled_; }
    // The list, final below settled(); the whole list after finish().
    const std::vector<PhotoResult>& records() const { return records_; }
    std::vector<PhotoResult> release() { return std::move(records_); }

private:
    struct Pending {
        std::size_t file;
        PhotoFacts facts;
        bool scored_from_companion;
    };
    void settle_photos();
    void make_final(std::size_t file, PhotoResult record);
    void settle_companion(std::size_t file);

    const std::vector<std::filesystem::path>& paths_;
    std::vector<std::optional<std::size_t>> raw_of_;
    std::vector<std::optional<std::size_t>> companion_of_;
    std::string profile_;
    RunCutter cutter_;
    std::vector<Pending> pending_;  // photos taken whose run is still open
    std::vector<input::ImageSize> companion_sizes_;
    std::vector<PhotoResult> records_;
    std::vector<char> final_;
    std::size_t taken_ = 0;
    std::size_t settled_ = 0;
};

}  // namespace cull::analysis
