// Settled stretches: what the folder analysis hands out while it runs must
// add up, stretch after stretch, to exactly the list it returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyze_folder.h"
#include "analysis/facts_cache.h"
#include "analysis_scenes.h"
#include "support/fixtures.h"

namespace cull::analysis {
namespace {

namespace fs = std::filesystem;

using scenes::Recorder;

// Every field as the report prints it, so that two records compare whole.
std::vector<std::string> fields(const PhotoResult& r) {
    return {r.file_path, r.file_name, r.extension, std::to_string(r.width),
            std::to_string(r.height), r.sharpness.text(), r.exposure_score.text(),
            r.contrast_score.text(), r.noise_score.text(), r.overall_score.text(), r.confidence,
            r.group_id, r.category, r.recommendation, r.why_selected, r.reason};
}

std::vector<std::vector<std::string>> rows(const std::vector<PhotoResult>& list) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : list) out.push_back(fields(r));
    return out;
}

// Collects the stretches and checks what comes with each as it arrives.
struct Stretches {
    std::vector<PhotoResult> joined;
    std::size_t total = 0;  // as the last stretch said
    std::vector<std::string> faults;
    std::vector<std::string>* log = nullptr;  // "settled {ready}" goes here too
    std::vector<std::string> waits;           // files named as holding the rest back

    SettledCallback callback() {
        return [this](const SettledStretch& s) {
            if (s.records.empty() && !s.waiting_on.empty()) {
                // Only which file holds the rest back, and only before its record.
                waits.push_back(s.waiting_on.filename().string());
                for (const auto& r : joined)
                    if (r.file_path == s.waiting_on.string()) faults.push_back("waiting on a settled file");
                if (s.ready != joined.size()) faults.push_back("a wait moved ready");
                return;
            }
            if (s.records.empty()) faults.push_back("empty stretch");
            joined.insert(joined.end(), s.records.begin(), s.records.end());
            if (s.ready != joined.size())
                faults.push_back("ready " + std::to_string(s.ready) + " after " +
                                 std::to_string(joined.size()) + " records");
            if (s.ready > s.total) faults.push_back("ready beyond total");
            if (total != 0 && s.total != total) faults.push_back("total changed");
            total = s.total;
            if (log) log->push_back("settled " + std::to_string(s.ready));
        };
    }
};

template <class T>
std::vector<T> joined(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 64 x 64 frame of 8 x 8 cells whose first `bright` cells, in reading
// order, are bright: its hash has exactly those bits set, so frames with
// `bright` counts k apart differ by k bits.
input::RgbImage cell_frame(int bright) {
    return test::make_rgb(64, 64, [bright](int x, int y) {
        const std::uint8_t v = (y / 8) * 8 + x / 8 < bright ? 200 : 40;
        return std::array<std::uint8_t, 3>{v, v, v};
    });
}

FrameHash cell_hash(int bright) { return bright == 0 ? 0 : ~FrameHash{0} << (64 - bright); }

struct FileSpec {
    enum Kind { frame, undecodable, cached } kind;
    std::string path;  // below the scanned folder
    int bright = 0;    // cells of the frame, or of the hash the cache claims
};

// The files of one case, and a cache that answers for the `cached` ones.
// A cached file holds another picture on disk, so that only the cache can
// put it in its run.
void write_case(const fs::path& root, const std::vector<FileSpec>& files, scenes::FactsByName& cache) {
    int k = 0;
    for (const FileSpec& f : files) {
        ++k;
        switch (f.kind) {
            case FileSpec::frame: test::write_image(root / f.path, cell_frame(f.bright)); break;
            case FileSpec::undecodable: test::write_bytes(root / f.path, "\x89PNG cut off"); break;
            case FileSpec::cached: {
                test::write_image(root / f.path, cell_frame(64 - f.bright));
                PhotoFacts facts;
                facts.size = {64, 64};
                facts.decoded = true;
                facts.hash = cell_hash(f.bright);
                // Scores differ from frame to frame, so ranks mean something.
                facts.measurements = {40.0 * k, 118, 50.0 + k, 0, 0, 4096, 2.5};
                cache.facts[fs::path(f.path).filename().string()] = facts;
                break;
            }
        }
    }
}

TEST(SettledStretches, JoinIntoTheReturnedListOnGroupingTables) {
    using K = FileSpec;
    auto alike = [](int n, int bright, const std::string& prefix = "f") {
        std::vector<FileSpec> out;
        for (int i = 1; i <= n; ++i)
            out.push_back({K::frame, prefix + (i < 10 ? "0" : "") + std::to_string(i) + ".png", bright});
        return out;
    };
    const std::vector<std::string> ten(10, "G001");
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::vector<std::string> groups;  // expected ids in list order
    };
    const Case cases[] = {
        {"a full run closes before a stranger", joined(alike(10, 20), {{K::frame, "z.png", 50}}),
         joined(ten, {""})},
        {"eleven alike: the eleventh stands alone", alike(11, 20), joined(ten, {""})},
        {"a full run then a run of two", alike(12, 20), joined(ten, {"G002", "G002"})},
        {"drift: each like the one before, not like the first",
         {{K::frame, "d1.png", 10}, {K::frame, "d2.png", 17}, {K::frame, "d3.png", 24},
          {K::frame, "d4.png", 31}, {K::frame, "d5.png", 38}, {K::frame, "e.png", 60}},
         {"G001", "G001", "G001", "G001", "G001", ""}},
        {"undecodable files separate",
         {{K::frame, "a1.png", 20}, {K::undecodable, "a2.png"}, {K::frame, "a3.png", 20},
          {K::frame, "a4.png", 20}, {K::undecodable, "a5.png"}, {K::undecodable, "a6.png"},
          {K::frame, "a7.png", 20}},
         {"", "", "G001", "G001", "", "", ""}},
        {"runs go on across folders",
         {{K::frame, "day1/a.png", 20}, {K::frame, "day1/b.png", 40}, {K::frame, "day2/a.png", 40},
          {K::frame, "day2/b.png", 60}, {K::frame, "day3/a.png", 60}},
         {"", "G001", "G001", "G002", "G002"}},
        {"cached facts join runs of decoded ones",
         {{K::cached, "c1.png", 20}, {K::frame, "c2.png", 20}, {K::cached, "c3.png", 25},
          {K::cached, "c4.png", 50}, {K::frame, "c5.png", 5}, {K::cached, "c6.png", 5}},
         {"G001", "G001", "G001", "", "G002", "G002"}},
        {"everything from the cache", {{K::cached, "x1.png", 30}, {K::cached, "x2.png", 30}},
         {"G001", "G001"}},
        {"one photo", {{K::frame, "only.png", 30}}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        scenes::FactsByName cache;
        write_case(dir.path(), c.files, cache);
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(jobs);
            Stretches got;
            AnalyzeOptions options;
            options.jobs = jobs;
            options.cache = &cache;
            options.settled = got.callback();
            const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, options);
            EXPECT_EQ(got.faults, std::vector<std::string>{});
            EXPECT_EQ(rows(got.joined), rows(results));
            EXPECT_EQ(got.total, c.files.size());
            std::vector<std::string> groups;
            for (const auto& r : results) groups.push_back(r.group_id);
            EXPECT_EQ(groups, c.groups);
        }
    }
}

