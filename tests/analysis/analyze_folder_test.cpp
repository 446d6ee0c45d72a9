/*
 * Runs analyze_folder on generated photos in temporary folders and checks the records it returns
 * together with the order of its callbacks. Most tests write their scenes, run the analysis with
 * one or more job counts, and compare the Recorder's log or the results with fixed expectations.
 * Two small FactsCache classes stand in for a real cache: one supplies facts so that photos skip
 * measuring, the other observes the threads that store them. The remaining tests cover damaged
 * files, cancelling, exceptions from callbacks, and equal results for different job counts.
 */
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/facts_cache.h"
#include "analysis/vocabulary.h"
#include "analysis_scenes.h"
#include "input/display_decode.h"
#include "support/fixtures.h"

namespace cull::analysis {
namespace {

namespace fs = std::filesystem;

using scenes::Recorder;
using scenes::write_scene;

TEST(AnalyzeFolder, EmptyFolderSendsNothing) {
    test::TempDir dir;
    // A file that is no photo must count for nothing: the log stays free even of polls, so the
    // cancel callback is not asked when there is nothing to analyze.
    test::write_bytes(dir / "notes.txt", "not a photo");
    Recorder rec;
    EXPECT_TRUE(analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel()).empty());
    EXPECT_TRUE(rec.log.empty());
}

TEST(AnalyzeFolder, UndecodablePhotoBetweenTwoSimilarFrames) {
    test::TempDir dir;
    write_scene(dir / "a.jpg", 1);
    test::write_bytes(dir / "b.nef", "this is no raw file");
    write_scene(dir / "c.jpg", 1);

    // The log must be the same for one job and for three, so texts have to come in file order
    // whatever order the workers finish in.
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        Recorder rec;
        const auto results =
            analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel(), {jobs});
        // Each text is preceded by a poll, and all reading comes before any scoring. The exact
        // comparison works because Recorder logs a run of polls once, however many were made while
        // waiting for a worker.
        const std::vector<std::string> expected_log = {
            "poll", "Reading 1/3: a.jpg", "poll", "Reading 2/3: b.nef", "poll", "Reading 3/3: c.jpg",
            "poll", "Scoring 1/3: a.jpg", "poll", "Scoring 2/3: b.nef", "poll", "Scoring 3/3: c.jpg",
        };
        EXPECT_EQ(rec.log, expected_log);  // no poll after the last scoring step
        EXPECT_EQ(rec.mismatched, std::vector<std::string>{});

        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0].file_name, "a.jpg");
        EXPECT_EQ(results[0].file_path, (dir / "a.jpg").string());
        EXPECT_EQ(results[2].file_name, "c.jpg");
        const PhotoResult& b = results[1];
        EXPECT_EQ(b.file_name, "b.nef");
        EXPECT_EQ(b.extension, ".nef");
        EXPECT_EQ(b.category, "Review");
        EXPECT_EQ(b.recommendation, "Review manually");
        EXPECT_EQ(b.why_selected, "Preview could not be decoded. Manual review required.");
        EXPECT_EQ(b.reason, "RAW support requires LibRaw or this file could not be decoded");
        EXPECT_EQ(b.confidence, "Very Low");
        // No size can be read from this file, so the width is 0; a JPEG cut off after its header
        // keeps its real size, as the next test shows.
        EXPECT_EQ(b.width, 0);
        for (const Score* s : {&b.sharpness, &b.exposure_score, &b.contrast_score, &b.noise_score,
                               &b.overall_score})
            EXPECT_EQ(s->text(), "0");
        // Identical frames, but the undecodable photo separates them.
        for (const auto& r : results) EXPECT_EQ(r.group_id, "") << r.file_name;
        EXPECT_EQ(results[0].width, 240);
        EXPECT_EQ(results[0].height, 160);
        EXPECT_TRUE(results[0].overall_score.is_measured());
        EXPECT_FALSE(results[0].category.empty());
        EXPECT_FALSE(results[0].confidence.empty());
    }
}

