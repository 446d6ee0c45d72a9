#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/ai_pick.h"
#include "analysis/analyze_folder.h"
#include "analysis/facts_cache.h"
#include "analysis/pairing.h"
#include "analysis/photo_pairs.h"
#include "input/decode.h"
#include "input/discovery.h"
#include "input/display_decode.h"
#include "analysis_scenes.h"
#include "support/fixtures.h"

namespace cull::analysis {
namespace {

namespace fs = std::filesystem;

// A textured scene: `scene` picks the pattern, `seed` adds faint noise (the
// frames of one burst).
input::RgbImage scene_frame(int scene, unsigned seed = 0, int w = 240, int h = 160) {
    // The state lives outside the pixel lambda and moves on with each call, so the noise depends
    // on the seed and on the order in which pixels are asked for.
    std::uint32_t state = 2166136261u ^ seed;
    return test::make_rgb(w, h, [&](int x, int y) {
        const double fx = 0.03 + 0.017 * scene, fy = 0.05 + 0.011 * scene;
        double v = 110 + 60 * std::sin(x * fx + scene) * std::cos(y * fy - scene) +
                   40 * std::sin((x + 2 * y) * 0.013 * (scene + 1));
        state = state * 1664525u + 1013904223u;
        // The top three bits give 0 to 7, so the noise runs from -3 to 4. Before it v lies within
        // 10 to 210, so the clamp guards the cast and does not shape the picture.
        if (seed != 0) v += static_cast<int>(state >> 29) - 3;
        const auto g = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
        return std::array<std::uint8_t, 3>{g, static_cast<std::uint8_t>(g * 0.9),
                                           static_cast<std::uint8_t>(g * 0.8)};
    });
}

// A camera's RAW+JPEG of one frame: the DNG (with its preview, unless told
// otherwise, as some converters write them) and the JPEG.
void write_pair(const fs::path& raw, const fs::path& jpeg, const input::RgbImage& frame,
                bool with_preview = true) {
    test::write_dng_of(raw, frame, with_preview);
    test::write_image(jpeg, frame, "[Q=92]");
}

std::vector<fs::path> as_paths(const std::vector<std::string>& names) {
    std::vector<fs::path> out;
    for (const auto& n : names) out.emplace_back(n);
    return out;
}

// An expected pair is the index of the RAW, then that of the JPEG or HEIF, whatever their order in
// the list: in the second case the RAW is file 1, giving {1, 0}. Two RAWs or two JPEGs of one stem
// make the choice ambiguous, so none of them pair.
TEST(PairNames, OneRawAndOneJpegOfAStemInOneFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<FilePair> pairs;
    };
    const Case cases[] = {
        {"plain", {"s/IMG_1.CR2", "s/IMG_1.JPG"}, {{0, 1}}},
        {"case differs", {"s/IMG_0001.JPG", "s/img_0001.cr2"}, {{1, 0}}},
        {"every RAW kind and the HEIF kinds",
         {"s/a.nef", "s/a.heic", "s/b.arw", "s/b.jpeg", "s/c.raf", "s/c.HIF", "s/d.rw2", "s/d.heif"},
         {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
        {"two RAWs of a stem", {"s/a.cr2", "s/a.nef", "s/a.jpg"}, {}},
        {"two JPEGs of a stem", {"s/a.cr2", "s/a.jpg", "s/a.JPEG"}, {}},
        {"split across folders", {"s/a.cr2", "t/a.jpg"}, {}},
        {"not JPEG or HEIF", {"s/a.dng", "s/a.png", "s/a.tif", "s/a.avif", "s/a.xmp"}, {}},
        {"longer stem is another stem", {"s/a.dng", "s/a.dng.jpg", "s/a1.jpg"}, {}},
        {"several folders", {"s/a.dng", "s/a.jpg", "t/a.dng", "t/a.jpg", "t/b.jpg"}, {{0, 1}, {2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(name_pairs(as_paths(c.files)), c.pairs);
    }
}

// The text must begin with the exact phrase, case included, and go on with a name. The path is
// that name put into the companion's own folder, and it is empty for other records.
TEST(PairRecords, CompanionIsReadFromTheWhyText) {
    PhotoResult r{};
    r.file_path = "/shoot/day/IMG_1.JPG";
    r.why_selected = "Companion of IMG_1.CR2";
    EXPECT_TRUE(is_companion(r));
    EXPECT_EQ(companion_raw_name(r), "IMG_1.CR2");
    EXPECT_EQ(companion_raw_path(r), "/shoot/day/IMG_1.CR2");
    for (const char* why : {"", "Companion", "Best frame; Companion of X", "companion of IMG_1.CR2"}) {
        r.why_selected = why;
        EXPECT_FALSE(is_companion(r)) << why;
        EXPECT_EQ(companion_raw_path(r), "") << why;
    }
}

TEST(SamePicture, FramesOfTheRawPreviewAndTheJpegMustMatch) {
    test::TempDir dir;
    const input::RgbImage frame = scene_frame(1);
    write_pair(dir / "same.dng", dir / "same.jpg", frame);
    test::write_image(dir / "other.jpg", scene_frame(5), "[Q=92]");
    test::write_dng_of(dir / "bare.dng", frame, /*with_preview=*/false);
    // A file that cannot be decoded counts as no match and raises no error.
    test::write_bytes(dir / "broken.jpg", "no jpeg at all");

    EXPECT_TRUE(same_picture(dir / "same.dng", dir / "same.jpg"));
    EXPECT_FALSE(same_picture(dir / "same.dng", dir / "other.jpg"));
    EXPECT_TRUE(same_picture(dir / "bare.dng", dir / "same.jpg"));   // no preview: developed to check
    EXPECT_FALSE(same_picture(dir / "bare.dng", dir / "other.jpg"));
    EXPECT_FALSE(same_picture(dir / "same.dng", dir / "broken.jpg"));
}

TEST(SamePicture, UprightFramesMatchWhateverTheStoredTurn) {
    test::TempDir dir;
    const input::RgbImage frame = scene_frame(2);
    test::write_dng_of(dir / "a.dng", frame);
    // The same picture stored turned a quarter left, with the tag (6: turn
    // right) that undoes it.
    const input::RgbImage turned = test::make_rgb(frame.height, frame.width, [&](int x, int y) {
        const std::uint8_t* p = frame.row(x) + (frame.width - 1 - y) * 3;
        return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    });
    test::write_image_oriented(dir / "a.jpg", turned, 6, "[Q=92]");
    EXPECT_TRUE(same_picture(dir / "a.dng", dir / "a.jpg"));
}

// Only a RAW with a preview is decided before the analysis; the others are
// left open for the RAW's own frame, which the analysis makes anyway.
TEST(SamePicture, OnlyRawsWithAPreviewAreDecidedUpFront) {
    test::TempDir dir;
    write_pair(dir / "a.dng", dir / "a.jpg", scene_frame(1));
    test::write_dng_of(dir / "b.dng", scene_frame(1));
    test::write_image(dir / "b.jpg", scene_frame(6), "[Q=92]");
    write_pair(dir / "c.dng", dir / "c.jpg", scene_frame(1), /*with_preview=*/false);
    test::write_dng_of(dir / "d.dng", scene_frame(1), /*with_preview=*/false);
    test::write_image(dir / "d.jpg", scene_frame(6), "[Q=92]");
    test::write_bytes(dir / "e.dng", "no raw at all");
    test::write_image(dir / "e.jpg", scene_frame(1), "[Q=92]");
    test::write_dng_of(dir / "f.dng", scene_frame(1));
    test::write_bytes(dir / "f.jpg", "no jpeg at all");
    std::vector<fs::path> paths;
    for (const char* stem : {"a", "b", "c", "d", "e", "f"})
        for (const char* ext : {".dng", ".jpg"}) paths.push_back(dir / (std::string(stem) + ext));

    const auto checks = check_pairs(paths, 2);
    ASSERT_TRUE(checks.has_value());
    std::vector<std::optional<std::size_t>> up_front(paths.size());
    up_front[1] = 0;  // a.jpg: its RAW's preview shows the same picture
    EXPECT_EQ(checks->raw_of, up_front);
    EXPECT_EQ(checks->open, (std::vector<FilePair>{{4, 5}, {6, 7}, {8, 9}}));

    // The whole check, as the file list makes it: the open ones developed.
    std::vector<std::optional<std::size_t>> both(paths.size());
    both[1] = 0;
    both[5] = 4;
    EXPECT_EQ(find_companions(paths, 2), both);
}

// The open pairs are decided from the RAW's analysis hash instead of the
// hash of its half-size development: the two must agree, and tell the same
// picture from another. (Scenes whose DNG develops close to the frame.)
TEST(SamePicture, TheRawsAnalysisHashMatchesItsJpegsSmallFrame) {
    test::TempDir dir;
    const int scenes[] = {1, 3, 4, 6, 7};
    std::vector<FrameHash> analysis;
    std::vector<std::optional<FrameHash>> jpegs;
    for (int scene : scenes) {
        const std::string stem = "s" + std::to_string(scene);
        write_pair(dir / (stem + ".dng"), dir / (stem + ".jpg"), scene_frame(scene), false);
        const auto frame = input::safe_read_image(dir / (stem + ".dng"));
        const auto developed = input::read_display_image(dir / (stem + ".dng"), PAIR_CHECK_SIDE);
        ASSERT_TRUE(frame && developed) << stem;
        analysis.push_back(perceptual_hash(*frame));  // as the analysis hashes its frame
        EXPECT_LE(hash_distance(analysis.back(), perceptual_hash(*developed)), 2) << stem;
        jpegs.push_back(companion_hash(dir / (stem + ".jpg")));
        ASSERT_TRUE(jpegs.back().has_value()) << stem;
    }
    for (std::size_t r = 0; r < std::size(scenes); ++r) {
        for (std::size_t j = 0; j < std::size(scenes); ++j) {
            SCOPED_TRACE(std::to_string(scenes[r]) + " against " + std::to_string(scenes[j]));
            const int distance = hash_distance(analysis[r], *jpegs[j]);
            if (r == j)
                EXPECT_LE(distance, SIMILAR_MAX_DISTANCE / 2);
            else
                EXPECT_GT(distance, SIMILAR_MAX_DISTANCE + 4);
            const fs::path raw = dir / ("s" + std::to_string(scenes[r]) + ".dng");
            EXPECT_EQ(same_frames(analysis[r], *jpegs[j]), same_picture_developed(raw, *jpegs[j]));
        }
    }
}

// A shoot: two bursts of near-identical frames and some distinct ones, of
// scenes whose DNG develops close to the frame.
std::vector<input::RgbImage> shoot_frames() {
    std::vector<input::RgbImage> frames;
    for (unsigned s = 1; s <= 3; ++s) frames.push_back(scene_frame(1, s));
    frames.push_back(scene_frame(4));
    for (unsigned s = 1; s <= 4; ++s) frames.push_back(scene_frame(7, s));
    frames.push_back(scene_frame(3));
    frames.push_back(scene_frame(5));
    return frames;
}

std::string frame_name(std::size_t i, const char* ext) {
    // Counting from 1000 keeps the numbers at four digits, so name order is frame order and
    // results can be matched to frames by index.
    return "IMG_" + std::to_string(1000 + i) + ext;
}

void check_pairs_group_as_the_raws_alone(bool with_preview) {
    test::TempDir paired;
    test::TempDir alone;
    const auto frames = shoot_frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Upper-case JPEG names: case never splits a pair.
        write_pair(paired / frame_name(i, ".dng"), paired / frame_name(i, ".JPG"), frames[i],
                   with_preview);
        test::write_dng_of(alone / frame_name(i, ".dng"), frames[i]);
    }
    std::vector<std::string> paired_texts;
    const auto with_jpegs = analyze_folder(
        paired.path(), "Auto Detect",
        [&](const std::string& text, const ProgressStep&) { paired_texts.push_back(text); }, {}, {2});
    const auto raws = analyze_folder(alone.path(), "Auto Detect", {}, {}, {2});

    ASSERT_EQ(with_jpegs.size(), 2 * frames.size());
    ASSERT_EQ(raws.size(), frames.size());
    std::set<std::string> groups;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PhotoResult& raw = with_jpegs[2 * i];
        const PhotoResult& jpeg = with_jpegs[2 * i + 1];
        const PhotoResult& expected = raws[i];
        SCOPED_TRACE(expected.file_name);
        ASSERT_EQ(raw.file_name, expected.file_name);
        EXPECT_EQ(raw.group_id, expected.group_id);
        EXPECT_EQ(raw.category, expected.category);
        EXPECT_EQ(raw.recommendation, expected.recommendation);
        EXPECT_EQ(raw.overall_score.text(), expected.overall_score.text());
        EXPECT_EQ(raw.sharpness.text(), expected.sharpness.text());
        EXPECT_EQ(raw.confidence, expected.confidence);
        EXPECT_EQ(raw.why_selected, expected.why_selected);
        if (!raw.group_id.empty()) groups.insert(raw.group_id);

        EXPECT_EQ(jpeg.file_name, frame_name(i, ".JPG"));
        EXPECT_EQ(jpeg.extension, ".jpg");
        EXPECT_EQ(jpeg.why_selected, "Companion of " + raw.file_name);
        EXPECT_EQ(companion_raw_path(jpeg), raw.file_path);
        EXPECT_EQ(jpeg.width, 240);
        EXPECT_EQ(jpeg.height, 160);
        for (auto field : {&PhotoResult::group_id, &PhotoResult::category, &PhotoResult::recommendation,
                           &PhotoResult::confidence, &PhotoResult::reason})
            EXPECT_EQ(jpeg.*field, raw.*field);
        EXPECT_EQ(jpeg.overall_score.text(), raw.overall_score.text());
        EXPECT_EQ(jpeg.noise_score.text(), raw.noise_score.text());
    }
    EXPECT_EQ(groups.size(), 2u);  // the two bursts, not one group per pair

    // The AI picks are RAW frames, the same as for the RAWs alone.
    const auto picks = group_ai_picks(with_jpegs);
    const auto raw_picks = group_ai_picks(raws);
    ASSERT_EQ(picks.size(), raw_picks.size());
    for (const auto& [group, index] : raw_picks)
        EXPECT_EQ(with_jpegs.at(picks.at(group)).file_name, raws[index].file_name) << group;

    // Every file keeps its texts, in the order and number pairing off sends.
    std::vector<std::string> separate_texts;
    AnalyzeOptions off{2};
    off.pair_raw_jpeg = false;
    analyze_folder(
        paired.path(), "Auto Detect",
        [&](const std::string& text, const ProgressStep&) { separate_texts.push_back(text); }, {}, off);
    EXPECT_EQ(paired_texts, separate_texts);
    EXPECT_EQ(paired_texts.size(), 4 * frames.size());
}

// With a preview the pairs are decided before the reading pass; without
// one, in it: either way the same records.
TEST(AnalyzePairs, PairsScoreAndGroupAsTheRawsAlone) {
    for (bool with_preview : {true, false}) {
        SCOPED_TRACE(with_preview ? "RAWs with a preview" : "RAWs without a preview");
        check_pairs_group_as_the_raws_alone(with_preview);
    }
}

TEST(AnalyzePairs, SeparateKeepsEveryFileAPhotoOfItsOwn) {
    test::TempDir dir;
    write_pair(dir / "IMG_1.dng", dir / "IMG_1.jpg", scene_frame(1));
    test::write_image(dir / "IMG_2.jpg", scene_frame(9), "[Q=92]");
    AnalyzeOptions off;
    off.pair_raw_jpeg = false;
    const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, off);
    // Records come in name order: the DNG, its JPEG, then IMG_2.jpg, whose different scene keeps
    // it out of the burst.
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) EXPECT_FALSE(is_companion(r)) << r.file_name;
    // The RAW and its JPEG are near duplicates: one burst, as before pairs.
    EXPECT_FALSE(results[0].group_id.empty());
    EXPECT_EQ(results[0].group_id, results[1].group_id);
    EXPECT_EQ(results[2].group_id, "");
}

TEST(AnalyzePairs, MismatchedFramesAndOrphansStayPhotos) {
    test::TempDir dir;
    test::write_dng_of(dir / "a.dng", scene_frame(1));
    test::write_image(dir / "a.jpg", scene_frame(6), "[Q=92]");     // another picture
    write_pair(dir / "c.dng", dir / "sub/c.jpg", scene_frame(3));   // split across folders
    const auto results = analyze_folder(dir.path(), "Auto Detect");
    // Matching names are not enough: a.jpg shows another scene and c.jpg lies in another folder,
    // so the four files are scored as photos of their own.
    ASSERT_EQ(results.size(), 4u);
    for (const auto& r : results) {
        EXPECT_FALSE(is_companion(r)) << r.file_name;
        EXPECT_TRUE(r.overall_score.is_measured()) << r.file_name;
    }
}

TEST(AnalyzePairs, UndecodableRawIsScoredFromItsJpeg) {
    test::TempDir dir;
    // 480 x 320 is 153,600 pixels, over the limit of 100,000 set below, while the 240 x 160 JPEG
    // has 38,400.
    const input::RgbImage frame = scene_frame(3, 0, 480, 320);
    test::write_dng_of(dir / "IMG_7.dng", frame);
    // The camera's small JPEG: within the pixel limit the RAW is over.
    const input::RgbImage small = test::make_rgb(240, 160, [&](int x, int y) {
        // Taking every second pixel of every second row halves both sides and keeps the scene; the
        // factor 3 is the bytes of a pixel.
        const std::uint8_t* p = frame.row(2 * y) + 2 * x * 3;
        return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    });
    test::write_image(dir / "IMG_7.jpg", small, "[Q=92]");
    // The same picture under a name without a RAW supplies the score to expect when the RAW is
    // scored from its JPEG.
    test::write_image(dir / "solo.jpg", small, "[Q=92]");
    AnalyzeOptions limited;
    limited.max_pixels = 100'000;
    const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, limited);
    ASSERT_EQ(results.size(), 3u);
    const PhotoResult& raw = results[0];
    const PhotoResult& jpeg = results[1];
    EXPECT_EQ(raw.file_name, "IMG_7.dng");
    EXPECT_EQ(raw.width, 480);  // its own size
    EXPECT_TRUE(raw.overall_score.is_measured());
    EXPECT_EQ(raw.overall_score.text(), results[2].overall_score.text());  // the JPEG's frame
    // The note follows the usual text, so just the ending is checked.
    EXPECT_TRUE(raw.why_selected.ends_with(
        " Scored from its companion IMG_7.jpg: the RAW could not be decoded."))
        << raw.why_selected;
    EXPECT_EQ(jpeg.why_selected, "Companion of IMG_7.dng");
    EXPECT_EQ(jpeg.width, 240);
    EXPECT_EQ(jpeg.overall_score.text(), raw.overall_score.text());
}

// Every field as the report prints it, the path taken below `root`, so that
// records of two folders compare whole.
std::vector<std::vector<std::string>> rows_below(const std::vector<PhotoResult>& list,
                                                 const fs::path& root) {
    std::vector<std::vector<std::string>> out;
    for (const PhotoResult& r : list)
        out.push_back({fs::path(r.file_path).lexically_relative(root).string(), r.file_name,
                       r.extension, std::to_string(r.width), std::to_string(r.height),
                       r.sharpness.text(), r.exposure_score.text(), r.contrast_score.text(),
                       r.noise_score.text(), r.overall_score.text(), r.confidence, r.group_id,
                       r.category, r.recommendation, r.why_selected, r.reason});
    return out;
}

std::vector<std::string> companion_names(const std::vector<PhotoResult>& list) {
    std::vector<std::string> out;
    for (const PhotoResult& r : list)
        if (is_companion(r)) out.push_back(r.file_name);
    return out;
}

// The files of one case of a pairing table.
struct CaseFile {
    enum Kind { raw, jpeg, half_jpeg, garbage } kind;
    const char* name;
    int scene = 0;
    unsigned seed = 0;
    int width = 240;  // of the frame; a half_jpeg is that frame halved
};

void write_case_file(const fs::path& dir, const CaseFile& f, bool with_preview) {
    const input::RgbImage frame = scene_frame(f.scene, f.seed, f.width, f.width * 2 / 3);
    switch (f.kind) {
        case CaseFile::raw: test::write_dng_of(dir / f.name, frame, with_preview); break;
        case CaseFile::jpeg: test::write_image(dir / f.name, frame, "[Q=92]"); break;
        case CaseFile::half_jpeg: {
            const input::RgbImage half = test::make_rgb(frame.width / 2, frame.height / 2, [&](int x, int y) {
                const std::uint8_t* p = frame.row(2 * y) + 2 * x * 3;
                return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
            });
            test::write_image(dir / f.name, half, "[Q=92]");
            break;
        }
        case CaseFile::garbage: test::write_bytes(dir / f.name, "no picture at all"); break;
    }
}

// A RAW without a preview is paired from its own analysis frame while the
// reading pass runs. The decisions are those of the check that develops
// the RAW for it, and the records those of the same files with previews,
// which are paired before the pass; two photos are exactly what they are
// without pairing.
TEST(AnalyzePairs, RawsWithoutAPreviewPairAsRawsWithOne) {
    using F = CaseFile;
    struct Case {
        const char* what;
        std::vector<CaseFile> files;
        std::vector<std::string> companions;
        long long max_pixels = input::DEFAULT_MAX_PIXELS;
    };
    const Case cases[] = {
        {"the JPEG after its RAW",
         {{F::raw, "IMG_1.dng", 1}, {F::jpeg, "IMG_1.jpg", 1}, {F::jpeg, "IMG_2.jpg", 9}},
         {"IMG_1.jpg"}},
        {"the JPEG before its RAW",
         {{F::jpeg, "x.jpg", 2}, {F::raw, "x.nef", 2}, {F::jpeg, "y.jpg", 9}}, {"x.jpg"}},
        {"another picture after the RAW", {{F::raw, "a.dng", 1}, {F::jpeg, "a.jpg", 6}}, {}},
        {"another picture before the RAW",
         {{F::jpeg, "b.jpg", 6}, {F::raw, "b.nef", 1}, {F::jpeg, "c.jpg", 6, 3}}, {}},
        {"an undecodable RAW", {{F::garbage, "d.dng"}, {F::jpeg, "d.jpg", 3}}, {}},
        {"a RAW over the pixel limit, scored from its JPEG",
         {{F::raw, "e.dng", 3, 0, 480}, {F::half_jpeg, "e.jpg", 3, 0, 480}}, {"e.jpg"}, 100'000},
        {"a burst of pairs and one of another picture",
         {{F::raw, "f1.dng", 7, 1}, {F::jpeg, "f1.jpg", 7, 1}, {F::raw, "f2.dng", 7, 2},
          {F::jpeg, "f2.jpg", 7, 2}, {F::raw, "f3.dng", 7, 3}, {F::jpeg, "f3.jpg", 4},
          {F::raw, "f4.dng", 7, 4}, {F::jpeg, "f4.jpg", 7, 4}},
         {"f1.jpg", "f2.jpg", "f4.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir bare, previewed;
        for (const CaseFile& f : c.files) {
            write_case_file(bare.path(), f, false);
            write_case_file(previewed.path(), f, true);
        }
        // What the check that develops the RAW decides, file by file.
        const std::vector<fs::path> paths = input::find_images(bare.path());
        const auto developed = find_companions(paths, 1);
        ASSERT_TRUE(developed.has_value());
        std::vector<std::string> decided;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if ((*developed)[i]) decided.push_back(paths[i].filename().string());
        EXPECT_EQ(decided, c.companions);

        AnalyzeOptions separate;
        separate.max_pixels = c.max_pixels;
        separate.pair_raw_jpeg = false;
        scenes::Recorder separate_log;
        const auto apart = analyze_folder(bare.path(), "Auto Detect", separate_log.progress(),
                                          separate_log.cancel(), separate);
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(jobs);
            AnalyzeOptions options{jobs};
            options.max_pixels = c.max_pixels;
            scenes::Recorder log;
            const auto results =
                analyze_folder(bare.path(), "Auto Detect", log.progress(), log.cancel(), options);
            EXPECT_EQ(companion_names(results), c.companions);
            EXPECT_EQ(rows_below(results, bare.path()),
                      rows_below(analyze_folder(previewed.path(), "Auto Detect", {}, {}, options),
                                 previewed.path()));
            if (c.companions.empty()) {
                EXPECT_EQ(rows_below(results, bare.path()), rows_below(apart, bare.path()));
            }
            // Every text in its place, each after a poll.
            EXPECT_EQ(log.log, separate_log.log);
        }
    }
}

// Cached facts decide an open pair, whichever file comes first. The RAWs on
// disk decode to nothing: only the cache can pair them.
TEST(AnalyzePairs, AnOpenPairIsDecidedFromItsRawsCachedFacts) {
    test::TempDir dir;
    test::write_bytes(dir / "p.dng", "not decodable");
    test::write_image(dir / "p.jpg", scene_frame(1), "[Q=92]");
    test::write_image(dir / "q.jpg", scene_frame(4), "[Q=92]");
    test::write_bytes(dir / "q.nef", "not decodable");
    test::write_image(dir / "r.jpg", scene_frame(6), "[Q=92]");
    test::write_bytes(dir / "r.nef", "not decodable");
    const auto p = companion_hash(dir / "p.jpg");
    const auto q = companion_hash(dir / "q.jpg");
    const auto r = companion_hash(dir / "r.jpg");
    ASSERT_TRUE(p && q && r);
    scenes::FactsByName cache;
    const Measurements measured{120.0, 118, 52.0, 0, 0, 4096, 2.5};
    cache.facts["p.dng"] = {{240, 160}, true, *p ^ 0x7, measured};  // three bits off
    cache.facts["q.nef"] = {{240, 160}, true, *q, measured};
    cache.facts["r.nef"] = {{240, 160}, true, ~*r, measured};      // another picture
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        AnalyzeOptions options{jobs};
        options.cache = &cache;
        const auto results = analyze_folder(dir.path(), "Auto Detect", {}, {}, options);
        ASSERT_EQ(results.size(), 6u);
        EXPECT_EQ(companion_names(results), (std::vector<std::string>{"p.jpg", "q.jpg"}));
        EXPECT_EQ(results[4].file_name, "r.jpg");
        EXPECT_FALSE(is_companion(results[4]));
        EXPECT_TRUE(results[4].overall_score.is_measured());  // decoded as a photo of its own
        for (std::size_t i : {0u, 3u, 5u}) EXPECT_TRUE(results[i].overall_score.is_measured()) << i;
        EXPECT_EQ(results[1].overall_score.text(), results[0].overall_score.text());
    }
}

// Keeps facts in memory as the persistent cache does, and counts what it is
// given to keep: a photo decoded again would be kept again.
class CountingCache : public FactsCache {
public:
    std::optional<PhotoFacts> find(const std::string& key, const FileIdentity& identity,
                                   const std::string& stamp) override {
        const std::lock_guard lock(mutex_);
        const auto it = kept_.find(key);
        if (it == kept_.end() || it->second.identity != identity || it->second.stamp != stamp)
            return std::nullopt;
        return it->second.facts;
    }
    void store(const std::string& key, const FileIdentity& identity, const std::string& stamp,
               const PhotoFacts& facts) override {
        const std::lock_guard lock(mutex_);
        kept_[key] = {identity, stamp, facts};
        ++stored_;
    }
    void flush() override {}
    int take_stored() {
        const std::lock_guard lock(mutex_);
        return std::exchange(stored_, 0);
    }

private:
    struct Entry {
        FileIdentity identity;
        std::string stamp;
        PhotoFacts facts;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> kept_;
    int stored_ = 0;
};

// A rescan with the cache of the first scan decodes nothing, open pairs and
// a JPEG that turned out to be a photo of its own included, and gives the
// same records.
TEST(AnalyzePairs, ARescanTakesOpenPairsFromTheCache) {
    test::TempDir dir;
    write_pair(dir / "IMG_1.dng", dir / "IMG_1.jpg", scene_frame(1, 1), false);
    write_pair(dir / "IMG_2.dng", dir / "IMG_2.jpg", scene_frame(1, 2), false);
    test::write_dng_of(dir / "IMG_3.dng", scene_frame(5), false);
    test::write_image(dir / "IMG_3.jpg", scene_frame(9), "[Q=92]");
    write_pair(dir / "x.nef", dir / "x.jpg", scene_frame(6), false);
    // Facts are only kept for files that have not changed for a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        CountingCache cache;
        AnalyzeOptions options{jobs};
        options.cache = &cache;
        const auto first = analyze_folder(dir.path(), "Auto Detect", {}, {}, options);
        EXPECT_EQ(companion_names(first), (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg", "x.jpg"}));
        EXPECT_EQ(cache.take_stored(), 5);  // four RAWs and IMG_3.jpg
        const auto again = analyze_folder(dir.path(), "Auto Detect", {}, {}, options);
        EXPECT_EQ(cache.take_stored(), 0);
        EXPECT_EQ(rows_below(again, dir.path()), rows_below(first, dir.path()));
        EXPECT_EQ(rows_below(first, dir.path()),
                  rows_below(analyze_folder(dir.path(), "Auto Detect", {}, {}, {jobs}), dir.path()));
    }
}

// A stop while open pairs are being read ends the analysis at once, as for
// any photo: no text after the poll that said so, and no records.
TEST(AnalyzePairs, AStopAmongOpenPairsEndsTheAnalysis) {
    test::TempDir dir;
    test::write_image(dir / "x.jpg", scene_frame(2), "[Q=92]");
    test::write_dng_of(dir / "x.nef", scene_frame(2), false);
    for (int k = 1; k <= 3; ++k)
        write_pair(dir / ("y" + std::to_string(k) + ".dng"), dir / ("y" + std::to_string(k) + ".jpg"),
                   scene_frame(3 * k), false);
    for (const char* stop_after : {"Reading 1/8: x.jpg", "Reading 2/8: x.nef", "Reading 5/8: y2.dng",
                                   "Reading 8/8: y3.jpg", "Scoring 1/8: x.jpg"}) {
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(std::string(stop_after) + " jobs " + std::to_string(jobs));
            scenes::Recorder rec;
            rec.stop_after = stop_after;
            const auto results =
                analyze_folder(dir.path(), "Auto Detect", rec.progress(), rec.cancel(), {jobs});
            EXPECT_TRUE(results.empty());
            ASSERT_GE(rec.log.size(), 2u);
            EXPECT_EQ(rec.log[rec.log.size() - 2], stop_after);
            EXPECT_EQ(rec.log.back(), "poll");
        }
    }
}

// Real camera DNGs, which hold no embedded preview, each beside a JPEG
// developed from it as a camera's would be: the RAW+JPEG shoot has the
// groups, categories, picks and RAW report rows of its RAWs alone.
TEST(AnalyzePairs, CorpusShootIsItsRawsAlone) {
    const auto corpus = test::corpus_dir();
    if (!corpus || !fs::is_directory(*corpus / "raw")) GTEST_SKIP() << "no RAW corpus";
    std::vector<fs::path> dngs;
    for (const auto& entry : fs::directory_iterator(*corpus / "raw"))
        if (entry.path().extension() == ".dng") dngs.push_back(entry.path());
    if (dngs.empty()) GTEST_SKIP() << "no DNG files in the corpus";
    std::sort(dngs.begin(), dngs.end());

    // Each DNG's JPEG: its analysis frame, saved once.
    test::TempDir developed;
    std::map<fs::path, fs::path> jpeg_of;
    std::map<fs::path, FrameHash> analysis_hash;
    for (const fs::path& dng : dngs) {
        const auto frame = input::safe_read_image(dng);
        ASSERT_TRUE(frame.has_value()) << dng;
        jpeg_of[dng] = developed / (dng.stem().string() + ".jpg");
        test::write_image(jpeg_of[dng], *frame, "[Q=92]");
        analysis_hash[dng] = perceptual_hash(*frame);
    }
    // The pairs are found from the RAWs' own analysis hashes.
    for (const fs::path& dng : dngs) {
        for (const fs::path& other : dngs) {
            SCOPED_TRACE(dng.filename().string() + " against " + other.filename().string());
            const auto hash = companion_hash(jpeg_of[other]);
            ASSERT_TRUE(hash.has_value());
            const int distance = hash_distance(analysis_hash[dng], *hash);
            if (other == dng)
                EXPECT_LE(distance, SIMILAR_MAX_DISTANCE / 2);
            else
                EXPECT_GT(distance, SIMILAR_MAX_DISTANCE + 4);
        }
    }

    // Eight exposures, a run of copies of each DNG: bursts of pairs.
    test::TempDir paired, alone;
    constexpr std::size_t exposures = 8;
    for (std::size_t k = 0; k < exposures; ++k) {
        const fs::path& dng = dngs[k * dngs.size() / exposures];
        const std::string stem = "IMG_000" + std::to_string(k + 1);
        fs::create_symlink(dng, paired / (stem + ".dng"));
        fs::create_symlink(dng, alone / (stem + ".dng"));
        fs::copy_file(jpeg_of[dng], paired / (stem + ".JPG"));
    }
    const auto with_jpegs = analyze_folder(paired.path(), "Auto Detect");
    const auto raws = analyze_folder(alone.path(), "Auto Detect");
    ASSERT_EQ(with_jpegs.size(), 2 * exposures);
    ASSERT_EQ(raws.size(), exposures);

    std::vector<PhotoResult> raw_rows;
    for (std::size_t i = 0; i < with_jpegs.size(); ++i) {
        const PhotoResult& r = with_jpegs[i];
        if (!is_companion(r)) {
            raw_rows.push_back(r);
            continue;
        }
        const auto raw = std::find_if(with_jpegs.begin(), with_jpegs.end(), [&](const PhotoResult& x) {
            return x.file_path == companion_raw_path(r);
        });
        ASSERT_NE(raw, with_jpegs.end()) << r.file_name;
        EXPECT_EQ(r.group_id, raw->group_id) << r.file_name;
        EXPECT_EQ(r.category, raw->category) << r.file_name;
        EXPECT_EQ(r.recommendation, raw->recommendation) << r.file_name;
    }
    EXPECT_EQ(companion_names(with_jpegs).size(), exposures);
    EXPECT_EQ(rows_below(raw_rows, paired.path()), rows_below(raws, alone.path()));
    std::set<std::string> groups;
    for (const auto& r : raws)
        if (!r.group_id.empty()) groups.insert(r.group_id);
    EXPECT_FALSE(groups.empty());  // the runs of copies are bursts

    const auto picks = group_ai_picks(with_jpegs);
    const auto raw_picks = group_ai_picks(raws);
    ASSERT_EQ(picks.size(), raw_picks.size());
    for (const auto& [group, index] : raw_picks)
        EXPECT_EQ(with_jpegs.at(picks.at(group)).file_name, raws[index].file_name) << group;
}

TEST(AiPick, CompanionsAreNeverAGroupsFrame) {
    auto rec = [](const char* name, double score, const char* why) {
        PhotoResult r{};
        r.file_path = std::string("/s/") + name;
        r.file_name = name;
        r.group_id = "G001";
        r.overall_score = Score::measured(score);
        r.why_selected = why;
        return r;
    };
    // The companion comes first (".jpg" sorts before ".nef") with its RAW's
    // score: a tie it would win in scan order.
    const std::vector<PhotoResult> results = {
        rec("IMG_1.jpg", 70, "Companion of IMG_1.nef"),
        rec("IMG_1.nef", 70, "Best frame"),
        rec("IMG_2.nef", 60, "Similar"),
    };
    // Picks are indexes into the list passed in, companions included, so the RAW of the first pair
    // is 1.
    EXPECT_EQ(group_ai_picks(results).at("G001"), 1u);
}

}  // namespace
}  // namespace cull::analysis
