/*
 * Converts between XmpFields and XMP packets, held as sidecar text or inside an image's bytes, by
 * way of Exiv2. The writing functions share apply; the two updating ones run remove_ours before
 * it, so that keywords of an earlier export are replaced and foreign ones are carried over. The
 * reading functions share fields_of. Each public function calls ensure_exiv2_ready, then takes
 * xmp_mutex() and holds it to the end; the helpers rely on that lock and do not take it
 * themselves.
 */
#include "metadata/xmp_packet.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "metadata/exiv2_setup.h"

namespace cull::metadata {
namespace {

constexpr const char* RATING = "Xmp.xmp.Rating";
constexpr const char* LABEL = "Xmp.xmp.Label";
constexpr const char* SUBJECT = "Xmp.dc.subject";
constexpr const char* HIERARCHY = "Xmp.lr.hierarchicalSubject";
constexpr const char* PICK_LABEL = "Xmp.digiKam.PickLabel";

// The name "Score" gives "Xmp.brevant.Score". Exiv2 refuses a key whose prefix it does not know,
// so register_namespace has to run before such a key is used.
std::string property_key(const std::string& name) {
    return std::string("Xmp.") + BREVANT_PREFIX + "." + name;
}

// Caller holds xmp_mutex(). Exiv2 keeps registered namespaces for the process.
void register_namespace() {
    // A plain flag is enough because the caller's lock guards it.
    static bool done = false;
    if (done) return;
    Exiv2::XmpProperties::registerNs(BREVANT_NAMESPACE, BREVANT_PREFIX);
    // Exiv2 builds know digiKam's namespace; one that does not learns it here.
    if (Exiv2::XmpProperties::prefix(DIGIKAM_NAMESPACE).empty())
        Exiv2::XmpProperties::registerNs(DIGIKAM_NAMESPACE, DIGIKAM_PREFIX);
    // Set last, so that a registration that throws is tried again on the next call.
    done = true;
}

// Set as a plain text: the value's own reader would take a leading "type="
// as a type declaration.
void set_text(Exiv2::XmpData& xmp, const std::string& key, const std::string& text) {
    Exiv2::XmpTextValue value;
    value.value_ = text;
    // The index operator finds the existing entry or adds a new one, so writing twice replaces the
    // value instead of doubling the property.
    xmp[key].setValue(&value);
}

void set_bag(Exiv2::XmpData& xmp, const std::string& key, const std::vector<std::string>& items) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    // The old entry has to go first, since add appends without looking for an entry of the same
    // key. It also means that an empty list removes the property.
    if (it != xmp.end()) xmp.erase(it);
    if (items.empty()) return;
    Exiv2::XmpArrayValue value(Exiv2::xmpBag);
    // On an array value, each read appends one item, so the bag keeps the order of the list.
    for (const std::string& item : items) value.read(item);
    xmp.add(Exiv2::XmpKey(key), &value);
}

// "Culling|Top Picks" gives "Top Picks"; a keyword without a bar is its own last part.
std::string last_part(const std::string& path) {
    const auto bar = path.rfind('|');
    return bar == std::string::npos ? path : path.substr(bar + 1);
}

// Keywords of the packet that are not ours, kept when ours are replaced.
struct OtherKeywords {
    std::vector<std::string> hierarchy;
    std::vector<std::string> subject;
};

// Writes the fields into `xmp`, replacing those names only; `others` go
// into the keyword bags first. Caller holds the lock.
void apply(Exiv2::XmpData& xmp, const XmpFields& fields, const OtherKeywords& others = {}) {
    // sidecar_text and embed_in_image depend on this call. After the updating functions, which
    // register earlier, it returns at once.
    register_namespace();
    set_text(xmp, RATING, std::to_string(fields.rating));
    // An empty label removes the property, so a label already in an image does not outlive fields
    // that have none.
    if (fields.label.empty()) {
        auto it = xmp.findKey(Exiv2::XmpKey(LABEL));
        if (it != xmp.end()) xmp.erase(it);
    } else {
        set_text(xmp, LABEL, fields.label);
    }
    std::vector<std::string> leaves = others.subject;
    // Every path adds its own last part, even when two paths end alike. remove_ours counts on
    // this: it takes out one dc:subject entry for each path it removes.
    for (const std::string& k : fields.keywords) leaves.push_back(last_part(k));
    set_bag(xmp, SUBJECT, leaves);
    std::vector<std::string> hierarchy = others.hierarchy;
    hierarchy.insert(hierarchy.end(), fields.keywords.begin(), fields.keywords.end());
    set_bag(xmp, HIERARCHY, hierarchy);
    for (const auto& [name, text] : fields.properties) set_text(xmp, property_key(name), text);
    if (fields.pick_label) set_text(xmp, PICK_LABEL, std::to_string(*fields.pick_label));
}

std::string first_part(const std::string& path) { return path.substr(0, path.find('|')); }

std::vector<std::string> items_of(const Exiv2::Xmpdatum& d) {
    std::vector<std::string> items;
    for (long i = 0; i < d.count(); ++i) items.push_back(d.toString(i));
    return items;
}

// Takes out of `xmp` everything an earlier export put there for these
// fields: rating, label, pick label, this program's namespace, and the
// keywords under the fields' own roots ("Culling|...") with their last parts
// in dc:subject. Returns the keywords that stay. Caller holds the lock.
OtherKeywords remove_ours(Exiv2::XmpData& xmp, const XmpFields& fields) {
    // The roots come from the new fields, not from the packet. If fields.keywords is empty there
    // are no roots, and all keywords in the packet stay.
    std::vector<std::string> roots;
    for (const std::string& k : fields.keywords) roots.push_back(first_part(k));
    // A keyword without a bar does not count as ours even if it equals a root: a plain "Culling"
    // stays, "Culling|Top Picks" goes.
    const auto is_ours = [&](const std::string& keyword) {
        return keyword.find('|') != std::string::npos &&
               std::find(roots.begin(), roots.end(), first_part(keyword)) != roots.end();
    };
    OtherKeywords others;
    std::vector<std::string> our_leaves;
    // The hierarchy must be read before dc:subject, because only the full paths tell which plain
    // keywords belong to this program.
    if (auto it = xmp.findKey(Exiv2::XmpKey(HIERARCHY)); it != xmp.end()) {
        for (const std::string& k : items_of(*it)) {
            if (is_ours(k)) our_leaves.push_back(last_part(k));
            else others.hierarchy.push_back(k);
        }
    }
    if (auto it = xmp.findKey(Exiv2::XmpKey(SUBJECT)); it != xmp.end()) {
        for (const std::string& s : items_of(*it)) {
            auto leaf = std::find(our_leaves.begin(), our_leaves.end(), s);
            // Each last part is used up once. If "Top Picks" stands twice in dc:subject and one
            // path of ours ends in it, the first entry goes and the second stays as a foreign
            // keyword.
            if (leaf != our_leaves.end()) our_leaves.erase(leaf);
            else others.subject.push_back(s);
        }
    }
    // The closing dot limits the match to this namespace, so a longer prefix that merely begins
    // alike is left alone.
    const std::string prefix = std::string("Xmp.") + BREVANT_PREFIX + ".";
    // Both keyword bags are erased whole, foreign entries included. Those now live only in the
    // returned value, so the caller has to hand it to apply or they are lost.
    for (auto it = xmp.begin(); it != xmp.end();) {
        const std::string key = it->key();
        if (key == RATING || key == LABEL || key == PICK_LABEL || key == SUBJECT || key == HIERARCHY ||
            key.compare(0, prefix.size(), prefix) == 0)
            it = xmp.erase(it);
        else
            ++it;
    }
    return others;
}

// Entries missing from the packet leave the defaults of XmpFields in place, such as rating 0 and
// no pick label. Properties come back in the packet's order.
XmpFields fields_of(const Exiv2::XmpData& xmp) {
    XmpFields f;
    const std::string prefix = std::string("Xmp.") + BREVANT_PREFIX + ".";
    for (const Exiv2::Xmpdatum& d : xmp) {
        const std::string key = d.key();
        if (key == RATING) {
            f.rating = static_cast<int>(d.toLong());
        } else if (key == LABEL) {
            f.label = d.toString();
        } else if (key == PICK_LABEL) {
            f.pick_label = static_cast<int>(d.toLong());
        } else if (key == HIERARCHY) {
            // Keywords are taken from the full paths only; one that stands in dc:subject alone is
            // not returned.
            for (long i = 0; i < d.count(); ++i) f.keywords.push_back(d.toString(i));
        } else if (key.compare(0, prefix.size(), prefix) == 0) {
            f.properties.emplace_back(key.substr(prefix.size()), d.toString());
        }
    }
    return f;
}

// Callers get a std::runtime_error and need not know Exiv2's types. Being noreturn, it lets a
// function that returns a value end in a catch block.
[[noreturn]] void exiv2_failure(const char* what, const Exiv2::AnyError& e) {
    throw std::runtime_error(std::string(what) + ": " + e.what());
}

}  // namespace

