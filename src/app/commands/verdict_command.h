#pragma once
// The reviewer's verdict keys at work: a change of verdict on one or more
// photos is written to the verdict journal (one append for the lot), then
// into the scan review, which tells the window what to repaint; each step
// goes on the undo stack. A journal that cannot be written keeps the new
// verdicts on screen, marked unsaved, and says why.
//
// GUI thread only (the journal append is one small write).
#include <QString>
#include <functional>
#include <vector>

#include "app/window/review_names.h"
#include "history/verdict.h"
#include "review/verdict_undo.h"

namespace cull::app {

// What a verdict key does to a verdict.
using VerdictEdit = std::function<history::Verdict(history::Verdict)>;

namespace verdict_edit {
VerdictEdit flag(history::Flag flag);
VerdictEdit stars(int stars);
// A colour set, or (`take_off`) the colour taken off. A colour key decides
// once for all the photos it acts on: when every one has that colour already
// it comes off (as editors do), otherwise every one gets it.
VerdictEdit label(history::ColorLabel label, bool take_off);
}  // namespace verdict_edit

class VerdictCommand {
public:
    struct Outcome {
        int changed = 0;    // photos whose verdict changed
        QString error;      // why the journal was not written; empty when it was
    };

    VerdictCommand(ScanReview& review, review::VerdictUndo& undo) : review_(review), undo_(undo) {}

    // `edit` applied to each photo (duplicates and photos of no scan ignored).
    Outcome apply(const std::vector<PhotoRef>& photos, const VerdictEdit& edit);
    // Ctrl+Z / Ctrl+Shift+Z: the last step backwards, or again.
    Outcome undo();
    Outcome redo();

private:
    // Journal first, then the review: the review shows what was kept.
    Outcome write(const review::VerdictStep& step);

    ScanReview& review_;
    review::VerdictUndo& undo_;
};

}  // namespace cull::app
