/*
 * Checks how photo files become upright, reduced 8-bit RGB frames, and what comes back when they
 * cannot. Most tests write files into a temporary folder through the fixtures, read them back with
 * safe_read_image or read_standard_image, and compare size and pixels. Beside the frame they query
 * image_dimensions, which reports the size as stored, so for a turned or reduced photo the two are
 * expected to differ. reduced_size is tested alone as plain arithmetic, and reduced_rgb_frame on
 * an image in memory. The threaded tests compute their reference results on one thread first and
 * then compare pixel for pixel.
 */
#include "input/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "input/reduce.h"
#include "input/vips_runtime.h"
#include "input/vips_frame.h"
#include "support/fixtures.h"

namespace cull::input {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Rgb = std::array<std::uint8_t, 3>;

// Rows are read as packed RGB, three bytes to a pixel, so x = 10 starts at byte 30 of its row.
// Nothing is range-checked here: the caller must pass a position inside the frame.
Rgb pixel(const RgbImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// Within JPEG tolerance of the expected colour.
bool near(const Rgb& got, const Rgb& want, int tolerance = 24) {
    // The limit is inclusive and holds for each channel by itself: with a tolerance of 24, 200
    // against 176 passes and 200 against 175 fails, however close the other two channels are.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
    }
    return true;
}

// A smooth, detailed pattern; JPEG encodes it quickly and every pixel differs.
RgbImage gradient(int width, int height) {
    // The products are cut to a byte, so the ramps restart: at x = 36 red is 252, at x = 37 it is
    // 259 - 256 = 3. That gives large images detail everywhere instead of one slow slope.
    return test::make_rgb(width, height, [](int x, int y) {
        return Rgb{std::uint8_t(x * 7), std::uint8_t(y * 5), std::uint8_t((x + y) * 3)};
    });
}

TEST(ReducedSize, FollowsTheTruncatingArithmetic) {
    struct Case {
        long long w, h;
        int cap;
        FrameSize want;
    };
    // Sides are cut, not rounded: 4000 * 1600 / 6000 = 1066.67 gives 1066. The 2156 x 1000 case
    // pins the order of the arithmetic as well: its long side comes out as 1599, one below the
    // cap, where multiplying before dividing in whole numbers would give 1600. Images already
    // within the cap keep their size and are not enlarged.
    const std::vector<Case> cases = {
        {6000, 4000, 1600, {1600, 1066}}, {6000, 4000, 1100, {1100, 733}},
        {6000, 4000, 650, {650, 433}},    {4000, 6000, 1600, {1066, 1600}},
        {2156, 1000, 1600, {1599, 742}},  {1600, 1200, 1600, {1600, 1200}},
        {1200, 800, 1600, {1200, 800}},   {1601, 1601, 1600, {1600, 1600}},
        {1, 1, 1600, {1, 1}},             {3, 1, 1, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " cap " +
                     std::to_string(c.cap));
        // A wanted height of 0 marks a case without a result: 3 x 1 under a cap of 1 scales the
        // height to 0.33, which is cut to 0, and a frame without rows must not be offered as a
        // size.
        if (c.want.height == 0) {
            EXPECT_FALSE(reduced_size(c.w, c.h, c.cap).has_value());
        } else {
            EXPECT_EQ(reduced_size(c.w, c.h, c.cap), c.want);
        }
    }
    // 10 * 1600 / 20000 = 0.8 is cut to 0 rows, so there is no size. A cap of 0 and a side of 0
    // must give none either.
    EXPECT_FALSE(reduced_size(20000, 10, 1600).has_value());
    EXPECT_FALSE(reduced_size(100, 100, 0).has_value());
    EXPECT_FALSE(reduced_size(0, 100, 1600).has_value());
}

TEST(ReadStandardImage, ReducesToTheExactSize) {
    TempDir dir;
    struct Case {
        int w, h, cap, want_w, want_h;
    };
    // These are sizes from the arithmetic test, now through a real JPEG. A decoder that shrinks
    // while loading or rounds in its own way would miss them by a pixel, most easily at 1599 x
    // 742.
    const std::vector<Case> cases = {
        {6000, 4000, 1600, 1600, 1066}, {4000, 6000, 650, 433, 650}, {2156, 1000, 1600, 1599, 742},
        {1601, 1601, 1600, 1600, 1600}, {1200, 800, 1600, 1200, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const fs::path file = dir / (std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg");
        test::write_image(file, gradient(c.w, c.h), "[Q=80]");
        const auto frame = safe_read_image(file, c.cap);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, c.want_w);
        EXPECT_EQ(frame->height, c.want_h);
        // The buffer holds exactly width * height * 3 bytes, with no padding at the row ends: 1600
        // x 1066 takes 5,116,800.
        EXPECT_EQ(frame->pixels.size(), std::size_t(c.want_w) * c.want_h * 3);
        EXPECT_EQ(image_dimensions(file), (ImageSize{c.w, c.h}));
    }
}

TEST(ReadStandardImage, ReductionKeepsColoursInPlace) {
    // Left half red, right half blue: the reduced frame must keep the halves.
    TempDir dir;
    // PNG keeps the samples exactly, so the colours can be compared for equality. The reduction is
    // by 4, which moves the edge from column 200 to column 50; columns 10 and 90 lie far enough
    // from it not to pick up a blend of both halves.
    const fs::path file = dir / "halves.png";
    test::write_image(file, test::make_rgb(400, 100, [](int x, int) {
                          return x < 200 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
                      }));
    const auto frame = read_standard_image(file, 100);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->width, 100);
    ASSERT_EQ(frame->height, 25);
    EXPECT_EQ(pixel(*frame, 10, 12), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(*frame, 90, 12), (Rgb{0, 0, 255}));
}

TEST(ReadStandardImage, StripThatWouldLoseARowGivesNoFrame) {
    TempDir dir;
    const fs::path file = dir / "strip.png";
    test::write_image(file, gradient(20000, 10));
    // The file itself is valid, as the size reported below shows. The frame is refused only
    // because 10 rows at this scale come to 0.8 of a row.
    EXPECT_FALSE(safe_read_image(file, 1600).has_value());
    EXPECT_EQ(image_dimensions(file), (ImageSize{20000, 10}));
}

// Stored image 32 x 16: red block at its top-left corner, green at its
// top-right, white elsewhere. Each orientation turns the stored corners to
// the upright ones below.
TEST(ReadStandardImage, AppliesEveryExifOrientation) {
    TempDir dir;
    const int w = 32, h = 16;
    const RgbImage stored = test::make_rgb(w, h, [&](int x, int y) {
        if (y < 8 && x < 8) return Rgb{255, 0, 0};
        if (y < 8 && x >= w - 8) return Rgb{0, 255, 0};
        return Rgb{255, 255, 255};
    });
    // Corners are named as seen in the upright frame. Two colours are needed because red alone
    // cannot tell a rotation from a mirrored turn: orientations 5 and 1 both leave red at the top
    // left, and only green and the swapped sides separate them.
    enum Corner { TL, TR, BL, BR };
    struct Case {
        int orientation;
        Corner red, green;
        bool swapped;
    };
    const std::vector<Case> cases = {
        {1, TL, TR, false}, {2, TR, TL, false}, {3, BR, BL, false}, {4, BL, BR, false},
        {5, TL, BL, true},  {6, TR, BR, true},  {7, BR, TR, true},  {8, BL, TL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const fs::path file = dir / ("o" + std::to_string(c.orientation) + ".jpg");
        test::write_image_oriented(file, stored, c.orientation, "[Q=95]");
        const auto frame = read_standard_image(file);
        ASSERT_TRUE(frame.has_value());
        // Orientations 5 to 8 exchange the sides, so the 32 x 16 file must come back as 16 x 32.
        const int fw = c.swapped ? h : w;
        const int fh = c.swapped ? w : h;
        ASSERT_EQ(frame->width, fw);
        ASSERT_EQ(frame->height, fh);
        // Samples lie two pixels in from the edges, inside the 8 x 8 blocks. For orientation 6 the
        // frame is 16 x 32, so red is looked for at (13, 2) and green at (13, 29).
        const auto corner = [&](Corner k) {
            const int x = (k == TL || k == BL) ? 2 : fw - 3;
            const int y = (k == TL || k == TR) ? 2 : fh - 3;
            return pixel(*frame, x, y);
        };
        EXPECT_TRUE(near(corner(c.red), {255, 0, 0}));
        EXPECT_TRUE(near(corner(c.green), {0, 255, 0}));
        // The recorded size is the stored one, before orientation.
        EXPECT_EQ(image_dimensions(file), (ImageSize{w, h}));
    }
}

TEST(ReadStandardImage, TurnsBeforeReducing) {
    // Stored 6000 x 4000 with orientation 6: upright 1066 x 1600.
    TempDir dir;
    const fs::path file = dir / "portrait.jpg";
    test::write_image_oriented(file, gradient(6000, 4000), 6, "[Q=70]");
    // No cap is passed, so this pins the default of 1600 too. Upright the photo is 4000 x 6000,
    // and 4000 * 1600 / 6000 = 1066.67 is cut to 1066.
    const auto frame = safe_read_image(file);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 1066);
    EXPECT_EQ(frame->height, 1600);
    EXPECT_EQ(image_dimensions(file), (ImageSize{6000, 4000}));
}

TEST(ReadStandardImage, ConvertsEveryColourLayoutToRgb) {
    TempDir dir;
    const int w = 4, h = 2;
    // Grey JPEG: three equal channels.
    std::vector<std::uint8_t> grey(w * h);
    // The last of the eight values wraps: 40 * 7 = 280 becomes 24. The grey levels themselves are
    // not compared, since JPEG may shift them; what must hold is that the three channels are
    // equal.
    for (int i = 0; i < w * h; ++i) grey[i] = std::uint8_t(40 * i);
    test::write_samples(dir / "grey.jpg", w, h, 1, grey, "[Q=100]");
    auto frame = read_standard_image(dir / "grey.jpg");
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->width, w);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(frame->pixels[3 * i], frame->pixels[3 * i + 1]);
        EXPECT_EQ(frame->pixels[3 * i], frame->pixels[3 * i + 2]);
    }

    // PNG with alpha: stored colours, alpha dropped without blending.
    std::vector<std::uint8_t> rgba = {10, 20, 30, 0,   200, 100, 50, 128, 1, 2, 3, 255,
                                      90, 80, 70, 255, 0,   0,   0,  0,   9, 9, 9, 9,
                                      5,  6,  7,  0,   250, 251, 252, 1};
    test::write_samples(dir / "alpha.png", w, h, 4, rgba);
    frame = read_standard_image(dir / "alpha.png");
    ASSERT_TRUE(frame.has_value());
    // The first pixel has alpha 0 and must still read 10, 20, 30; blending it onto black would
    // give 0, 0, 0. Index i runs row by row, so i = 5 is x = 1, y = 1.
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(pixel(*frame, i % w, i / w),
                  (Rgb{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}));
    }

    // Grey with alpha.
    std::vector<std::uint8_t> grey_alpha = {7, 0, 77, 255, 177, 9, 250, 100,
                                            1, 1, 2,  2,   3,   3, 4,   4};
    test::write_samples(dir / "grey_alpha.png", w, h, 2, grey_alpha);
    frame = read_standard_image(dir / "grey_alpha.png");
    ASSERT_TRUE(frame.has_value());
    // Samples come in pairs of grey and alpha, hence the step of 2. The first pair, 7 with alpha
    // 0, must read as 7, 7, 7.
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t g = grey_alpha[2 * i];
        EXPECT_EQ(pixel(*frame, i % w, i / w), (Rgb{g, g, g}));
    }

    // Palette PNG: expanded to its colours.
    const RgbImage three_colours = test::make_rgb(w, h, [](int x, int) {
        return x < 2 ? Rgb{200, 30, 40} : Rgb{20, 60, 220};
    });
    // Dithering is off so that each half stays one flat colour. The checks below still allow 8
    // levels, as building the palette may move a colour slightly.
    test::write_image(dir / "palette.png", three_colours, "[palette,dither=0]");
    frame = read_standard_image(dir / "palette.png");
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(near(pixel(*frame, 0, 0), {200, 30, 40}, 8));
    EXPECT_TRUE(near(pixel(*frame, 3, 1), {20, 60, 220}, 8));

    // 16-bit PNG and TIFF, colour and grey: the high byte of every sample.
    std::vector<std::uint16_t> deep_rgb;
    // The low bytes are chosen to tell cutting from rounding: 10495 is 40 * 256 + 255, so taking
    // the high byte gives 40 where rounding would give 41. Likewise 51300 is 200 * 256 + 100 and
    // 7710 is 30 * 256 + 30.
    for (int i = 0; i < w * h; ++i) deep_rgb.insert(deep_rgb.end(), {51300, 7710, 10495});
    // 0x80FF must become 0x80; rounded to the nearest it would be 0x81.
    std::vector<std::uint16_t> deep_grey(w * h, 0x80FF);
    test::write_samples16(dir / "deep.png", w, h, 3, deep_rgb);
    test::write_samples16(dir / "deep.tif", w, h, 3, deep_rgb);
    test::write_samples16(dir / "deep_grey.png", w, h, 1, deep_grey);
    for (const char* name : {"deep.png", "deep.tif"}) {
        SCOPED_TRACE(name);
        frame = read_standard_image(dir / name);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(pixel(*frame, 3, 1), (Rgb{200, 30, 40}));
    }
    frame = read_standard_image(dir / "deep_grey.png");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(pixel(*frame, 1, 1), (Rgb{0x80, 0x80, 0x80}));

    // CMYK JPEG: no ink reads as white, full cyan as a cyan, full black as black.
    std::vector<std::uint8_t> cmyk;
    // Here 255 is full ink. Column 0 is bare paper, column 1 full cyan, and columns 2 and 3 black.
    // Black is read from column 3, which does not touch the cyan one.
    for (int i = 0; i < w * h; ++i) {
        if (i % w == 0) cmyk.insert(cmyk.end(), {0, 0, 0, 0});
        else if (i % w == 1) cmyk.insert(cmyk.end(), {255, 0, 0, 0});
        else cmyk.insert(cmyk.end(), {0, 0, 0, 255});
    }
    test::write_cmyk(dir / "cmyk.jpg", w, h, cmyk, "[Q=100]");
    frame = read_standard_image(dir / "cmyk.jpg");
    ASSERT_TRUE(frame.has_value());
    const Rgb paper = pixel(*frame, 0, 0), cyan = pixel(*frame, 1, 0), ink = pixel(*frame, 3, 0);
    // Only broad bounds are set, because the exact RGB of an ink depends on the colour conversion.
    // They are still enough to catch inverted ink values, which would turn paper dark and black
    // light.
    EXPECT_GT(paper[0], 200);
    EXPECT_GT(paper[2], 200);
    EXPECT_LT(cyan[0], 100);
    EXPECT_GT(cyan[2], 150);
    EXPECT_LT(ink[1], 80);
}

