#pragma once
// Undo and redo of the reviewer's verdicts. One step is one key press: the
// verdicts it changed (several when several rows were selected), each with
// its value before and after. Undoing sets the "before" values again (which
// the caller writes to the journal like any change); a new step clears what
// could be redone.
//
// Plain C++; one owner thread.
#include <string>
#include <vector>

#include "history/verdict.h"

namespace cull::review {

struct VerdictChange {
    std::string file_path;
    history::Verdict before;
    history::Verdict after;
};
using VerdictStep = std::vector<VerdictChange>;

class VerdictUndo {
public:
    // A step just applied; steps that change nothing are not kept.
    void did(VerdictStep step);
    // The step to apply backwards (its changes with before and after swapped),
    // or an empty step when there is nothing to undo.
    VerdictStep undo();
    // The step to apply again, or an empty step.
    VerdictStep redo();
    bool can_undo() const { return !done_.empty(); }
    bool can_redo() const { return !undone_.empty(); }
    void clear();

private:
    std::vector<VerdictStep> done_;
    std::vector<VerdictStep> undone_;
};

}  // namespace cull::review
