#pragma once
// One scan's results as the review sees them: the records, the group
// summaries, the folder and profile the scan started with, which groups are
// reviewed, the reviewer's pick per group, and what is on show. The window,
// the copy command, the command-line export and the tests all read this one
// object; nobody keeps a second copy of its state.
//
// It changes only through the named operations below, and each tells the
// listeners what changed. Thread: one owner thread (the window's GUI thread,
// or the tool's main thread); records and summaries are immutable and shared,
// so a snapshot of them may be handed to a worker.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/verdict.h"
#include "history/verdict_journal.h"
#include "review/group_summary.h"
#include "review/restored_review.h"

namespace cull::history {
class DecisionBook;
}  // namespace cull::history

namespace cull::review {

class ScanReview {
public:
    enum class Change {
        cleared,    // a scan started: nothing is installed
        installed,  // a completed scan's results, with the decisions restored
        reviewed,   // a group became reviewed
        decision,   // a group's reviewer's pick changed
        on_show,    // the group or the photo on show changed
        verdict,    // photos' verdicts changed, as changed_verdicts() names them (the
                    // string is the file_path when one photo changed, else empty)
        appended,   // settled records of a running scan were added
        completed,  // the running scan ended with every record in
    };
    using Listener = std::function<void(Change change, const std::string& group_id)>;

    // A photo's verdict as the review holds it.
    struct PhotoVerdict {
        history::Verdict verdict;
        bool earlier_version = false;  // given to a version of the file that has changed since
        bool unsaved = false;          // the journal could not be written
    };

    // A completed scan, as its worker hands it over: records in scan order,
    // their summaries (build_group_summaries), the folder and profile it
    // started with, the decisions read from the history (null: none) and
    // what they restored for these groups.
    struct Installed {
        std::vector<PhotoRef> results;
        std::vector<GroupRef> groups;
        std::filesystem::path folder;
        std::string profile;
        std::shared_ptr<history::DecisionBook> book;
        RestoredReview restored;
        // Each record's file as it is now (by file_path; records whose file
        // cannot be read have none), and the verdicts the journal restored.
        std::map<std::string, history::FileIdentity> identities;
        std::map<std::string, PhotoVerdict> verdicts;
        // RAW+JPEG pairs: each RAW's file_path -> its companion's record.
        std::map<std::string, PhotoRef> companions;
        // When the journal was read ("" when it was not), and the time of
        // the journal's latest line for each record's file (by file_path),
        // so that a verdict on screen and a line can be told apart by age.
        std::string journal_read_time;
        std::map<std::string, std::string> line_times;
    };

    // Reads the history's decisions for a scan's groups: the matching of
    // recorded decisions to a scan, run on the worker that has the results.
    // `verdicts` (null: none) is the journal read; each record's file is
    // looked at (stat) to match it, so this runs on a worker. A pair's
    // verdict is its RAW's: a line naming its companion counts only while
    // the RAW has no line at all.
    static Installed prepare(std::vector<PhotoRef> results, std::filesystem::path folder,
                             std::string profile, std::shared_ptr<history::DecisionBook> book,
                             const history::VerdictBook* verdicts = nullptr);

    // ---- Operations ------------------------------------------------------------
    // Everything emptied (a scan starts, or ended without results). The
    // decision book of the last scan is kept: decisions outlive scans.
    void clear();
    // A verdict given in this review that the journal the scan read may not
    // hold (unsaved, or given after the read) stays on its photo, matched by
    // canonical path, over the journal's older lines; so do those of an
    // earlier scan, through clear(), a re-scan or another folder's scan.
    void install(Installed scan);
    // A stretch of a running scan's settled records, as prepare() made it
    // from them: added after those already in, with what it restored. The
    // first stretch also brings the folder, the profile and the book.
    // Nothing on show changes.
    void append(Installed stretch);
    // The running scan ended, and every one of its records is in.
    void complete_scan();
    // A decision just written to the history, as recorded (its folder text,
    // group id, AI pick and the reviewer's pick). Into the book; and, when it
    // is for a group of this scan with the same AI pick, that group's
    // reviewer's pick. A decision with no group changes nothing.
    void record_decision(const std::string& folder_text, const std::string& group_id,
                         const std::string& action, const std::string& ai_pick,
                         const std::string& user_pick);
    // The group on show is reviewed (a decision was recorded on it). False
    // when none is on show or it was reviewed already.
    bool mark_reviewed(const std::string& group_id);
    // The position in groups() of the group the review is on (-1: none).
    void set_group_index(int index);
    // Opens `group` in the panel: it is on show, with its AI pick (its first
    // member). Null opens nothing.
    void open_group(GroupRef group);
    // The photo in the preview.
    void show_photo(PhotoRef photo);
    // A photo's verdict changed to `verdict` (an empty verdict removes it);
    // `saved` false marks it unsaved. Records outside this scan are ignored.
    void set_verdict(const std::string& file_path, const history::Verdict& verdict, bool saved);
    // One key press's verdicts at once, in order (a path given twice ends at
    // its last verdict), under the same rules: the listeners are told once,
    // and not at all when none of the paths is of this scan.
    struct VerdictSet {
        std::string file_path;
        history::Verdict verdict;
    };
    void set_verdicts(const std::vector<VerdictSet>& changes, bool saved);
    void add_listener(Listener listener);

