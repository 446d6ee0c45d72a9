#include "input/jpeg_data_bound.h"

#include <array>
#include <fstream>
#include <optional>
#include <vector>

namespace cull::input {

namespace {

// Bytes after the first scan header that pass a file unread: one bit per
// claimed pixel of every component, far more than the bound needs, and less
// than any real photo holds. A file passed this way decodes at most eight
// pixels per byte.
constexpr std::uint64_t PASS_BITS_PER_BLOCK = 64;

struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    std::uint64_t blocks = 0;  // in a scan of this component alone
    bool dc_coded = false;
};

struct Frame {
    enum class Coding { unknown, sequential, progressive };
    Coding coding = Coding::unknown;
    std::vector<Component> components;
    std::uint64_t blocks = 0;
};

// A byte source over the stream's buffer; -1 at the end.
class Reader {
public:
    explicit Reader(std::istream& in) : buf_(*in.rdbuf()) {}
    int byte() {
        const auto c = buf_.sbumpc();
        if (c == std::char_traits<char>::eof()) return -1;
        ++pos_;
        return static_cast<unsigned char>(c);
    }
    int peek() {
        const auto c = buf_.sgetc();
        return c == std::char_traits<char>::eof() ? -1 : static_cast<unsigned char>(c);
    }
    int word() {
        const int hi = byte();
        const int lo = byte();
        return hi < 0 || lo < 0 ? -1 : (hi << 8) | lo;
    }
    bool skip(std::uint64_t n) {
        const auto to = buf_.pubseekoff(static_cast<std::streamoff>(n), std::ios::cur, std::ios::in);
        if (to == std::streampos(std::streamoff(-1))) return false;
        pos_ += n;
        return true;
    }
    std::uint64_t pos() const { return pos_; }

private:
    std::streambuf& buf_;
    std::uint64_t pos_ = 0;
};

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Reads a start-of-frame segment's payload; nothing when it is malformed.
std::optional<Frame> read_frame(Reader& r, int marker, int length) {
    Frame f;
    if (marker == 0xC0 || marker == 0xC1) f.coding = Frame::Coding::sequential;
    if (marker == 0xC2) f.coding = Frame::Coding::progressive;
    if (length < 8) return std::nullopt;
    r.byte();  // sample precision
    const int height = r.word();
    const int width = r.word();
    const int count = r.byte();
    if (count < 1 || length != 8 + 3 * count) return std::nullopt;
    int h_max = 1;
    int v_max = 1;
    for (int i = 0; i < count; ++i) {
        Component c;
        c.id = r.byte();
        const int sampling = r.byte();
        r.byte();  // quantisation table
        if (sampling < 0) return std::nullopt;
        c.h = sampling >> 4;
        c.v = sampling & 15;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return std::nullopt;
        h_max = std::max(h_max, c.h);
        v_max = std::max(v_max, c.v);
        f.components.push_back(c);
    }
    // A height of 0 is given later by a DNL marker: no bound then.
    if (width <= 0 || height <= 0) f.coding = Frame::Coding::unknown;
    for (Component& c : f.components) {
        const std::uint64_t w = ceil_div(std::uint64_t(width) * c.h, h_max);
        const std::uint64_t h = ceil_div(std::uint64_t(height) * c.v, v_max);
        c.blocks = ceil_div(w, 8) * ceil_div(h, 8);
        f.blocks += c.blocks;
    }
    return f;
}

// Counts the entropy-coded bytes of one scan, up to the marker that ends it
// (returned through `marker`, -1 at the end of the stream). Stuffed zero
// bytes, fill bytes and restart markers carry no coded data.
std::uint64_t coded_bytes(Reader& r, int& marker) {
    std::uint64_t count = 0;
    for (;;) {
        int c = r.byte();
        if (c < 0) {
            marker = -1;
            return count;
        }
        if (c != 0xFF) {
            ++count;
            continue;
        }
        do c = r.byte();
        while (c == 0xFF);
        if (c == 0x00) {
            ++count;
        } else if (c < 0 || (c < 0xD0 || c > 0xD7)) {
            marker = c;
            return count;
        }
    }
}

// Bits a scan must hold at least, or nothing when its header does not fit
// the frame. Marks the components whose DC values it codes.
std::optional<std::uint64_t> scan_bound(Reader& r, int length, Frame& f) {
    const int count = r.byte();
    if (count < 1 || count > 4 || length != 6 + 2 * count) return std::nullopt;
    std::array<Component*, 4> in_scan{};
    for (int i = 0; i < count; ++i) {
        const int id = r.byte();
        r.byte();  // table selectors
        for (Component& c : f.components)
            if (c.id == id) in_scan[i] = &c;
        if (!in_scan[i]) return std::nullopt;
    }
    const int spectral_start = r.byte();
    r.byte();  // spectral end
    if (r.byte() < 0) return std::nullopt;  // successive approximation
    std::uint64_t blocks = 0;
    for (int i = 0; i < count; ++i) blocks += in_scan[i]->blocks;
    if (f.coding == Frame::Coding::sequential) {
        for (int i = 0; i < count; ++i) in_scan[i]->dc_coded = true;
        return 2 * blocks;
    }
    // Progressive: a DC pass (first or refining) codes at least a bit per
    // block; AC passes may cover thousands of empty blocks with one run.
    if (spectral_start != 0) return 0;
    for (int i = 0; i < count; ++i) in_scan[i]->dc_coded = true;
    return blocks;
}

bool is_frame_marker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

bool jpeg_data_can_hold_frame(std::istream& in, std::uint64_t size) {
    Reader r(in);
    if (r.byte() != 0xFF || r.byte() != 0xD8) return true;  // not for us to judge
    std::optional<Frame> frame;
    std::uint64_t coded_total = 0;
    bool scanned = false;
    int marker = 0;
    for (;;) {
        if (marker == 0) {
            // Markers may be padded with any number of fill bytes.
            int c = r.byte();
            if (c != 0xFF) return true;
            do c = r.byte();
            while (c == 0xFF);
            if (c < 0) break;
            marker = c;
        }
        const int m = marker;
        marker = 0;
        if (m < 0 || m == 0xD9) break;  // the end of the file or the image
        if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;  // stray, without a length
        const int length = r.word();
        if (length < 2) return true;
        if (is_frame_marker(m)) {
            if (frame) return true;  // a second frame: the decoder refuses it
            frame = read_frame(r, m, length);
            if (!frame || frame->coding == Frame::Coding::unknown) return true;
            continue;
        }
        if (m != 0xDA) {
            if (!r.skip(static_cast<std::uint64_t>(length - 2))) return true;
            continue;
        }
        if (!frame) return true;
        if (!scanned) {
            scanned = true;
            const std::uint64_t left = size > r.pos() ? size - r.pos() : 0;
            if (left * 8 >= PASS_BITS_PER_BLOCK * frame->blocks) return true;
        }
        const std::optional<std::uint64_t> bound = scan_bound(r, length, *frame);
        if (!bound) return true;
        const std::uint64_t bytes = coded_bytes(r, marker);
        if (bytes * 8 < *bound) return false;
        coded_total += bytes;
    }
    if (!frame || !scanned) return true;  // no scan at all: the decoder fails anyway
    for (const Component& c : frame->components)
        if (!c.dc_coded) return false;
    return coded_total * 8 >= frame->blocks;
}

bool jpeg_file_can_hold_frame(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return true;
    return jpeg_data_can_hold_frame(in, size);
}

}  // namespace cull::input