namespace {
std::string encode_sidecar(const Exiv2::XmpData& xmp);
}  // namespace

std::string sidecar_text(const XmpFields& fields) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    Exiv2::XmpData xmp;
    apply(xmp, fields);
    return encode_sidecar(xmp);
}

std::string embed_in_image(const std::string& image, const XmpFields& fields) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    try {
        // The image is opened in memory, so the rewritten file is built there and read back below.
        auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(image.data()),
                                              static_cast<long>(image.size()));
        // Read first: writing puts back all metadata held in memory, so the
        // photo's own EXIF, IPTC and XMP must be there.
        file->readMetadata();
        apply(file->xmpData(), fields);
        file->writeMetadata();
        Exiv2::BasicIo& io = file->io();
        // Opening the memory stream again puts its position back at the start, so the read that
        // follows covers the whole image.
        if (io.open() != 0) throw std::runtime_error("Cannot read the rewritten image");
        Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
        io.close();
        // The size is passed explicitly because image bytes contain zeros, which would end a C
        // string early.
        return std::string(reinterpret_cast<const char*>(bytes.pData_), static_cast<std::size_t>(bytes.size_));
    } catch (const Exiv2::AnyError& e) {
        exiv2_failure("Cannot write XMP into the image", e);
    }
}

namespace {

// The packet of a sidecar's text; throws when the text is not one.
Exiv2::XmpData decode_sidecar(const std::string& text) {
    Exiv2::XmpData xmp;
    // An empty or foreign file decodes to nothing without complaint.
    if (text.find("xmpmeta") == std::string::npos && text.find("rdf:RDF") == std::string::npos)
        throw std::runtime_error("not an XMP packet");
    try {
        // This exception is not an Exiv2 error, so it passes the catch below unchanged. Both ways
        // of failing end in the same message.
        if (Exiv2::XmpParser::decode(xmp, text) != 0) throw std::runtime_error("not an XMP packet");
    } catch (const Exiv2::AnyError&) {
        throw std::runtime_error("not an XMP packet");
    }
    return xmp;
}

std::string encode_sidecar(const Exiv2::XmpData& xmp) {
    std::string packet;
    try {
        if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::omitPacketWrapper) != 0)
            throw std::runtime_error("Cannot encode the XMP packet");
    } catch (const Exiv2::AnyError& e) {
        exiv2_failure("Cannot encode the XMP packet", e);
    }
    // Without the packet wrapper the encoder's text has no xpacket instructions around it, and the
    // XML declaration can stand at the very start, where XML requires it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + packet;
}

}  // namespace