// The window shows what a photo cut short still holds; the analysis keeps
// it undecodable, with the same record on every run.
TEST(AnalyzeFolder, PhotoCutShortStaysUndecodable) {
    test::TempDir dir;
    write_scene(dir / "whole.jpg", 2);
    std::string bytes;
    {
        std::ifstream in(dir / "whole.jpg", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeping 60 percent of the bytes leaves the header and the first part of the pixels. The
    // whole file is then removed, so the cut one is the only photo in the folder.
    test::write_bytes(dir / "cut.jpg", bytes.substr(0, bytes.size() * 6 / 10));
    fs::remove(dir / "whole.jpg");
    // Checks the premise of the test: the display decoder does return a picture for these bytes.
    // Without that, the analysis calling the photo undecodable would not show that the two paths
    // differ.
    ASSERT_TRUE(input::read_display_image(dir / "cut.jpg", 650).has_value()) << "the window shows part of it";
    for (int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, {jobs});
        ASSERT_EQ(results.size(), 1u);
        const PhotoResult& r = results[0];
        EXPECT_EQ(r.category, "Review");
        EXPECT_EQ(r.why_selected, "Preview could not be decoded. Manual review required.");
        EXPECT_EQ(r.reason, "RAW support requires LibRaw or this file could not be decoded");
        EXPECT_EQ(r.overall_score.text(), "0");
        EXPECT_EQ(r.width, 240);  // the header is whole
        EXPECT_EQ(r.height, 160);
    }
}

TEST(AnalyzeFolder, WithoutCallbacksRunsToTheEnd) {
    test::TempDir dir;
    // The upper-case suffix must still be recognized as a photo; the record gives the extension in
    // lower case but keeps the file name as it is on disk.
    write_scene(dir / "one.JPG", 2);
    const auto results = analyze_folder(dir.path(), "Landscape");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].extension, ".jpg");
    EXPECT_EQ(results[0].file_name, "one.JPG");
}

// The parameter is the job count, so each cancel case runs both with a single worker and with
// several.
class AnalyzeFolderCancel : public ::testing::TestWithParam<int> {};

