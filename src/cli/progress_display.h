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

namespace cull::cli {

// Share of the whole analysis done when a progress text is sent: its files
// are read, decoded and measured in the reading pass, so that pass carries
// nearly all the time and the scoring pass only the rest. Texts of another
// form give no value (-1).
double analysis_fraction(const std::string& text);

// "0:07", "12:34", "1:02:03".
std::string format_duration(double seconds);

class ProgressDisplay {
public:
    ProgressDisplay(std::ostream& out, bool terminal);
    // Shows one progress text.
    void update(const std::string& text);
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
