// Reading shooting data with Exiv2: real camera files (values as exiftool
// reads what the camera wrote), generated files with known values, and
// crafted EXIF that lies, is huge or carries control characters.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "exif_builder.h"
#include "metadata/shooting_data.h"
#include "metadata/shooting_text.h"
#include "support/fixtures.h"

namespace cull::metadata {
namespace {

namespace fs = std::filesystem;
using namespace cull::test;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string small_jpeg(const TempDir& dir) {
    const fs::path plain = dir / "plain.jpg";
    write_image(plain, make_rgb(32, 24, [](int x, int y) {
                    return std::array<std::uint8_t, 3>{std::uint8_t(x * 8), std::uint8_t(y * 10), 90};
                }));
    return read_bytes(plain);
}

// What a camera typically writes, as EXIF entries.
std::vector<ExifEntry> camera_ifd0() {
    return {ascii(tag::MAKE, "Canon"), ascii(tag::MODEL, "Canon EOS R5")};
}

std::vector<ExifEntry> camera_exif() {
    return {rational(tag::EXPOSURE_TIME, 1, 250),   rational(tag::F_NUMBER, 28, 10),
            short_value(tag::ISO, 400),             ascii(tag::DATE_ORIGINAL, "2024:05:01 09:15:00"),
            ascii(tag::OFFSET_ORIGINAL, "+02:00"),  rational(tag::BIAS, static_cast<std::uint32_t>(-1), 3, true),
            rational(tag::FOCAL_LENGTH, 35, 1),     ascii(tag::SUB_SEC_ORIGINAL, "25"),
            ascii(tag::LENS_MODEL, "RF24-70mm F2.8 L IS USM")};
}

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
    iphone.captured = "2017-07-18T15:31:30.730";

    ShootingData kodak;  // exiftool -n: 5.85, 0.0025, 2.8, 80, 0; no lens recorded
    kodak.camera = "KODAK Z612 ZOOM DIGITAL CAMERA";
    kodak.focal_length_mm = 5.85;
    kodak.exposure_time_s = 0.0025;
    kodak.f_number = 2.8;
    kodak.iso = 80;
    kodak.exposure_bias_ev = 0;
    kodak.captured = "2010-10-12T14:43:07";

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
    for (const auto& c : cases) {
        const ShootingData read = read_shooting_data(*corpus / c.file);
        EXPECT_EQ(read, c.data) << c.file << ": " << shooting_line(read);
        if (c.line) {
            EXPECT_EQ(shooting_line(read), c.line) << c.file;
        }
    }
}

TEST(ShootingData, WrittenValuesReadBackInJpegAndTiff) {
    const TempDir dir;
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
    write_bytes(dir / "cut.jpg", jpeg.substr(0, 60));  // ends inside the EXIF block
    fs::create_directories(dir / "folder.jpg");
    for (const char* name : {"notes.jpg", "empty.jpg", "bare.png", "cut.jpg", "folder.jpg", "missing.jpg"})
        EXPECT_TRUE(read_shooting_data(dir / name).empty()) << name;
}

TEST(ShootingData, HostileExif) {
    const TempDir dir;
    std::vector<ExifEntry> huge_lens = camera_exif();
    huge_lens.back() = ascii(tag::LENS_MODEL, std::string(65536, 'L'));

    std::vector<ExifEntry> lying_count = camera_exif();
    lying_count[0].count = 10'000'000;  // ten million exposure times, past the end of the file

    std::vector<ExifEntry> zeros = {rational(tag::EXPOSURE_TIME, 0, 1), rational(tag::F_NUMBER, 28, 0),
                                    short_value(tag::ISO, 0), rational(tag::FOCAL_LENGTH, 0, 1),
                                    ascii(tag::DATE_ORIGINAL, "0000:00:00 00:00:00")};
    std::vector<ExifEntry> negative = {rational(tag::EXPOSURE_TIME, static_cast<std::uint32_t>(-1), 100, true),
                                       rational(tag::BIAS, 5000, 1, true)};

    const std::string control_make = "EVIL\x1b]0;owned\x07";
    const std::string control_model = "CAM\r\nISO 100\xc2\x9b";

    const struct {
        const char* name;
        std::string bytes;
        std::function<void(const ShootingData&)> check;
    } cases[] = {
        {"64 KB lens name", tiff_bytes(camera_ifd0(), huge_lens),
         [](const ShootingData& d) {
             ASSERT_TRUE(d.lens);
             EXPECT_LE(d.lens->size(), MAX_NAME_BYTES);
             EXPECT_EQ(d.camera, "Canon EOS R5");
         }},
        {"count of ten million", tiff_bytes(camera_ifd0(), lying_count),
         [](const ShootingData& d) { EXPECT_NE(d.exposure_time_s, 1.0 / 250); }},
        {"impossible values", tiff_bytes({}, zeros), [](const ShootingData& d) { EXPECT_TRUE(d.empty()); }},
        {"negative time, 5000 EV", tiff_bytes({}, negative), [](const ShootingData& d) { EXPECT_TRUE(d.empty()); }},
        {"control characters", tiff_bytes({ascii(tag::MAKE, control_make), ascii(tag::MODEL, control_model)}, {}),
         [&](const ShootingData& d) {
             EXPECT_EQ(d.camera, control_make + " " + control_model);
             EXPECT_EQ(shooting_line(d), "EVIL\\e]0;owned\\x07 CAM\\r\\nISO 100\\u009B");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    many[8] = '\xFF', many[9] = '\xFF';
    // IFD0's next-IFD pointer leads back to IFD0.
    std::string loop = tiff;
    const std::size_t next_at = 8 + 2 + 12 * 3;
    loop[next_at] = 8, loop[next_at + 1] = loop[next_at + 2] = loop[next_at + 3] = 0;
    // Every second byte after the header garbled.
    std::string garbled = tiff;
    for (std::size_t i = 9; i < garbled.size(); i += 2) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);

    for (const auto& [name, bytes] : {std::pair{"many", many}, {"loop", loop}, {"garbled", garbled}}) {
        const fs::path file = dir / (std::string(name) + ".tif");
        write_bytes(file, bytes);
        const ShootingData d = read_shooting_data(file);
        // Whatever survives is one of the written values.
        if (d.camera) {
            EXPECT_EQ(d.camera, "Canon EOS R5") << name;
        }
        if (d.iso) {
            EXPECT_EQ(d.iso, 400) << name;
        }
        EXPECT_LE(d.lens.value_or("").size(), MAX_NAME_BYTES) << name;
    }
}

TEST(ShootingData, ManyThreadsAtOnce) {
    // The display threads read metadata side by side; the XMP toolkit inside
    // Exiv2 must not be entered by two of them at once.
    const TempDir dir;
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    std::string jpeg = jpeg_with_exif(small_jpeg(dir), tiff_bytes(camera_ifd0(), camera_exif()));
    std::string app1 = "\xFF\xE1";
    const std::string ns = std::string("http://ns.adobe.com/xap/1.0/") + '\0';
    const std::size_t length = 2 + ns.size() + xmp.size();
    app1 += static_cast<char>(length >> 8);
    app1 += static_cast<char>(length & 0xFF);
    jpeg.insert(2, app1 + ns + xmp);
    write_bytes(dir / "xmp.jpg", jpeg);

    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                if (read_shooting_data(dir / "xmp.jpg") == camera_data()) ++right;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 80);
}

}  // namespace
}  // namespace cull::metadata
