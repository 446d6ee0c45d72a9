/*
 * Tests the pairing of a camera's RAW with the JPEG or HEIF of the same frame. Names propose a
 * pair, a comparison of the two pictures confirms it, and the folder analysis then gives the
 * companion its RAW's scores, group and category, marked in the why text. The tests follow that
 * path from names to whole folders, writing synthetic scenes to temporary folders. They also cover
 * pairing switched off, a RAW that cannot be decoded, and the pick of a group's best frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analysis/ai_pick.h"
#include "analysis/analyze_folder.h"
#include "analysis/pairing.h"
#include "analysis/photo_pairs.h"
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

// A camera's RAW+JPEG of one frame: the DNG (with its preview) and the JPEG.
void write_pair(const fs::path& raw, const fs::path& jpeg, const input::RgbImage& frame) {
    test::write_dng_of(raw, frame);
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

// A shoot: two bursts of near-identical frames and some distinct ones.
std::vector<input::RgbImage> shoot_frames() {
    // Seeds start at 1, since seed 0 adds no noise. The ten frames are a burst of three, a single,
    // a burst of four and two singles.
    std::vector<input::RgbImage> frames;
    for (unsigned s = 1; s <= 3; ++s) frames.push_back(scene_frame(1, s));
    frames.push_back(scene_frame(4));
    for (unsigned s = 1; s <= 4; ++s) frames.push_back(scene_frame(7, s));
    frames.push_back(scene_frame(10));
    frames.push_back(scene_frame(13));
    return frames;
}

std::string frame_name(std::size_t i, const char* ext) {
    // Counting from 1000 keeps the numbers at four digits, so name order is frame order and
    // results can be matched to frames by index.
    return "IMG_" + std::to_string(1000 + i) + ext;
}

// The same shoot is analysed with JPEGs beside the RAWs and without them. The RAWs must come out
// equal, which would fail if companions took part in grouping or ranking.
TEST(AnalyzePairs, PairsScoreAndGroupAsTheRawsAlone) {
    test::TempDir paired;
    test::TempDir alone;
    const auto frames = shoot_frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Upper-case JPEG names: case never splits a pair.
        write_pair(paired / frame_name(i, ".dng"), paired / frame_name(i, ".JPG"), frames[i]);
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
        // A frame gives two neighbouring records, RAW first. That order ignores case: by bytes,
        // the capital J of .JPG would come before the d of .dng.
        const PhotoResult& raw = with_jpegs[2 * i];
        const PhotoResult& jpeg = with_jpegs[2 * i + 1];
        const PhotoResult& expected = raws[i];
        SCOPED_TRACE(expected.file_name);
        ASSERT_EQ(raw.file_name, expected.file_name);
        EXPECT_EQ(raw.group_id, expected.group_id);
        EXPECT_EQ(raw.category, expected.category);
        EXPECT_EQ(raw.recommendation, expected.recommendation);
        // Comparing the text also tells a measured 0.0 from the 0 of an undecodable photo.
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
    // The two lists number their records differently, so picks are matched by group and compared
    // by file name, not by index.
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
    // Twenty files send two texts each, one for reading and one for scoring, which makes 40 or 4
    // per frame. A companion still counts as a file in the progress.
    EXPECT_EQ(paired_texts.size(), 4 * frames.size());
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
