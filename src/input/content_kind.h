#pragma once
// The image format of a file, decided from its first bytes.
//
// Only the five photo formats are recognised; anything else (GIF, documents,
// a file of zeros) is `unknown` and is never handed to a decoder. Reads at
// most 16 bytes, whatever the file's size. Pure apart from that read; any
// thread.
#include <filesystem>
#include <string_view>

namespace cull::input {

enum class ContentKind { unknown, jpeg, png, tiff, webp, bmp };

ContentKind content_kind(std::string_view first_bytes);
// The kind of the file at `path`; `unknown` when it cannot be read.
ContentKind file_content_kind(const std::filesystem::path& path);

}  // namespace cull::input
