// Review decisions and the learning line. Each decision is appended to the
// learning history synchronously on the GUI thread; only a record that was
// written changes anything on screen.
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/window/preferences.h"
#include "app/panel/review_text.h"
#include "app/window/tamsel_app.h"
#include "base/data_dir.h"
#include "history/learning_event.h"
#include "history/learning_store.h"
#include "base/open_folder.h"

namespace cull::app {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

const QString TICK = QStringLiteral("\u2713");

// Appends the record; on failure shows the save error and returns false.
bool record_decision(Dialogs& dialogs, const history::LearningEvent& event) {
    const base::Outcome outcome = history::append_learning_event(event);
    if (outcome) return true;
    dialogs.error(QStringLiteral("Learning Save Failed"),
                  QStringLiteral("Could not save learning record:\n\n") + qs(outcome.error));
    return false;
}


// The confirmation box, unless the user asked not to see it again; the
// feedback and status lines confirm the decision either way.
void show_learning_recorded(Dialogs& dialogs, const QString& text) {
    if (preferences::hide_learning_box()) return;
    if (dialogs.info_with_opt_out(QStringLiteral("Learning Recorded"), text,
                                  QStringLiteral("Don't show this again")))
        preferences::set_hide_learning_box(true);
}

}  // namespace

history::LearningEvent TamselApp::learning_event(const std::string& action,
                                                 const analysis::PhotoResult& ai_pick,
                                                 const analysis::PhotoResult& user_pick) const {
    // The scan's own folder and profile, not what the widgets say now: a
    // folder typed but not scanned must not take the decision away from the
    // shoot it was made on.
    return history::make_learning_event(action, ai_pick, user_pick,
                                        std::chrono::system_clock::now(), scan_review.profile(),
                                        scan_review.folder().string());
}

void TamselApp::refresh_learning_status() {
    const history::StatsResult result = history::learning_stats();
    learning_counts = result.stats;
    show_learning_counts(result.error);
}

void TamselApp::count_decision(const history::LearningEvent& event) {
    // Known counts grow by the record just written; unknown ones are read.
    if (!learning_counts) return refresh_learning_status();
    ++learning_counts->total;
    if (event.action == history::ACTION_ACCEPT_AI_PICK) ++learning_counts->accepted;
    else if (event.action == history::ACTION_CHOOSE_THIS_INSTEAD) ++learning_counts->changed;
    show_learning_counts({});
}

QString TamselApp::learning_total_text() const {
    return learning_counts ? QString::number(learning_counts->total) : QStringLiteral("unavailable");
}

void TamselApp::show_learning_counts(const std::string& error) {
    if (learning_counts) {
        learning_status->setText(qs(learning_line(learning_counts->total, learning_counts->accepted,
                                                  learning_counts->changed)));
    } else {
        // Saying 0 would claim an empty history; say that it could not be read.
        learning_status->setText(QStringLiteral("Learning: history could not be read (") +
                                 qs(error) + QStringLiteral(")"));
    }
}

void TamselApp::accept_ai_pick() {
    const PhotoRef pick = ai_pick_for_group ? ai_pick_for_group : current_photo;
    if (!pick) {
        dialogs.info(QStringLiteral("No selection"), QStringLiteral("Select a group or photo first."));
        return;
    }
    const history::LearningEvent event =
        learning_event(std::string(history::ACTION_ACCEPT_AI_PICK), *pick, *pick);
    if (!record_decision(dialogs, event)) return;

    const QString name = qs(pick->file_name);
    count_decision(event);
    feedback_status->setText(TICK + QStringLiteral(" Recorded: accepted ") + name);
    status->setText(QStringLiteral("Learning recorded: accepted AI pick ") + name);
    mark_current_group_reviewed();
    remember_decision(event);
    // The box's profile line is the drop-down's text at this moment.
    show_learning_recorded(dialogs,
                 QStringLiteral("Accepted AI Pick recorded.\n\nProfile: ") + profile->currentText() +
                     QStringLiteral("\nGroup: ") + qs(group_or_none(pick->group_id)) +
                     QStringLiteral("\nAI Pick: ") + name +
                     QStringLiteral("\n\nTotal decisions: ") + learning_total_text());
    after_decision();
}

void TamselApp::use_this_instead(const PhotoRef& chosen_in) {
    const PhotoRef chosen = chosen_in ? chosen_in : current_photo;
    if (!chosen) {
        dialogs.info(QStringLiteral("No selection"),
                     QStringLiteral("Select a photo in the grid first, then click Use Selected Instead."));
        return;
    }
    const PhotoRef ai_pick = ai_pick_for_group ? ai_pick_for_group : chosen;
    const history::LearningEvent event =
        learning_event(std::string(history::ACTION_CHOOSE_THIS_INSTEAD), *ai_pick, *chosen);
    if (!record_decision(dialogs, event)) return;

    const QString chosen_name = qs(chosen->file_name);
    const QString ai_name = qs(ai_pick->file_name);
    count_decision(event);
    feedback_status->setText(TICK + QStringLiteral(" Recorded: preferred ") + chosen_name);
    status->setText(QStringLiteral("Learning recorded: preferred ") + chosen_name +
                    QStringLiteral(" over ") + ai_name);
    mark_current_group_reviewed();
    remember_decision(event);
    // The box's profile line is the drop-down's text at this moment.
    show_learning_recorded(dialogs,
                 QStringLiteral("Preference recorded.\n\nProfile: ") + profile->currentText() +
                     QStringLiteral("\nGroup: ") + qs(group_or_none(chosen->group_id)) +
                     QStringLiteral("\nAI Pick: ") + ai_name + QStringLiteral("\nYour Pick: ") +
                     chosen_name + QStringLiteral("\n\nTotal decisions: ") + learning_total_text());
    after_decision();
}

void TamselApp::open_learning_location() {
    const base::PathResult dir = base::app_data_dir();
    base::StartedOpener started =
        dir.ok() ? base::start_open_folder(dir.path)
                 : base::StartedOpener{base::Outcome::failure(dir.error), {}};
    if (!started.outcome) {
        dialogs.error(QStringLiteral("Could not open folder"),
                      qs(base::open_folder_failure_text(dir.path, started.outcome.error)));
        return;
    }
    if (!started.reap) return;
    // The opener may take its time (or be the file manager itself): it is
    // waited for on a thread of its own, never on this one.
    // With no thread to spare, the child is left to be reaped at exit.
    start_worker(std::move(started.reap));
}

}  // namespace cull::app
