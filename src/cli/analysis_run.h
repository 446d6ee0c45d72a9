#pragma once
// The folder analysis as the scanning verbs (`analyze`, `export`) run it:
// the measurement cache, the progress display on standard error, Ctrl-C,
// and what is said when the analysis fails or is stopped. One place, so the
// verbs cannot drift apart.
//
// Ctrl-C (SIGINT) asks the analysis to stop at its next check (well inside
// half a second); a second Ctrl-C ends the process at once. The handler is
// in place from construction until destruction, so a verb decides how much
// of its later work a Ctrl-C leaves to finish: `analyze` keeps the run until
// it has written its report, `export` ends it before copying, where Ctrl-C
// again ends the process (the copies are put in place whole or not at all).
//
// One run at a time in the process (the interrupt flag is process-wide);
// used from one thread.
#include <signal.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/photo_result.h"
#include "cli/progress_display.h"
#include "cli/scan_cache.h"

namespace cull::cli {

// The exit status of a run stopped by Ctrl-C, as shells report SIGINT.
inline constexpr int INTERRUPTED = 130;

class AnalysisRun {
public:
    // `verb` names the verb in the lines written to `err`; the cache is
    // opened when `use_cache` is true. Installs the Ctrl-C handler.
    AnalysisRun(std::string_view verb, std::ostream& err, bool use_cache);
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // Analyses `folder` with `options` (its cache is this run's). Returns the
    // records, or no value after saying why on `err` ("analysis failed: …",
    // or after Ctrl-C "cancelled; nothing was written", or, when the verb's
    // settled callback had already written records out, "cancelled; 12 of
    // 40 photos were written before the stop"); status() then holds the
    // verb's exit status. The cache's warning, if any, follows the progress.
    // An interrupt that comes after the last check leaves the complete
    // records standing.
    std::optional<std::vector<analysis::PhotoResult>> analyze(const std::filesystem::path& folder,
                                                              const std::string& profile,
                                                              analysis::AnalyzeOptions options);

    // 1 after a failure, INTERRUPTED after Ctrl-C, otherwise 0.
    int status() const { return status_; }
    // Photos whose facts came from the cache.
    std::size_t cached() const { return cache_.hits(); }
    // Since construction.
    double elapsed_seconds() const { return display_.elapsed_seconds(); }

private:
    // Ctrl-C sets the process's interrupt flag while this lives; the
    // handler it replaced comes back afterwards.
    class InterruptHandler {
    public:
        InterruptHandler();
        ~InterruptHandler();
        InterruptHandler(const InterruptHandler&) = delete;
        InterruptHandler& operator=(const InterruptHandler&) = delete;

    private:
        struct sigaction previous_ {};
        bool installed_ = false;
    };

    // First in, last out: Ctrl-C is caught for the whole of the run.
    InterruptHandler interrupt_;
    std::string verb_;
    std::ostream& err_;
    ProgressDisplay display_;
    ScanCache cache_;
    int status_ = 0;
    analysis::SettledStretch last_settled_;  // of the current analysis; records not kept
};

}  // namespace cull::cli
