#include "app/commands/scan_progress.h"

#include <algorithm>
#include <cmath>

namespace cull::app {

ScanStep scan_step(const analysis::ProgressStep& step) {
    return {step.stage == analysis::ProgressStage::reading ? ScanStage::Reading : ScanStage::Scoring,
            static_cast<double>(step.index), static_cast<double>(step.total)};
}

double scan_fraction_done(const ScanStep& step, int workers) {
    if (!(step.total > 0) || !(step.done >= 0)) return 0.0;
    const double n = step.total;
    const double i = std::min(step.done, n);
    if (step.stage == ScanStage::Reading) {
        // The photos still in the pool's hands are not counted: the text only
        // proves that a slot came free.
        const double read = std::max(0.0, i - std::max(1, workers));
        return READING_SHARE * read / n;
    }
    // Scoring starts once every photo is read; photo i is about to be scored.
    return READING_SHARE + (1.0 - READING_SHARE) * std::max(0.0, i - 1) / n;
}

ScanEstimate ScanPace::update(const ScanStep& step, double elapsed, int workers) {
    const double done = scan_fraction_done(step, workers);
    ScanEstimate out{std::clamp(done * 100.0, 0.0, 100.0), std::nullopt};
    elapsed = std::max(0.0, elapsed);
    if (!(done > 0)) return out;
    if (!first_done_) first_done_ = Mark{elapsed, done};
    const Mark& from = *first_done_;
    if (done > from.fraction && elapsed > from.elapsed) {
        const double per_unit = (elapsed - from.elapsed) / (done - from.fraction);
        out.remaining = std::max(0.0, (1.0 - done) * per_unit);
    } else {
        // No second point yet: the pace of the whole scan so far.
        out.remaining = std::max(0.0, elapsed / done - elapsed);
    }
    return out;
}

}  // namespace cull::app
