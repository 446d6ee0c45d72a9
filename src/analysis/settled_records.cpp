/*
 * Builds one report record per file from facts handed in strictly in list order. Photos wait in a
 * queue until the run cutter closes their similarity run; then they are turned into records,
 * categorised as a batch and marked final. A companion skips the queue and copies its RAW's record
 * as soon as both that record and its own size are there, whichever comes last. Each record made
 * final may lengthen the settled stretch at the list's start.
 */
#include "analysis/settled_records.h"

#include <utility>

#include "analysis/categorize.h"
#include "analysis/photo_pairs.h"
#include "analysis/scoring.h"
#include "analysis/vocabulary.h"

namespace cull::analysis {
namespace {

namespace fs = std::filesystem;

// Changes A to Z only, so ".JPG" becomes ".jpg" while the bytes of non-ASCII characters stay as
// they are.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

PhotoResult make_record(const fs::path& path, const PhotoFacts& facts, const std::string& group,
                        std::string_view profile) {
    // Positional, so it must follow the field order of PhotoResult. The five empty braces are the
    // scores, which stay the undecodable whole number 0 unless measured below.
    PhotoResult r{path.string(),
                  path.filename().string(),
                  lower_ascii(path.extension().string()),
                  facts.size.width,
                  facts.size.height,
                  {}, {}, {}, {}, {},
                  "", group, "", "", "", ""};
    if (!facts.decoded) {
        r.category = category::REVIEW;
        r.recommendation = recommendation::REVIEW_MANUALLY;
        r.why_selected = "Preview could not be decoded. Manual review required.";
        r.reason = "RAW support requires LibRaw or this file could not be decoded";
        return r;
    }
    TechnicalScores scores = score_measurements(facts.measurements, profile);
    r.sharpness = Score::measured(scores.sharpness);
    r.exposure_score = Score::measured(scores.exposure_score);
    r.contrast_score = Score::measured(scores.contrast_score);
    r.noise_score = Score::measured(scores.noise_score);
    r.overall_score = Score::measured(scores.overall_score);
    r.reason = std::move(scores.reason);
    return r;
}

// The companion's record: its own file and size, everything else from its
// RAW's finished record.
PhotoResult companion_record(const fs::path& path, const input::ImageSize& size,
                             const PhotoResult& raw) {
    // Starts from the RAW's record, so that one must be final: scores, group, category and
    // recommendation are taken as they stand.
    PhotoResult r = raw;
    r.file_path = path.string();
    r.file_name = path.filename().string();
    r.extension = lower_ascii(path.extension().string());
    r.width = size.width;
    r.height = size.height;
    r.why_selected = std::string(COMPANION_WHY_PREFIX) + raw.file_name;
    return r;
}

}  // namespace

SettledRecords::SettledRecords(const std::vector<fs::path>& paths,
                               std::vector<std::optional<std::size_t>> raw_of, std::string profile)
    : paths_(paths),
      raw_of_(std::move(raw_of)),
      companion_of_(paths.size()),
      profile_(std::move(profile)),
      companion_sizes_(paths.size()),
      records_(paths.size()),
      final_(paths.size(), 0) {
    // Inverts raw_of_ so that a RAW finds its companion too. It reads the member because the
    // parameter has been moved from.
    for (std::size_t i = 0; i < raw_of_.size(); ++i)
        if (raw_of_[i]) companion_of_[*raw_of_[i]] = i;
}

void SettledRecords::part(std::size_t companion) {
    if (const std::optional<std::size_t> raw = raw_of_[companion]) {
        companion_of_[*raw].reset();
        raw_of_[companion].reset();
    }
}

void SettledRecords::take_photo(const PhotoFacts& facts, bool scored_from_companion) {
    pending_.push_back({taken_++, facts, scored_from_companion});
    // Grouping sees the photos only: a pair is one member of its run, as the
    // RAW alone would be.
    cutter_.add(facts.hash, facts.decoded);
    settle_photos();
}

void SettledRecords::take_companion(const input::ImageSize& size) {
    const std::size_t file = taken_++;
    companion_sizes_[file] = size;
    // With the RAW not final yet, only the size is kept, and settle_photos finishes the companion
    // when the RAW's run closes.
    if (final_[*raw_of_[file]]) settle_companion(file);
}

void SettledRecords::finish() {
    cutter_.finish();
    settle_photos();
}

// Turns the photos of the runs that just closed into their final records.
// Categorising them apart from the rest gives what categorising the whole
// list would: it looks at one group's members at a time, and at a photo in
// no group alone.
void SettledRecords::settle_photos() {
    // Photos still in the open run stay queued. With 10 photos added, 7 of them settled and 5
    // queued, 3 are open, so 2 close now and their ids start at index 7 - 2 = 5.
    const std::size_t closed = pending_.size() - (cutter_.size() - cutter_.settled());
    if (closed == 0) return;
    const std::vector<std::string>& ids = cutter_.ids();
    const std::size_t first_photo = cutter_.settled() - closed;
    std::vector<PhotoResult> photos;
    photos.reserve(closed);
    for (std::size_t k = 0; k < closed; ++k)
        photos.push_back(make_record(paths_[pending_[k].file], pending_[k].facts,
                                     ids[first_photo + k], profile_));
    categorize_results(photos, profile_);
    for (std::size_t k = 0; k < closed; ++k) {
        const std::size_t file = pending_[k].file;
        if (pending_[k].scored_from_companion) {
            photos[k].why_selected += " Scored from its companion " +
                                      paths_[*companion_of_[file]].filename().string() +
                                      ": the RAW could not be decoded.";
        }
        make_final(file, std::move(photos[k]));
        // A companion not handed in yet has no size; take_companion settles it later.
        if (companion_of_[file] && *companion_of_[file] < taken_) settle_companion(*companion_of_[file]);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(closed));
}

void SettledRecords::settle_companion(std::size_t file) {
    make_final(file, companion_record(paths_[file], companion_sizes_[file], records_[*raw_of_[file]]));
}

// If files 0 and 2 are final, settled_ is 1; making file 1 final moves it to 3.
void SettledRecords::make_final(std::size_t file, PhotoResult record) {
    records_[file] = std::move(record);
    final_[file] = 1;
    while (settled_ < final_.size() && final_[settled_]) ++settled_;
}

}  // namespace cull::analysis
