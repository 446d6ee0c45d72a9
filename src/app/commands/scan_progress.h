#pragma once
// How far a scan has come and how long it still needs, from one progress
// step of the analysis (the stage, i and n it sends beside each text) and
// the time elapsed since the scan started.
//
// The analysis announces "Reading i/n" when a worker of its pool takes photo
// i, with at most `workers` photos in hand, so when that text arrives at
// least i - workers photos are fully read. The reading pass decodes and
// measures every photo and so carries nearly all of the time; the scoring
// pass only assembles records. The bar follows that split, and the time left
// is the reading pace applied to the work still to do. The pace is measured
// from the first photo known to be read, so that listing the folder and the
// slower first decodes (libraries warming up) do not inflate it.
//
// Plain values; any thread.
#include <optional>

#include "analysis/analyze_folder.h"

namespace cull::app {

// Share of the whole scan that the reading pass carries.
inline constexpr double READING_SHARE = 0.98;

enum class ScanStage { Reading, Scoring };

struct ScanStep {
    ScanStage stage;
    double done;   // the i of "i/n"
    double total;  // the n of "i/n"
};

// The step the analysis sent beside a text, as the estimate counts it.
ScanStep scan_step(const analysis::ProgressStep& step);

struct ScanEstimate {
    double percent;                    // 0..100, the bar's value
    std::optional<double> remaining;   // seconds; none until some work is done
};

// The part of the scan finished when `step` is announced, 0..1. `workers`
// is the analysis pool's width (at least 1).
double scan_fraction_done(const ScanStep& step, int workers);

// The bar and the time left for one scan, fed its steps in order.
class ScanPace {
public:
    // `step` arrived `elapsed` seconds after the scan started.
    ScanEstimate update(const ScanStep& step, double elapsed, int workers);

private:
    struct Mark {
        double elapsed;
        double fraction;
    };
    std::optional<Mark> first_done_;  // when work was first known done
};

}  // namespace cull::app
