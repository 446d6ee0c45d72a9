/*
 * Keeps two stacks of steps, newest last, and moves a step between them on undo and redo. Steps
 * are stored in their forward form on both, so only undo() has to reverse one.
 */
#include "review/verdict_undo.h"

#include <algorithm>
#include <utility>

namespace cull::review {

namespace {

// Undo lists the changes in reverse so that a path changed twice in one step
// ends at its first "before".
VerdictStep reversed(const VerdictStep& step) {
    VerdictStep back;
    back.reserve(step.size());
    // For one path changed a to b, then b to c, this gives c to b, then b to a.
    for (auto it = step.rbegin(); it != step.rend(); ++it)
        back.push_back(VerdictChange{it->file_path, it->after, it->before});
    return back;
}

}  // namespace

void VerdictUndo::did(VerdictStep step) {
    step.erase(std::remove_if(step.begin(), step.end(),
                              [](const VerdictChange& c) { return c.before == c.after; }),
               step.end());
    // Returning before the clear below means a key press that changed nothing leaves redo
    // available.
    if (step.empty()) return;
    done_.push_back(std::move(step));
    undone_.clear();
}

VerdictStep VerdictUndo::undo() {
    if (done_.empty()) return {};
    VerdictStep step = std::move(done_.back());
    done_.pop_back();
    VerdictStep back = reversed(step);
    undone_.push_back(std::move(step));
    return back;
}

VerdictStep VerdictUndo::redo() {
    if (undone_.empty()) return {};
    VerdictStep step = std::move(undone_.back());
    undone_.pop_back();
    VerdictStep again = step;
    done_.push_back(std::move(step));
    return again;
}

void VerdictUndo::clear() {
    done_.clear();
    undone_.clear();
}

}  // namespace cull::review
