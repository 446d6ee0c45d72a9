// Shooting data as the window's line and the command line show it, and the
// clean-up every recorded text gets before anyone shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "metadata/shooting_data.h"
#include "metadata/shooting_text.h"

namespace cull::metadata {
namespace {

TEST(ShootingText, ExposureTimes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {1.0 / 8000, "1/8000 s"}, {1.0 / 250, "1/250 s"}, {0.0025, "1/400 s"}, {1.0 / 60, "1/60 s"},
        {1.0 / 3, "1/3 s"},       {0.3, "0.3 s"},          {0.5, "1/2 s"},      {0.6, "0.6 s"},
        {0.8, "0.8 s"},           {1.0, "1 s"},            {1.3, "1.3 s"},      {2.0, "2 s"},
        {30.0, "30 s"},           {1200.0, "1200 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(exposure_time_text(c.seconds), c.text) << c.seconds;
}

TEST(ShootingText, OtherFields) {
    EXPECT_EQ(f_number_text(1.4), "f/1.4");
    EXPECT_EQ(f_number_text(22.0), "f/22");
    EXPECT_EQ(f_number_text(2.8), "f/2.8");
    EXPECT_EQ(focal_length_text(35.0), "35 mm");
    EXPECT_EQ(focal_length_text(3.99), "4 mm");
    EXPECT_EQ(focal_length_text(5.85), "5.8 mm");  // the exact binary value is just below 5.85
    EXPECT_EQ(iso_text(400), "ISO 400");
    EXPECT_EQ(exposure_bias_text(0.0), "0 EV");
    EXPECT_EQ(exposure_bias_text(-0.0), "0 EV");
    EXPECT_EQ(exposure_bias_text(2.0 / 3), "+0.7 EV");
    EXPECT_EQ(exposure_bias_text(-1.0), "-1 EV");
    // The sign must follow the rounded value, not the raw one: -0.01 rounds to zero, and zero
    // carries neither a plus nor a minus.
    EXPECT_EQ(exposure_bias_text(-0.01), "0 EV");
    // The fraction and the offset are cut off and the T becomes a space. The clock time stays as
    // recorded, with no conversion to another zone.
    EXPECT_EQ(captured_text("2017-07-18T15:31:30.730+02:00"), "2017-07-18 15:31:30");
}

TEST(ShootingText, TheLine) {
    ShootingData full;
    full.camera = "Canon EOS R5";
    full.lens = "RF24-70mm F2.8 L IS USM";
    full.focal_length_mm = 35;
    full.exposure_time_s = 1.0 / 250;
    full.f_number = 2.8;
    full.iso = 400;
    full.exposure_bias_ev = -1.0 / 3;
    full.captured = "2024-05-01T09:15:00";

    ShootingData no_lens = full;
    no_lens.lens.reset();

    ShootingData only_time;
    only_time.exposure_time_s = 30;

    ShootingData hostile;
    // ESC, a newline and U+009B (the bytes C2 9B) are control characters that a terminal may act
    // on. They must come out as visible escapes, so the expected text holds real backslashes.
    hostile.camera = "EVIL\x1b[2J\nCAM\xc2\x9b";

    const struct {
        const char* name;
        ShootingData data;
        const char* line;
    } cases[] = {
        {"every field", full,
         "Canon EOS R5 \u00B7 RF24-70mm F2.8 L IS USM \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 "
         "ISO 400 \u00B7 -0.3 EV \u00B7 2024-05-01 09:15:00"},
        {"no lens", no_lens,
         "Canon EOS R5 \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400 \u00B7 -0.3 EV \u00B7 "
         "2024-05-01 09:15:00"},
        {"one field", only_time, "30 s"},
        {"no EXIF", ShootingData{}, ""},
        {"control characters", hostile, "EVIL\\e[2J\\nCAM\\u009B"},
    };
    for (const auto& c : cases) EXPECT_EQ(shooting_line(c.data), c.line) << c.name;
}

// Width in characters: a stand-in for a font's measure.
int characters(std::string_view text) {
    int n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points: the middle dot (two bytes) and the ellipsis (three bytes) each add one.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The full line is 85 characters of fields plus seven separators of three, 106 in all. At 105 the
// lens and its separator go, leaving 80; at 79 the date goes, leaving 58; at 57 the compensation,
// leaving 48; at 47 the focal length, leaving 40.
TEST(ShootingText, TheLineFitsItsRoom) {
    ShootingData full;
    full.camera = "Canon EOS R5";
    full.lens = "RF24-70mm F2.8 L IS USM";
    full.focal_length_mm = 35;
    full.exposure_time_s = 1.0 / 250;
    full.f_number = 2.8;
    full.iso = 400;
    full.exposure_bias_ev = -1.0 / 3;
    full.captured = "2024-05-01T09:15:00";

    ShootingData lens_only;
    lens_only.lens = "RF24-70mm F2.8 L IS USM";

    ShootingData no_camera = full;
    no_camera.camera.reset();

    // At 39 the three figures and the separators take 28 and leave 11 for the camera. Ten
    // characters of the name would end in a space before the ellipsis, so that space goes too. At
    // 30 one letter and the ellipsis just fit; at 29 they no longer do.
    const struct {
        const char* name;
        ShootingData data;
        int width;
        const char* line;
    } cases[] = {
        {"room to spare", full, 500,
         "Canon EOS R5 \u00B7 RF24-70mm F2.8 L IS USM \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400 "
         "\u00B7 -0.3 EV \u00B7 2024-05-01 09:15:00"},
        {"exactly the room", full, 106,
         "Canon EOS R5 \u00B7 RF24-70mm F2.8 L IS USM \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400 "
         "\u00B7 -0.3 EV \u00B7 2024-05-01 09:15:00"},
        {"the lens goes first", full, 105,
         "Canon EOS R5 \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400 \u00B7 -0.3 EV \u00B7 2024-05-01 09:15:00"},
        {"then the date", full, 79,
         "Canon EOS R5 \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400 \u00B7 -0.3 EV"},
        {"then the compensation", full, 57, "Canon EOS R5 \u00B7 35 mm \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400"},
        {"then the focal length", full, 47, "Canon EOS R5 \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400"},
        {"then the camera is shortened", full, 39, "Canon EOS\u2026 \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400"},
        {"to one letter", full, 30, "C\u2026 \u00B7 1/250 s \u00B7 f/2.8 \u00B7 ISO 400"},
        {"then dropped", full, 29, "1/250 s \u00B7 f/2.8 \u00B7 ISO 400"},
        {"only then are the figures cut", full, 24, "1/250 s \u00B7 f/2.8 \u00B7 ISO 4\u2026"},
        {"room for the ellipsis alone", full, 1, "\u2026"},
        {"no room", full, 0, ""},
        {"no camera: the figures stay", no_camera, 30, "1/250 s \u00B7 f/2.8 \u00B7 ISO 400"},
        {"a lone lens is shortened, not dropped", lens_only, 10, "RF24-70mm\u2026"},
        {"nothing recorded", ShootingData{}, 10, ""},
    };
    for (const auto& c : cases) {
        const std::string line = shooting_line_fitting(c.data, c.width, characters);
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_LE(characters(line), std::max(c.width, 0)) << c.name;
    }
}

TEST(ShootingText, ShorteningKeepsCharactersWhole) {
    // Measured in bytes, so that every cut position is tried.
    const auto bytes = [](std::string_view text) { return static_cast<int>(text.size()); };
    ShootingData data;
    data.camera = "\u00C9cole \u00E9t\u00E9";  // two-byte letters
    data.iso = 100;
    // The whole line is 23 bytes: 12 for the camera, 4 for the separator and 7 for the ISO text.
    // The widths therefore run from no room to more than enough.
    for (int width = 0; width <= 40; ++width) {
        const std::string line = shooting_line_fitting(data, width, bytes);
        EXPECT_LE(static_cast<int>(line.size()), width);
        // A cut inside a two-byte letter would leave half of it behind, which valid_utf8 would not
        // return unchanged.
        EXPECT_EQ(valid_utf8(line), line) << width;
    }
}

// The limit counts bytes and includes the three of the ellipsis. Ten letters with a limit of 8
// keep five. Four two-byte letters with a limit of 6 leave three bytes for text, enough for one
// whole letter but not two, so the result is 5 bytes long.
TEST(ShootingText, RecordedTextsAreCleaned) {
    const struct {
        std::string raw;
        std::size_t max;
        std::string kept;
    } cases[] = {
        {"  Canon EOS R5 \t", 96, "Canon EOS R5"},
        {std::string("NIKON\0garbage after the end", 27), 96, "NIKON"},
        {"caf\xe9 lens", 96, "caf\uFFFD lens"},           // Latin-1 byte: not UTF-8
        {"\xc0\xaf overlong", 96, "\uFFFD\uFFFD overlong"},  // overlong '/'
        {"abcdefghij", 8, "abcde\u2026"},
        {"\u00e9\u00e9\u00e9\u00e9", 6, "\u00e9\u2026"},  // cut at a character boundary
        {"", 96, ""},
        {"   ", 96, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_text(c.raw, c.max), c.kept) << c.raw;

    const std::string huge(65536, 'L');
    const std::string clipped = clean_text(huge);
    EXPECT_LE(clipped.size(), MAX_NAME_BYTES);
    EXPECT_EQ(clipped.substr(clipped.size() - 3), "\u2026");
}

// The make is left out when the model already starts with a word of it, even the second one, as
// with EASTMAN KODAK COMPANY. Otherwise it goes in front without its company words: OLYMPUS
// OPTICAL CO.,LTD becomes OLYMPUS. A make that is nothing but such a word, like Camera, stays. An
// empty make or model leaves the other alone.
TEST(ShootingText, CameraNames) {
    const struct {
        const char* make;
        const char* model;
        const char* name;
    } cases[] = {
        {"Canon", "Canon EOS Kiss X4", "Canon EOS Kiss X4"},
        {"NIKON CORPORATION", "NIKON D850", "NIKON D850"},
        {"EASTMAN KODAK COMPANY", "KODAK Z612 ZOOM DIGITAL CAMERA", "KODAK Z612 ZOOM DIGITAL CAMERA"},
        {"Apple", "iPhone 7", "Apple iPhone 7"},
        {"OLYMPUS IMAGING CORP.", "E-M1", "OLYMPUS E-M1"},
        {"SONY", "ILCE-7M3", "SONY ILCE-7M3"},
        {"OLYMPUS OPTICAL CO.,LTD", "C2000Z", "OLYMPUS C2000Z"},
        {"CASIO COMPUTER CO.,LTD", "EX-Z3", "CASIO EX-Z3"},
        {"Minolta Co., Ltd.", "DiMAGE 7i", "Minolta DiMAGE 7i"},
        {"Konica Minolta Camera, Inc.", "DiMAGE A2", "Konica Minolta DiMAGE A2"},
        {"Camera", "DC-4300", "Camera DC-4300"},
        {"", "Blackmagic Pocket Cinema Camera 4K", "Blackmagic Pocket Cinema Camera 4K"},
        {"FUJIFILM", "", "FUJIFILM"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(camera_name(c.make, c.model), c.name) << c.make << " / " << c.model;
}

// A broken date or time rejects the whole result: a month of 13, an hour of 25, zeros, blanks or a
// missing time. A broken fraction or offset costs only itself: 7x is not all digits and 02:00 has
// no sign, yet the date and time survive.
TEST(ShootingText, CaptureTimes) {
    const struct {
        const char* when;
        const char* sub;
        const char* offset;
        std::optional<std::string> iso;
    } cases[] = {
        {"2017:07:18 15:31:30", "", "", "2017-07-18T15:31:30"},
        {"2017:07:18 15:31:30", "730", "", "2017-07-18T15:31:30.730"},
        {"2017:07:18 15:31:30", "730", "+02:00", "2017-07-18T15:31:30.730+02:00"},
        {"2017:07:18 15:31:30", "7x", "02:00", "2017-07-18T15:31:30"},  // malformed parts dropped
        {"2017-07-18T15:31:30", "", "-05:30", "2017-07-18T15:31:30-05:30"},
        {"0000:00:00 00:00:00", "", "", std::nullopt},
        {"2017:13:18 15:31:30", "", "", std::nullopt},
        {"2017:07:18 25:31:30", "", "", std::nullopt},
        {"    :  :     :  :  ", "", "", std::nullopt},
        {"2017:07:18", "", "", std::nullopt},
        {"", "", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(iso_8601(c.when, c.sub, c.offset), c.iso) << c.when;
}

}  // namespace
}  // namespace cull::metadata
