/*
 * Builds a step of before/after verdicts and passes it through one writer. A new edit makes its
 * step from the review's current verdicts, while undo and redo get theirs from the stack; all of
 * them end in write, which tries the journal before it touches the review.
 */
#include "app/commands/verdict_command.h"

#include <set>
#include <string>

#include "history/verdict_journal.h"

namespace cull::app {

namespace verdict_edit {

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

VerdictEdit label(history::ColorLabel label) {
    return [label](history::Verdict v) {
        // Compared photo by photo: one that already carries the label asked for ends at none, one
        // with another label takes the new one. On a mixed selection the same call can therefore
        // set some photos and clear others.
        v.label = v.label == label ? history::ColorLabel::none : label;
        return v;
    };
}

}  // namespace verdict_edit

VerdictCommand::Outcome VerdictCommand::apply(const std::vector<PhotoRef>& photos, const VerdictEdit& edit) {
    review::VerdictStep step;
    std::set<std::string> seen;
    for (const PhotoRef& photo : photos) {
        // insert reports false for a path already seen, so the step holds one before/after pair
        // per file.
        if (!photo || !seen.insert(photo->file_path).second) continue;
        const history::Verdict before = review_.verdict_or_empty(photo->file_path);
        step.push_back({photo->file_path, before, edit(before)});
    }
    const Outcome outcome = write(step);
    // Comes after write because the step is moved from here.
    undo_.did(std::move(step));
    return outcome;
}

VerdictCommand::Outcome VerdictCommand::undo() { return write(undo_.undo()); }

VerdictCommand::Outcome VerdictCommand::redo() { return write(undo_.redo()); }

VerdictCommand::Outcome VerdictCommand::write(const review::VerdictStep& step) {
    Outcome outcome;
    std::vector<history::VerdictLine> lines;
    const std::string folder = review_.folder().string();
    // Taken once, so all lines of a step carry the same time.
    const std::string time = history::verdict_time_now();
    for (const review::VerdictChange& change : step) {
        if (change.before == change.after) continue;
        // A file that could not be read when scanned has no identity to
        // restore by; its verdict lives for this scan only.
        if (const history::FileIdentity* file = review_.identity_of(change.file_path))
            lines.push_back({*file, change.after, folder, time});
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
    // Runs after a failed append too, with saved false, and also covers the photos that had no
    // identity and so no journal line.
    for (const review::VerdictChange& change : step) {
        if (change.before == change.after) continue;
        review_.set_verdict(change.file_path, change.after, saved);
        ++outcome.changed;
    }
    return outcome;
}

}  // namespace cull::app