    // ---- State -------------------------------------------------------------------
    const std::vector<PhotoRef>& results() const { return results_; }
    const std::vector<GroupRef>& groups() const { return groups_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Whether the results are those of a completed scan (installed, or
    // appended to the end); a running or cancelled scan's are not.
    bool complete() const { return complete_; }
    const std::string& profile() const { return profile_; }
    const std::set<std::string>& reviewed() const { return reviewed_; }
    const std::map<std::string, std::string>& your_picks() const { return your_picks_; }
    const std::shared_ptr<history::DecisionBook>& book() const { return book_; }
    int current_group_index() const { return current_group_index_; }
    const GroupRef& current_group() const { return current_group_; }
    const PhotoRef& current_photo() const { return current_photo_; }
    // The AI pick of the group on show (null when none is open).
    const PhotoRef& ai_pick_for_group() const { return ai_pick_; }

    // The reviewer's pick of a group by file name ("" for none), and as a
    // member of `group` (null when it names none of its members).
    std::string your_pick_name(const std::string& group_id) const;
    PhotoRef your_pick_in(const GroupSummary& group) const;
    // Group id -> the reviewer's pick, for every group whose pick is one of
    // its members: what the export writes into the XMP.
    std::map<std::string, std::string> reviewer_picks() const;
    // The verdict on a record's photo (null: none); the file's identity as
    // the scan saw it (null: unreadable).
    const PhotoVerdict* verdict_of(const std::string& file_path) const;
    history::Verdict verdict_or_empty(const std::string& file_path) const;
    const history::FileIdentity* identity_of(const std::string& file_path) const;
    const std::map<std::string, PhotoVerdict>& verdicts() const { return verdicts_; }
    // The file_paths whose verdict the latest Change::verdict changed, each once.
    const std::vector<std::string>& changed_verdicts() const { return changed_verdicts_; }
    // The companion of a RAW record (null: it has none).
    PhotoRef companion_of(const std::string& raw_path) const;
    bool has_companions() const { return !companions_.empty(); }
    // Photos as the reviewer counts them: a pair once.
    std::size_t photo_count() const { return results_.size() - companions_.size(); }
    // file_path -> verdict, for the export.
    std::map<std::string, history::Verdict> verdict_map() const;
    // The summary with this id, or null.
    GroupRef group_named(const std::string& group_id) const;

    // The references the window's spelled-out fields are bound to.
    const int& current_group_index_ref() const { return current_group_index_; }

private:
    void tell(Change change, const std::string& group_id = {});

    std::vector<PhotoRef> results_;
    std::vector<GroupRef> groups_;
    std::filesystem::path folder_;
    std::string profile_;
    std::shared_ptr<history::DecisionBook> book_;
    std::set<std::string> reviewed_;
    std::map<std::string, std::string> your_picks_;
    std::map<std::string, history::FileIdentity> identities_;
    std::map<std::string, PhotoVerdict> verdicts_;
    std::map<std::string, PhotoRef> companions_;
    std::vector<std::string> changed_verdicts_;
    // Verdicts given in this review, by canonical path (the file_path when
    // its file had no identity): kept while the journal may lack them.
    struct Given {
        std::string file_path;
        std::optional<history::FileIdentity> file;  // as it was when given
        PhotoVerdict held;                         // an empty, saved one: taken off
        std::string time;                          // verdict_time_now() when given
    };
    std::map<std::string, Given> given_;
    void remember_given(const std::string& file_path, bool saved, const std::string& time);
    void restore_given(Installed& scan);
    bool complete_ = false;
    int current_group_index_ = -1;
    GroupRef current_group_;
    PhotoRef current_photo_;
    PhotoRef ai_pick_;
    std::vector<Listener> listeners_;
};

}  // namespace cull::review
