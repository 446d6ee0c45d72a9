// `brevant-cull info`: the shooting data, size and clipped shares of each
// file, as plain lines for people and one JSON object per line for scripts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/exif_builder.h"
#include "run_tool.h"
#include "support/fixtures.h"

namespace cull::test {
namespace {

namespace fs = std::filesystem;

// Binary mode matters here because the result is spliced into a new JPEG, where a translated byte
// would damage the image.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A 32 x 24 JPEG, black on the left half and white on the right (the halves
// meet on a block edge, so both decode exactly), with the given EXIF.
fs::path photo_with_exif(const TempDir& dir, const std::string& name, const std::string& tiff) {
    const fs::path plain = dir / "plain.jpg";
    write_image(plain, make_rgb(32, 24, [](int x, int) {
                    // Columns 0 to 15 are black and 16 to 31 white, so each half holds 16 * 24 =
                    // 384 of the 768 pixels. This is where the expected clipped shares of 0.5 come
                    // from.
                    const std::uint8_t v = x < 16 ? 0 : 255;
                    return std::array<std::uint8_t, 3>{v, v, v};
                }), "[Q=95]");
    const fs::path out = dir / name;
    write_bytes(out, jpeg_with_exif(read_bytes(plain), tiff));
    return out;
}

// The maker is a parameter so that a test can put control characters into the metadata. The other
// values are fixed and the expected outputs derive from them: 1/250 is 0.004 s and 28/10 is f/2.8.
// The bias of -2/3 is passed as the unsigned bit pattern of -2 and has to be read back as signed.
std::string camera_tiff(const std::string& make) {
    return tiff_bytes({ascii(tag::MAKE, make), ascii(tag::MODEL, "EOS R5")},
                      {rational(tag::EXPOSURE_TIME, 1, 250), rational(tag::F_NUMBER, 28, 10),
                       short_value(tag::ISO, 400), ascii(tag::DATE_ORIGINAL, "2024:05:01 09:15:00"),
                       rational(tag::BIAS, static_cast<std::uint32_t>(-2), 3, true),
                       rational(tag::FOCAL_LENGTH, 35, 1)});
}

TEST(InfoVerb, JsonHasExactlyTheKeysTheFileHas) {
    TempDir dir;
    const fs::path photo = photo_with_exif(dir, "a.jpg", camera_tiff("Canon"));
    write_bytes(dir / "notes.jpg", "not a photo");
    const ToolRun run = run_tool({"info", "--json", photo.string(), (dir / "notes.jpg").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // Compares the whole text, so key order, spacing and number format are part of what scripts
    // can rely on. The file that is no photo gets a line with its name only and does not make the
    // run fail.
    EXPECT_EQ(run.out,
              "{\"file\": \"" + photo.string() +
                  "\", \"camera\": \"Canon EOS R5\", \"focal_length_mm\": 35, \"exposure_time_s\": 0.004, "
                  "\"f_number\": 2.8, \"iso\": 400, \"exposure_bias_ev\": -0.6666666666666666, "
                  "\"captured\": \"2024-05-01T09:15:00\", \"width\": 32, \"height\": 24, "
                  "\"clipped_highlights\": 0.5, \"clipped_shadows\": 0.5}\n"
                  "{\"file\": \"" + (dir / "notes.jpg").string() + "\"}\n");
}

TEST(InfoVerb, PlainLines) {
    TempDir dir;
    const fs::path photo = photo_with_exif(dir, "a.jpg", camera_tiff("Canon"));
    const ToolRun run = run_tool({"info", photo.string()});
    EXPECT_EQ(run.status, 0);
    // This form rounds for reading where JSON keeps full precision: the bias of -0.666... becomes
    // -0.7 EV, and the exposure time stays a fraction.
    EXPECT_EQ(run.out, photo.string() +
                           "\n"
                           "  Camera: Canon EOS R5\n"
                           "  Focal length: 35 mm\n"
                           "  Exposure time: 1/250 s\n"
                           "  Aperture: f/2.8\n"
                           "  ISO: 400\n"
                           "  Exposure compensation: -0.7 EV\n"
                           "  Captured: 2024-05-01T09:15:00\n"
                           "  Size: 32 x 24\n"
                           "  Clipped: 50.0 % highlights, 50.0 % shadows\n");
}

TEST(InfoVerb, ControlCharactersAreEscapedInBothForms) {
    TempDir dir;
    // Control characters arrive by both routes, the file name and the EXIF text. The maker holds
    // the terminal sequence that sets a window title, ended by the bell byte.
    const fs::path photo = photo_with_exif(dir, "evil\x1b[2J.jpg", camera_tiff("EVIL\x1b]0;owned\x07"));
    const ToolRun plain = run_tool({"info", photo.string()});
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("evil\\e[2J.jpg\n"), std::string::npos);
    // The escape byte has the short form \e, while the bell is written as its hex code \x07.
    EXPECT_NE(plain.out.find("  Camera: EVIL\\e]0;owned\\x07 EOS R5\n"), std::string::npos);

    const ToolRun json = run_tool({"info", "--json", photo.string()});
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
    // JSON escaping must be reversible: no raw escape byte is printed, yet parsing gives back the
    // original bytes.
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["file"], photo.string());  // the exact name, back from JSON
    EXPECT_EQ(object["camera"], "EVIL\x1b]0;owned\x07 EOS R5");
}

TEST(InfoVerb, MissingFilesAndUsage) {
    TempDir dir;
    const fs::path photo = photo_with_exif(dir, "a.jpg", camera_tiff("Canon"));
    const std::string missing = (dir / "gone.jpg").string();
    // The missing file comes first, so the test shows that the tool carries on to the next one.
    const ToolRun run = run_tool({"info", "--json", missing, photo.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("gone.jpg: not a readable file"), std::string::npos);
    std::istringstream lines(run.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // A missing file still gets its own line, so output lines stay in step with the arguments; the
    // failure shows in the status and on the error stream.
    EXPECT_EQ(first, "{\"file\": \"" + missing + "\"}");
    EXPECT_EQ(nlohmann::json::parse(second)["iso"], 400);

    // No file at all and an unknown option are both usage errors, unlike the missing file above,
    // which gives 1.
    EXPECT_EQ(run_tool({"info"}).status, 2);
    EXPECT_EQ(run_tool({"info", "--xml", photo.string()}).status, 2);
}

}  // namespace
}  // namespace cull::test
