// Scan command: the folder check and resets on the GUI thread, the analysis
// on a detached worker thread, progress texts parsed into the progress bar.
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/panel/review_text.h"
#include "app/window/preferences.h"
#include "app/table/results_model.h"
#include "app/window/tamsel_app.h"
#include "cache/facts_store.h"
#include "base/data_dir.h"
#include "history/learning_files.h"
#include "history/decision_book.h"

namespace cull::app {

namespace {

double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

QString error_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

AnalyzeFn default_analyzer(std::shared_ptr<const std::atomic<bool>> pairs) {
    return [pairs](const std::filesystem::path& dir, const std::string& profile_label,
                   const analysis::ProgressCallback& progress, const analysis::CancelCallback& cancel,
                   const SettledFn& settled) {
        // Opened per scan on the worker: a store that has given up is retried
        // next time, and no lock is shared with the GUI thread.
        const auto store = cache::FactsStore::open_default();
        analysis::AnalyzeOptions options;
        options.cache = store.get();
        if (pairs) options.pair_raw_jpeg = pairs->load();
        options.settled = settled;
        // The reviewer looks at photos while the scan runs: those come first.
        options.background = true;
        ScanAnalysis out(analysis::analyze_folder(dir, profile_label, progress, cancel, options));
        // Read once the analysis has ended: the cache's trouble is known by then.
        out.cache_warning = store->warning();
        return out;
    };
}

namespace {

// The reviewer's decisions as recorded so far; a history that cannot be read
// restores nothing (the learning line says why).
history::DecisionBook read_decisions(const std::filesystem::path& history_file) {
    if (!history_file.empty()) {
        try {
            return history::DecisionBook::load(history_file);
        } catch (const std::exception&) {
        }
    }
    return history::DecisionBook::from_events({});
}
}  // namespace

static QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A progress text as the analysis sends it, posted with its own copy of the
// text. Static so the worker needs no pointer into a live TamselApp.
static void post_progress(const std::shared_ptr<PostBox>& box, TamselApp* app, const std::string& text) {
    box->post([app, copy = from_utf8(text)] { app->update_scan_progress(copy); });
}

// The same with the step the analysis sent beside the text.
static void post_progress(const std::shared_ptr<PostBox>& box, TamselApp* app, const std::string& text,
                          const analysis::ProgressStep& step) {
    box->post([app, copy = from_utf8(text), step] { app->update_scan_progress(copy, step); });
}

bool TamselApp::scan_cancelled() const { return cancel_scan_requested->load(); }

void TamselApp::update_status_threadsafe(const std::string& text) { post_progress(post_box, this, text); }

void TamselApp::scan_folder() {
    const QString folder_text = folder->text().trimmed();
    // Used as typed: no tilde or variable expansion; relative to the working directory.
    const std::filesystem::path dir(QFile::encodeName(folder_text).toStdString());
    std::error_code ec;
    if (folder_text.isEmpty() || !std::filesystem::exists(dir, ec)) {
        dialogs.error(QStringLiteral("Folder required"), QStringLiteral("Please choose a valid folder first."));
        return;
    }

    cancel_scan_requested->store(false);
    const std::uint64_t generation = scan_generation->load() + 1;
    scan_generation->store(generation);
    scan_ready = 0;
    scan_total = 0;
    scan_waiting_on.clear();
    scan_progress_line.clear();
    focus_at_scan_start = root->focusWidget();
    scan_start_time = wall_clock_seconds();
    scan_pace = ScanPace{};
    scan_review.clear();
    display_images->reset();
    last_shown_group = -1;
    travel_forward = true;
    set_progress(0);
    status->setText(QStringLiteral("Scanning folder... RAW files can take longer than JPGs."));
    feedback_status->setText(QStringLiteral("Scanning... you can cancel if needed"));
    cancel_button->setEnabled(true);
    clear_group_review();
    preview_canvas->clear();
    preview_img = QPixmap();
    preview_name_label->clear();
    close_compare();
    show_preview_facts({});
    group_header_label->setText(QStringLiteral("Scanning..."));
    set_why_text(QStringLiteral("Scanning..."));
    const std::string profile_label = profile->currentText().toStdString();
    // Offered again at the next start-up.
    preferences::set_last_folder(folder_text);
    // Where the decisions are read from is settled here; the worker reads them.
    const base::PathResult history_path = history::learning_jsonl();
    const std::filesystem::path history_file = history_path.ok() ? history_path.path : std::filesystem::path();
    const base::PathResult journal_path = history::verdict_journal();
    const std::filesystem::path verdict_file = journal_path.ok() ? journal_path.path : std::filesystem::path();

    // The worker gets copies of everything it uses and reaches the window only
    // through the post box, so it may outlive the window; it is detached and
    // never waited for.
    const std::string failed = start_worker([box = post_box, cancel = cancel_scan_requested,
                                             analyze = analyzer, dir, profile_label, history_file,
                                             verdict_file, generation,
                                             live = std::shared_ptr<const std::atomic<std::uint64_t>>(
                                                 scan_generation),
                                             this] {
        work(box, cancel, analyze, dir, profile_label, history_file, verdict_file, generation, live, this);
    });
    if (!failed.empty()) {
        dialogs.error(QStringLiteral("Scan failed"), QString::fromStdString(failed));
        cancel_button->setEnabled(false);
    }
}

void TamselApp::work(std::shared_ptr<PostBox> box, std::shared_ptr<std::atomic<bool>> cancel,
                     AnalyzeFn analyze, std::filesystem::path dir, std::string profile_label,
                     std::filesystem::path history_file, std::filesystem::path verdict_file,
                     std::uint64_t generation, std::shared_ptr<const std::atomic<std::uint64_t>> live,
                     TamselApp* app) {
    std::vector<analysis::PhotoResult> found;
    std::exception_ptr failure;
    std::string notice;  // the cache's warning, shown again once the results are in
    // Settled stretches are matched to the decisions and verdicts known at
    // the start; those made meanwhile can only be on stretches already shown.
    std::size_t streamed = 0;
    std::shared_ptr<history::DecisionBook> stream_book;
    std::optional<history::VerdictBook> stream_verdicts;
    std::string stream_journal_error;
    const auto on_settled = [&](const analysis::SettledStretch& stretch) {
        if (stretch.records.empty()) {
            if (!stretch.waiting_on.empty())
                box->post([app, generation, total = stretch.total,
                           name = from_utf8(stretch.waiting_on.filename().string())] {
                    app->show_waiting_on(generation, name, total);
                });
            return;
        }
        if (!stream_book) {
            stream_book = std::make_shared<history::DecisionBook>(read_decisions(history_file));
            if (!verdict_file.empty())
                stream_verdicts = history::VerdictBook::read(verdict_file, &stream_journal_error);
        }
        std::vector<PhotoRef> refs;
        refs.reserve(stretch.records.size());
        for (const auto& r : stretch.records) refs.push_back(std::make_shared<const analysis::PhotoResult>(r));
        ScanReview::Installed piece = ScanReview::prepare(std::move(refs), dir, profile_label, stream_book,
                                                          stream_verdicts ? &*stream_verdicts : nullptr);
        // The window's book takes the decisions made from now on: its own,
        // read apart from the one this worker goes on matching with.
        piece.book = streamed == 0 ? std::make_shared<history::DecisionBook>(read_decisions(history_file))
                                   : nullptr;
        if (streamed == 0 && !stream_journal_error.empty())
            box->post([app, text = from_utf8("Verdicts not restored: " + stream_journal_error)] {
                app->feedback_status->setText(text);
            });
        streamed += stretch.records.size();
        box->post([app, generation, piece = std::move(piece), ready = stretch.ready,
                   total = stretch.total]() mutable {
            app->append_settled(generation, std::move(piece), ready, total);
        });
    };
    try {
        ScanAnalysis analysed = analyze(
            dir, profile_label,
            [&](const std::string& text, const analysis::ProgressStep& step) {
                post_progress(box, app, text, step);
            },
            [&] { return cancel->load(); }, on_settled);
        found = std::move(analysed.results);
        notice = std::move(analysed.cache_warning);
    } catch (...) {
        failure = std::current_exception();
    }
    // On both lines at once, after the last progress text; it moves no bar.
    if (!notice.empty()) {
        box->post([app, text = from_utf8(notice)] {
            app->status->setText(text);
            app->feedback_status->setText(text);
        });
    }

    if (!failure && cancel->load()) {
        box->post([app, generation] { app->keep_cancelled_rows(generation); });
    } else if (!failure && streamed > 0 && streamed == found.size() && live->load() == generation) {
        // Everything is on screen already: the window stays as the stream
        // left it.
        box->post([app, generation, dir] { app->complete_streamed_scan(generation, dir); });
        box->post([app] { app->set_progress(100); });
        if (!notice.empty())
            box->post([app, text = from_utf8(notice)] { app->status->setText(text); });
    } else if (!failure) {
        try {
            std::vector<PhotoRef> refs;
            refs.reserve(found.size());
            for (auto& r : found) refs.push_back(std::make_shared<const analysis::PhotoResult>(std::move(r)));
            // Summaries and the history's decisions are worked out here, so the
            // GUI thread never waits on them.
            auto book = std::make_shared<history::DecisionBook>(read_decisions(history_file));
            std::string journal_error;
            const std::optional<history::VerdictBook> verdicts =
                verdict_file.empty() ? std::nullopt : history::VerdictBook::read(verdict_file, &journal_error);
            ScanReview::Installed scan = ScanReview::prepare(std::move(refs), dir, profile_label, std::move(book),
                                                             verdicts ? &*verdicts : nullptr);
            if (!journal_error.empty())
                box->post([app, text = from_utf8("Verdicts not restored: " + journal_error)] {
                    app->feedback_status->setText(text);
                });
            box->post([app, scan = std::move(scan), dir, generation]() mutable {
                // The last scan to finish wins: stretches of any other are
                // dropped from now on.
                app->scan_generation->store(generation);
                app->scan_review.install(std::move(scan));
                app->populate_main_table();
                app->scan_completed(dir);
            });
            box->post([app] { app->set_progress(100); });
            if (!notice.empty())
                box->post([app, text = from_utf8(notice)] { app->status->setText(text); });
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        box->post([app, message = error_text(failure)] {
            app->clear_results_view();
            app->dialogs.error(QStringLiteral("Scan failed"), message);
        });
    }
    box->post([app] { app->cancel_button->setEnabled(false); });
}

void TamselApp::append_settled(std::uint64_t generation, ScanReview::Installed stretch, std::size_t ready,
                               std::size_t total) {
    if (generation != scan_generation->load() || scan_review.complete()) return;
    // The row at the top of the table, and where it is, so that rows put in
    // above it leave what the reviewer sees where it was.
    const QPersistentModelIndex anchor(tree->indexAt(QPoint(1, 1)));
    const int anchor_top = anchor.isValid() ? tree->visualRect(anchor).top() : 0;
    const bool first_stretch = results.empty();
    if (first_stretch) {
        // The rows of the scan before go as the first of this one arrive.
        tree->selectionModel()->clear();
        if (results_model->layout() == ResultsModel::Layout::Groups)
            results_model->show_groups({});
        else
            results_model->show_photos({});
    }
    scan_review.append(std::move(stretch));
    if (results_model->layout() == ResultsModel::Layout::Groups)
        results_model->append_groups(group_summaries);
    else
        results_model->append_photos(results);
    if (anchor.isValid()) {
        const int moved = tree->visualRect(anchor).top() - anchor_top;
        if (moved != 0) {
            QScrollBar* bar = tree->verticalScrollBar();
            const int row_height = std::max(1, tree->visualRect(anchor).height());
            bar->setValue(bar->value() +
                          (tree->verticalScrollMode() == QAbstractItemView::ScrollPerPixel ? moved
                                                                                           : moved / row_height));
        }
    }
    scan_ready = ready;
    scan_total = total;
    scan_waiting_on.clear();
    update_stat_labels();
    update_group_counter();
    show_scan_status();
    // The first group opens as soon as it exists, unless the reviewer is
    // already looking at something.
    if (!current_group && !current_photo && !group_summaries.empty() &&
        view_mode->currentText() == QLatin1String("Groups") && !tree->selectionModel()->hasSelection())
        select_group_by_index(0);
    // The review starts on the table as soon as there is something to
    // review, as at the end of a scan: a Return meant for the first group
    // must not reach the folder field and start the scan again.
    if (first_stretch) {
        QWidget* now = root->focusWidget();
        if (!now || now == focus_at_scan_start) tree->setFocus(Qt::OtherFocusReason);
    }
}

void TamselApp::complete_streamed_scan(std::uint64_t generation, const std::filesystem::path& dir) {
    if (generation != scan_generation->load()) return;
    scan_review.complete_scan();
    scan_ready = 0;
    scan_total = 0;
    scan_waiting_on.clear();
    refresh_learning_status();
    update_stat_labels();
    update_group_counter();
    // The feedback line as the end of a scan leaves it: the group on show,
    // or the invitation to open one.
    feedback_status->setText(current_group ? from_utf8(reviewing_text(current_group->group, current_group->items.size()))
                                           : QStringLiteral("Select a group to review images."));
    status->setText(QStringLiteral(
        "Scan complete. Click a group, compare the grid, then Accept AI Pick or Use Selected."));
    scan_completed(dir);
}

void TamselApp::keep_cancelled_rows(std::uint64_t generation) {
    if (generation != scan_generation->load()) return;  // a newer scan runs: its window
    if (results.empty()) {
        // The old rows would lead nowhere: the table goes with the results.
        clear_results_view();
        status->setText(QStringLiteral("Scan cancelled."));
        feedback_status->setText(QStringLiteral("Scan cancelled."));
    } else {
        const QString ready = QLocale(QLocale::English).toString(static_cast<qulonglong>(scan_review.photo_count()));
        status->setText(QStringLiteral("Scan cancelled. %1 photos ready to review.").arg(ready));
        feedback_status->setText(QStringLiteral("Scan cancelled."));
        if (!current_photo) show_start_up_review_texts();
    }
    scan_ready = 0;
    scan_total = 0;
    scan_waiting_on.clear();
    set_progress(0);
}

QString TamselApp::ready_text() const {
    if ((scan_ready == 0 && scan_waiting_on.isEmpty()) || scan_review.complete()) return {};
    const QLocale english(QLocale::English);
    QString text = QStringLiteral("Analysing\u2026 %1 of %2 photos ready to review")
                       .arg(english.toString(static_cast<qulonglong>(scan_ready)),
                            english.toString(static_cast<qulonglong>(scan_total)));
    if (!scan_waiting_on.isEmpty()) text += QStringLiteral(", waiting for ") + scan_waiting_on;
    return text;
}

void TamselApp::show_waiting_on(std::uint64_t generation, const QString& name, std::size_t total) {
    if (generation != scan_generation->load() || scan_review.complete()) return;
    scan_waiting_on = name;
    scan_total = total;
    show_scan_status();
}

void TamselApp::show_scan_status() {
    const QString ready = ready_text();
    if (ready.isEmpty()) {
        if (!scan_progress_line.isEmpty()) status->setText(scan_progress_line);
        return;
    }
    status->setText(scan_progress_line.isEmpty() ? ready : ready + QStringLiteral("  |  ") + scan_progress_line);
}

void TamselApp::scan_completed(const std::filesystem::path& dir) {
    // Nothing opened (the "All Photos" view, or no group): the panel must
    // not go on saying "Scanning...", and the counter names no group.
    if (!current_photo) show_start_up_review_texts();
    update_group_counter();
    if (results.empty()) {
        const QString where = QString::fromStdString(dir.string());
        status->setText(QStringLiteral("No photos found in ") + where);
        feedback_status->setText(QStringLiteral("No photos found."));
    }
    // The review starts on the table, unless the user put the focus
    // elsewhere while the scan ran.
    QWidget* now = root->focusWidget();
    if (!now || now == focus_at_scan_start) tree->setFocus(Qt::OtherFocusReason);
}

void TamselApp::on_profile_chosen() {
    const QString scanned_profile = QString::fromStdString(scan_review.profile());
    if (scanned_profile.isEmpty()) return;  // nothing scanned yet: the next scan uses it anyway
    if (profile->currentText() == scanned_profile) {
        status->setText(QStringLiteral("Profile ") + scanned_profile +
                        QStringLiteral(": the results on show were scanned with it."));
        return;
    }
    status->setText(QStringLiteral("Profile ") + profile->currentText() +
                    QStringLiteral(" applies from the next scan: press F5 to scan again with it (the results on show were scanned with ") +
                    scanned_profile + QStringLiteral(")."));
}

void TamselApp::restore_last_folder() {
    const QString last = preferences::last_folder();
    if (last.isEmpty()) return;
    folder->setText(last);
    status->setText(QStringLiteral("Ready to scan: ") + last);
}

void TamselApp::cancel_scan() {
    cancel_scan_requested->store(true);
    status->setText(QStringLiteral("Cancelling scan... finishing current file"));
    feedback_status->setText(QStringLiteral("Cancelling scan..."));
    cancel_button->setEnabled(false);
}

namespace {
// A whole number as text without leading zeros ("007" -> "7").
QString plain_number(const QString& digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == QLatin1Char('0')) ++i;
    return digits.mid(i);
}

// One progress text on both lines, then, when it holds the progress pattern,
// the bar and the times. `step` is what the analysis sent beside the text,
// if anything.
void show_scan_progress(TamselApp& app, const QString& text, const std::optional<analysis::ProgressStep>& step) {
    app.status->setText(text);
    app.feedback_status->setText(text);
    static const QRegularExpression pattern(QStringLiteral("(Reading|Scoring)\\s+([0-9]+)/([0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return;

    const QString stage = m.captured(1);
    const QString done = plain_number(m.captured(2));
    const QString total = plain_number(m.captured(3));
    const ScanStep parsed{stage == QLatin1String("Reading") ? ScanStage::Reading : ScanStage::Scoring,
                          done.toDouble(), total.toDouble()};
    const double elapsed = app.scan_start_time ? wall_clock_seconds() - *app.scan_start_time : 0.0;
    // The bar follows the text; the pace takes the analysis's own numbers
    // when they came with it, and what the text says otherwise.
    const ScanEstimate estimate =
        app.scan_pace.update(step ? scan_step(*step) : parsed, elapsed, app.scan_workers);
    app.set_progress(scan_fraction_done(parsed, app.scan_workers) * 100.0);
    // Until a photo is known to be read there is no pace to go by.
    const QString remaining = estimate.remaining ? TamselApp::format_seconds(*estimate.remaining)
                                                 : QStringLiteral("--:--");
    app.scan_progress_line = QStringLiteral("%1 %2/%3  |  Elapsed %4  |  Remaining ~%5")
                                 .arg(stage, done, total, TamselApp::format_seconds(elapsed), remaining);
    app.show_scan_status();
    app.feedback_status->setText(QStringLiteral("%1: %2/%3").arg(stage, done, total));
}
}  // namespace

void TamselApp::update_scan_progress(const QString& text) { show_scan_progress(*this, text, std::nullopt); }

void TamselApp::update_scan_progress(const QString& text, const analysis::ProgressStep& step) {
    show_scan_progress(*this, text, step);
}

QString TamselApp::format_seconds(double seconds) {
    if (std::isnan(seconds) || std::isinf(seconds)) return QStringLiteral("--:--");
    // Doubles throughout: even an absurdly long duration stays a whole number.
    const double whole = std::floor(std::max(0.0, seconds));
    const double secs = std::fmod(whole, 60.0);
    const double all_mins = std::floor(whole / 60.0);
    const double hrs = std::floor(all_mins / 60.0);
    const double mins = std::fmod(all_mins, 60.0);
    auto two = [](double v) { return QStringLiteral("%1").arg(static_cast<int>(v), 2, 10, QLatin1Char('0')); };
    if (hrs > 0)
        return QString::number(hrs, 'f', 0) + QLatin1Char(':') + two(mins) + QLatin1Char(':') + two(secs);
    return QString::number(mins, 'f', 0) + QLatin1Char(':') + two(secs);
}

}  // namespace cull::app