std::string update_sidecar_text(const std::string& existing, const XmpFields& fields) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    // Registered before decoding, so that the packet's properties come back under the prefixes
    // that remove_ours compares.
    register_namespace();
    Exiv2::XmpData xmp = decode_sidecar(existing);
    // This has to come before apply, which overwrites both keyword bags and would otherwise drop
    // the foreign keywords.
    const OtherKeywords others = remove_ours(xmp, fields);
    apply(xmp, fields, others);
    return encode_sidecar(xmp);
}

// Uses the same decoding as update_sidecar_text, so a text rejected here is one that function
// would throw on.
bool is_xmp_packet(const std::string& text) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    register_namespace();
    try {
        decode_sidecar(text);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string update_in_image(const std::string& image, const XmpFields& fields) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    register_namespace();
    try {
        auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(image.data()),
                                              static_cast<long>(image.size()));
        file->readMetadata();
        // An image without these properties yields no foreign keywords, and the result is then the
        // same as a first embedding.
        const OtherKeywords others = remove_ours(file->xmpData(), fields);
        apply(file->xmpData(), fields, others);
        file->writeMetadata();
        Exiv2::BasicIo& io = file->io();
        if (io.open() != 0) throw std::runtime_error("Cannot read the rewritten image");
        Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
        io.close();
        return std::string(reinterpret_cast<const char*>(bytes.pData_), static_cast<std::size_t>(bytes.size_));
    } catch (const Exiv2::AnyError& e) {
        exiv2_failure("Cannot write XMP into the image", e);
    }
}

// Unlike decode_sidecar, this does not look for the packet's marker elements first, so a text that
// Exiv2 decodes to nothing gives default fields instead of an exception.
XmpFields read_sidecar_text(const std::string& text) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    register_namespace();
    Exiv2::XmpData xmp;
    try {
        if (Exiv2::XmpParser::decode(xmp, text) != 0) throw std::runtime_error("Cannot parse the XMP packet");
    } catch (const Exiv2::AnyError& e) {
        exiv2_failure("Cannot parse the XMP packet", e);
    }
    return fields_of(xmp);
}

XmpFields read_embedded(const std::string& image) {
    ensure_exiv2_ready();
    std::lock_guard lock(xmp_mutex());
    register_namespace();
    try {
        auto file = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(image.data()),
                                              static_cast<long>(image.size()));
        file->readMetadata();
        // The values are copied into plain fields while the image object and the lock still exist;
        // nothing returned refers to Exiv2's data.
        return fields_of(file->xmpData());
    } catch (const Exiv2::AnyError& e) {
        exiv2_failure("Cannot read XMP from the image", e);
    }
}

}  // namespace cull::metadata
