#include "app/commands/decide.h"

#include <chrono>

#include "history/learning_store.h"

namespace cull::app {

history::LearningEvent DecideCommand::event(std::string_view action, const analysis::PhotoResult& ai_pick,
                                            const analysis::PhotoResult& user_pick) const {
    // The scan's own folder and profile, not what the widgets say now: a
    // folder typed but not scanned must not take the decision away from the
    // shoot it was made on.
    return history::make_learning_event(std::string(action), ai_pick, user_pick, std::chrono::system_clock::now(),
                                        review_.profile(), review_.folder().string());
}

std::string DecideCommand::append(const history::LearningEvent& event) {
    const base::Outcome outcome = history::append_learning_event(event);
    return outcome ? std::string() : outcome.error;
}

}  // namespace cull::app
