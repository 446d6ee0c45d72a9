// Reading shooting data with Exiv2: real camera files (values as exiftool
// reads what the camera wrote), generated files with known values, and
// crafted EXIF that lies, is huge or carries control characters.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "exif_builder.h"
#include "metadata/exiv2_setup.h"
#include "metadata/shooting_data.h"
#include "metadata/shooting_text.h"
#include "support/fixtures.h"

namespace cull::metadata {
namespace {

namespace fs = std::filesystem;
using namespace cull::test;

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes plain.jpg into the given directory on each call, replacing an earlier one, and returns
// its bytes for splicing. At 32x24 the colour ramps reach 248 and 230, so they fit a byte without
// wrapping.
std::string small_jpeg(const TempDir& dir) {
    const fs::path plain = dir / "plain.jpg";
    write_image(plain, make_rgb(32, 24, [](int x, int y) {
                    return std::array<std::uint8_t, 3>{std::uint8_t(x * 8), std::uint8_t(y * 10), 90};
                }));
    return read_bytes(plain);
}

// What a camera typically writes, as EXIF entries.
std::vector<ExifEntry> camera_ifd0() {
    // The model already begins with the make, and the expected camera name is "Canon EOS R5" with
    // the make not repeated.
    return {ascii(tag::MAKE, "Canon"), ascii(tag::MODEL, "Canon EOS R5")};
}

// The order matters to the tests that alter this list: the exposure time has to stay first and the
// lens name last. The bias of -1/3 is stored as the unsigned bit pattern of -1 with the signed
// rational type.
std::vector<ExifEntry> camera_exif() {
    return {rational(tag::EXPOSURE_TIME, 1, 250),   rational(tag::F_NUMBER, 28, 10),
            short_value(tag::ISO, 400),             ascii(tag::DATE_ORIGINAL, "2024:05:01 09:15:00"),
            ascii(tag::OFFSET_ORIGINAL, "+02:00"),  rational(tag::BIAS, static_cast<std::uint32_t>(-1), 3, true),
            rational(tag::FOCAL_LENGTH, 35, 1),     ascii(tag::SUB_SEC_ORIGINAL, "25"),
            ascii(tag::LENS_MODEL, "RF24-70mm F2.8 L IS USM")};
}

// What reading camera_exif() must yield. The capture time is put together from three tags: the
// date with its colons turned into dashes and a "T", the sub-seconds "25" as a fraction, and the
// offset "+02:00" at the end.
ShootingData camera_data() {
    ShootingData d;
    d.camera = "Canon EOS R5";
    d.lens = "RF24-70mm F2.8 L IS USM";
    d.focal_length_mm = 35;
    d.exposure_time_s = 1.0 / 250;
    d.f_number = 2.8;
    d.iso = 400;
    d.exposure_bias_ev = -1.0 / 3;
    d.captured = "2024-05-01T09:15:00.25+02:00";
    return d;
}

TEST(ShootingData, RealCameraFiles) {
    const auto corpus = corpus_dir();
    if (!corpus) GTEST_SKIP() << "no shared corpus";

    ShootingData iphone;  // exiftool -n: 3.99, 0.01666666667, 1.8, 20, 0
    iphone.camera = "Apple iPhone 7";
    iphone.lens = "iPhone 7 back camera 3.99mm f/1.8";
    iphone.focal_length_mm = 3.99;
    iphone.exposure_time_s = 1.0 / 60;
    iphone.f_number = 1.8;
    iphone.iso = 20;
    iphone.exposure_bias_ev = 0;
    // Sub-seconds are kept as written, including the last zero, and without a recorded offset no
    // zone is added.
    iphone.captured = "2017-07-18T15:31:30.730";

    ShootingData kodak;  // exiftool -n: 5.85, 0.0025, 2.8, 80, 0; no lens recorded
    kodak.camera = "KODAK Z612 ZOOM DIGITAL CAMERA";
    kodak.focal_length_mm = 5.85;
    kodak.exposure_time_s = 0.0025;
    kodak.f_number = 2.8;
    kodak.iso = 80;
    kodak.exposure_bias_ev = 0;
    kodak.captured = "2010-10-12T14:43:07";

    // Differs from the first Kodak photo in exposure and capture time alone, so the other fields
    // are taken over by copying.
    ShootingData kodak_fast = kodak;
    kodak_fast.exposure_time_s = 0.00125;
    kodak_fast.captured = "2010-10-12T14:43:44";

    ShootingData cinema;  // a DNG naming its camera only in UniqueCameraModel
    cinema.camera = "Blackmagic Pocket Cinema Camera 4K";

    // Magic Lantern wrote zeros for time, aperture, ISO and focal length and
    // an empty date: all left out; the compensation of 0 is real.
    ShootingData lantern;
    lantern.camera = "Canon EOS Kiss X4";
    lantern.exposure_bias_ev = 0;

    // A null line means that just the data is compared, not the text made from it.
    const struct {
        const char* file;
        ShootingData data;
        const char* line;
    } cases[] = {
        {"burst-tree/IMG_1025.JPG", iphone,
         "Apple iPhone 7 \u00B7 iPhone 7 back camera 3.99mm f/1.8 \u00B7 4 mm \u00B7 1/60 s \u00B7 f/1.8 "
         "\u00B7 ISO 20 \u00B7 0 EV \u00B7 2017-07-18 15:31:30"},
        {"castle/100_7100.JPG", kodak,
         "KODAK Z612 ZOOM DIGITAL CAMERA \u00B7 5.8 mm \u00B7 1/400 s \u00B7 f/2.8 \u00B7 ISO 80 \u00B7 0 EV "
         "\u00B7 2010-10-12 14:43:07"},
        {"castle/100_7105.JPG", kodak_fast, nullptr},
        {"raw/Blackmagic.dng", cinema, "Blackmagic Pocket Cinema Camera 4K"},
        {"raw/colorchart.dng", lantern, "Canon EOS Kiss X4 \u00B7 0 EV"},
    };
    // The line rounds what the data keeps: 3.99 mm reads "4 mm", 5.85 mm reads "5.8 mm", 0.0025 s
    // reads "1/400 s", and the capture time loses its fraction. Fields without a value leave no
    // gap, so the Magic Lantern file gives only the camera and "0 EV".
    for (const auto& c : cases) {
        const ShootingData read = read_shooting_data(*corpus / c.file);
        EXPECT_EQ(read, c.data) << c.file << ": " << shooting_line(read);
        if (c.line) {
            EXPECT_EQ(shooting_line(read), c.line) << c.file;
        }
    }
}

TEST(ShootingData, EveryCorpusPhotoAgreesWithExiftool) {
    const auto corpus = corpus_dir();
    if (!corpus) GTEST_SKIP() << "no shared corpus";
    // exiftool -n -ExposureTime -FNumber -ISO -FocalLength, file by file.
    const char* const IPHONE = "Apple iPhone 7";
    const char* const KODAK = "KODAK Z612 ZOOM DIGITAL CAMERA";
    const struct {
        const char* file;
        const char* camera;
        double exposure_s, f_number;
        long long iso;
        double focal_mm;
    } cases[] = {
        {"burst-tree/IMG_1025.JPG", IPHONE, 0.01666666667, 1.8, 20, 3.99},
        {"burst-tree/IMG_1027.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1028.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1029.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1036.JPG", IPHONE, 0.01666666667, 1.8, 20, 3.99},
        {"burst-tree/IMG_1037.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1038.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1040.JPG", IPHONE, 0.008333333333, 1.8, 40, 3.99},
        {"burst-tree/IMG_1041.JPG", IPHONE, 0.01666666667, 1.8, 32, 3.99},
        {"burst-tree/IMG_1042.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1044.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1046.JPG", IPHONE, 0.008333333333, 1.8, 40, 3.99},
        {"burst-tree/IMG_1047.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1048.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1049.JPG", IPHONE, 0.01666666667, 1.8, 32, 3.99},
        {"burst-tree/IMG_1050.JPG", IPHONE, 0.01666666667, 1.8, 32, 3.99},
        {"burst-tree/IMG_1051.JPG", IPHONE, 0.025, 1.8, 25, 3.99},
        {"burst-tree/IMG_1053.JPG", IPHONE, 0.01666666667, 1.8, 32, 3.99},
        {"burst-tree/IMG_1055.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1056.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1057.JPG", IPHONE, 0.01666666667, 1.8, 25, 3.99},
        {"burst-tree/IMG_1062.JPG", IPHONE, 0.008333333333, 1.8, 40, 3.99},
        {"burst-tree/IMG_1063.JPG", IPHONE, 0.008333333333, 1.8, 40, 3.99},
        {"castle/100_7100.JPG", KODAK, 0.0025, 2.8, 80, 5.85},
        {"castle/100_7101.JPG", KODAK, 0.002, 2.8, 80, 5.85},
        {"castle/100_7102.JPG", KODAK, 0.0015625, 2.8, 80, 5.85},
        {"castle/100_7103.JPG", KODAK, 0.0015625, 2.8, 80, 5.85},
        {"castle/100_7104.JPG", KODAK, 0.0015625, 2.8, 80, 5.85},
        {"castle/100_7105.JPG", KODAK, 0.00125, 2.8, 80, 5.85},
        {"castle/100_7106.JPG", KODAK, 0.0015625, 2.8, 80, 5.85},
        {"castle/100_7107.JPG", KODAK, 0.0025, 2.8, 80, 5.85},
        {"castle/100_7108.JPG", KODAK, 0.0015625, 2.8, 80, 5.85},
        {"castle/100_7109.JPG", KODAK, 0.001, 2.8, 80, 5.85},
        {"castle/100_7110.JPG", KODAK, 0.0025, 2.8, 80, 5.85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ShootingData d = read_shooting_data(*corpus / c.file);
        EXPECT_EQ(d.camera, c.camera);
        // Guards the dereferences below. It ends the whole test, so files after the first
        // incomplete one are not compared.
        ASSERT_TRUE(d.exposure_time_s && d.f_number && d.iso && d.focal_length_mm) << shooting_line(d);
        // One percent absorbs the rounded decimals in the table and still separates neighbouring
        // shutter speeds: 1/400 s is 0.0025 with a margin of 0.000025, far from 0.002.
        EXPECT_NEAR(*d.exposure_time_s, c.exposure_s, c.exposure_s * 0.01);
        EXPECT_NEAR(*d.f_number, c.f_number, 0.05);
        EXPECT_EQ(*d.iso, c.iso);
        EXPECT_NEAR(*d.focal_length_mm, c.focal_mm, 0.05);
    }
}

// A small JPEG with EXIF written through Exiv2, which builds maker notes as a
// camera of the given make lays them out.
fs::path jpeg_with(const TempDir& dir, const std::string& name, const std::function<void(Exiv2::ExifData&)>& fill) {
    // The name becomes a file name, so callers pass short numbered names and keep the descriptive
    // text for the trace.
    const fs::path file = dir / (name + ".jpg");
    write_bytes(file, small_jpeg(dir));
    // Has to come before the first use of Exiv2 in this function.
    ensure_exiv2_ready();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.string());
    // The metadata is not read first, so the callback starts from an empty EXIF set and the file
    // ends up with what it puts there.
    fill(image->exifData());
    // Writing can enter the XMP toolkit, which must not run in two threads at once. The lock is
    // held until the function returns, after the file has been written.
    const std::lock_guard lock(xmp_mutex());
    image->writeMetadata();
    return file;
}

// What a maker note should yield. An unset figure is a demand too: the reader must leave that
// field empty, not merely be free to.
struct Figures {
    std::optional<long long> iso;
    std::optional<double> exposure_time_s;
    std::optional<double> f_number;
    std::optional<double> focal_length_mm;
};

// The ISO has to match exactly, including being absent. The other figures come from divisions and
// are compared with a relative tolerance.
void expect_figures(const ShootingData& d, const Figures& want) {
    EXPECT_EQ(d.iso, want.iso);
    const auto near = [](std::optional<double> got, std::optional<double> expected, const char* what) {
        // The assertion returns from the lambda alone, so a missing exposure time does not keep
        // the f-number and focal length from being checked.
        ASSERT_EQ(got.has_value(), expected.has_value()) << what;
        if (got) {
            // The margin scales with the value: for 7.09375 mm it is about 0.000007.
            EXPECT_NEAR(*got, *expected, *expected * 1e-6) << what;
        }
    };
    near(d.exposure_time_s, want.exposure_time_s, "exposure time");
    near(d.f_number, want.f_number, "f-number");
    near(d.focal_length_mm, want.focal_length_mm, "focal length");
}

using Fill = std::function<void(Exiv2::ExifData&)>;

// Wraps a callback so that make and model are set before the maker note entries. The closure
// copies its captures because it runs later, inside jpeg_with; the two pointers must therefore
// refer to strings that live that long, as literals do.
Fill camera(const char* make, const char* model, Fill more) {
    return [=](Exiv2::ExifData& e) {
        e["Exif.Image.Make"] = make;
        e["Exif.Image.Model"] = model;
        more(e);
    };
}

TEST(ShootingData, MakerNotesAsTheirMakerDefinesThem) {
    // Values as Exiv2 writes them into each maker's notes; what the camera
    // meant, as exiftool reads the same notes.
    const struct {
        const char* name;
        Fill fill;
        Figures want;
    } cases[] = {
        {"Canon compact at automatic ISO: base 50, recorded as 128",
         camera("Canon", "Canon PowerShot A520",
                [](Exiv2::ExifData& e) {
                    // With the setting at 15 the ISO has to come from the other two tags. The base
                    // doubles with each 32 steps, so 128 is ISO 50 and 160 is ISO 100, and an
                    // automatic value of 0 adds nothing.
                    e["Exif.CanonCs.ISOSpeed"].setValue("15");  // "Auto"
                    e["Exif.CanonSi.ISOSpeed"].setValue("128");
                    e["Exif.CanonSi.AutoISO"].setValue("0");
                }),
         {50, {}, {}, {}}},
        {"Canon automatic ISO one stop above its base (recorded 160 and 32)",
         camera("Canon", "Canon PowerShot S40",
                [](Exiv2::ExifData& e) {
                    // The base of 160 is ISO 100. An automatic value of 32 is one doubling more,
                    // which gives 200.
                    e["Exif.CanonCs.ISOSpeed"].setValue("15");
                    e["Exif.CanonSi.ISOSpeed"].setValue("160");
                    e["Exif.CanonSi.AutoISO"].setValue("32");
                }),
         {200, {}, {}, {}}},
        {"Canon ISO set by hand (recorded 17) stands over the base",
         camera("Canon", "Canon PowerShot S40",
                [](Exiv2::ExifData& e) {
                    // The base of 192 would be ISO 200, two doublings above the 50 of 128. The
                    // expected 100 therefore shows that the setting was used and not the base.
                    e["Exif.CanonCs.ISOSpeed"].setValue("17");
                    e["Exif.CanonSi.ISOSpeed"].setValue("192");
                    e["Exif.CanonSi.AutoISO"].setValue("0");
                }),
         {100, {}, {}, {}}},
        {"Canon ISO setting in its flagged form (0x4000 + 100)",
         camera("Canon", "Canon EOS M100",
                [](Exiv2::ExifData& e) { e["Exif.CanonCs.ISOSpeed"].setValue("16484"); }),
         {100, {}, {}, {}}},
        {"Canon base ISO recorded as 160 with no factor set: ISO 100, never 160",
         camera("Canon", "Canon PowerShot S40",
                [](Exiv2::ExifData& e) { e["Exif.CanonSi.ISOSpeed"].setValue("160"); }),
         {100, {}, {}, {}}},
        {"Canon setting unknown and no base: left out",
         camera("Canon", "Canon EOS R6", [](Exiv2::ExifData& e) { e["Exif.CanonCs.ISOSpeed"].setValue("32767"); }),
         {}},
        {"the standard tag before the maker notes",
         camera("Canon", "Canon EOS 40D",
                [](Exiv2::ExifData& e) {
                    // The maker notes here are those of the first case and would give 50 by
                    // themselves, so 400 can only come from the standard tag.
                    e["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(400);
                    e["Exif.CanonCs.ISOSpeed"].setValue("15");
                    e["Exif.CanonSi.ISOSpeed"].setValue("128");
                    e["Exif.CanonSi.AutoISO"].setValue("0");
                }),
         {400, {}, {}, {}}},
        {"Canon focal length in the lens's units (227 / 32 mm), not its type",
         camera("Canon", "Canon PowerShot S40",
                [](Exiv2::ExifData& e) {
                    // The second number of the focal length entry, 227, is the length in lens
                    // units, and the third number of the lens entry, 32, is the units per
                    // millimetre. That makes 7.09375 mm; the leading 2 is the type and must not be
                    // taken for a length.
                    e["Exif.Canon.FocalLength"].setValue("2 227 286 215");
                    e["Exif.CanonCs.Lens"].setValue("672 227 32");
                }),
         {{}, {}, {}, 227.0 / 32}},
        {"Canon focal length without its units: left out",
         camera("Canon", "Canon PowerShot S40",
                [](Exiv2::ExifData& e) { e["Exif.Canon.FocalLength"].setValue("2 227 286 215"); }),
         {}},
        {"Nikon's pair: the second value is the ISO",
         camera("NIKON CORPORATION", "NIKON D70",
                [](Exiv2::ExifData& e) { e["Exif.Nikon3.ISOSpeed"].setValue("0 200"); }),
         {200, {}, {}, {}}},
        {"Pentax records an index (6 for ISO 100) and its own units",
         camera("PENTAX Corporation", "PENTAX K10D",
                [](Exiv2::ExifData& e) {
                    // Each entry has its own scale: 1666 times 0.00001 s is 0.01666 s, 56 tenths
                    // is f/5.6, and 1700 hundredths is 17 mm. The ISO index has to go through a
                    // table, since 6 is not a sensitivity.
                    e["Exif.Pentax.ISO"].setValue("6");
                    e["Exif.Pentax.ExposureTime"].setValue("1666");  // tens of microseconds
                    e["Exif.Pentax.FNumber"].setValue("56");          // tenths
                    e["Exif.Pentax.FocalLength"] = std::uint32_t(1700);  // hundredths of a mm
                }),
         {100, 0.01666, 5.6, 17.0}},
        {"Sony's setting is printed raw by Exiv2: left out, never ISO 64",
         camera("SONY", "DSLR-A700", [](Exiv2::ExifData& e) { e["Exif.Sony1Cs.ISOSetting"].setValue("64"); }),
         {}},
    };
    const TempDir dir;
    // Numbers the files, because the case names contain colons and other characters that do not
    // suit a file name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShootingData d = read_shooting_data(jpeg_with(dir, "case" + std::to_string(n++), c.fill));
        // The cases that expect no figures would also pass on a file that was never written
        // properly. The camera name shows that the EXIF block arrived.
        ASSERT_TRUE(d.camera) << "the fixture was written";
        expect_figures(d, c.want);
    }
}

TEST(ShootingData, SensitivityTypeNamesTheIso) {
    // Builds a callback from optional parts. A part that is not given leaves its tag out of the
    // file, which is different from writing a zero.
    const auto sens = [](std::optional<std::uint16_t> recorded, std::optional<std::uint16_t> type,
                         std::vector<std::pair<const char*, std::uint32_t>> named) -> Fill {
        return [=](Exiv2::ExifData& e) {
            e["Exif.Image.Make"] = "Canon";
            // This tag holds 16 bits, so 65535 is the largest value it can carry and stands for
            // "at least this much".
            if (recorded) e["Exif.Photo.ISOSpeedRatings"] = *recorded;
            if (type) e["Exif.Photo.SensitivityType"] = *type;
            for (const auto& [key, value] : named) e[key] = value;
        };
    };
    constexpr const char* REI = "Exif.Photo.RecommendedExposureIndex";
    constexpr const char* SOS = "Exif.Photo.StandardOutputSensitivity";
    constexpr const char* SPEED = "Exif.Photo.ISOSpeed";
    // Below the bound the standard tag wins, so 3200 stands against an index of 4000. At the
    // bound, or without that tag, the type says which of the named tags applies, and where it
    // covers several, the ISO speed goes before the index and the index before the output
    // sensitivity. A type whose tag is absent gives no ISO, even if another tag is present.
    const struct {
        const char* name;
        Fill fill;
        std::optional<long long> iso;
    } cases[] = {
        {"65535 means more: the index holds it", sens(65535, 2, {{REI, 102400}}), 102400},
        {"SOS and REI: the index first", sens(65535, 4, {{SOS, 51200}, {REI, 64000}}), 64000},
        {"all three: the ISO speed first", sens(65535, 7, {{SOS, 80000}, {REI, 100000}, {SPEED, 102400}}), 102400},
        {"no PhotographicSensitivity at all", sens({}, 1, {{SOS, 800}}), 800},
        {"a value below the bound stands", sens(3200, 2, {{REI, 4000}}), 3200},
        {"the type names a tag that is missing", sens(65535, 3, {{REI, 102400}}), std::nullopt},
        {"a bare 65535 is only a bound", sens(65535, {}, {}), std::nullopt},
        {"no type: each tag means what it says", sens({}, {}, {{REI, 1250}}), 1250},
    };
    const TempDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unset expected value has to match an unset result, so falling back to 65535 would
        // fail the test.
        EXPECT_EQ(read_shooting_data(jpeg_with(dir, "iso" + std::to_string(n++), c.fill)).iso, c.iso);
    }
}

// Camera files from the Debian source packages of exiv2 and exiftool (their
// test images), with the values exiftool reads from them. Not ours to ship:
// CULL_CAMERA_SAMPLES names the folder they were unpacked into (holding
// exiv2-*/test/data and libimage-exiftool-perl-*/t/images); a file not found
// is skipped.
std::optional<fs::path> sample_file(const fs::path& root, std::string_view package, std::string_view name) {
    // With the error code, a root that cannot be opened gives an empty listing and no exception,
    // and the function then returns nothing.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const std::string folder = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and accepts any version number after it. Any package name other than "exiv2" is
        // looked up as exiftool.
        if (folder.rfind(package == "exiv2" ? "exiv2-" : "libimage-exiftool-perl-", 0) != 0) continue;
        const fs::path file = entry.path() / (package == "exiv2" ? "test/data" : "t/images") / name;
        // With several unpacked versions, the first folder that holds the file is used, and the
        // order of a directory listing is not specified.
        if (fs::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

TEST(ShootingData, CameraSamplesAgreeWithExiftool) {
    // The null test has to come first, because a path must not be built from a null pointer.
    const char* root = std::getenv("CULL_CAMERA_SAMPLES");
    if (!root || !fs::is_directory(root)) GTEST_SKIP() << "CULL_CAMERA_SAMPLES names no folder";
    // exiftool -ExposureTime# -FNumber# -ISO -FocalLength#: the ISO as exiftool
    // prints it (its -n value of a maker note is the raw number).
    const struct {
        // Selects the folder prefix and the subfolder in sample_file, and so has to be "exiv2" or
        // "exiftool".
        const char* package;
        const char* file;
        const char* camera;
        double exposure_s, f_number;
        long long iso;
        double focal_mm;
    } cases[] = {
        {"exiftool", "Canon.jpg", "Canon EOS DIGITAL REBEL", 4, 14, 100, 34},
        {"exiftool", "Canon1DmkIII.jpg", "Canon EOS-1D Mark III", 0.008, 5.6, 3200, 35},
        {"exiftool", "CanonRaw.cr2", "Canon EOS 350D DIGITAL", 0.06666666667, 8, 400, 55},
        {"exiftool", "CanonRaw.crw", "Canon EOS DIGITAL REBEL", 0.015625, 3.56359487256136, 100, 24},
        {"exiftool", "Nikon.jpg", "NIKON E775", 0.004686035614, 9.4, 100, 8.6},
        {"exiftool", "NikonD70.jpg", "NIKON D70", 0.01666666667, 5, 200, 56},
        {"exiftool", "NikonD2Hs.jpg", "NIKON D2Hs", 0.008, 4, 800, 50},
        {"exiftool", "Nikon.nef", "NIKON D70", 0.05, 3.5, 200, 18},
        {"exiftool", "Pentax.jpg", "PENTAX K10D", 0.01, 13, 100, 10},
        {"exiftool", "Olympus.jpg", "OLYMPUS C2000Z", 0.03333333333, 2, 100, 7},
        {"exiftool", "OlympusE1.jpg", "OLYMPUS E-1", 0.01, 4.5, 400, 20},
        {"exiftool", "Panasonic.jpg", "Panasonic DMC-FZ3", 0.0025, 4, 80, 4.6},
        {"exiftool", "Panasonic.rw2", "Panasonic DMC-LX3", 0.004, 4, 80, 5.1},
        {"exiftool", "FujiFilm.raf", "FUJIFILM FinePix S5Pro", 0.004, 8, 100, 70},
        {"exiftool", "Sony.jpg", "SONY DSC-F828", 0.004, 7.1, 64, 12.5},
        {"exiftool", "Casio.jpg", "CASIO QV-3000EX", 0.008770006578, 2, 64, 13.3},
        {"exiftool", "Casio2.jpg", "CASIO EX-Z3", 0.0125, 3.9, 50, 12.2},
        {"exiftool", "Minolta.jpg", "Minolta DiMAGE 7i", 0.005555555556, 5.6, 100, 42.328125},
        {"exiftool", "Ricoh2.jpg", "RICOH Caplio Pro G3", 0.0005747126437, 5.5, 125, 5.7},
        {"exiftool", "Sigma.jpg", "SIGMA SD10", 0.003125, 8, 100, 60},
        {"exiftool", "GoPro.jpg", "GoPro HERO6 Black", 0.0008298755187, 2.8, 100, 3},
        {"exiftool", "Motorola.jpg", "Motorola XT1575", 0.00051, 2, 50, 4.67},
        {"exiftool", "DNG.dng", "Canon EOS 350D DIGITAL", 0.06666666667, 8, 400, 55},
        {"exiv2", "exiv2-canon-powershot-a520.jpg", "Canon PowerShot A520", 0.001, 4, 50, 5.8125},
        {"exiv2", "exiv2-canon-powershot-s40.jpg", "Canon PowerShot S40", 0.002, 4.9, 100, 21.3125},
        // exiftool: 0.06527 s from the shot information; the CRW's own 1/15 s is what is read here.
        {"exiv2", "exiv2-canon-powershot-s40.crw", "Canon PowerShot S40", 1.0 / 15, 2.92183558836129, 100, 7.09375},
        {"exiv2", "exiv2-nikon-d70.jpg", "NIKON D70", 0.004, 9, 200, 50},
        {"exiv2", "exiv2-bug495.jpg", "NIKON D70", 0.002, 8, 200, 18},
        {"exiv2", "exiv2-nikon-e950.jpg", "NIKON E950", 0.01298701299, 5.5, 80, 12.8},
        {"exiv2", "exiv2-sony-dsc-w7.jpg", "SONY DSC-W7", 0.025, 2.8, 100, 7.9},
        {"exiv2", "exiv2-olympus-c8080wz.jpg", "OLYMPUS C8080WZ", 0.00625, 4.5, 50, 23.4},
        {"exiv2", "Canon-R6-pruned.CR3", "Canon EOS R6", 0.25, 25, 100, 200},
        {"exiv2", "Canon.HIF", "Canon EOS R5", 0.001, 4, 100, 24},
        {"exiv2", "Sony.HIF", "SONY ILCE-1", 0.001, 4, 100, 35},
        {"exiv2", "2021-02-13-1929.heic", "Apple iPhone XR", 0.03333333333, 1.8, 500, 4.25},
        {"exiv2", "IMG_1361.dng", "Apple iPhone 12 Pro", 0.0001799856012, 1.6, 32, 4.2},
        {"exiv2", "FujiTagsSTone4HTone-2.jpg", "FUJIFILM X-T3", 0.000125, 2, 800, 50},
    };
    int found = 0;
    for (const auto& c : cases) {
        const auto file = sample_file(root, c.package, c.file);
        // A missing sample is passed over before the counter goes up, so a partial collection
        // still tests what it holds.
        if (!file) continue;
        ++found;
        SCOPED_TRACE(c.file);
        const ShootingData d = read_shooting_data(*file);
        EXPECT_EQ(d.camera, c.camera);
        // All four figures must be present before they are dereferenced. A sample that lacks one
        // ends the test here, with its line as the message.
        ASSERT_TRUE(d.exposure_time_s && d.f_number && d.iso && d.focal_length_mm) << shooting_line(d);
        // The exposures run from 4 s down to 0.000125 s. A fixed margin that suits one end would
        // be useless at the other, so this one is relative.
        EXPECT_NEAR(*d.exposure_time_s, c.exposure_s, c.exposure_s * 0.01);
        EXPECT_NEAR(*d.f_number, c.f_number, 0.05);
        EXPECT_EQ(*d.iso, c.iso);
        EXPECT_NEAR(*d.focal_length_mm, c.focal_mm, 0.05);
    }
    // Reports a folder without any known sample as skipped, where the loop alone would have passed
    // without a single comparison.
    if (found == 0) GTEST_SKIP() << "no sample found below " << root;
}

TEST(ShootingData, WrittenValuesReadBackInJpegAndTiff) {
    const TempDir dir;
    // The same block is used twice, as an APP1 segment and as a file of its own, so a difference
    // between the two results can only come from the container.
    const std::string tiff = tiff_bytes(camera_ifd0(), camera_exif());
    write_bytes(dir / "camera.jpg", jpeg_with_exif(small_jpeg(dir), tiff));
    write_bytes(dir / "camera.tif", tiff);
    EXPECT_EQ(read_shooting_data(dir / "camera.jpg"), camera_data());
    EXPECT_EQ(read_shooting_data(dir / "camera.tif"), camera_data());
}

TEST(ShootingData, NoDataWhereThereIsNone) {
    const TempDir dir;
    write_bytes(dir / "notes.jpg", "these are notes, not a photo\n");
    write_bytes(dir / "empty.jpg", "");
    write_image(dir / "bare.png", make_rgb(8, 8, [](int, int) { return std::array<std::uint8_t, 3>{1, 2, 3}; }));
    const std::string jpeg = jpeg_with_exif(small_jpeg(dir), tiff_bytes(camera_ifd0(), camera_exif()));
    // Twelve bytes go to the JPEG start, marker, length and "Exif" header, which leaves 48 bytes
    // of TIFF. These hold the three IFD0 entries but not the strings or the Exif IFD they point
    // to, so there is nothing to report.
    write_bytes(dir / "cut.jpg", jpeg.substr(0, 60));  // ends inside the EXIF block
    // A directory with a photo's name exists but has no content to read. The last name in the list
    // below is never created, which covers a path that does not exist.
    fs::create_directories(dir / "folder.jpg");
    for (const char* name : {"notes.jpg", "empty.jpg", "bare.png", "cut.jpg", "folder.jpg", "missing.jpg"})
        EXPECT_TRUE(read_shooting_data(dir / name).empty()) << name;
}

TEST(ShootingData, HostileExif) {
    const TempDir dir;
    std::vector<ExifEntry> huge_lens = camera_exif();
    // Relies on the lens name being the last entry of camera_exif(). With its terminator it takes
    // 65537 bytes.
    huge_lens.back() = ascii(tag::LENS_MODEL, std::string(65536, 'L'));

    std::vector<ExifEntry> lying_count = camera_exif();
    // Entry 0 is the exposure time. Only the count changes: the data stays one rational of 8
    // bytes, while the count claims 80 million.
    lying_count[0].count = 10'000'000;  // ten million exposure times, past the end of the file

    // Zero stands for "unknown" in these tags, and 28/0 has no value at all. Each has to be
    // dropped before it turns into a zero, an infinity or a date in year 0.
    std::vector<ExifEntry> zeros = {rational(tag::EXPOSURE_TIME, 0, 1), rational(tag::F_NUMBER, 28, 0),
                                    short_value(tag::ISO, 0), rational(tag::FOCAL_LENGTH, 0, 1),
                                    ascii(tag::DATE_ORIGINAL, "0000:00:00 00:00:00")};
    // Both entries are well formed, with the signed type and a valid denominator, so they have to
    // be refused for their value and not for their structure.
    std::vector<ExifEntry> negative = {rational(tag::EXPOSURE_TIME, static_cast<std::uint32_t>(-1), 100, true),
                                       rational(tag::BIAS, 5000, 1, true)};

    // ESC followed by "]0;" begins a terminal command that sets the window title, and BEL ends it.
    // Printed unchanged, the camera name would act on the terminal.
    const std::string control_make = "EVIL\x1b]0;owned\x07";
    // The line break would make "ISO 100" look like output of its own. The last two bytes are the
    // UTF-8 form of U+009B, a control character outside ASCII that a check for bytes below 32
    // would miss.
    const std::string control_model = "CAM\r\nISO 100\xc2\x9b";

    const struct {
        const char* name;
        std::string bytes;
        std::function<void(const ShootingData&)> check;
    } cases[] = {
        {"64 KB lens name", tiff_bytes(camera_ifd0(), huge_lens),
         [](const ShootingData& d) {
             ASSERT_TRUE(d.lens);
             // The name may be shortened but not dropped, and the limit counts bytes, not
             // characters.
             EXPECT_LE(d.lens->size(), MAX_NAME_BYTES);
             EXPECT_EQ(d.camera, "Canon EOS R5");
         }},
        {"count of ten million", tiff_bytes(camera_ifd0(), lying_count),
         [](const ShootingData& d) { EXPECT_NE(d.exposure_time_s, 1.0 / 250); }},
        {"impossible values", tiff_bytes({}, zeros), [](const ShootingData& d) { EXPECT_TRUE(d.empty()); }},
        {"negative time, 5000 EV", tiff_bytes({}, negative), [](const ShootingData& d) { EXPECT_TRUE(d.empty()); }},
        {"control characters", tiff_bytes({ascii(tag::MAKE, control_make), ascii(tag::MODEL, control_model)}, {}),
         [&](const ShootingData& d) {
             // The data keeps the text unchanged, and the escaping happens when the line is made.
             // This model does not begin with its make, so the two are joined with a space.
             EXPECT_EQ(d.camera, control_make + " " + control_model);
             EXPECT_EQ(shooting_line(d), "EVIL\\e]0;owned\\x07 CAM\\r\\nISO 100\\u009B");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The crafted blocks are complete TIFF files, so they are written without a JPEG around
        // them.
        const fs::path file = dir / (std::string(c.name) + ".tif");
        write_bytes(file, c.bytes);
        c.check(read_shooting_data(file));
    }
}

TEST(ShootingData, BrokenStructuresGiveAtMostWhatIsThere) {
    const TempDir dir;
    std::string tiff = tiff_bytes(camera_ifd0(), camera_exif());
    // IFD0 claims 65535 entries; the file holds two and the Exif pointer.
    std::string many = tiff;
    // The entry count is the two bytes right after the 8-byte header, where IFD0 starts.
    many[8] = '\xFF', many[9] = '\xFF';
    // IFD0's next-IFD pointer leads back to IFD0.
    std::string loop = tiff;
    // Header, entry count and three entries of 12 bytes put the pointer at offset 46. The third
    // entry is the Exif pointer that tiff_bytes adds.
    const std::size_t next_at = 8 + 2 + 12 * 3;
    // Little-endian 8 is the offset of IFD0 itself, so a reader that follows the chain without
    // remembering where it has been would never finish.
    loop[next_at] = 8, loop[next_at + 1] = loop[next_at + 2] = loop[next_at + 3] = 0;
    // Every second byte after the header garbled.
    std::string garbled = tiff;
    // Starting at 9 leaves the header valid, so the file is still taken for a TIFF. The first byte
    // changed is the high byte of the entry count, which turns 3 into 23043.
    for (std::size_t i = 9; i < garbled.size(); i += 2) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);

    for (const auto& [name, bytes] : {std::pair{"many", many}, {"loop", loop}, {"garbled", garbled}}) {
        const fs::path file = dir / (std::string(name) + ".tif");
        write_bytes(file, bytes);
        // Returning at all is part of the test: each of these must end without a crash, an
        // exception or an endless loop.
        const ShootingData d = read_shooting_data(file);
        // Whatever survives is one of the written values.
        if (d.camera) {
            EXPECT_EQ(d.camera, "Canon EOS R5") << name;
        }
        if (d.iso) {
            EXPECT_EQ(d.iso, 400) << name;
        }
        // An absent lens counts as an empty name, which is within the limit.
        EXPECT_LE(d.lens.value_or("").size(), MAX_NAME_BYTES) << name;
    }
}

TEST(ShootingData, ManyThreadsAtOnce) {
    // The display threads read metadata side by side; the XMP toolkit inside
    // Exiv2 must not be entered by two of them at once.
    const TempDir dir;
    // A minimal packet with one property. It is there so that each read has XMP to parse, without
    // which the threads would not meet in the toolkit.
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    std::string jpeg = jpeg_with_exif(small_jpeg(dir), tiff_bytes(camera_ifd0(), camera_exif()));
    std::string app1 = "\xFF\xE1";
    // The header that marks an APP1 segment as XMP ends in a zero byte. It is added as a character
    // because a zero inside the literal would end the conversion to a string early.
    const std::string ns = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
    // The length field counts its own two bytes and the content, but not the marker. The packet is
    // a few hundred bytes long, far below the 65535 that two bytes can state.
    const std::size_t length = 2 + ns.size() + xmp.size();
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    // Offset 2 is right after the start marker, so this segment comes before the EXIF one that was
    // spliced in at the same place.
    jpeg.insert(2, app1 + ns + xmp);
    write_bytes(dir / "xmp.jpg", jpeg);

    std::vector<std::thread> threads;
    // Atomic because four threads add to it. Counting matches keeps the test assertions in the
    // main thread.
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread reads the file repeatedly so that the reads are likely to overlap. A
            // result counts only if it equals the complete camera data.
            for (int i = 0; i < 20; ++i)
                if (read_shooting_data(dir / "xmp.jpg") == camera_data()) ++right;
        });
    // Joining comes before the counter is read, and before the directory and the other captured
    // locals are destroyed.
    for (auto& t : threads) t.join();
    // Four threads with 20 reads each make 80; a single wrong or empty result lowers the number.
    EXPECT_EQ(right.load(), 80);
}

}  // namespace
}  // namespace cull::metadata
