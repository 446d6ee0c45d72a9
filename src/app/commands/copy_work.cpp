/*
 * Runs one export on a worker and turns its outcome into a CopyReport. start gathers the scan's
 * records, picks and verdicts into values the worker owns; work exports them, condenses the
 * outcome with summary_of, builds the texts and posts the callback to the box. Success and failure
 * both end in that same post, so the caller has one place to finish up.
 */
#include "app/commands/copy_work.h"

#include <exception>
#include <utility>

#include "app/commands/copy_texts.h"

namespace cull::app {

namespace {

QString path_text(std::filesystem::path path) {
    return QString::fromStdString(path.make_preferred().string());
}

// Paths become strings here, so the text functions need no export types. A renamed copy keeps its
// whole path, which the box later shortens to the file name.
CopySummary summary_of(const exporting::ExportOutcome& outcome) {
    CopySummary summary;
    summary.copied = outcome.copied;
    summary.already_there = outcome.already_there;
    summary.missing = outcome.missing;
    for (const exporting::RenamedCopy& renamed : outcome.renamed)
        summary.renamed.emplace_back(renamed.source, renamed.copy.string());
    for (const exporting::SkippedSidecar& skipped : outcome.sidecars_not_written)
        summary.sidecars_not_written.push_back(skipped.sidecar.string());
    summary.moved = outcome.moved;
    summary.sidecars_written = outcome.sidecars_written;
    summary.sidecars_updated = outcome.sidecars_updated;
    summary.packets_embedded = outcome.packets_embedded;
    summary.packets_updated = outcome.packets_updated;
    for (const exporting::NotUpToDate& entry : outcome.not_up_to_date)
        summary.not_up_to_date.emplace_back(entry.file.string(), entry.reason);
    summary.manifest_problem = outcome.manifest_problem;
    return summary;
}

}  // namespace

// Everything is read from the review before the worker starts, and the lambda holds its own values
// and a share of the box. The CopyCommand may therefore be a temporary that is gone while the
// export runs. The lambda is mutable so that it can move its captures on into work.
std::string CopyCommand::start(const ScanReview& review, std::filesystem::path output, exporting::XmpMode xmp,
                               bool by_verdict, Done done) const {
    exporting::ExportOptions options;
    options.xmp = xmp;
    options.reviewer_picks = review.reviewer_picks();
    options.verdicts = review.verdict_map();
    options.by_verdict = by_verdict;
    return start_worker([snapshot = review.results(), output = std::move(output), options = std::move(options),
                         box = box_, done = std::move(done)]() mutable {
        work(std::move(snapshot), std::move(output), std::move(options), std::move(box), std::move(done));
    });
}

// Its one post always comes, whatever happened before: it ends the animation.
void CopyCommand::work(std::vector<PhotoRef> snapshot, std::filesystem::path output,
                       exporting::ExportOptions options, std::shared_ptr<PostBox> box, Done done) {
    CopyReport report;
    // Building the texts is inside the try as well, so a failure there also becomes a report
    // instead of skipping the post.
    try {
        std::vector<analysis::PhotoResult> records;
        records.reserve(snapshot.size());
        // Empty references are passed over; the rest are copied, since the export takes records by
        // value in one list.
        for (const PhotoRef& photo : snapshot)
            if (photo) records.push_back(*photo);
        const exporting::ExportOutcome outcome = exporting::export_photos(records, output, options);
        const CopySummary summary = summary_of(outcome);
        report = {true, QStringLiteral("Done"), copy_done_text(summary, path_text(outcome.report)),
                  copy_done_status(summary, path_text(output)), copy_done_details(summary)};
    } catch (const std::exception& error) {
        report = {false, QStringLiteral("Copy failed"), QString::fromStdString(error.what()), {}};
    } catch (...) {
        report = {false, QStringLiteral("Copy failed"), QStringLiteral("Unknown error"), {}};
    }
    box->post([done = std::move(done), report = std::move(report)] { done(report); });
}

}  // namespace cull::app
