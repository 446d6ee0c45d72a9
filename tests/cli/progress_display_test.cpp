// The progress display of the scanning verbs: the share of the analysis
// done, and the lines it draws, taken from the step that comes with each
// text rather than from the text.
#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cull::cli {
namespace {

using analysis::ProgressStage;
using analysis::ProgressStep;

TEST(AnalysisFraction, Table) {
    struct Case {
        ProgressStep step;
        double expected;
    };
    const Case cases[] = {
        {{ProgressStage::reading, 1, 40}, 0.0},                   // the first photo only just taken
        {{ProgressStage::reading, 11, 40}, 0.98 * 10 / 40},
        {{ProgressStage::reading, 40, 40}, 0.98 * 39 / 40},
        {{ProgressStage::scoring, 1, 40}, 0.98},                  // every photo is read
        {{ProgressStage::scoring, 40, 40}, 0.98 + 0.02 * 39 / 40},
        {{ProgressStage::reading, 50, 40}, 0.98 * 39 / 40},       // past the total counts as the last
        {{ProgressStage::reading, 0, 40}, -1},                     // no photo
        {{ProgressStage::scoring, 3, 0}, -1},                      // no total
    };
    for (const Case& c : cases)
        EXPECT_NEAR(analysis_fraction(c.step), c.expected, 1e-12)
            << static_cast<int>(c.step.stage) << " " << c.step.index << "/" << c.step.total;
}

TEST(ProgressDisplay, PlainLinesAreTheTextsEscaped) {
    std::ostringstream out;
    ProgressDisplay display(out, false);
    display.update("Reading 1/2: a.jpg", {ProgressStage::reading, 1, 2});
    display.update("Scoring 2/2: b\x1b[2J.jpg", {ProgressStage::scoring, 2, 2});
    display.finish();
    EXPECT_EQ(out.str(), "Reading 1/2: a.jpg\nScoring 2/2: b\\e[2J.jpg\n");
}

// On a terminal the bar and the time left follow the step: a text whose
// numbers say something else, or none, does not move them.
TEST(ProgressDisplay, TerminalBarFollowsTheStep) {
    struct Case {
        std::string text;
        ProgressStep step;
        std::string line_start;
    };
    const Case cases[] = {
        {"Preparing", {ProgressStage::reading, 11, 40},
         "\r[#######.......................]  24% Preparing  elapsed 0:00  remaining 0:00"},
        {"Reading 1/4: a.jpg", {ProgressStage::scoring, 4, 4},
         "\r[#############################.]  99% Reading 1/4: a.jpg  elapsed 0:00  remaining 0:00"},
        // No photo yet: no bar and no time left.
        {"Scoring 3/4: a.jpg", {ProgressStage::reading, 0, 4}, "\rScoring 3/4: a.jpg  elapsed 0:00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream out;
        ProgressDisplay display(out, true);
        display.update(c.text, c.step);
        display.finish();
        EXPECT_EQ(out.str().substr(0, c.line_start.size()), c.line_start);
    }
}

}  // namespace
}  // namespace cull::cli
