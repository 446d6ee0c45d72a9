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
    // GoogleTest finds PrintTo by argument-dependent lookup, so it stands in the namespace of
    // XmpFields and not in the unnamed one below. The quotes make leading and trailing spaces in a
    // text visible.
    for (const auto& k : f.keywords) *os << " '" << k << "'";
    *os << " properties";
    for (const auto& [n, v] : f.properties) *os << " " << n << "='" << v << "'";
}

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    // Binary mode keeps the bytes exactly as stored, which the comparisons of whole images rely
    // on. A file that cannot be opened gives an empty string.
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
        // Exiv2's XMP toolkit keeps global state, so direct calls to its parser hold this mutex.
        // The block ends the lock before the next call to sidecar_text.
        std::lock_guard lock(xmp_mutex());
        ASSERT_EQ(Exiv2::XmpParser::decode(xmp, text), 0);
    }
    const Exiv2::Xmpdatum& subject = xmp["Xmp.dc.subject"];
    // The subscript on XmpData adds an empty entry for an absent key, so a missing subject shows
    // up here as a count of 0 and stops the test before the items are read.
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
    // Each text is used both as an item of a keyword list and as a plain property value. The
    // carriage return is the hard one: an XML reader turns a raw one into a newline, so it
    // survives only when written as a character reference.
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
    // The literal is split because a hex escape takes in all the hex digits that follow: \x01b
    // would be read as one character. Each control character turns into exactly one space, giving
    // a b c.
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
    // libvips may decode lazily from the caller's buffer, so the pixels are fully written out and
    // copied before this function returns.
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
        // Compared with the decoded original and not with image, since JPEG and WebP at quality 80
        // have already altered the pixels when the file was written.
        EXPECT_EQ(pixels(embedded), pixels(original));
        // Writing the same fields again changes nothing: a second export
        // recognises its earlier copy.
        EXPECT_EQ(embed_in_image(original, f), embedded);
    }

    // The photo's own metadata stays: the JPEG keeps its orientation.
    const std::string jpeg = embed_in_image(slurp(files[0]), f);
    // Taken after embed_in_image has returned and held to the end of the test, since everything
    // below calls Exiv2 directly. The buffer jpeg is declared earlier, so it outlives img, which
    // reads from it.
    std::lock_guard lock(xmp_mutex());
    auto img = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.data()),
                                         static_cast<long>(jpeg.size()));
    img->readMetadata();
    EXPECT_EQ(img->exifData()["Exif.Image.Orientation"].toLong(), 6);
}

TEST(XmpPacket, AFileExiv2CannotRewriteIsAnError) {
    EXPECT_THROW(embed_in_image("not an image at all", sample_fields()), std::runtime_error);
    // Starts like a JPEG: the first segment claims 16 bytes, but the data ends after 6 of them.
    // The length of 10 is needed because the bytes include a NUL.
    EXPECT_THROW(embed_in_image(std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), sample_fields()),
                 std::runtime_error);
}

