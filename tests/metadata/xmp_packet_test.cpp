// XMP packets written as sidecar text and into images, read back with
// Exiv2's own reader.
#include "metadata/xmp_packet.h"

#include <gtest/gtest.h>
#include <vips/vips8>

#include <exiv2/exiv2.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/exiv2_setup.h"
#include "support/fixtures.h"

namespace cull::metadata {

// Readable failures.
void PrintTo(const XmpFields& f, std::ostream* os) {
    *os << "rating " << f.rating << " label '" << f.label << "' keywords";
    for (const auto& k : f.keywords) *os << " '" << k << "'";
    *os << " properties";
    for (const auto& [n, v] : f.properties) *os << " " << n << "='" << v << "'";
}

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

XmpFields sample_fields() {
    XmpFields f;
    f.rating = -1;
    f.label = "Red";
    f.keywords = {"Culling|Rejects", "Culling|Group G012", "Culling|Reviewer's pick"};
    f.properties = {{"Category", "Rejects"}, {"OverallScore", "12.5"}, {"Group", "G012"}};
    return f;
}

TEST(XmpPacket, SidecarTextReadsBackExactly) {
    const XmpFields f = sample_fields();
    const std::string text = sidecar_text(f);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta", 0), 0u) << text;
    EXPECT_NE(text.find("brevant=\"http://ns.brevant.app/culling/1.0/\""), std::string::npos) << text;
    EXPECT_EQ(read_sidecar_text(text), f);
    // The flat keywords are the last parts of the paths.
    Exiv2::XmpData xmp;
    {
        std::lock_guard lock(xmp_mutex());
        ASSERT_EQ(Exiv2::XmpParser::decode(xmp, text), 0);
    }
    const Exiv2::Xmpdatum& subject = xmp["Xmp.dc.subject"];
    ASSERT_EQ(subject.count(), 3);
    EXPECT_EQ(subject.toString(0), "Rejects");
    EXPECT_EQ(subject.toString(1), "Group G012");
    EXPECT_EQ(subject.toString(2), "Reviewer's pick");
    EXPECT_EQ(xmp["Xmp.xmp.Rating"].toString(), "-1");
    EXPECT_EQ(sidecar_text(f), text) << "the same fields must give the same bytes";
}

TEST(XmpPacket, AwkwardTextsRoundTrip) {
    const std::vector<std::string> texts = {
        "quote \" and apostrophe ' and <tag> & amp;",
        "\u2605\u2605\u2605\u2605\u2605 Top Picks \u00dcber \u65e5\u672c \U0001F4F7",
        "tab\tnew line\ncarriage\rreturn",
        "  leading and trailing spaces  ",
        "C:\\Photos\\IMG_0001.JPG",
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        XmpFields f;
        f.rating = 3;
        f.label = "Purple";
        f.keywords = {"Culling|" + t};
        f.properties = {{"Recommendation", t}};
        EXPECT_EQ(read_sidecar_text(sidecar_text(f)), f);
    }

    // XML cannot hold the other control characters: the toolkit writes a
    // space for each, so the file stays valid for every reader.
    XmpFields control;
    control.keywords = {"Culling|a\x01" "b\x1f" "c"};
    control.properties = {{"Recommendation", "x\x01y"}};
    const XmpFields back = read_sidecar_text(sidecar_text(control));
    EXPECT_EQ(back.keywords, std::vector<std::string>{"Culling|a b c"});
    EXPECT_EQ(back.properties[0].second, "x y");

    // Written as it is; only Exiv2's own reader takes a leading "type=" as a
    // type declaration (none of the program's values starts so).
    XmpFields typed;
    typed.properties = {{"Recommendation", "type=Bag not a type"}};
    EXPECT_NE(sidecar_text(typed).find(">type=Bag not a type</brevant:Recommendation>"), std::string::npos);
}

// The image's pixels as libvips decodes them.
std::vector<unsigned char> pixels(const std::string& bytes) {
    vips::VImage image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "");
    size_t size = 0;
    void* data = image.write_to_memory(&size);
    std::vector<unsigned char> out(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    g_free(data);
    return out;
}

TEST(XmpPacket, EmbeddedPacketReadsBackAndPixelsStayTheSame) {
    test::TempDir dir;
    const input::RgbImage image = test::make_rgb(97, 61, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 4),
                                           static_cast<std::uint8_t>((x ^ y) * 3)};
    });
    const std::vector<fs::path> files = {dir / "a.jpg", dir / "b.tif", dir / "c.png", dir / "d.webp",
                                         dir / "e.tif"};
    test::write_image_oriented(files[0], image, 6);
    test::write_image(files[1], image);
    test::write_image(files[2], image);
    test::write_image(files[3], image, "[Q=80]");
    test::write_image(files[4], image, "[compression=lzw]");

    XmpFields f = sample_fields();
    f.keywords.push_back("Culling|\u00dcber \"quoted\"");
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string original = slurp(file);
        const std::string embedded = embed_in_image(original, f);
        EXPECT_NE(embedded, original);
        EXPECT_EQ(read_embedded(embedded), f);
        EXPECT_EQ(pixels(embedded), pixels(original));
        // Writing the same fields again changes nothing: a second export
        // recognises its earlier copy.
        EXPECT_EQ(embed_in_image(original, f), embedded);
    }

    // The photo's own metadata stays: the JPEG keeps its orientation.
    const std::string jpeg = embed_in_image(slurp(files[0]), f);
    std::lock_guard lock(xmp_mutex());
    auto img = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                         static_cast<long>(jpeg.size()));
    img->readMetadata();
    EXPECT_EQ(img->exifData()["Exif.Image.Orientation"].toLong(), 6);
}

TEST(XmpPacket, AFileExiv2CannotRewriteIsAnError) {
    EXPECT_THROW(embed_in_image("not an image at all", sample_fields()), std::runtime_error);
    EXPECT_THROW(embed_in_image(std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), sample_fields()),
                 std::runtime_error);
}

}  // namespace
}  // namespace cull::metadata
