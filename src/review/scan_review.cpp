/*
 * Holds one scan's review state for its owner thread and changes it through a few operations, each
 * ending by telling the listeners. A static step turns raw records into an installable bundle,
 * matching them to the decision book and the verdict journal. That bundle then either replaces the
 * whole state, or is merged in stretch by stretch until the scan is declared complete. Verdicts
 * set by the reviewer go into the current map and, while the journal may lack them, into a second
 * map that outlives clearing. Each incoming bundle is corrected from that second map before its
 * contents are taken over.
 */
#include "review/scan_review.h"

#include <algorithm>
#include <utility>

#include "analysis/photo_pairs.h"
#include "history/decision_book.h"

namespace cull::review {

ScanReview::Installed ScanReview::prepare(std::vector<PhotoRef> results, std::filesystem::path folder,
                                          std::string profile,
                                          std::shared_ptr<history::DecisionBook> book,
                                          const history::VerdictBook* verdicts) {
    Installed scan;
    scan.groups = build_group_summaries(results);
    if (book) scan.restored = restore_review(*book, folder, scan.groups);
    if (verdicts) scan.journal_read_time = verdicts->read_time();
    const auto restore = [&](const std::string& file_path, const history::FileIdentity& file,
                             const history::VerdictLine& line) {
        // The time is noted even when the lookup below finds no verdict, so restore_given() can
        // still weigh an on-screen verdict against that line's age.
        scan.line_times[file_path] = line.time;
        if (const auto found = verdicts->find(file))
            scan.verdicts[file_path] = PhotoVerdict{found->verdict, found->earlier_version, false};
    };
    for (const PhotoRef& record : results) {
        if (!record) continue;
        // The key is the RAW's path, whether or not the RAW is among these results. The loop after
        // this one relies on that.
        if (const std::string raw = analysis::companion_raw_path(*record); !raw.empty())
            scan.companions[raw] = record;
        std::optional<history::FileIdentity> identity = history::file_identity(record->file_path);
        if (!identity) continue;
        // A companion's line is passed over here and weighed later, once the identities of all
        // these records are known.
        if (verdicts && !analysis::is_companion(*record))
            if (const history::VerdictLine* line = verdicts->line_for(identity->path))
                restore(record->file_path, *identity, *line);
        // The identity is moved away, so this has to follow the journal lookup that reads it.
        scan.identities.emplace(record->file_path, std::move(*identity));
    }
    // A companion's own line (given before pairs were one photo, or with
    // pairing off) stands for the pair while its RAW has none. The RAW may be
    // in another stretch of a running scan: then it is looked at here.
    if (verdicts) {
        for (const auto& [raw, companion] : scan.companions) {
            const auto companion_file = scan.identities.find(companion->file_path);
            if (companion_file == scan.identities.end()) continue;
            const history::VerdictLine* line = verdicts->line_for(companion_file->second.path);
            if (!line) continue;
            const auto raw_in = scan.identities.find(raw);
            // A RAW outside these results is looked up on disk. If it has no identity there
            // either, no line of its own can be found and the companion's line counts.
            const std::optional<history::FileIdentity> raw_file =
                raw_in != scan.identities.end() ? raw_in->second : history::file_identity(raw);
            if (raw_file && verdicts->line_for(raw_file->path)) continue;
            // The verdict is looked up by the companion's file but stored under the RAW's path.
            // With a line for a.jpg and none for a.raw, verdicts gains a.raw and nothing for
            // a.jpg.
            restore(raw, companion_file->second, *line);
        }
    }
    // Moved last, because the summaries and both loops read the records.
    scan.results = std::move(results);
    scan.folder = std::move(folder);
    scan.profile = std::move(profile);
    scan.book = std::move(book);
    return scan;
}

void ScanReview::clear() {
    // book_ and given_ are left out on purpose: verdicts the journal may lack have to reach the
    // next scan.
    results_.clear();
    groups_.clear();
    folder_.clear();
    profile_.clear();
    reviewed_.clear();
    your_picks_.clear();
    identities_.clear();
    verdicts_.clear();
    companions_.clear();
    complete_ = false;
    current_group_index_ = -1;
    current_group_ = nullptr;
    current_photo_ = nullptr;
    ai_pick_ = nullptr;
    tell(Change::cleared);
}

void ScanReview::install(Installed scan) {
    // Comes before the moves, since it reads the bundle's records, identities and line times and
    // edits its verdicts in place.
    restore_given(scan);
    results_ = std::move(scan.results);
    groups_ = std::move(scan.groups);
    folder_ = std::move(scan.folder);
    profile_ = std::move(scan.profile);
    // A scan without a book leaves the earlier one in use.
    if (scan.book) book_ = std::move(scan.book);
    reviewed_ = std::move(scan.restored.reviewed);
    your_picks_ = std::move(scan.restored.your_picks);
    identities_ = std::move(scan.identities);
    verdicts_ = std::move(scan.verdicts);
    companions_ = std::move(scan.companions);
    complete_ = true;
    current_group_index_ = -1;
    current_group_ = nullptr;
    current_photo_ = nullptr;
    ai_pick_ = nullptr;
    tell(Change::installed);
}

void ScanReview::append(Installed stretch) {
    // The folder is tested as well as the results, so a first stretch with no records still fixes
    // the folder and profile if its folder is not empty.
    if (results_.empty() && folder_.empty()) {
        folder_ = std::move(stretch.folder);
        profile_ = std::move(stretch.profile);
    }
    if (stretch.book) book_ = std::move(stretch.book);
    // Has to run while the stretch still owns its records; the next statement empties them.
    restore_given(stretch);
    results_.insert(results_.end(), std::make_move_iterator(stretch.results.begin()),
                    std::make_move_iterator(stretch.results.end()));
    // Each group where the whole scan's list puts it (stacks first), so that
    // the end of the scan finds them in the order it would have given.
    for (GroupRef& group : stretch.groups) {
        // Null groups are dropped, because the ordering below dereferences both sides.
        if (!group) continue;
        // The upper bound puts a group after those that rank equal to it, so equals keep their
        // order of arrival.
        const auto at = std::upper_bound(groups_.begin(), groups_.end(), group,
                                         [](const GroupRef& a, const GroupRef& b) {
                                             return group_listed_before(*a, *b);
                                         });
        groups_.insert(at, std::move(group));
    }
    // Insertions shift positions. With the group on show at 2 and a new one inserted at 0, the
    // index becomes 3. The same group stays open, so no on_show notice is sent.
    if (current_group_) {
        const auto on = std::find(groups_.begin(), groups_.end(), current_group_);
        if (on != groups_.end()) current_group_index_ = static_cast<int>(on - groups_.begin());
    }
    // A group settles once, so nothing restored here can overwrite a
    // decision made during the scan.
    reviewed_.merge(stretch.restored.reviewed);
    your_picks_.merge(stretch.restored.your_picks);
    identities_.merge(stretch.identities);
    // merge() leaves keys already held alone: a photo that has a verdict here keeps it, whatever
    // the stretch brings for the same path.
    verdicts_.merge(stretch.verdicts);
    companions_.merge(stretch.companions);
    // Until complete_scan() is called, saved verdicts are remembered too, since a later stretch
    // may carry older journal lines.
    complete_ = false;
    tell(Change::appended);
}

void ScanReview::remember_given(const std::string& file_path, bool saved, const std::string& time) {
    // A saved verdict outside a running scan is in the journal before any
    // later scan reads it: only an older unsaved one is forgotten.
    if (complete_ && saved && given_.empty()) return;
    const history::FileIdentity* file = identity_of(file_path);
    // The canonical path lets the same file be recognised when another scan names it differently.
    const std::string& key = file ? file->path : file_path;
    // The verdict just saved replaces any older unsaved one for this file, which must not return
    // at the next scan.
    if (complete_ && saved) {
        given_.erase(key);
        return;
    }
    // Reads back what set_verdicts() has just stored, so it must be called after that change. No
    // entry means the verdict was taken off and saved, recorded as an empty PhotoVerdict.
    const PhotoVerdict* held = verdict_of(file_path);
    Given& given = given_[key];
    given.file_path = file_path;
    if (file) given.file = *file;
    else given.file.reset();
    given.held = held ? *held : PhotoVerdict{};
    given.time = time;
}

// The journal's line wins when it is at least as new as the verdict given
// here; a saved verdict given before the journal was read is in it already.
// The second granularity of the times errs towards the verdict on screen,
// which is then the line's own.
void ScanReview::restore_given(Installed& scan) {
    if (given_.empty()) return;
    std::map<std::string, std::string> by_path;  // canonical path -> file_path
    // Canonical paths go in first, and emplace() keeps the first entry, so a record's own path
    // never displaces a canonical match.
    for (const auto& [file_path, file] : scan.identities) by_path.emplace(file.path, file_path);
    for (const PhotoRef& record : scan.results)
        if (record) by_path.emplace(record->file_path, record->file_path);
    // Entries may be erased on the way, so the loop advances the iterator itself. An unsaved entry
    // survives even when this scan does not contain its photo.
    for (auto it = given_.begin(); it != given_.end();) {
        const Given& given = it->second;
        auto target = by_path.find(it->first);
        // Falls back to the path as given, for a file that had no identity then or has none now.
        if (target == by_path.end()) target = by_path.find(given.file_path);
        if (target != by_path.end()) {
            const std::string& file_path = target->second;
            const auto line = scan.line_times.find(file_path);
            const bool newer_than_line = line == scan.line_times.end() || given.time >= line->second;
            // Say the line is from 5 and the journal was read at 8. A saved verdict from 6 is
            // already in the journal and is skipped; an unsaved one from 6, or a saved one from 9,
            // wins. When no journal was read, the read time is empty and every given verdict
            // passes.
            const bool maybe_unread = given.held.unsaved || given.time >= scan.journal_read_time;
            if (newer_than_line && maybe_unread) {
                // A saved removal deletes what the journal restored. An unsaved removal takes the
                // other branch and stays as an empty entry marked unsaved.
                if (given.held.verdict.empty() && !given.held.unsaved) {
                    scan.verdicts.erase(file_path);
                } else {
                    PhotoVerdict held = given.held;
                    const auto now = scan.identities.find(file_path);
                    // A different size or modification time means the file changed after the
                    // verdict was given. Without both identities the mark stays as it was.
                    if (given.file && now != scan.identities.end() &&
                        (given.file->size != now->second.size || given.file->mtime_ns != now->second.mtime_ns))
                        held.earlier_version = true;
                    scan.verdicts[file_path] = held;
                }
            }
        }
        // Only the journal holds a saved verdict from before its read.
        if (!given.held.unsaved && given.time < scan.journal_read_time)
            it = given_.erase(it);
        else
            ++it;
    }
}

void ScanReview::complete_scan() {
    // Belongs after the last append(), which turns this off again.
    complete_ = true;
    tell(Change::completed);
}

void ScanReview::record_decision(const std::string& folder_text, const std::string& group_id,
                                 const std::string& action, const std::string& ai_pick,
                                 const std::string& user_pick) {
    // A photo in no group, decided with no group open, belongs to no group.
    if (group_id.empty()) return;
    // The book takes the decision even when this scan has no such group or its AI pick differs;
    // only the pick on screen depends on those.
    if (book_) book_->record(folder_text, group_id, ai_pick, history::ReviewDecision{action, user_pick});
    const GroupRef group = group_named(group_id);
    if (!group || group->best != ai_pick) return;
    your_picks_[group_id] = user_pick;
    tell(Change::decision, group_id);
}

bool ScanReview::mark_reviewed(const std::string& group_id) {
    // The insertion doubles as the test: a second call for the same id inserts nothing and sends
    // no notice. The id is not checked against groups_.
    if (group_id.empty() || !reviewed_.insert(group_id).second) return false;
    tell(Change::reviewed, group_id);
    return true;
}

void ScanReview::set_group_index(int index) {
    // Setting the same index again stays silent. The index is not range-checked, and the open
    // group is left alone.
    if (index == current_group_index_) return;
    current_group_index_ = index;
    tell(Change::on_show);
}

void ScanReview::open_group(GroupRef group) {
    if (!group) return;
    // Read before the move below, which leaves `group` null; the notice therefore takes its id
    // from current_group_.
    ai_pick_ = group->items.empty() ? nullptr : group->items.front();
    current_group_ = std::move(group);
    tell(Change::on_show, current_group_->group);
}

void ScanReview::show_photo(PhotoRef photo) {
    // Null is accepted and leaves no photo on show. Unlike set_group_index(), this sends a notice
    // even when nothing changed.
    current_photo_ = std::move(photo);
    tell(Change::on_show);
}

void ScanReview::set_verdict(const std::string& file_path, const history::Verdict& verdict,
                             bool saved) {
    set_verdicts({{file_path, verdict}}, saved);
}

void ScanReview::set_verdicts(const std::vector<VerdictSet>& changes, bool saved) {
    // A record is known by its identity; one the scan could not read has
    // none, and only those few are looked for among the records, in one pass.
    std::vector<const VerdictSet*> unread;
    for (const VerdictSet& change : changes)
        if (!identities_.count(change.file_path)) unread.push_back(&change);
    std::set<std::string> known_unread;
    if (!unread.empty()) {
        std::set<std::string> wanted;
        for (const VerdictSet* change : unread) wanted.insert(change->file_path);
        for (const PhotoRef& r : results_)
            if (r && wanted.count(r->file_path)) known_unread.insert(r->file_path);
    }
    // Emptied before anything is known to match, so a call naming only foreign paths leaves an
    // empty list and sends no notice.
    changed_verdicts_.clear();
    std::set<std::string> changed;
    // One time for the whole batch.
    const std::string now = history::verdict_time_now();
    for (const VerdictSet& change : changes) {
        if (!identities_.count(change.file_path) && !known_unread.count(change.file_path)) continue;
        // Only a saved removal drops the entry. An unsaved one is kept, empty, so the review still
        // knows the journal lacks it.
        if (change.verdict.empty() && saved)
            verdicts_.erase(change.file_path);
        else
            verdicts_[change.file_path] = PhotoVerdict{change.verdict, false, !saved};
        remember_given(change.file_path, saved, now);
        // For a path set to a verdict and then to empty, both saved, the entry ends up erased, the
        // path is listed once and the notice carries it.
        if (changed.insert(change.file_path).second) changed_verdicts_.push_back(change.file_path);
    }
    if (changed_verdicts_.empty()) return;
    tell(Change::verdict, changed_verdicts_.size() == 1 ? changed_verdicts_.front() : std::string());
}

PhotoRef ScanReview::companion_of(const std::string& raw_path) const {
    const auto found = companions_.find(raw_path);
    return found == companions_.end() ? nullptr : found->second;
}

// The pointer leads into the map: it holds while other photos are added, but not once this entry
// is erased or clear() or install() runs.
const ScanReview::PhotoVerdict* ScanReview::verdict_of(const std::string& file_path) const {
    const auto found = verdicts_.find(file_path);
    return found == verdicts_.end() ? nullptr : &found->second;
}

history::Verdict ScanReview::verdict_or_empty(const std::string& file_path) const {
    const PhotoVerdict* found = verdict_of(file_path);
    return found ? found->verdict : history::Verdict{};
}

const history::FileIdentity* ScanReview::identity_of(const std::string& file_path) const {
    const auto found = identities_.find(file_path);
    return found == identities_.end() ? nullptr : &found->second;
}

std::map<std::string, history::Verdict> ScanReview::verdict_map() const {
    std::map<std::string, history::Verdict> out;
    // Leaves out unsaved removals, which are entries with an empty verdict.
    for (const auto& [path, held] : verdicts_)
        if (!held.verdict.empty()) out.emplace(path, held.verdict);
    return out;
}

void ScanReview::add_listener(Listener listener) { listeners_.push_back(std::move(listener)); }

std::string ScanReview::your_pick_name(const std::string& group_id) const {
    const auto found = your_picks_.find(group_id);
    return found == your_picks_.end() ? std::string() : found->second;
}

PhotoRef ScanReview::your_pick_in(const GroupSummary& group) const {
    return member_named(group, your_pick_name(group.group));
}

std::map<std::string, std::string> ScanReview::reviewer_picks() const {
    std::map<std::string, std::string> picks;
    // A pick that names no member of its group is left out.
    for (const GroupRef& group : groups_)
        if (group)
            if (const PhotoRef yours = your_pick_in(*group)) picks[group->group] = yours->file_name;
    return picks;
}

GroupRef ScanReview::group_named(const std::string& group_id) const {
    // Null entries are skipped, since install() takes the list as it comes.
    const auto found = std::find_if(groups_.begin(), groups_.end(),
                                    [&](const GroupRef& g) { return g && g->group == group_id; });
    return found == groups_.end() ? nullptr : *found;
}

void ScanReview::tell(Change change, const std::string& group_id) {
    // Listeners run at once, in the order added, after the state has changed. They must not add
    // listeners from inside the call, as that could invalidate this loop.
    for (const Listener& listener : listeners_) listener(change, group_id);
}

}  // namespace cull::review