// Pairs: a companion's record is its RAW's, so it settles with it, also
// when it comes first in the list (x.jpg before x.nef). A RAW without a
// preview decides its pair only once read: its companion is final only then,
// as a companion or, when it shows another picture (m.jpg), as a photo.
TEST(SettledStretches, CompanionsSettleWithTheirRaws) {
    for (bool with_preview : {true, false}) {
        SCOPED_TRACE(with_preview ? "RAWs with a preview" : "RAWs without a preview");
        test::TempDir dir;
        for (unsigned k = 1; k <= 3; ++k) {
            const input::RgbImage frame = scenes::scene_frame(2, 1.0, k);
            test::write_dng_of(dir / ("IMG_" + std::to_string(k) + ".dng"), frame, with_preview);
            test::write_image(dir / ("IMG_" + std::to_string(k) + ".jpg"), frame, "[Q=92]");
        }
        const input::RgbImage other = scenes::scene_frame(8);
        test::write_image(dir / "x.jpg", other, "[Q=92]");
        test::write_dng_of(dir / "x.nef", other, with_preview);
        test::write_image(dir / "m.jpg", scenes::scene_frame(5), "[Q=92]");
        test::write_dng_of(dir / "m.nef", scenes::scene_frame(11), with_preview);
        scenes::write_scene(dir / "z.jpg", 5);
        for (int jobs : {1, 2}) {
            SCOPED_TRACE(jobs);
            Stretches got;
            AnalyzeOptions options;
            options.jobs = jobs;
            options.settled = got.callback();
            const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, options);
            ASSERT_EQ(results.size(), 11u);
            std::map<std::string, std::string> why;
            for (const auto& r : results) why[r.file_name] = r.why_selected;
            EXPECT_EQ(why["x.jpg"], "Companion of x.nef");
            EXPECT_EQ(why["IMG_1.jpg"], "Companion of IMG_1.dng");
            EXPECT_FALSE(why["m.jpg"].starts_with("Companion")) << why["m.jpg"];
            EXPECT_EQ(got.faults, std::vector<std::string>{});
            EXPECT_EQ(rows(got.joined), rows(results));
            EXPECT_EQ(got.total, 11u);  // files, companions among them
        }
    }
}

// Real photographs: a series of one building, analysed in place.
TEST(SettledStretches, JoinIntoTheReturnedListOnTheCorpus) {
    const auto corpus = test::corpus_dir();
    if (!corpus || !fs::is_directory(*corpus / "castle")) GTEST_SKIP() << "no shared corpus";
    Stretches got;
    AnalyzeOptions options;
    options.settled = got.callback();
    const auto results = analyze_folder(*corpus / "castle", "Auto Detect", {}, {}, options);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(got.faults, std::vector<std::string>{});
    EXPECT_EQ(rows(got.joined), rows(results));
}

