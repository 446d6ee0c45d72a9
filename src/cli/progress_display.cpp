/*
 * Turns progress steps into a share of the whole run and draws it as one line that overwrites
 * itself, or prints plain lines when the output is no terminal. Time runs from construction.
 * update leaves the line open, so finish must be called before other text is to start on a fresh
 * line.
 */
#include "cli/progress_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/terminal_text.h"

namespace cull::cli {

namespace {
constexpr double READING_SHARE = 0.98;
constexpr int BAR_WIDTH = 30;
}  // namespace

double analysis_fraction(const analysis::ProgressStep& step) {
    if (step.total == 0 || step.index < 1) return -1;
    // An index past the total is the total.
    const double i = static_cast<double>(std::min(step.index, step.total));
    // A step is announced before its work is done, so only the earlier ones count. Step 51 of 100
    // gives 0.5, which is 0.49 overall while reading and 0.99 while scoring.
    const double within = (i - 1) / static_cast<double>(step.total);
    return step.stage == analysis::ProgressStage::reading
               ? READING_SHARE * within
               : READING_SHARE + (1 - READING_SHARE) * within;
}

std::string format_duration(double seconds) {
    // Rounds before splitting, so 59.6 seconds becomes 1:00 and never 0:60.
    const long total = std::lround(std::max(0.0, seconds));
    const long h = total / 3600, m = (total / 60) % 60, s = total % 60;
    char buf[32];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", m, s);
    return buf;
}

ProgressDisplay::ProgressDisplay(std::ostream& out, bool terminal)
    : out_(out), terminal_(terminal), start_(Clock::now()) {}

double ProgressDisplay::elapsed_seconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void ProgressDisplay::update(const std::string& text, const analysis::ProgressStep& step) {
    // The texts carry file names, which may hold control characters.
    if (!terminal_) {
        out_ << terminal_safe(text) << '\n';
        return;
    }
    // Redrawing more than ~20 times a second only costs time.
    const auto now = Clock::now();
    // An update that comes too soon is dropped, not kept for later; the first one on a new line is
    // drawn at once.
    if (line_open_ && now - last_draw_ < std::chrono::milliseconds(50)) return;
    last_draw_ = now;

    const double fraction = analysis_fraction(step);
    const double elapsed = elapsed_seconds();
    std::string line = "\r";
    if (fraction >= 0) {
        const int filled = static_cast<int>(fraction * BAR_WIDTH);
        line += "[" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') + "] ";
        char pct[8];
        std::snprintf(pct, sizeof pct, "%3d%% ", static_cast<int>(fraction * 100));
        line += pct;
    }
    line += terminal_safe(text) + "  elapsed " + format_duration(elapsed);
    // Assumes a steady pace: 30 seconds at 0.25 leave 90. Very small fractions would give wild
    // estimates.
    if (fraction > 0.01) line += "  remaining " + format_duration(elapsed * (1 - fraction) / fraction);
    // Blank out what is left of a longer earlier line.
    const std::size_t width = line.size() - 1;
    // width leaves out the carriage return, which takes no column.
    if (width < drawn_width_) line += std::string(drawn_width_ - width, ' ');
    drawn_width_ = width;
    out_ << line << std::flush;
    line_open_ = true;
}

void ProgressDisplay::finish() {
    if (line_open_) out_ << '\n' << std::flush;
    line_open_ = false;
}

}  // namespace cull::cli