TEST_P(AnalyzeFolderCancel, StopsAtTheNextPollOfEitherPass) {
    test::TempDir dir;
    // The names also pin the listing order: f3.png is expected third and f10.png last, so numbers
    // in names are compared by value. Plain text order would put f10.png right after f1.png.
    for (int i = 1; i <= 10; ++i) write_scene(dir / ("f" + std::to_string(i) + ".png"), i);
    const int jobs = GetParam();

    struct Case { std::string stop_after; std::string last_text; std::size_t count; };
    // `count` is the number of texts sent before the run ends. Stopping at the third scoring step
    // gives 10 reading texts plus 3 scoring texts, 13 in all; a full run gives 20.
    const Case cases[] = {
        {"<before start>", "", 0},
        {"Reading 3/10: f3.png", "Reading 3/10: f3.png", 3},
        {"Scoring 3/10: f3.png", "Scoring 3/10: f3.png", 13},
        // A stop once the last file has begun is too late: the result stands.
        {"Scoring 10/10: f10.png", "Scoring 10/10: f10.png", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop_after);
        Recorder rec;
        rec.stop_after = c.stop_after;
        // No text has been sent before the first poll, so stop_after cannot trigger this case; the
        // flag is set by hand and the first poll already answers true.
        rec.stopping = c.stop_after == "<before start>";
        const auto results =
            analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel(), {jobs});
        const auto texts = rec.texts();
        EXPECT_EQ(rec.mismatched, std::vector<std::string>{});
        ASSERT_EQ(texts.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(texts.back(), c.last_text);
        }
        // A count above 10 means scoring had begun, so the tenth text must be the last reading
        // step: the passes do not overlap.
        if (c.count > 10) {
            EXPECT_EQ(texts[9], "Reading 10/10: f10.png");
        }
        if (c.count == 20) {
            EXPECT_EQ(results.size(), 10u);
        } else {
            // A cancelled run returns no partial results, and its log ends with the poll that was
            // answered true, so no further photo was announced after it.
            EXPECT_TRUE(results.empty());
            EXPECT_EQ(rec.log.back(), "poll");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, AnalyzeFolderCancel, ::testing::Values(1, 4));

TEST(AnalyzeFolder, CallbackExceptionReachesTheCaller) {
    test::TempDir dir;
    for (int i = 1; i <= 6; ++i) write_scene(dir / ("f" + std::to_string(i) + ".png"), i);
    // Throws at the fourth announcement, when three photos have already been announced and may
    // still be in work on the four workers. The exception must come out of analyze_folder with its
    // type kept.
    auto throwing = [](const std::string& text, const ProgressStep&) {
        if (text.rfind("Reading 4/", 0) == 0) throw std::runtime_error("display went away");
    };
    EXPECT_THROW(analyze_folder(dir.path(), "Auto Detect", throwing, {}, {4}), std::runtime_error);
}

// Answers from memory for the photos named in `known`, with made-up facts;
// keeps nothing.
class KnownFacts : public FactsCache {
public:
    explicit KnownFacts(std::set<std::string> known) : known_(std::move(known)) {}
    std::optional<PhotoFacts> find(const std::string& key, const FileIdentity&,
                                   const std::string&) override {
        // Only the file name part of the key is compared, so the test can list names without
        // knowing the temporary folder. Any other photo gets no answer and has to be measured.
        if (!known_.contains(fs::path(key).filename().string())) return std::nullopt;
        return PhotoFacts{{240, 160}, false, 0, {}};
    }
    // Dropping what is stored keeps the set of known photos fixed for the whole run.
    void store(const std::string&, const FileIdentity&, const std::string&,
               const PhotoFacts&) override {}
    void flush() override {}

private:
    std::set<std::string> known_;
};

// A photo whose facts come from the cache takes no time, but it is
// announced like any other, with its step.
TEST(AnalyzeFolder, CachedPhotosAreAnnouncedWithTheirSteps) {
    test::TempDir dir;
    // The first letter picks the scene, a to 1, b to 2 and c to 3, so the pictures differ.
    for (const char* name : {"a.png", "b.png", "c.png"}) write_scene(dir / name, name[0] - 'a' + 1);
    const std::vector<std::string> expected_log = {
        "poll", "Reading 1/3: a.png", "poll", "Reading 2/3: b.png", "poll", "Reading 3/3: c.png",
        "poll", "Scoring 1/3: a.png", "poll", "Scoring 2/3: b.png", "poll", "Scoring 3/3: c.png",
    };
    // The cases cover a folder that is wholly cached, a cached photo between measured ones, and a
    // measured photo between cached ones. Their sizes 3, 1 and 2 differ, so the trace tells them
    // apart.
    const std::set<std::string> cases[] = {{"a.png", "b.png", "c.png"}, {"b.png"}, {"a.png", "c.png"}};
    for (const auto& known : cases) {
        SCOPED_TRACE(known.size());
        KnownFacts cache(known);
        Recorder rec;
        AnalyzeOptions options;
        options.jobs = 2;
        options.cache = &cache;
        const auto results = analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel(), options);
        // The same log is expected in all cases: a cache hit may neither skip a text nor let a
        // photo be announced ahead of an earlier one that is still being measured.
        EXPECT_EQ(rec.log, expected_log);
        EXPECT_EQ(rec.mismatched, std::vector<std::string>{});
        ASSERT_EQ(results.size(), 3u);
        // The made-up facts say "not decoded": only the others were measured.
        for (const auto& r : results)
            EXPECT_EQ(r.overall_score.is_measured(), !known.contains(r.file_name)) << r.file_name;
    }
}

