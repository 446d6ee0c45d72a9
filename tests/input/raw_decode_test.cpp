/*
 * Checks that RAW photos decode to the right size, colour and orientation, and that unusable files
 * give an empty result. Most inputs are generated in a temporary directory from a constant sensor
 * level, so the expected picture follows from the arguments alone. The size query, the full decode
 * and the reduced preview are run on such files and compared with the dimensions they were written
 * with. Real camera files come from an optional corpus, and that test skips itself when there is
 * none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/decode.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A flat grey sensor: every colour site at the same level.
std::uint16_t flat(int, int) { return 20000; }

TEST(ReadRawPreview, DevelopsAGeneratedDng) {
    TempDir dir;
    const fs::path file = dir / "IMG_0001.DNG";
    test::write_cfa_dng(file, 96, 64, flat);

    EXPECT_EQ(image_dimensions(file), (ImageSize{96, 64}));
    const auto full = safe_read_image(file);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->width, 96);
    EXPECT_EQ(full->height, 64);
    // Neutral white balance on a flat sensor gives a neutral grey.
    const std::uint8_t* p = full->row(32) + 3 * 48;
    // The pixel is the centre one, column 48 of row 32 at three bytes each. The floor of 20 is
    // needed because a black frame would pass as grey too.
    EXPECT_NEAR(p[0], p[1], 3);
    EXPECT_NEAR(p[2], p[1], 3);
    EXPECT_GT(p[1], 20);

    const auto reduced = read_raw_preview(file, 48);
    ASSERT_TRUE(reduced.has_value());
    // The limit of 48 applies to the longer side: 96x64 is halved, so the height becomes 32.
    EXPECT_EQ(reduced->width, 48);
    EXPECT_EQ(reduced->height, 32);
}

TEST(ReadRawPreview, KeepsTheSensorOrientation) {
    // A portrait-shaped sensor stays portrait and a landscape one landscape:
    // nothing is turned, whatever the file says.
    TempDir dir;
    test::write_cfa_dng(dir / "tall.dng", 64, 96, flat);
    const auto frame = safe_read_image(dir / "tall.dng");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 96);
}

TEST(ReadRawPreview, FailsCleanlyOnBadFiles) {
    TempDir dir;
    test::write_image(dir / "really_a.png", test::make_rgb(40, 30, [](int, int) {
                          return std::array<std::uint8_t, 3>{1, 2, 3};
                      }));
    // A valid PNG under a RAW extension must still fail, so the decode may not fall back on the
    // file's content.
    fs::copy_file(dir / "really_a.png", dir / "photo.nef");
    test::write_bytes(dir / "notes.cr2", "not a raw file at all");
    test::write_bytes(dir / "empty.arw", "");
    test::write_cfa_dng(dir / "full.dng", 96, 64, flat);
    const auto size = fs::file_size(dir / "full.dng");
    fs::copy_file(dir / "full.dng", dir / "cut.dng");
    fs::resize_file(dir / "cut.dng", size / 3);
    for (const char* name : {"photo.nef", "notes.cr2", "empty.arw", "missing.raf", "cut.dng"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name).has_value());
        // A truncated DNG may still state its size, so no particular answer is required for it.
        if (std::string(name) != "cut.dng") {
            EXPECT_EQ(image_dimensions(dir / name), (ImageSize{0, 0}));
        }
    }
}

TEST(ReadRawPreview, DevelopsRealCameraFiles) {
    const auto corpus = test::corpus_dir();
    if (!corpus || !fs::is_directory(*corpus / "raw")) GTEST_SKIP() << "no RAW corpus";
    struct Case {
        const char* name;
        ImageSize sensor;
    };
    int seen = 0;
    for (const auto& entry : fs::directory_iterator(*corpus / "raw")) {
        if (entry.path().extension() != ".dng") continue;
        ++seen;
        SCOPED_TRACE(entry.path().string());
        const ImageSize sensor = image_dimensions(entry.path());
        EXPECT_GT(sensor.width, 0);
        EXPECT_GT(sensor.height, 0);
        const auto frame = safe_read_image(entry.path(), 650);
        ASSERT_TRUE(frame.has_value());
        // One pixel of slack below the limit allows for rounding while scaling.
        EXPECT_EQ(std::max(frame->width, frame->height) >= 649, true);
        EXPECT_LE(std::max(frame->width, frame->height), 650);
        // Sensor orientation: the frame is as wide-or-tall as the sensor.
        EXPECT_EQ(frame->width >= frame->height, sensor.width >= sensor.height);
    }
    // Without this, a folder holding no DNG would count as a pass.
    if (seen == 0) GTEST_SKIP() << "no DNG files in the corpus";
}

}  // namespace
}  // namespace cull::input
