#pragma once
// An XMP packet for an editor: rating, colour label, keywords and this
// program's own properties, encoded by Exiv2 as a sidecar file's text or
// embedded into a copy of an image.
//
// Any thread: every touch of Exiv2's XMP toolkit happens behind xmp_mutex().
// Failures of Exiv2 (a file it cannot parse or write) throw
// std::runtime_error with its reason.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cull::metadata {

// Prefix and URI of the namespace of this program's own properties.
inline constexpr const char* BREVANT_PREFIX = "brevant";
inline constexpr const char* BREVANT_NAMESPACE = "http://ns.brevant.app/culling/1.0/";
// digiKam's namespace, for its pick label (digiKam and editors that follow it
// show picks and rejects from it).
inline constexpr const char* DIGIKAM_PREFIX = "digiKam";
inline constexpr const char* DIGIKAM_NAMESPACE = "http://www.digikam.org/ns/1.0/";
inline constexpr int PICK_LABEL_REJECTED = 1;
inline constexpr int PICK_LABEL_ACCEPTED = 3;

struct XmpFields {
    int rating = 0;              // xmp:Rating: -1 (rejected) to 5
    std::string label;           // xmp:Label, empty for none: "Red", "Yellow", "Green", "Blue", "Purple"
    // Keyword paths such as "Culling|Top Picks": the whole path goes into
    // lr:hierarchicalSubject, its last part into dc:subject.
    std::vector<std::string> keywords;
    // brevant:<name> = text, in this order (names are XML names: letters only).
    std::vector<std::pair<std::string, std::string>> properties;
    // digiKam:PickLabel (1 rejected, 3 accepted); none: the packet's own value
    // stays as it was.
    std::optional<int> pick_label;

    friend bool operator==(const XmpFields&, const XmpFields&) = default;
};

// The text of a sidecar file: an XML declaration and the x:xmpmeta element.
std::string sidecar_text(const XmpFields& fields);

// `image` (the whole bytes of a JPEG, TIFF, PNG or WebP file) with the
// fields set in its XMP packet, every other metadata kept, and its image
// data untouched. Properties the image already holds under the same names
// are replaced; its other XMP stays.
std::string embed_in_image(const std::string& image, const XmpFields& fields);

// Bringing a packet an earlier export wrote up to date: what these fields
// name (rating, label, pick label, this program's namespace, and the
// keywords under the roots of `fields.keywords`, "Culling|...", with their
// last parts in dc:subject) is replaced, and every other property is kept
// (an editor's own edits, its history, other keywords). With nothing else in
// the packet the result is the text sidecar_text() gives.
// update_sidecar_text throws std::runtime_error("not an XMP packet") when
// `existing` is not the text of one.
std::string update_sidecar_text(const std::string& existing, const XmpFields& fields);
// True when `text` is the text of an XMP packet (a sidecar's).
bool is_xmp_packet(const std::string& text);
// The same inside an image's bytes, as embed_in_image does.
std::string update_in_image(const std::string& image, const XmpFields& fields);

// The fields read back from an XMP packet or sidecar text (for checks and
// tests): rating, label, hierarchical keywords, brevant properties and the
// pick label.
XmpFields read_sidecar_text(const std::string& text);
// The same from the XMP packet embedded in an image's bytes.
XmpFields read_embedded(const std::string& image);

}  // namespace cull::metadata
