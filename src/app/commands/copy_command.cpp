// Copy command: the confirmation on the GUI thread, the export of the last
// scan's photos on a worker (copy_work.*), the progress bar animated until
// the worker's report arrives.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/commands/copy_texts.h"
#include "app/commands/copy_work.h"
#include "app/window/preferences.h"
#include "app/window/tamsel_app.h"
#include "export/copy_recommended.h"
#include "history/decision_book.h"
#include "input/discovery.h"

namespace cull::app {
namespace {

QString path_text(std::filesystem::path path) {
    return QString::fromStdString(path.make_preferred().string());
}

constexpr int ANIMATION_STEP_MS = 12;

}  // namespace


void TamselApp::copy_files() {
    // A running or cancelled scan's rows are reviewable, but not a shoot to copy.
    if (results.empty() || !scan_review.complete()) {
        dialogs.error(QStringLiteral("No results"), QStringLiteral("Scan a folder first."));
        return;
    }
    // The output folder is read from the folder field at this moment; the
    // photos are those of the last scan, wherever the field points now.
    const QString field = folder->text().trimmed();
    const std::filesystem::path output =
        std::filesystem::path(field.toStdString()) / std::string(input::OUTPUT_FOLDER_NAME);
    QString question = copy_question_text(path_text(output), files_in_folder(output));
    if (!scan_review.folder().empty() &&
        history::DecisionBook::folder_key(field.toStdString()) !=
            history::DecisionBook::folder_key(scan_review.folder()))
        question = copy_elsewhere_text(field, path_text(scan_review.folder())) + question;
    // What the folder already holds is said before anything is written.
    std::vector<DialogOption> options{{embed_xmp_option_text(), preferences::embed_xmp()},
                                      {sort_by_verdict_option_text(), preferences::sort_by_verdict()}};
    const bool yes = dialogs.ask_yes_no_with_options(QStringLiteral("Copy files?"), question, options);
    if (!yes) return;
    const bool embed_xmp = options[0].checked;
    const bool by_verdict = options[1].checked;
    preferences::set_embed_xmp(embed_xmp);
    preferences::set_sort_by_verdict(by_verdict);

    start_copy_animation();
    status->setText(QStringLiteral("Copying files and creating report..."));
    // Copies carry what the window shows: the reviewer's picks of this scan.
    const std::string failed = CopyCommand(post_box).start(
        scan_review, output, embed_xmp ? exporting::XmpMode::embed : exporting::XmpMode::sidecar, by_verdict,
        [this](const CopyReport& report) { copy_done(report); });
    if (!failed.empty()) {
        // No worker, so no report: end the animation here.
        stop_copy_animation(false);
        dialogs.error(QStringLiteral("Copy failed"), QString::fromStdString(failed));
    }
}

void TamselApp::copy_done(const CopyReport& report) {
    // The bar and the status line tell the outcome before the box waits for
    // its answer: full after a copy, empty after a failure.
    if (report.copied) status->setText(report.status);
    stop_copy_animation(report.copied);
    if (report.copied && !report.details.isEmpty())
        dialogs.info_with_details(report.title, report.text, report.details);
    else if (report.copied)
        dialogs.info(report.title, report.text);
    else
        dialogs.error(report.title, report.text);
}

void TamselApp::start_copy_animation() {
    ++copies_running;
    if (!copy_animation) {
        copy_animation = new QTimer(gui_context());
        QObject::connect(copy_animation, &QTimer::timeout, gui_context(), [this] {
            double next = progress_value() + 1.0;
            if (next >= 100.0) next -= 100.0;
            set_progress(next);
        });
    }
    if (!copy_animation->isActive()) copy_animation->start(ANIMATION_STEP_MS);
}

void TamselApp::stop_copy_animation(bool copied) {
    if (copies_running > 0) --copies_running;
    // Another export still running keeps the bar moving.
    if (copies_running > 0) return;
    if (copy_animation) copy_animation->stop();
    // The bar ends on the outcome, not wherever the animation stood.
    set_progress(copied ? 100 : 0);
}

}  // namespace cull::app
