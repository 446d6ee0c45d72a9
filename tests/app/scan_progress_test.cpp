// The scan's progress bar and time-left estimate, replayed over a recorded scan.
#include "app/commands/scan_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace cull::app {
namespace {

struct Recorded {
    double seconds;
    std::string text;
};

// A real scan: 40 copies of one 4032 x 3024 phone JPEG, two pool workers,
// each text stamped when the command-line tool printed it. Identical files
// make the true time left knowable from the pace; the first decodes are
// slower (the libraries warm up), as in every scan.
std::vector<Recorded> recorded_scan(double& end_seconds) {
    static const double times[] = {
        // Reading 1/40 .. 40/40
        0.218, 0.218, 1.816, 1.880, 2.552, 2.715, 3.072, 3.192, 3.524, 3.774,
        4.009, 4.518, 4.690, 5.445, 5.483, 5.824, 5.916, 6.260, 6.664, 6.664,
        7.110, 7.198, 8.204, 8.302, 8.669, 8.803, 9.072, 9.412, 9.920, 10.068,
        10.316, 10.602, 11.268, 11.406, 12.103, 12.597, 13.480, 13.630, 13.969, 14.057,
        // Scoring 1/40 .. 40/40
        14.520, 14.520, 14.520, 14.520, 14.520, 14.520, 14.521, 14.521, 14.521, 14.521,
        14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521,
        14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521, 14.521,
        14.521, 14.521, 14.522, 14.522, 14.522, 14.522, 14.522, 14.522, 14.522, 14.522,
    };
    end_seconds = 14.550;
    std::vector<Recorded> out;
    for (int k = 0; k < 80; ++k) {
        const int i = k % 40 + 1;
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.jpg", i);
        out.push_back({times[k], std::string(k < 40 ? "Reading " : "Scoring ") + std::to_string(i) +
                                     "/40: " + name});
    }
    return out;
}

ScanStep parse(const std::string& text) {
    static const std::regex form(R"((Reading|Scoring)\s+(\d+)/(\d+))");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, form)) << text;
    return {m[1] == "Reading" ? ScanStage::Reading : ScanStage::Scoring, std::stod(m[2]), std::stod(m[3])};
}

TEST(ScanPace, RecordedScanBarFollowsTheWorkAndTheTimeLeftHolds) {
    double end = 0;
    const std::vector<Recorded> scan = recorded_scan(end);
    ScanPace pace;
    double last_percent = 0;
    for (const Recorded& r : scan) {
        const ScanStep step = parse(r.text);
        const ScanEstimate e = pace.update(step, r.seconds, 2);
        EXPECT_GE(e.percent, last_percent) << r.text;
        last_percent = e.percent;
        if (step.stage == ScanStage::Reading) {
            // Photos i-1 and i are in the workers' hands: i-2 are read.
            EXPECT_NEAR(e.percent, 98.0 * std::max(0.0, step.done - 2) / 40, 1e-9) << r.text;
        }
        if (r.seconds < 0.2 * end) continue;
        // Within 30 % of the truth, or within the one second that the status
        // line shows, once a fifth of the scan has passed.
        const double truth = end - r.seconds;
        ASSERT_TRUE(e.remaining.has_value()) << r.text;
        EXPECT_LE(std::abs(*e.remaining - truth), std::max(0.3 * truth, 1.0))
            << r.text << " at " << r.seconds << " s: estimate " << *e.remaining << " s, truth " << truth << " s";
    }
    EXPECT_GT(last_percent, 99.0);
}

TEST(ScanPace, FractionDoneEdges) {
    struct Case {
        ScanStage stage;
        double done, total;
        int workers;
        double expected;
    };
    const Case cases[] = {
        {ScanStage::Reading, 1, 40, 1, 0.0},               // photo 1 only just taken
        {ScanStage::Reading, 10, 40, 1, 0.98 * 9 / 40},     // one worker: i-1 read
        {ScanStage::Reading, 10, 40, 4, 0.98 * 6 / 40},     // four in hand
        {ScanStage::Reading, 3, 40, 8, 0.0},                // wider pool than progress
        {ScanStage::Reading, 10, 40, 0, 0.98 * 9 / 40},     // no width counts as one
        {ScanStage::Reading, 50, 40, 1, 0.98 * 39 / 40},    // a count past the total
        {ScanStage::Scoring, 1, 40, 4, 0.98},               // reading is complete
        {ScanStage::Scoring, 40, 40, 4, 0.98 + 0.02 * 39 / 40},
        {ScanStage::Reading, 0, 0, 1, 0.0},
        {ScanStage::Scoring, 3, 0, 1, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(scan_fraction_done({c.stage, c.done, c.total}, c.workers), c.expected, 1e-12)
            << c.done << "/" << c.total << " workers " << c.workers;
}

TEST(ScanPace, StepOfTheAnalysis) {
    struct Case {
        analysis::ProgressStep step;
        ScanStage stage;
        double done, total;
    };
    const Case cases[] = {
        {{analysis::ProgressStage::reading, 3, 40}, ScanStage::Reading, 3, 40},
        {{analysis::ProgressStage::scoring, 40, 40}, ScanStage::Scoring, 40, 40},
        {{analysis::ProgressStage::scoring, 1, 1}, ScanStage::Scoring, 1, 1},
    };
    for (const Case& c : cases) {
        const ScanStep s = scan_step(c.step);
        EXPECT_EQ(s.stage, c.stage) << c.done;
        EXPECT_EQ(s.done, c.done);
        EXPECT_EQ(s.total, c.total);
    }
}

TEST(ScanPace, NoEstimateBeforeAnyPhotoIsRead) {
    ScanPace pace;
    EXPECT_FALSE(pace.update(ScanStep{ScanStage::Reading, 2, 10}, 5.0, 2).remaining);
    // The first photo known read: the whole scan's pace so far.
    const ScanEstimate first = pace.update(ScanStep{ScanStage::Reading, 3, 10}, 8.0, 2);
    ASSERT_TRUE(first.remaining);
    EXPECT_NEAR(*first.remaining, 8.0 / 0.098 - 8.0, 1e-9);
    // From then on the pace since that photo: 2 s for one more photo.
    const ScanEstimate next = pace.update(ScanStep{ScanStage::Reading, 4, 10}, 10.0, 2);
    ASSERT_TRUE(next.remaining);
    EXPECT_NEAR(*next.remaining, (1.0 - 0.196) / 0.098 * 2.0, 1e-9);
}

}  // namespace
}  // namespace cull::app