TEST(ReadStandardImage, ReadsEveryFormatByContent) {
    TempDir dir;
    const RgbImage image = test::make_rgb(40, 30, [](int x, int) {
        return x < 20 ? Rgb{220, 40, 30} : Rgb{30, 40, 220};
    });
    // Each file: written with one format, named with one extension.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.png", ""},         {"b.jpg", "[Q=95]"}, {"c.tif", ""}, {"d.webp", "[lossless]"},
        {"e.bmp", ""},         {"f.jpeg", ""},      {"g.tiff", ""},
    };
    for (const auto& [name, options] : files) {
        test::write_image(dir / name, image, options);
    }
    // The copies carry an extension that contradicts their content, so they decode only if the
    // loader is picked from the file's bytes and not from its name.
    fs::copy_file(dir / "a.png", dir / "png_named.jpg");
    fs::copy_file(dir / "b.jpg", dir / "jpeg_named.png");
    fs::copy_file(dir / "e.bmp", dir / "bmp_named.tif");
    for (const char* name : {"a.png", "b.jpg", "c.tif", "d.webp", "e.bmp", "f.jpeg", "g.tiff",
                             "png_named.jpg", "jpeg_named.png", "bmp_named.tif"}) {
        SCOPED_TRACE(name);
        const auto frame = safe_read_image(dir / name);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, 40);
        EXPECT_EQ(frame->height, 30);
        EXPECT_TRUE(near(pixel(*frame, 5, 5), {220, 40, 30}));
        EXPECT_TRUE(near(pixel(*frame, 35, 25), {30, 40, 220}));
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{40, 30}));
    }
}

