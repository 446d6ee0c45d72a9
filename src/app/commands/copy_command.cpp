// Copy command: exports the last scan's photos into the output folder on a
// worker thread, animating the progress bar until the worker's last post.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/commands/copy_texts.h"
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

namespace {

CopySummary summary_of(const exporting::ExportOutcome& outcome) {
    CopySummary summary;
    summary.copied = outcome.copied;
    summary.already_there = outcome.already_there;
    summary.missing = outcome.missing;
    for (const exporting::RenamedCopy& renamed : outcome.renamed)
        summary.renamed.emplace_back(renamed.source, renamed.copy.string());
    for (const exporting::SkippedSidecar& skipped : outcome.sidecars_not_written)
        summary.sidecars_not_written.push_back(skipped.sidecar.string());
    return summary;
}

}  // namespace

// Its last post always ends the animation, whatever happened before.
void TamselApp::work(std::vector<PhotoRef> snapshot, std::filesystem::path output,
                     exporting::ExportOptions options, std::shared_ptr<PostBox> box, TamselApp* app) {
    bool copied = false;
    try {
        std::vector<analysis::PhotoResult> records;
        records.reserve(snapshot.size());
        for (const PhotoRef& photo : snapshot)
            if (photo) records.push_back(*photo);
        const exporting::ExportOutcome outcome = exporting::export_photos(records, output, options);
        const CopySummary summary = summary_of(outcome);
        const QString box_text = copy_done_text(summary, path_text(outcome.report));
        const QString status_text = copy_done_status(summary, path_text(output));
        box->post([app, box_text] { app->dialogs.info(QStringLiteral("Done"), box_text); });
        box->post([app, status_text] { app->status->setText(status_text); });
        copied = true;
    } catch (const std::exception& error) {
        const QString message = QString::fromStdString(error.what());
        box->post([app, message] { app->dialogs.error(QStringLiteral("Copy failed"), message); });
    } catch (...) {
        box->post([app] {
            app->dialogs.error(QStringLiteral("Copy failed"), QStringLiteral("Unknown error"));
        });
    }
    box->post([app, copied] { app->stop_copy_animation(copied); });
}

void TamselApp::copy_files() {
    if (results.empty()) {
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
    bool embed_xmp = preferences::embed_xmp();
    const bool yes = dialogs.ask_yes_no_with_option(QStringLiteral("Copy files?"), question,
                                                    embed_xmp_option_text(), embed_xmp);
    if (!yes) return;
    preferences::set_embed_xmp(embed_xmp);

    // Copies carry what the window shows: the reviewer's picks of this scan.
    exporting::ExportOptions options;
    options.xmp = embed_xmp ? exporting::XmpMode::embed : exporting::XmpMode::sidecar;
    options.reviewer_picks = scan_review.reviewer_picks();

    start_copy_animation();
    status->setText(QStringLiteral("Copying files and creating report..."));
    const std::string failed = start_worker([snapshot = results, output, options = std::move(options),
                                             box = post_box, app = this]() mutable {
        work(std::move(snapshot), std::move(output), std::move(options), std::move(box), app);
    });
    if (!failed.empty()) {
        // No worker, so no last post: end the animation here.
        stop_copy_animation(false);
        dialogs.error(QStringLiteral("Copy failed"), QString::fromStdString(failed));
    }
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