#if defined(__linux__)
// Notes the nice value of the thread that stores facts: a pool worker.
class PriorityProbe : public FactsCache {
public:
    std::optional<PhotoFacts> find(const std::string&, const FileIdentity&,
                                   const std::string&) override {
        // Never finding anything forces each photo to be measured, which is what leads to a
        // store() call on a worker.
        return std::nullopt;
    }
    void store(const std::string&, const FileIdentity&, const std::string&,
               const PhotoFacts&) override {
        // On Linux a nice value belongs to a thread, and passing the thread's own id reads just
        // that one. The process id would give the main thread's value instead.
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        // Two workers may store at the same moment, and inserting into a set from both at once
        // would be a data race. The test reads `seen` without the lock, after analyze_folder has
        // returned.
        const std::lock_guard lock(mutex_);
        seen.insert(nice);
    }
    void flush() override {}
    std::set<int> seen;

private:
    std::mutex mutex_;
};

// A background analysis measures on workers that stepped back; the thread
// that called it, and its results, stay as they are.
TEST(AnalyzeFolder, BackgroundWorkersRunAtALowerPriority) {
    test::TempDir dir;
    for (int i = 1; i <= 4; ++i) write_scene(dir / ("f" + std::to_string(i) + ".png"), i);
    // Facts are only kept for files that have not changed for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Taken before any run, because the tests may themselves have been started with a nice value
    // other than 0.
    const int owner = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    std::vector<std::string> reasons[2];
    for (bool background : {false, true}) {
        SCOPED_TRACE(background);
        PriorityProbe probe;
        AnalyzeOptions options{2};
        options.cache = &probe;
        options.background = background;
        // `background` doubles as the index: false fills reasons[0] and true fills reasons[1],
        // compared after the loop.
        for (const auto& r : analyze_folder(dir.path(), "Auto Detect", {}, {}, options))
            reasons[background].push_back(r.reason);
        // Nice values end at 19 on Linux, hence the cap: an owner at 0 expects workers at 10, an
        // owner at 12 expects 19 rather than 22. Comparing whole sets also fails if nothing was
        // stored or if one worker kept another priority.
        EXPECT_EQ(probe.seen, std::set<int>{background ? std::min(owner + 10, 19) : owner});
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), owner);
    }
    EXPECT_EQ(reasons[0], reasons[1]);
}
#endif

