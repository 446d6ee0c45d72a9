/*
 * Judges from tables and sizes, without decoding, whether a file is long enough for the picture it
 * declares. data_can_hold_frame picks the check by kind: JPEG goes to its own module, TIFF has its
 * first directory read through FileBytes and TiffReader, and WebP has its chunk chain walked. A
 * TIFF or WebP file that cannot be opened, or a TIFF whose directory cannot be understood, counts
 * as able, which leaves the judgement to the decoder.
 */
#include "input/data_bound.h"

#include <array>
#include <fstream>
#include <optional>
#include <vector>

#include "input/jpeg_data_bound.h"

namespace cull::input {

namespace {

// Far more strips or tiles than any real page has; a table longer than this
// is not read (the decoder judges such a file itself).
constexpr std::uint64_t MAX_TABLE = 1u << 22;

// Random reads from a file of known size.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& path) : in_(path, std::ios::binary) {
        std::error_code ec;
        size_ = std::filesystem::file_size(path, ec);
        if (ec) in_.close();
    }
    bool ok() const { return in_.is_open(); }
    std::uint64_t size() const { return size_; }
    bool read(std::uint64_t at, void* out, std::size_t n) {
        // Written as a subtraction so that a huge offset taken from the file cannot wrap at + n.
        if (at > size_ || n > size_ - at) return false;
        // An earlier short read leaves failbit set, and seekg would then fail.
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in_.gcount()) == n;
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Reads unsigned integers of 1 to 8 bytes in the file's byte order.
class TiffReader {
public:
    TiffReader(FileBytes& file, bool little) : file_(file), little_(little) {}
    std::optional<std::uint64_t> uint(std::uint64_t at, int bytes) {
        std::array<unsigned char, 8> b{};
        if (!file_.read(at, b.data(), static_cast<std::size_t>(bytes))) return std::nullopt;
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            // Takes the most significant byte first in either order: little-endian 2C 01 gives 1,
            // then 300.
            const unsigned char c = little_ ? b[bytes - 1 - i] : b[i];
            v = (v << 8) | c;
        }
        return v;
    }

private:
    FileBytes& file_;
    bool little_;
};

struct TiffField {
    int type = 0;
    std::uint64_t count = 0;
    std::uint64_t value_at = 0;  // where the values are
};

int type_size(int type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;  // bytes
        case 3: case 8: return 2;                   // shorts
        case 4: case 9: case 13: return 4;          // longs, IFDs
        case 16: case 17: case 18: return 8;        // 64-bit
        default: return 0;
    }
}

// All values of an integer field, read at once; nothing when they cannot be read.
std::optional<std::vector<std::uint64_t>> values(FileBytes& file, bool little, const TiffField& f) {
    const int size = type_size(f.type);
    // A count of zero is refused, so a returned list has a first element; the cap keeps raw within
    // 4,194,304 x 8 bytes, or 32 MiB.
    if (size < 2 || f.count == 0 || f.count > MAX_TABLE) return std::nullopt;
    std::vector<unsigned char> raw(static_cast<std::size_t>(f.count) * size);
    if (!file.read(f.value_at, raw.data(), raw.size())) return std::nullopt;
    std::vector<std::uint64_t> out(static_cast<std::size_t>(f.count));
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint64_t v = 0;
        for (int k = 0; k < size; ++k) {
            const unsigned char c = raw[i * size + (little ? size - 1 - k : k)];
            v = (v << 8) | c;
        }
        out[i] = v;
    }
    return out;
}

