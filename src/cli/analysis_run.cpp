/*
 * Runs a folder analysis for a command-line verb and turns the outcome into records, or into a
 * message and an exit status. SIGINT only sets a flag, which the analysis polls through a
 * callback. Afterwards analyze() reads the same flag, together with the results, to tell a
 * cancelled run from a finished one.
 */
#include "cli/analysis_run.h"

#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>

#include "cli/terminal_text.h"

namespace cull::cli {
namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void on_interrupt(int) { g_interrupted.store(true); }

// Redraw one line only when the errors go to a terminal.
bool is_terminal(const std::ostream& err) {
    // The address is compared because descriptor 2 says nothing about another stream, such as a
    // string stream, which counts as no terminal.
    return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
}

}  // namespace

AnalysisRun::InterruptHandler::InterruptHandler() {
    // Cleared before the handler goes in: an interrupt from an earlier run is forgotten, but one
    // arriving just after installation is kept.
    g_interrupted.store(false);
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    // A second Ctrl-C finds the default action back and ends the process.
    sa.sa_flags = SA_RESETHAND;
    installed_ = sigaction(SIGINT, &sa, &previous_) == 0;
}

AnalysisRun::InterruptHandler::~InterruptHandler() {
    // After a failed installation previous_ was never filled in, so it must not be put back.
    if (installed_) sigaction(SIGINT, &previous_, nullptr);
}

AnalysisRun::AnalysisRun(std::string_view verb, std::ostream& err, bool use_cache)
    : verb_(verb), err_(err), display_(err, is_terminal(err)), cache_(use_cache) {}

std::optional<std::vector<analysis::PhotoResult>> AnalysisRun::analyze(
    const std::filesystem::path& folder, const std::string& profile,
    analysis::AnalyzeOptions options) {
    options.cache = cache_.get();
    // Keeps a second analyze() on this object from reporting the first one's counts.
    last_settled_ = {};
    if (options.settled) {
        options.settled = [this, to_verb = std::move(options.settled)](
                              const analysis::SettledStretch& stretch) {
            // The verb goes first, so the counts advance only once it has returned; if it throws,
            // they still describe the stretch before.
            to_verb(stretch);
            last_settled_ = {{}, stretch.ready, stretch.total};
        };
    }
    std::vector<analysis::PhotoResult> results;
    try {
        results = analysis::analyze_folder(
            folder, profile,
            [&](const std::string& text, const analysis::ProgressStep& step) {
                display_.update(text, step);
            },
            [] { return g_interrupted.load(); }, options);
    } catch (const std::exception& e) {
        display_.finish();
        err_ << "brevant-cull " << verb_ << ": analysis failed: " << terminal_safe(e.what())
             << "\n";
        status_ = 1;
        return std::nullopt;
    }
    display_.finish();
    cache_.report(verb_, err_);
    // Both conditions are needed. With the flag set and 40 records returned, the run stands and
    // status is 0; with no flag and no records, the empty list is a normal result.
    if (g_interrupted.load() && results.empty()) {
        err_ << "brevant-cull " << verb_ << ": cancelled; ";
        // Also 0 when the verb passed no settled callback, since nothing then updates the counts.
        if (last_settled_.ready == 0)
            err_ << "nothing was written\n";
        else
            err_ << last_settled_.ready << " of " << last_settled_.total
                 << " photos were written before the stop\n";
        status_ = INTERRUPTED;
        return std::nullopt;
    }
    status_ = 0;
    return results;
}

}  // namespace cull::cli