// Bringing an earlier packet up to date: ours replaced, everything else
// kept; with nothing else in it, exactly what a new packet would be.
TEST(XmpPacket, UpdatingReplacesOurFieldsAndKeepsTheRest) {
    XmpFields before = sample_fields();
    before.pick_label = PICK_LABEL_REJECTED;
    XmpFields after;
    after.rating = 5;
    after.label = "Green";
    after.keywords = {"Culling|Top Picks", "Culling|Reviewer's pick"};
    after.properties = {{"Category", "Top Picks"}, {"ReviewerPick", "True"}};

    EXPECT_EQ(update_sidecar_text(sidecar_text(before), after), sidecar_text(after));

    // An editor's own: a rating of its own kind, a keyword whose last part
    // is also one of ours, and another namespace.
    Exiv2::XmpData xmp;
    const std::string ours = sidecar_text(before);
    {
        std::lock_guard lock(xmp_mutex());
        ASSERT_EQ(Exiv2::XmpParser::decode(xmp, ours), 0);
        // Exiv2 rejects a key whose prefix has no registered namespace, so this must come before
        // the first darktable key.
        Exiv2::XmpProperties::registerNs("http://darktable.sf.net/", "darktable");
        xmp["Xmp.darktable.history_end"] = "4";
        xmp["Xmp.xmp.CreatorTool"] = "darktable 4.6";
        Exiv2::XmpArrayValue subject(Exiv2::xmpBag), hierarchy(Exiv2::xmpBag);
        // Each read appends one item. Rejects is there twice, once as the last part of our path
        // and once for Old|Rejects; the update must take away one and leave the other.
        for (const char* k : {"Rejects", "Group G012", "Reviewer's pick", "Rejects"}) subject.read(k);
        for (const char* k : {"Culling|Rejects", "Culling|Group G012", "Culling|Reviewer's pick", "Old|Rejects"})
            hierarchy.read(k);
        // The add calls make no check for duplicates, so the old entries have to go first or the
        // data would hold each key twice.
        xmp.erase(xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject")));
        xmp.erase(xmp.findKey(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject")));
        xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), &subject);
        xmp.add(Exiv2::XmpKey("Xmp.lr.hierarchicalSubject"), &hierarchy);
    }
    std::string edited;
    {
        std::lock_guard lock(xmp_mutex());
        ASSERT_EQ(Exiv2::XmpParser::encode(edited, xmp), 0);
    }
    const std::string updated = update_sidecar_text(edited, after);
    XmpFields expected = after;
    expected.keywords.insert(expected.keywords.begin(), "Old|Rejects");
    EXPECT_EQ(read_sidecar_text(updated), expected);
    Exiv2::XmpData back;
    {
        std::lock_guard lock(xmp_mutex());
        ASSERT_EQ(Exiv2::XmpParser::decode(back, updated), 0);
    }
    EXPECT_EQ(back["Xmp.darktable.history_end"].toString(), "4");
    EXPECT_EQ(back["Xmp.xmp.CreatorTool"].toString(), "darktable 4.6");
    // findKey is used because the subscript would create the entry it looks for. Both keys came
    // from the earlier fields and have no value in the new ones, so they must be gone.
    EXPECT_EQ(back.findKey(Exiv2::XmpKey("Xmp.digiKam.PickLabel")), back.end());
    EXPECT_EQ(back.findKey(Exiv2::XmpKey("Xmp.brevant.OverallScore")), back.end());
    const Exiv2::Xmpdatum& subject = back["Xmp.dc.subject"];
    std::vector<std::string> leaves;
    for (long i = 0; i < subject.count(); ++i) leaves.push_back(subject.toString(i));
    // The kept Rejects comes first, then the new keywords in their order. Group G012 is gone, and
    // Reviewer's pick, which is in both sets, appears once.
    EXPECT_EQ(leaves, (std::vector<std::string>{"Rejects", "Top Picks", "Reviewer's pick"}));

    // Empty text, plain notes, markup of another kind and an opening tag cut short: an update must
    // throw on each instead of starting a new packet.
    for (const std::string not_a_packet : {"", "my notes", "<html><body>x</body></html>", "<x:xmpmeta"}) {
        SCOPED_TRACE(not_a_packet);
        EXPECT_FALSE(is_xmp_packet(not_a_packet));
        EXPECT_THROW(update_sidecar_text(not_a_packet, after), std::runtime_error);
    }
    EXPECT_TRUE(is_xmp_packet(updated));
}

TEST(XmpPacket, UpdatingAnEmbeddedPacketGivesWhatANewOneWouldAndKeepsThePixels) {
    test::TempDir dir;
    const input::RgbImage image = test::make_rgb(33, 21, [](int x, int y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3), 9};
    });
    const std::vector<fs::path> files = {dir / "a.jpg", dir / "b.tif", dir / "c.png", dir / "d.webp"};
    for (const fs::path& file : files) test::write_image(file, image);
    XmpFields later = sample_fields();
    later.rating = 4;
    // An empty label has to remove the earlier Red, and the single keyword has to replace all
    // three earlier ones.
    later.label = "";
    later.keywords = {"Culling|Alternates"};
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string original = slurp(file);
        const std::string first = embed_in_image(original, sample_fields());
        const std::string updated = update_in_image(first, later);
        EXPECT_EQ(read_embedded(updated), later);
        EXPECT_EQ(pixels(updated), pixels(original));
        // Exiv2 lays a rewritten TIFF out anew: the same fields and pixels,
        // not the same bytes.
        if (file.extension() != ".tif") {
            EXPECT_EQ(updated, embed_in_image(original, later));
        }
    }
}

}  // namespace
}  // namespace cull::metadata