// A small shoot: a burst, a bracket, a corrupt file splitting two similar
// frames, and singles, spread over two folders.
TEST(AnalyzeFolder, GeneratedShootGroupsAndIsTheSameOnAnyJobCount) {
    test::TempDir dir;
    const fs::path day1 = dir / "day1", day2 = dir / "day2";
    // The seeds 1 to 4 change only the noise, so the four frames show the same scene and should
    // form one group.
    for (unsigned k = 1; k <= 4; ++k) write_scene(day1 / ("burst_" + std::to_string(k) + ".jpg"), 3, 1.0, k);
    write_scene(day1 / "single_1.jpg", 7);
    // Both split frames show scene 5 with different noise and would be similar; the corrupt
    // split_2.jpg sorts between them and must keep them apart.
    write_scene(day1 / "split_1.jpg", 5, 1.0, 11);
    test::write_bytes(day1 / "split_2.jpg", "\xFF\xD8\xFF\xE0 truncated");
    write_scene(day1 / "split_3.jpg", 5, 1.0, 12);
    {
        // Header intact, pixels cut off: undecodable, but its size is known.
        write_scene(dir / "whole.jpg", 6);
        std::ifstream in(dir / "whole.jpg", std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        fs::remove(dir / "whole.jpg");
        test::write_bytes(day1 / "zz_cut.jpg", bytes.substr(0, bytes.size() / 3));
    }
    // Only the gain differs within the bracket. At 0.45 the brightest possible pixel falls from
    // 210 to about 94, while at 1.6 bright areas clip at 255.
    write_scene(day2 / "bracket_1.jpg", 9, 0.45);
    write_scene(day2 / "bracket_2.jpg", 9, 1.0);
    write_scene(day2 / "bracket_3.jpg", 9, 1.6);
    write_scene(day2 / "single_2.jpg", 4);

    // The run with one job is the reference for the later comparison. The map holds pointers into
    // this vector, so it must stay unchanged while they are used.
    const auto serial = analyze_folder(dir.path(), "Auto Detect", {}, {}, {1});
    std::map<std::string, const PhotoResult*> by_name;
    for (const auto& r : serial) by_name[r.file_name] = &r;
    // Nine files in day1 (4 burst, 1 single, 3 split, 1 cut) and four in day2 (3 bracket, 1
    // single).
    ASSERT_EQ(serial.size(), 13u);
    // The folder counts before the file name: otherwise bracket_1.jpg from day2 would come first.
    EXPECT_EQ(serial.front().file_name, "burst_1.jpg");
    EXPECT_EQ(serial.back().file_name, "single_2.jpg");

    for (int k = 1; k <= 4; ++k) EXPECT_EQ(by_name["burst_" + std::to_string(k) + ".jpg"]->group_id, "G001");
    EXPECT_EQ(by_name["single_1.jpg"]->group_id, "");
    EXPECT_EQ(by_name["split_1.jpg"]->group_id, "");
    EXPECT_EQ(by_name["split_2.jpg"]->recommendation, "Review manually");
    EXPECT_EQ(by_name["split_3.jpg"]->group_id, "");
    const PhotoResult& cut = *by_name["zz_cut.jpg"];
    EXPECT_EQ(cut.recommendation, "Review manually");
    EXPECT_EQ(cut.width, 240);
    EXPECT_EQ(cut.height, 160);
    EXPECT_EQ(cut.overall_score.text(), "0");
    // The bracket gets the second number although single and split photos lie between it and the
    // burst: photos left without a group use up no number.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(by_name["bracket_" + std::to_string(k) + ".jpg"]->group_id, "G002");
    // Brightness changes the measured detail: a sharpness spread over 12
    // in a group of three makes the bracket a stack under "Auto Detect".
    int best_stack = 0;
    // The comparison adds 0 or 1, so the sum counts the frames marked best, and exactly one is
    // wanted.
    for (int k = 1; k <= 3; ++k)
        best_stack += by_name["bracket_" + std::to_string(k) + ".jpg"]->recommendation == "Best stack frame";
    EXPECT_EQ(best_stack, 1);
    int best_burst = 0;
    for (int k = 1; k <= 4; ++k) {
        const auto& rec = by_name["burst_" + std::to_string(k) + ".jpg"]->recommendation;
        // Either label is accepted, since which one the winner gets depends on its measured score;
        // the test only insists on a single winner.
        best_burst += rec == "Best of burst" || rec == "Best of weak burst";
    }
    EXPECT_EQ(best_burst, 1);

    const auto parallel = analyze_folder(dir.path(), "Auto Detect", {}, {}, {0});
    ASSERT_EQ(parallel.size(), serial.size());
    // Records are compared by position, so a different order fails as well as a different value.
    // The scores are compared for equality, with no tolerance for rounding between runs.
    for (std::size_t i = 0; i < serial.size(); ++i) {
        SCOPED_TRACE(serial[i].file_name);
        EXPECT_EQ(parallel[i].file_path, serial[i].file_path);
        EXPECT_EQ(parallel[i].overall_score, serial[i].overall_score);
        EXPECT_EQ(parallel[i].sharpness, serial[i].sharpness);
        EXPECT_EQ(parallel[i].group_id, serial[i].group_id);
        EXPECT_EQ(parallel[i].recommendation, serial[i].recommendation);
        EXPECT_EQ(parallel[i].reason, serial[i].reason);
    }
}

}  // namespace
}  // namespace cull::analysis
