#include "input/content_kind.h"

#include <array>
#include <fstream>

namespace cull::input {

namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

ContentKind content_kind(std::string_view b) {
    using namespace std::string_view_literals;
    if (starts_with(b, "\xFF\xD8\xFF"sv)) return ContentKind::jpeg;
    if (starts_with(b, "\x89PNG\r\n\x1A\n"sv)) return ContentKind::png;
    // Classic and BigTIFF, both byte orders.
    if (starts_with(b, "II\x2A\x00"sv) || starts_with(b, "MM\x00\x2A"sv) ||
        starts_with(b, "II\x2B\x00"sv) || starts_with(b, "MM\x00\x2B"sv)) {
        return ContentKind::tiff;
    }
    if (b.size() >= 12 && starts_with(b, "RIFF"sv) && b.substr(8, 4) == "WEBP"sv) {
        return ContentKind::webp;
    }
    if (starts_with(b, "BM"sv)) return ContentKind::bmp;
    return ContentKind::unknown;
}

ContentKind file_content_kind(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return ContentKind::unknown;
    std::array<char, 16> head{};
    in.read(head.data(), head.size());
    return content_kind(std::string_view(head.data(), static_cast<std::size_t>(in.gcount())));
}

}  // namespace cull::input
