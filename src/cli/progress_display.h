#pragma once
// Progress of a long command on standard error: on a terminal one line that
// is redrawn (a bar, the stage, elapsed and remaining time); otherwise each
// progress text as a plain line, so logs stay readable.
//
// Used from one thread. Never throws on output errors (the stream keeps its
// own state). Control characters in the texts (from file names) are shown
// escaped, never sent to the terminal.
#include <chrono>
#include <ostream>
#include <string>

#include "analysis/analyze_folder.h"

namespace cull::cli {

// Share of the whole analysis done when a step is announced: its files are
// read, decoded and measured in the reading pass, so that pass carries
// nearly all the time and the scoring pass only the rest. A step without a
// photo (an index of 0 or no total) gives no value (-1).
double analysis_fraction(const analysis::ProgressStep& step);

// "0:07", "12:34", "1:02:03".
std::string format_duration(double seconds);

class ProgressDisplay {
public:
    ProgressDisplay(std::ostream& out, bool terminal);
    // Shows one progress text; the bar and the time left follow `step`.
    void update(const std::string& text, const analysis::ProgressStep& step);
    // Ends the redrawn line, if any.
    void finish();
    double elapsed_seconds() const;

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& out_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point last_draw_{};
    std::size_t drawn_width_ = 0;
    bool line_open_ = false;
};

}  // namespace cull::cli
