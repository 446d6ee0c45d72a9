#pragma once
// The decide command: a review decision made into its learning record (with
// the folder and profile the results on show were scanned with) and appended
// to the learning history. The window then tells the scan review and shows
// the confirmation.
//
// Thread: the GUI thread; the append is one small write, done synchronously.
#include <string>
#include <string_view>

#include "analysis/photo_result.h"
#include "app/window/review_names.h"
#include "history/learning_event.h"

namespace cull::app {

class DecideCommand {
public:
    explicit DecideCommand(const ScanReview& review) : review_(review) {}

    // The record of `action` about the group's AI pick and the reviewer's
    // pick, stamped now.
    history::LearningEvent event(std::string_view action, const analysis::PhotoResult& ai_pick,
                                 const analysis::PhotoResult& user_pick) const;

    // Appends `event` to the history; the reason when it could not be
    // written (then nothing was recorded), empty otherwise.
    static std::string append(const history::LearningEvent& event);

private:
    const ScanReview& review_;
};

}  // namespace cull::app