bool tiff_can_hold_frame(FileBytes& file) {
    std::array<unsigned char, 4> head{};
    if (!file.read(0, head.data(), head.size())) return true;
    const bool little = head[0] == 'I';
    TiffReader r(file, little);
    // Version 43 marks BigTIFF, with 8-byte offsets and counts; a classic file has 42.
    const bool big = r.uint(2, 2) == 43u;
    const int word = big ? 8 : 4;  // offsets and inline values
    const auto first = r.uint(big ? 8 : 4, word);
    const auto count = first ? r.uint(*first, big ? 8 : 2) : std::nullopt;
    if (!count || *count > 4096) return true;
    // Tag 2, type 2, count 4 and value 4 bytes make 12; in BigTIFF count and value take 8 each,
    // making 20.
    const int entry = big ? 20 : 12;
    std::array<std::optional<TiffField>, 400> fields;  // by tag, the ones used below
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t at = *first + (big ? 8 : 2) + i * entry;
        const auto tag = r.uint(at, 2);
        const auto type = r.uint(at + 2, 2);
        const auto n = r.uint(at + 4, big ? 8 : 4);
        if (!tag || !type || !n) return true;
        if (*tag >= fields.size()) continue;
        TiffField f{static_cast<int>(*type), *n, at + (big ? 12 : 8)};
        const int size = type_size(f.type);
        // In a classic file the value slot has 4 bytes: two shorts fit (4 / 2 = 2), while three
        // are stored elsewhere and the slot holds their offset.
        if (size > 0 && *n <= static_cast<std::uint64_t>(word / size)) {
            fields[*tag] = f;  // the values sit in the entry itself
        } else if (const auto where = r.uint(at + (big ? 12 : 8), word)) {
            f.value_at = *where;
            fields[*tag] = f;
        }
    }
    // Only the first value counts, so bits per sample of 8, 8, 8 reads as 8.
    const auto one = [&](int tag) -> std::optional<std::uint64_t> {
        if (!fields[tag]) return std::nullopt;
        const auto v = values(file, little, *fields[tag]);
        return v ? std::optional<std::uint64_t>((*v)[0]) : std::nullopt;
    };
    // Tags 324 and 325 list the offsets and byte counts of tiles, 273 and 279 those of strips.
    const bool tiled = fields[324].has_value();
    const auto offsets = fields[tiled ? 324 : 273] ? values(file, little, *fields[tiled ? 324 : 273]) : std::nullopt;
    const auto counts = fields[tiled ? 325 : 279] ? values(file, little, *fields[tiled ? 325 : 279]) : std::nullopt;
    const auto width = one(256);
    const auto height = one(257);
    if (!offsets || !counts || !width || !height || offsets->size() != counts->size()) return true;
    // Every piece of the page's data lies inside the file.
    std::uint64_t stored = 0;
    for (std::size_t i = 0; i < offsets->size(); ++i) {
        if ((*offsets)[i] > file.size() || (*counts)[i] > file.size() - (*offsets)[i]) return false;
        stored += (*counts)[i];
    }
    if (tiled) return true;
    // Every row has a strip, and uncompressed strips hold every row's bytes.
    const std::uint64_t samples = one(277).value_or(1);
    // With planar configuration 2 each sample has strips of its own, so three samples need three
    // times as many.
    const std::uint64_t planes = one(284).value_or(1) == 2 ? samples : 1;
    // Kept at 1 or more so the division below never divides by zero, and a missing tag means one
    // strip; 1000 rows at 300 per strip need (1000 + 299) / 300 = 4.
    const std::uint64_t rows = std::max<std::uint64_t>(1, std::min(one(278).value_or(*height), *height));
    if (offsets->size() < planes * ((*height + rows - 1) / rows)) return false;
    // Compressed strips, and subsampled colour, may hold fewer bytes than pixels.
    if (one(259).value_or(1) != 1 || one(262).value_or(0) == 6) return true;
    const std::uint64_t bits = one(258).value_or(1);
    // These limits keep the product below within 64 bits: 2^24 x 64 x 64 / 8 is 2^33 bytes a row,
    // and times 2^24 rows that is 2^57.
    if (*width > (1u << 24) || *height > (1u << 24) || samples > 64 || bits > 64) return true;
    // Each row is rounded up to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2.
    return stored >= *height * ((*width * samples * bits + 7) / 8);
}

std::uint32_t le32(const unsigned char* b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
}

bool webp_can_hold_frame(FileBytes& file) {
    std::array<unsigned char, 12> head{};
    if (!file.read(0, head.data(), head.size())) return true;
    // The RIFF size leaves out its own 8 header bytes, so 100 means the container ends at 108;
    // bytes after that are ignored.
    const std::uint64_t end = std::uint64_t(le32(head.data() + 4)) + 8;
    if (end > file.size()) return false;  // the container is cut short
    for (std::uint64_t at = 12; at + 8 <= end;) {
        std::array<unsigned char, 8> chunk{};
        if (!file.read(at, chunk.data(), chunk.size())) return false;
        const std::uint64_t size = le32(chunk.data() + 4);
        if (size > end - at - 8) return false;
        // An odd payload is followed by a pad byte: size 5 moves on by 14.
        at += 8 + size + (size & 1);
    }
    return true;
}

}  // namespace

bool data_can_hold_frame(const std::filesystem::path& path, ContentKind kind) {
    switch (kind) {
        case ContentKind::jpeg: return jpeg_file_can_hold_frame(path);
        case ContentKind::tiff: {
            FileBytes file(path);
            return !file.ok() || tiff_can_hold_frame(file);
        }
        case ContentKind::webp: {
            FileBytes file(path);
            return !file.ok() || webp_can_hold_frame(file);
        }
        case ContentKind::png:
        case ContentKind::bmp:
        case ContentKind::heif:  // compressed throughout: no per-pixel floor
        case ContentKind::unknown: break;
    }
    return true;
}

}  // namespace cull::input