// A file read for longer than the set wait is named once, before its record
// settles; the records still join into the returned list.
TEST(SettledStretches, AFileThatHoldsTheRestBackIsNamedOnce) {
    test::TempDir dir;
    for (int k = 0; k < 4; ++k) scenes::write_scene(dir / ("s" + std::to_string(k) + ".jpg"), 10 + k);
    Stretches got;
    AnalyzeOptions options{1};
    options.held_back_after = std::chrono::milliseconds(0);
    options.settled = got.callback();
    const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, options);
    EXPECT_EQ(got.faults, std::vector<std::string>{});
    EXPECT_EQ(rows(got.joined), rows(results));
    // One worker reads the files in turn; each one the poll finds in work is
    // named, and none twice.
    std::vector<std::string> once = got.waits;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(std::adjacent_find(once.begin(), once.end()), once.end());
}

// With one worker the order is fixed: the photo before a stranger is final
// as soon as the stranger is read, long before the reading pass ends, and
// the texts are those of an analysis without the callback.
TEST(SettledStretches, ArriveWhileTheReadingPassRuns) {
    test::TempDir dir;
    const int bright[] = {10, 40, 40, 60};
    for (int k = 0; k < 4; ++k)
        test::write_image(dir / ("f" + std::to_string(k + 1) + ".png"), cell_frame(bright[k]));
    Recorder plain;
    analyze_folder(dir.path(), "Auto Detect", plain.progress(), plain.cancel(), {1});

    Recorder rec;
    Stretches got;
    got.log = &rec.log;
    AnalyzeOptions options{1};
    options.settled = got.callback();
    const auto results = analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel(), options);
    const std::vector<std::string> texts = rec.texts();
    auto at = [&](const std::string& e) { return std::find(texts.begin(), texts.end(), e) - texts.begin(); };
    EXPECT_LT(at("Reading 2/4: f2.png"), at("settled 1"));
    EXPECT_LT(at("settled 1"), at("Reading 3/4: f3.png"));
    // The rest closes with the last photo; all of it before the scoring texts.
    EXPECT_LT(at("settled 4"), at("Scoring 1/4: f1.png"));
    EXPECT_EQ(texts.back(), "Scoring 4/4: f4.png");
    std::vector<std::string> without_stretches;
    for (const auto& e : rec.log)
        if (!e.starts_with("settled")) without_stretches.push_back(e);
    // The polls too: a stretch never adds or drops one.
    std::vector<std::string> plain_log;
    for (const auto& e : plain.log)
        if (plain_log.empty() || e != "poll" || plain_log.back() != "poll") plain_log.push_back(e);
    std::vector<std::string> squeezed;
    for (const auto& e : without_stretches)
        if (squeezed.empty() || e != "poll" || squeezed.back() != "poll") squeezed.push_back(e);
    EXPECT_EQ(squeezed, plain_log);
    EXPECT_EQ(rows(got.joined), rows(results));
}

// A stop ends the stretches: nothing arrives once the cancel callback said
// so, what came before is the start of the full list, and the analysis
// returns nothing, as it always has.
TEST(SettledStretches, NothingAfterAStop) {
    test::TempDir dir;
    // Each frame 20 cells from the one before: eight photos in no group.
    for (int k = 0; k < 8; ++k)
        test::write_image(dir / ("f" + std::to_string(k + 1) + ".png"), cell_frame(10 + 20 * (k % 3)));
    const auto full = analyze_folder(dir.path(), "Auto Detect", {}, {}, {1});
    ASSERT_EQ(full.size(), 8u);
    for (const char* stop_after : {"Reading 6/8: f6.png", "Scoring 2/8: f2.png"}) {
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(std::string(stop_after) + " jobs " + std::to_string(jobs));
            Recorder rec;
            rec.stop_after = stop_after;
            Stretches got;
            got.log = &rec.log;
            AnalyzeOptions options{jobs};
            options.settled = got.callback();
            const auto results =
                analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel(), options);
            EXPECT_TRUE(results.empty());
            EXPECT_EQ(got.faults, std::vector<std::string>{});
            const auto stop = std::find(rec.log.begin(), rec.log.end(), stop_after);
            ASSERT_NE(stop, rec.log.end());
            for (auto it = stop; it != rec.log.end(); ++it) EXPECT_FALSE(it->starts_with("settled")) << *it;
            ASSERT_LE(got.joined.size(), full.size());
            EXPECT_EQ(rows(got.joined),
                      rows(std::vector<PhotoResult>(full.begin(), full.begin() + got.joined.size())));
            if (jobs == 1) {
                EXPECT_GE(got.joined.size(), 4u);  // the stop came mid-way
            }
        }
    }
}

}  // namespace
}  // namespace cull::analysis
