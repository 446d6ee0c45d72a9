/*
 * Combines picks within groups and verdicts on single photos into a folder and XMP fields for each
 * record. The constructor indexes the records by pointer; role() and verdict_of() read those maps
 * and the options, answering for a companion with its RAW's entry. When filing by verdict,
 * folder_for() lets a pick or reject flag win over the group role, and the role over the record's
 * own folder, while fields() passes both on.
 */
#include "export/reviewer_work.h"

#include "analysis/ai_pick.h"
#include "analysis/photo_pairs.h"
#include "analysis/vocabulary.h"
#include "export/output_layout.h"

namespace cull::exporting {

namespace fs = std::filesystem;

namespace {

// A verdict in the terms of the XMP.
metadata::ReviewerMarks reviewer_marks(const history::Verdict& verdict) {
    metadata::ReviewerMarks marks;
    marks.stars = verdict.stars;
    marks.label = history::label_text(verdict.label);
    marks.picked = verdict.flag == history::Flag::pick;
    marks.rejected = verdict.flag == history::Flag::reject;
    return marks;
}

}  // namespace

ReviewerWork::ReviewerWork(const std::vector<analysis::PhotoResult>& results, const ExportOptions& options)
    : options_(options) {
    if (options.reviewer_picks.empty()) return;
    for (const auto& [group, index] : analysis::group_ai_picks(results)) ai_picks_[group] = &results[index];
    // Leaving companions out of frames_ also bounds role(): a companion's lookup lands on a record
    // that is not one, so the recursion ends after one step.
    for (const analysis::PhotoResult& r : results)
        if (!r.group_id.empty() && !analysis::is_companion(r)) frames_[r.file_path] = &r;
}

// Each record's part in its group's review: the reviewer's pick, the AI pick
// they overruled, or neither.
metadata::PickRole ReviewerWork::role(const analysis::PhotoResult& record) const {
    if (record.group_id.empty()) return metadata::PickRole::none;
    // A companion plays its RAW's part.
    if (analysis::is_companion(record)) {
        auto raw = frames_.find(analysis::companion_raw_path(record));
        return raw == frames_.end() ? metadata::PickRole::none : role(*raw->second);
    }
    auto chosen = options_.reviewer_picks.find(record.group_id);
    if (chosen == options_.reviewer_picks.end()) return metadata::PickRole::none;
    // The test below compares addresses, so `record` must be an element of the vector given to the
    // constructor; a copy would not be recognised as the AI pick.
    auto ai = ai_picks_.find(record.group_id);
    // A frame name may repeat inside a group (two folders): the decision
    // names the AI pick by name, so the AI pick's own record decides.
    const bool is_ai_pick = ai != ai_picks_.end() && ai->second == &record;
    if (record.file_name == chosen->second) {
        // Say a group holds a/1.JPG, the AI pick, and b/1.JPG, and the chosen name is 1.JPG: only
        // a/1.JPG gets the role. If the AI pick is 2.JPG instead, both records named 1.JPG get it.
        if (is_ai_pick || ai == ai_picks_.end() || ai->second->file_name != record.file_name)
            return metadata::PickRole::reviewer_pick;
        return metadata::PickRole::none;
    }
    return is_ai_pick ? metadata::PickRole::overruled_ai_pick : metadata::PickRole::none;
}

// A companion carries its RAW's verdict.
const history::Verdict* ReviewerWork::verdict_of(const analysis::PhotoResult& record) const {
    const std::string raw = analysis::companion_raw_path(record);
    auto it = options_.verdicts.find(raw.empty() ? record.file_path : raw);
    // A stored verdict with nothing set counts as no verdict, so callers test only for null.
    return it == options_.verdicts.end() || it->second.empty() ? nullptr : &it->second;
}

fs::path ReviewerWork::folder_for(const analysis::PhotoResult& record) const {
    if (!options_.by_verdict) return destination_folder(record);
    const history::Verdict* verdict = verdict_of(record);
    const auto category_only = [](std::string_view category) {
        return fs::path(std::string(category_folder(category)));
    };
    // A verdict with only stars or a label decides no folder and falls through to the group role.
    if (verdict && verdict->flag == history::Flag::reject) return category_only(analysis::category::REJECTS);
    if (verdict && verdict->flag == history::Flag::pick) return category_only(analysis::category::TOP_PICKS);
    switch (role(record)) {
    case metadata::PickRole::reviewer_pick: return category_only(analysis::category::TOP_PICKS);
    case metadata::PickRole::overruled_ai_pick: return category_only(analysis::category::ALTERNATES);
    case metadata::PickRole::none: break;
    }
    return destination_folder(record);
}

metadata::XmpFields ReviewerWork::fields(const analysis::PhotoResult& record) const {
    const history::Verdict* verdict = verdict_of(record);
    if (!verdict) return metadata::culling_fields(record, role(record));
    const metadata::ReviewerMarks marks = reviewer_marks(*verdict);
    return metadata::culling_fields(record, role(record), &marks);
}

}  // namespace cull::exporting
