/*
 * Turns an edit into a list of before and after verdicts, then stores and shows that list. apply
 * builds the list from the review's current verdicts, while undo and redo take theirs from the
 * undo stack. All three end in write, so a step taken back goes to the journal as appended lines,
 * just as a first edit does. There the changes are split by whether the file has an identity,
 * which a journal line needs, and the two groups reach the review separately.
 */
#include "app/commands/verdict_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "history/decision_book.h"
#include "history/verdict_journal.h"

namespace cull::app {

namespace verdict_edit {

// The edit holds its own copy of the value and changes one field of the verdict it is given, so
// the other fields pass through as they were.
VerdictEdit flag(history::Flag flag) {
    return [flag](history::Verdict v) {
        v.flag = flag;
        return v;
    };
}

VerdictEdit stars(int stars) {
    return [stars](history::Verdict v) {
        v.stars = stars;
        return v;
    };
}

VerdictEdit label(history::ColorLabel label, bool take_off) {
    // Settled here rather than per photo: with take_off set the result is none, whatever label was
    // passed.
    const history::ColorLabel to = take_off ? history::ColorLabel::none : label;
    return [to](history::Verdict v) {
        v.label = to;
        return v;
    };
}

}  // namespace verdict_edit

VerdictCommand::Outcome VerdictCommand::apply(const std::vector<PhotoRef>& photos, const VerdictEdit& edit) {
    review::VerdictStep step;
    std::set<std::string> seen;
    for (const PhotoRef& photo : photos) {
        // insert reports false for a path already seen. A second change for it would start from
        // the same before verdict, since nothing is written until the loop ends, and would be
        // counted twice.
        if (!photo || !seen.insert(photo->file_path).second) continue;
        const history::Verdict before = review_.verdict_or_empty(photo->file_path);
        step.push_back({photo->file_path, before, edit(before)});
    }
    const Outcome outcome = write(step);
    // Moved only now, because write still had to read it. The step is recorded even when the
    // journal failed, so verdicts held only on screen can be taken back too.
    undo_.did(std::move(step));
    return outcome;
}

VerdictCommand::Outcome VerdictCommand::undo() { return write(undo_.undo()); }

VerdictCommand::Outcome VerdictCommand::redo() { return write(undo_.redo()); }

VerdictCommand::Outcome VerdictCommand::write(const review::VerdictStep& step) {
    Outcome outcome;
    std::vector<history::VerdictLine> lines;
    // The folder as the decisions name it: absolute and canonical, whatever was typed.
    const std::string folder = history::DecisionBook::folder_key(review_.folder());
    const std::string time = history::verdict_time_now();
    // Written, and not: a file that could not be read when scanned is
    // looked at again now; one still unreadable has no version to give the
    // verdict to, so it stays on screen only.
    std::vector<ScanReview::VerdictSet> written;
    std::vector<ScanReview::VerdictSet> unreadable;
    written.reserve(step.size());
    for (const review::VerdictChange& change : step) {
        // Three stars given to a three-star photo, for example, is neither counted nor journalled.
        if (change.before == change.after) continue;
        ++outcome.changed;
        std::optional<history::FileIdentity> now;
        const history::FileIdentity* file = review_.identity_of(change.file_path);
        // The fresh identity lives in now, declared outside this test, because file points into it
        // until the journal line has copied it.
        if (!file && (now = history::file_identity(change.file_path))) file = &*now;
        if (!file) {
            unreadable.push_back({change.file_path, change.after});
            continue;
        }
        lines.push_back({*file, change.after, folder, time});
        written.push_back({change.file_path, change.after});
    }
    bool saved = true;
    if (!lines.empty()) {
        const base::PathResult journal = history::verdict_journal();
        if (!journal.ok()) {
            saved = false;
            outcome.error = QString::fromStdString(journal.error);
        } else if (const base::Outcome appended = history::append_verdicts(journal.path, lines); !appended.ok) {
            saved = false;
            outcome.error = QString::fromStdString(appended.error);
        }
    }
    if (!unreadable.empty()) {
        const QString name =
            QString::fromStdString(std::filesystem::path(unreadable.front().file_path).filename().string());
        const QString unread =
            unreadable.size() == 1
                ? QStringLiteral("%1 cannot be read.").arg(name)
                : QStringLiteral("%1 and %2 more photos cannot be read.").arg(name).arg(unreadable.size() - 1);
        // A journal error keeps its place in front. With three unreadable files the added text
        // names the first and says "and 2 more photos".
        outcome.error = outcome.error.isEmpty() ? unread : outcome.error + QLatin1Char(' ') + unread;
    }
    // The whole step into the review at once: one repaint, however many rows.
    if (!written.empty()) review_.set_verdicts(written, saved);
    if (!unreadable.empty()) review_.set_verdicts(unreadable, false);
    return outcome;
}

}  // namespace cull::app