TEST(ReadStandardImage, UsesTheFirstPageOfAMultiPageFile) {
    TempDir dir;
    const RgbImage first = test::make_rgb(20, 10, [](int, int) { return Rgb{250, 0, 0}; });
    const RgbImage second = test::make_rgb(20, 10, [](int, int) { return Rgb{0, 0, 250}; });
    test::write_multipage_tiff(dir / "pages.tif", {first, second});
    // A reader that joined the pages would give 20 x 20, and one that took the last page would
    // give blue. Row 9 is the last row of the first page.
    const auto frame = read_standard_image(dir / "pages.tif");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 20);
    EXPECT_EQ(frame->height, 10);
    EXPECT_EQ(pixel(*frame, 10, 9), (Rgb{250, 0, 0}));
    EXPECT_EQ(image_dimensions(dir / "pages.tif"), (ImageSize{20, 10}));
}

TEST(ReadStandardImage, FailsCleanlyOnBadFiles) {
    TempDir dir;
    test::write_image(dir / "good.jpg", gradient(300, 200), "[Q=90]");
    test::write_image(dir / "good.png", gradient(300, 200));
    std::ifstream jpeg_in(dir / "good.jpg", std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(jpeg_in)), {});
    std::ifstream png_in(dir / "good.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(png_in)), {});

    test::write_bytes(dir / "notes.jpg", "Shopping list: film, batteries.\n");
    test::write_bytes(dir / "empty.jpg", "");
    // Half of the file keeps the header but loses image data. No partly filled frame may come
    // back, though the recorded size can still be read from the JPEG.
    test::write_bytes(dir / "truncated.jpg", jpeg.substr(0, jpeg.size() / 2));
    test::write_bytes(dir / "header_only.jpg", jpeg.substr(0, 400));
    test::write_bytes(dir / "truncated.png", png.substr(0, png.size() / 2));
    // PDF and SVG are formats libvips can load when built with support for them. They must be
    // refused here even so, under a photo's extension.
    test::write_bytes(dir / "pdf.jpg", "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    test::write_bytes(dir / "svg.png",
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>");
    // The two letters BM are the mark a BMP file starts with, so this one gets past a look at the
    // first bytes and has to fail on the header after them.
    test::write_bytes(dir / "bm.bmp", "BM not really a bitmap");
    // A folder with a photo's name can be found but not read as a file. In the list below
    // missing.jpg is left uncreated on purpose, to cover a path that does not exist.
    fs::create_directories(dir / "folder.jpg");
    for (const char* name : {"notes.jpg", "empty.jpg", "truncated.jpg", "truncated.png",
                             "pdf.jpg", "svg.png", "bm.bmp", "folder.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(safe_read_image(dir / name).has_value());
        EXPECT_FALSE(read_standard_image(dir / name, 650).has_value());
    }
    // The header of a cut-off file still gives the recorded size.
    EXPECT_FALSE(safe_read_image(dir / "header_only.jpg").has_value());
    EXPECT_EQ(image_dimensions(dir / "truncated.jpg"), (ImageSize{300, 200}));
    for (const char* name : {"notes.jpg", "empty.jpg", "pdf.jpg", "svg.png", "bm.bmp",
                             "folder.jpg", "missing.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{0, 0}));
    }
}

TEST(ReadStandardImage, OpensNamesThatAreNotUtf8OrLookLikeOptions) {
    TempDir dir;
    const RgbImage image = gradient(30, 20);
    // The byte E9 before a dot is not valid UTF-8. Square brackets at the end of a name are how
    // libvips takes load options, and a prefix with a colon is how ImageMagick takes a format, so
    // a path passed on as plain text could be misread.
    for (const char* name : {"caf\xE9.jpg", "shot[Q=5].jpg", "x.jpg[0]", "bmp:y.png"}) {
        SCOPED_TRACE(name);
        // The image is written under a plain name and then renamed, so the awkward name meets only
        // the reading side. The rename uses the file up, hence a new one in each round.
        test::write_image(dir / "src.png", image);
        fs::rename(dir / "src.png", dir / name);
        const auto frame = safe_read_image(dir / name);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, 30);
        EXPECT_EQ(image_dimensions(dir / name), (ImageSize{30, 20}));
    }
}

TEST(ReadStandardImage, ReadsRealPhonePhotosUpright) {
    const auto corpus = test::corpus_dir();
    if (!corpus || !fs::is_directory(*corpus / "burst-tree")) GTEST_SKIP() << "no photo corpus";
    std::vector<fs::path> photos;
    for (const auto& entry : fs::directory_iterator(*corpus / "burst-tree")) {
        photos.push_back(entry.path());
    }
    if (photos.empty()) GTEST_SKIP() << "no photos in the corpus";
    // Directory order is unspecified; sorting makes front() the same photo on every run.
    std::sort(photos.begin(), photos.end());
    // Stored 4032 x 3024 with orientation 6: upright 1200 x 1600.
    const auto frame = safe_read_image(photos.front());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->width, 1200);
    EXPECT_EQ(frame->height, 1600);
    EXPECT_EQ(image_dimensions(photos.front()), (ImageSize{4032, 3024}));
}

TEST(ReadStandardImage, DecodesConcurrentlyWithSameResults) {
    TempDir dir;
    const std::vector<fs::path> files = {dir / "a.jpg", dir / "b.png", dir / "c.jpg",
                                         dir / "d.dng"};
    test::write_image(files[0], gradient(900, 600), "[Q=85]");
    test::write_image(files[1], gradient(700, 500));
    test::write_image_oriented(files[2], gradient(800, 400), 6, "[Q=85]");
    test::write_cfa_dng(files[3], 200, 120, [](int x, int y) { return std::uint16_t(x * 300 + y * 100); });
    std::vector<RgbImage> expected;
    for (const fs::path& f : files) {
        // These frames are decoded one after another and serve as the reference. The list mixes
        // JPEG, PNG, a turned JPEG and a raw file, so different decoders run side by side later.
        auto frame = safe_read_image(f, 300);
        ASSERT_TRUE(frame.has_value()) << f;
        expected.push_back(std::move(*frame));
    }

    constexpr int threads = 6;
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // The start is shifted by the thread's number: thread 0 reads files 0, 1, 2, 3, 0
                // and thread 1 reads 1, 2, 3, 0, 1. Threads 0 and 4 follow the same sequence, so
                // one file can also be read by two at once.
                const std::size_t i = std::size_t(t + round) % files.size();
                const auto frame = safe_read_image(files[i], 300);
                // Each thread writes only its own counter and the expected frames are only read,
                // so no lock is needed. The counters are checked after the joins.
                if (!frame || frame->pixels != expected[i].pixels) ++mismatches[t];
                if (image_dimensions(files[i]).width == 0) ++mismatches[t];
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// Many small reductions built and dropped at once on many threads, as the
// analysis workers and the display threads do: the vector code libvips
// compiles for each must never be freed by two threads at a time (that
// corrupted liborc's code memory and crashed).
TEST(ReducedRgbFrame, ManyThreadsReduceAtOnce) {
    // The image below is built directly with libvips and not through a read function, so the
    // library has to be started first.
    ASSERT_TRUE(start_vips());
    const RgbImage source = gradient(97, 61);
    // libvips does not copy this memory: source must outlive the image and every thread that
    // reduces it, which the joins at the end of the test ensure.
    const vips::VImage image = vips::VImage::new_from_memory(
        const_cast<std::uint8_t*>(source.pixels.data()), source.pixels.size(), source.width,
        source.height, 3, VIPS_FORMAT_UCHAR);
    // 97 x 61 under a cap of 40 is an uneven scale, so real resampling takes place; the height, 61
    // * 40 / 97 = 25.15, is cut to 25.
    const auto expected = reduced_rgb_frame(image, 40);
    ASSERT_TRUE(expected.has_value());
    constexpr int threads = 12;
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            // The work is kept tiny so that setting up and dropping the pipelines takes a large
            // share of it: 12 threads with 150 rounds make 1800 reductions.
            for (int round = 0; round < 150; ++round) {
                const auto frame = reduced_rgb_frame(image, 40);
                if (!frame || frame->pixels != expected->pixels) ++mismatches[t];
            }
        });
    }
    for (auto& th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace cull::input

namespace cull::input {
namespace {

// Damaged copies of valid files (bytes overwritten at random places, or cut
// short) must never crash or throw; any frame that comes back is whole.
TEST(SafeReadImage, SurvivesDamagedFiles) {
    TempDir dir;
    const RgbImage image = gradient(64, 48);
    test::write_image(dir / "v.jpg", image, "[Q=90]");
    test::write_image(dir / "v.png", image);
    test::write_image(dir / "v.tif", image);
    test::write_image(dir / "v.webp", image);
    test::write_image(dir / "v.bmp", image);
    test::write_cfa_dng(dir / "v.dng", 64, 48, [](int x, int y) { return std::uint16_t(x * y * 20); });
    // A fixed seed gives the same damage on each run, as long as the encoders write the same
    // bytes, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short cycles, so they are dropped; values
        // run up to 16,777,215, enough to reach any position in these small files.
        return seed >> 8;
    };
    for (const char* name : {"v.jpg", "v.png", "v.tif", "v.webp", "v.bmp", "v.dng"}) {
        std::ifstream in(dir / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::string ext = fs::path(name).extension().string();
        for (int round = 0; round < 12; ++round) {
            std::string damaged = bytes;
            // Rounds 2, 5, 8 and 11 cut the file; the other eight overwrite 1 + round bytes, from
            // one in round 0 to eleven in round 10.
            if (round % 3 == 2) {
                // The remainder is below the old size, so the copy is always shorter and may even
                // be empty.
                damaged.resize(next() % damaged.size());
            } else {
                for (int k = 0; k < 1 + round; ++k) {
                    // The cast keeps the low 8 bits of the number. The same place may be hit twice
                    // or receive the byte it already had, so the count is an upper limit on the
                    // changes.
                    damaged[next() % damaged.size()] = static_cast<char>(next());
                }
            }
            const fs::path file = dir / ("damaged" + std::to_string(round) + ext);
            test::write_bytes(file, damaged);
            SCOPED_TRACE(file.filename().string());
            const auto frame = safe_read_image(file, 32);
            // Having no frame is an accepted outcome, since damage may or may not ruin the decode.
            // If there is one, it must respect the cap of 32 and have a buffer that matches its
            // size.
            if (frame) {
                EXPECT_GE(frame->width, 1);
                EXPECT_GE(frame->height, 1);
                EXPECT_LE(std::max(frame->width, frame->height), 32);
                EXPECT_EQ(frame->pixels.size(), std::size_t(frame->width) * frame->height * 3);
            }
            const ImageSize size = image_dimensions(file);
            // An unreadable size is reported as 0 x 0; a result with only one side at zero would
            // be half an answer.
            EXPECT_EQ(size.width == 0, size.height == 0);
        }
    }
}

}  // namespace
}  // namespace cull::input
